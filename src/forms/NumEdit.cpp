/*
 * Edits a number in a line edit that shows plain digits while it has the focus and paints a
 * formatted number when it has not. The text is the only store of the value: reading parses it and
 * setting rewrites it with the current number of decimals. A key passes through the caller's hooks
 * and then a chain of filters, each of which may change it or set it to 0 to drop it; what is left
 * goes to QLineEdit. Leaving the box checks the range first and takes the focus back if the value
 * is outside it.
 */
#include "forms/NumEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <charconv>
#include <cmath>
#include <string>

#include "core/format_settings.h"
#include "ui/messages.h"

namespace shipmap::forms {

namespace {

QChar decimal_separator() { return QChar(core::format_settings().decimal_separator); }
QChar thousands_separator() { return QChar(core::format_settings().thousands_separator); }

// Control characters carry the letter's place in the alphabet, as keyPressEvent computes it: C is
// 3, V is 22, X is 24.
constexpr char16_t kBackspace = 8, kCopy = 3, kPaste = 22, kCut = 24;

}  // namespace

TNumEdit::TNumEdit(QWidget* owner) : QLineEdit(owner) { QLineEdit::setAlignment(FAlignment); }

TNumEdit::~TNumEdit() = default;

void TNumEdit::SetAlignment(Qt::Alignment a) {
    if (a == FAlignment) return;
    FAlignment = a;
    QLineEdit::setAlignment(a);
    if (hasFocus()) selectAll();
}

void TNumEdit::SetDecimals(std::uint8_t n) {
    // Read before FDecimals changes, then written back with the new count. Fewer decimals round
    // the stored value for good: 2.75 set to 0 decimals becomes 3, and going back to 2 gives 3.00.
    const long double v = Value();
    FDecimals = n;
    setText(FixedText(v, false));
    if (hasFocus()) selectAll();
    update();
}

void TNumEdit::SetShowSeparator(bool b) {
    if (b == FShowSeparator) return;
    // Affects DisplayText alone, so a repaint is enough and the text stays as it is.
    FShowSeparator = b;
    update();
}

long double TNumEdit::Value() const { return TextToValue(); }

void TNumEdit::SetValue(long double x) {
    setText(FixedText(x, false));
    if (hasFocus()) selectAll();
    update();
}

long double TNumEdit::TextToValue() const {
    const QString t = text();
    const QChar sep = decimal_separator();
    // The leading 0 lets an empty text, a lone minus or a text starting with the separator still
    // parse. Characters other than digits and the first decimal separator are skipped: with a
    // comma as separator, "-1.234,5" gives "01234.5" and then -1234.5.
    std::string digits = "0";
    bool has_separator = false;
    for (QChar c : t) {
        if (c >= QChar('0') && c <= QChar('9')) {
            digits += static_cast<char>(c.unicode());
        } else if (c == sep && !has_separator) {
            digits += '.';
            has_separator = true;
        }
    }
    // from_chars reads the C form whatever the C library's locale is (Qt sets it from the
    // environment, so strtold would stop at a '.' under a comma locale).
    long double v = 0;
    // A number too large for long double leaves v at 0, since from_chars does not touch its output
    // then.
    std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // The sign counts only as the first character. A lone "-" leaves digits at "0" and returns
    // plain zero instead of minus zero.
    if (digits != "0" && !t.isEmpty() && t.front() == QChar('-')) v = -v;
    return v;
}

QString TNumEdit::FixedText(long double x, bool separators) const {
    // Fixed notation in the C form, locale-independent, then the process's separators.
    // No number (NaN, an infinity) is shown as zero, not as the letters to_chars would write.
    if (!std::isfinite(x)) x = 0;
    // Room for the longest fixed form: about 4933 digits for the largest long double in the wide
    // formats, plus sign, point and up to 255 decimals.
    char buf[8192];
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, FDecimals);
    QString s = ec == std::errc() ? QString::fromLatin1(buf, end - buf) : QStringLiteral("0");
    const qsizetype dot = s.indexOf('.');
    QString whole = dot >= 0 ? s.left(dot) : s;
    const QString fraction = dot >= 0 ? s.mid(dot + 1) : QString();
    if (separators) {
        const bool negative = whole.startsWith('-');
        QString digits = negative ? whole.mid(1) : whole;
        // Works from the right so that earlier insertions do not shift later ones: 1234567 gets a
        // separator at 4, then at 1. The sign is taken off first, or -123 would get one right
        // after the minus.
        for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
            digits.insert(i, thousands_separator());
        whole = negative ? "-" + digits : digits;
    }
    return fraction.isEmpty() ? whole : whole + decimal_separator() + fraction;
}

QString TNumEdit::DisplayText() const { return FixedText(Value(), FShowSeparator); }

// An empty text counts as fully selected, because in both cases the next key typed makes up the
// whole text.
bool TNumEdit::AllSelected() const {
    const QString t = text();
    return t.isEmpty() ||
           (hasSelectedText() && selectionStart() == 0 && selectedText().size() == t.size());
}

bool TNumEdit::FilterKey(char16_t& key) {
    const QChar sep = decimal_separator();
    // Either key gives the decimal separator in use, so the point of the numeric keypad works
    // under a comma setting.
    if (key == u',' || key == u'.') key = sep.unicode();
    const bool digit = key >= u'0' && key <= u'9';
    bool allowed = digit || key == sep.unicode() || key == u'-' || key == kBackspace ||
                   key == kCopy || key == kPaste || key == kCut;
    // Nothing goes before a minus sign (also while no digit follows it yet: "-" or "-0").
    if (allowed && key != u'-' && text().startsWith(u'-') && !hasSelectedText() &&
        cursorPosition() == 0)
        allowed = false;
    if (key == sep.unicode() && FDecimals == 0) allowed = false;
    if (!allowed) {
        ui::Beep();
        key = 0;
    }
    return allowed;
}

// Treats a typed minus as a sign switch wherever the cursor stands. The cursor moves with its
// digit: "12" with the cursor at 1 becomes "-12" with it at 2. At zero the text stays as it was
// and the key is dropped.
bool TNumEdit::ToggleSign(char16_t& key) {
    if (AllSelected()) return false;  // typed normally, replacing the selection
    const int pos = cursorPosition();
    const QString before = text();
    const long double v = Value();
    QString after = before;
    if (v > 0)
        after = "-" + before;
    else if (v < 0)
        after = before.mid(1);
    setText(after);
    setCursorPosition(std::max(0, pos + static_cast<int>(after.size() - before.size())));
    key = 0;
    return true;
}

void TNumEdit::GoToDecimals(char16_t& key) {
    // A separator typed over part of the text replaces that part first, as any typed key does.
    if (hasSelectedText() && !AllSelected()) del();
    const QString t = text();
    const qsizetype at = t.indexOf(decimal_separator());
    // The text already has a separator, so the cursor steps past it and no second one is typed.
    if (at >= 0 && !AllSelected()) {
        setCursorPosition(static_cast<int>(at + 1));
        key = 0;
        return;
    }
    if (!AllSelected()) {
        const int pos = cursorPosition();
        // The digits after the cursor are about to become decimals, so those beyond FDecimals are
        // cut. With 2 decimals and the cursor at 2, "12345" becomes "1234", and the separator then
        // makes it "12,34".
        if (t.size() - pos > FDecimals) {
            setText(t.left(pos + FDecimals));
            setCursorPosition(pos);
        }
    }
}

void TNumEdit::LimitDecimals(char16_t& key) {
    const QString t = text();
    const qsizetype at = t.indexOf(decimal_separator());
    const int pos = cursorPosition();
    if (at < 0 || pos <= at || hasSelectedText() || t.size() - at - 1 < FDecimals ||
        key == kBackspace)
        return;
    // With the decimals full, the last one makes room for the new digit: in "1,25" with the cursor
    // after the comma, 9 gives "1,92". At the end of the text there is nothing to push out, so the
    // key is refused.
    if (pos < t.size()) {
        setText(t.left(t.size() - 1));
        setCursorPosition(pos);
    } else {
        ui::Beep();
        key = 0;
    }
}

void TNumEdit::keyPressEvent(QKeyEvent* event) {
    // The hook gets the key by reference and sets it to 0 to keep it from going further.
    if (OnKeyDown) {
        int down = event->key();
        OnKeyDown(this, down, event->modifiers());
        if (down == 0) {
            event->accept();
            return;
        }
    }
    char16_t key = 0;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (event->key() == Qt::Key_Backspace)
        key = kBackspace;
    else if (ctrl && event->key() == Qt::Key_C)
        key = kCopy;
    else if (ctrl && event->key() == Qt::Key_V)
        key = kPaste;
    else if (ctrl && event->key() == Qt::Key_X)
        key = kCut;
    else if (ctrl && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z)
        key = static_cast<char16_t>(event->key() - Qt::Key_A + 1);
    else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        key = 13;
    else if (event->key() == Qt::Key_Escape)
        key = 27;
    else if (!event->text().isEmpty())
        key = event->text().front().unicode();
    if (key == 0) {  // not a character: navigation and editing keys keep their usual meaning
        QLineEdit::keyPressEvent(event);
        return;
    }

    // The order matters: FilterKey turns a point or comma into the separator that GoToDecimals
    // then looks for. Enter and Escape arrive as 13 and 27, which FilterKey refuses with a beep
    // unless OnKeyPress has changed them.
    if (OnKeyPress) OnKeyPress(this, key);
    if (key != 0) FilterKey(key);
    if (key == u'-') ToggleSign(key);
    if (key != 0 && key == decimal_separator().unicode()) GoToDecimals(key);
    if (key != 0) LimitDecimals(key);
    event->accept();
    if (key == 0) return;

    // QLineEdit knows these commands by key and modifiers, so it gets the original event.
    if (key == kBackspace || key == kCopy || key == kPaste || key == kCut) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // A new event, because the character may differ from the one typed, such as a point turned
    // into a comma.
    QKeyEvent typed(QEvent::KeyPress, event->key(), Qt::NoModifier, QString(QChar(key)));
    QLineEdit::keyPressEvent(&typed);
}

void TNumEdit::focusInEvent(QFocusEvent* event) {
    setText(FixedText(Value(), false));
    QLineEdit::focusInEvent(event);
    if (OnEnter) OnEnter(this);
    selectAll();
    // A click that brought the focus is handled normally and then selects all.
    if (event->reason() == Qt::MouseFocusReason)
        QTimer::singleShot(0, this, [this] { selectAll(); });
}

bool TNumEdit::ValueInRange() const {
    // Both limits at 0 mean no limit; otherwise both ends belong to the range.
    if (MinValue == 0 && MaxValue == 0) return true;
    const long double v = Value();
    return MinValue <= v && v <= MaxValue;
}

void TNumEdit::focusOutEvent(QFocusEvent* event) {
    // A popup menu or another window taking the focus for a moment is no exit.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) {
        QLineEdit::focusOutEvent(event);
        return;
    }
    if (!ValueInRange()) {
        if (OnOutOfRange)
            OnOutOfRange(this);
        else
            ui::Beep();
        selectAll();
        // Queued, so the focus comes back once the present change of focus is over. On this path
        // neither OnExit nor the base handler runs.
        QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
        return;
    }
    update();
    QLineEdit::focusOutEvent(event);
    if (OnExit) OnExit(this);
}

void TNumEdit::paintEvent(QPaintEvent* event) {
    if (hasFocus()) {
        QLineEdit::paintEvent(event);
        return;
    }
    // Without the focus the box draws its own frame and DisplayText, because the text QLineEdit
    // would paint has no thousands separators.
    QPainter p(this);
    QStyleOptionFrame frame;
    initStyleOption(&frame);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &p, this);
    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &frame, this);
    const QMargins m = textMargins();
    r = r.marginsRemoved(m);
    const QString shown = DisplayText();
    const QFontMetrics fm(font());
    const int width = fm.horizontalAdvance(shown);
    int x = r.left();
    if (FAlignment & Qt::AlignRight)
        x = r.right() - width - 1;
    else if (FAlignment & Qt::AlignHCenter)
        x = (r.left() + r.right() - width) / 2;
    p.setClipRect(r);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    p.drawText(QRect(x, r.top(), width + 2, r.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

}  // namespace shipmap::forms

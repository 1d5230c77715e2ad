/*
 * Backs two filter boxes: a code box that blanks a zero, and a masked date box whose text
 * parse_slaughter_date reads. Between key presses the date box remembers where a lone digit went
 * in, so that a following "/" can complete it.
 */
#include "reports/shipping_quarters/code_edits.h"

#include <QApplication>
#include <QKeyEvent>
#include <stdexcept>

#include "core/format_settings.h"
#include "reports/shipping_quarters/run.h"

namespace shipmap::reports::shipping_quarters {

TCodeEdit::TCodeEdit(QWidget* parent) : forms::TNumEdit(parent) {
    SetDecimals(0);
    SetShowSeparator(false);
    setText("0");
}

QString TCodeEdit::DisplayText() const {
    return Value() == 0 ? QString() : forms::TNumEdit::DisplayText();
}

TDateEdit::TDateEdit(QWidget* parent) : QLineEdit(parent) { setInputMask("99/99/9999;_"); }

std::optional<core::DateTime> TDateEdit::Date() const { return parse_slaughter_date(text()); }

void TDateEdit::SetDate(core::DateTime date) {
    const core::CivilDateTime c = core::to_civil(date);
    setText(QString::asprintf("%02d/%02d/%04d", c.day, c.month, c.year));
}

void TDateEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    // Typing over a selection types where the selection starts.
    const int at = hasSelectedText() ? selectionStart() : cursorPosition();
    // "/" right after the first digit of the day (position 0) or of the month (position 3).
    if (typed == QLatin1String("/") && (at == 1 || at == 4) && digit_typed_at_ == at - 1 &&
        !hasSelectedText()) {
        // Typing "3" then "/" in the day gives "03" and puts the cursor at position 3; in the
        // month it lands at 6, past the separator.
        QString t = text();
        t[at] = t[at - 1];
        t[at - 1] = u'0';
        setText(t);
        setCursorPosition(at + 2);
        digit_typed_at_ = -1;
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
    const bool digit = typed.size() == 1 && typed[0].isDigit();
    // Compared after the base class handled the key: a digit counts only if the cursor advanced by
    // one, and other keys clear the mark.
    digit_typed_at_ = digit && cursorPosition() == at + 1 ? at : -1;
}

void TDateEdit::SetEnabledLook(bool enabled) {
    setEnabled(enabled);
    QPalette p = palette();
    // Without a colour group, setColor changes Base for every group, so the disabled state gets
    // this colour too.
    p.setColor(QPalette::Base,
               enabled ? QColor(Qt::white) : QApplication::palette().color(QPalette::Button));
    setPalette(p);
}

}  // namespace shipmap::reports::shipping_quarters

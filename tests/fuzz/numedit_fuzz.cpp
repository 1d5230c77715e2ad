// libFuzzer target of the numeric edit box's key handling. The input configures a box (decimals,
// which character is the decimal separator, thousands separators shown, a range) and then is a
// sequence of keys and actions: digits, both separators, minus, Backspace, Delete, arrows with
// and without Shift, Home, End, cut, copy, leaving and entering the box, SetValue and SetDecimals.
// Typed keys never make a text that is not a number: only digits, at most one decimal separator
// (none without decimals), a minus only in front, and no more decimals than the box allows. The
// drawn text of the unfocused box has exactly its decimals. Value() is always finite.

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/format_settings.h"
#include "forms/NumEdit.h"

namespace {

using shipmap::forms::TNumEdit;

QApplication* application = nullptr;

void key(TNumEdit& box, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
         const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
    QCoreApplication::sendEvent(&box, &press);
}

void focus(TNumEdit& box, QEvent::Type type) {
    QFocusEvent event(type, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&box, &event);
}

// Digits with at most one decimal separator and a minus only in front; `decimals` or fewer digits
// after the separator (exactly `decimals` when `exact`), and no separator without decimals.
bool is_number_text(const QString& text, QChar separator, QChar thousands, bool with_thousands,
                    int decimals, bool exact) {
    qsizetype at = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isDigit() && c.unicode() < 128) continue;
        if (c == '-' && i == 0) continue;
        if (with_thousands && c == thousands && at < 0) continue;
        if (c == separator && at < 0) {
            at = i;
            continue;
        }
        return false;
    }
    const qsizetype shown = at < 0 ? 0 : text.size() - at - 1;
    if (decimals == 0) return at < 0;
    return exact ? shown == decimals : shown <= decimals;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    application = new QApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 400) return 0;
    auto& settings = shipmap::core::format_settings();
    const bool comma = data[1] & 1;
    settings.decimal_separator = comma ? ',' : '.';
    settings.thousands_separator = comma ? '.' : ',';
    const QChar separator(settings.decimal_separator), thousands(settings.thousands_separator);

    TNumEdit box;
    int decimals = data[0] % 7;
    box.SetDecimals(static_cast<std::uint8_t>(decimals));
    box.SetShowSeparator(data[1] & 2);
    if (data[1] & 4) box.MinValue = -1000, box.MaxValue = 1000;
    focus(box, QEvent::FocusIn);
    bool focused = true;

    for (std::size_t i = 2; i < size; ++i) {
        const int action = data[i] % 26;
        if (action <= 9)
            key(box, Qt::Key_0 + action, Qt::NoModifier, QString(QChar('0' + action)));
        else if (action == 10)
            key(box, Qt::Key_Period, Qt::NoModifier, ".");
        else if (action == 11)
            key(box, Qt::Key_Comma, Qt::NoModifier, ",");
        else if (action == 12)
            key(box, Qt::Key_Minus, Qt::NoModifier, "-");
        else if (action == 13)
            key(box, Qt::Key_Backspace);
        else if (action == 14)
            key(box, Qt::Key_Delete);
        else if (action == 15)
            key(box, Qt::Key_Left);
        else if (action == 16)
            key(box, Qt::Key_Right);
        else if (action == 17)
            key(box, Qt::Key_Home);
        else if (action == 18)
            key(box, Qt::Key_End);
        else if (action == 19)
            key(box, Qt::Key_Left, Qt::ShiftModifier);
        else if (action == 20)
            key(box, Qt::Key_End, Qt::ShiftModifier);
        else if (action == 21)
            key(box, Qt::Key_X, Qt::ControlModifier);
        else if (action == 22)
            key(box, Qt::Key_C, Qt::ControlModifier);
        else if (action == 23) {
            focus(box, focused ? QEvent::FocusOut : QEvent::FocusIn);
            focused = !focused;
        } else if (action == 24 && i + 8 < size) {
            double x = 0;
            std::memcpy(&x, data + i + 1, sizeof x);
            i += 8;
            box.SetValue(x);
        } else if (action == 25 && i + 1 < size) {
            decimals = data[++i] % 7;
            box.SetDecimals(static_cast<std::uint8_t>(decimals));
        }
        if (!is_number_text(box.text(), separator, thousands, false, decimals, false)) std::abort();
        if (!std::isfinite(box.Value())) std::abort();
    }
    if (focused) focus(box, QEvent::FocusOut);
    if (!is_number_text(box.DisplayText(), separator, thousands, box.ShowSeparator(), decimals,
                        true))
        std::abort();
    return 0;
}

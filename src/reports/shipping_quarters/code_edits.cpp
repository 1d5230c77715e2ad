#include "reports/shipping_quarters/code_edits.h"

#include <QApplication>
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

void TDateEdit::SetEnabledLook(bool enabled) {
    setEnabled(enabled);
    QPalette p = palette();
    p.setColor(QPalette::Base,
               enabled ? QColor(Qt::white) : QApplication::palette().color(QPalette::Button));
    setPalette(p);
}

}  // namespace shipmap::reports::shipping_quarters

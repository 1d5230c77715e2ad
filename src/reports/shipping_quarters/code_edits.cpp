#include "reports/shipping_quarters/code_edits.h"

#include <QApplication>
#include <stdexcept>

#include "core/format_settings.h"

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

std::optional<core::DateTime> TDateEdit::Date() const {
    const QString digits = text().remove('/').remove('_').trimmed();
    if (digits.isEmpty()) return std::nullopt;
    const QString t = text();
    const std::string iso = (t.mid(6, 4) + "-" + t.mid(3, 2) + "-" + t.mid(0, 2)).toStdString();
    if (auto d = core::parse_iso_datetime(iso)) return d;
    throw std::runtime_error("'" + t.toStdString() +
                             "' não é uma data válida. Informe a data no formato DD/MM/AAAA.");
}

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

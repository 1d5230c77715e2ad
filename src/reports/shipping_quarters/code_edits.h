#pragma once
// The two kinds of edit box the report screen filters with.
//
// TCodeEdit: a numeric box for codes, shown with the format "0": a value of 0 shows as an empty
// text while the box does not have the focus. Typing follows the numeric edit box's rules.
// TDateEdit: a date typed through the mask "dd/mm/yyyy" that may be left empty.
// User-interface thread only.

#include <QLineEdit>
#include <optional>

#include "core/datetime.h"
#include "forms/NumEdit.h"

namespace shipmap::reports::shipping_quarters {

class TCodeEdit : public forms::TNumEdit {
  public:
    explicit TCodeEdit(QWidget* parent);
    QString DisplayText() const override;
};

class TDateEdit : public QLineEdit {
  public:
    explicit TDateEdit(QWidget* parent);
    // The date typed; nothing when the box is empty. A text that is no date throws
    // std::runtime_error ("'31/02/2026' não é uma data válida. Informe a data no formato
    // DD/MM/AAAA.").
    std::optional<core::DateTime> Date() const;
    void SetDate(core::DateTime date);
    // Enabled boxes are white, disabled ones the button-face colour.
    void SetEnabledLook(bool enabled);
};

}  // namespace shipmap::reports::shipping_quarters

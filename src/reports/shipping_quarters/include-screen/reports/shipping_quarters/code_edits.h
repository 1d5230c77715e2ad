#pragma once
// The two kinds of edit box the report screen filters with.
//
// TCodeEdit: a numeric box for codes, shown with the format "0": a value of 0 shows as an empty
// text while the box does not have the focus. Typing follows the numeric edit box's rules.
// TDateEdit: a date typed through the mask "dd/mm/yyyy" that may be left empty. A day or month
// of one digit typed and followed by "/" is that day or month ("1/12/2026" is 01/12/2026), as
// people type dates; the mask alone would keep the old second digit.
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

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    int digit_typed_at_ = -1;  // where the last key typed a digit (-1: the last key did not)
};

}  // namespace shipmap::reports::shipping_quarters

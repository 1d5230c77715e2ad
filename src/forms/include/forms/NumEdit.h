#pragma once
// TNumEdit: a single-line edit box for numbers.
//
// Its value lives in its text. It accepts only digits, one decimal separator and a minus sign,
// limits the decimals while typing, toggles the sign with the minus key, checks an optional range
// when the focus leaves it, and while unfocused draws the value itself with thousands separators
// and its alignment. Numbers use the process-wide decimal and thousands separators
// (core::format_settings()). User-interface thread only.

#include <QLineEdit>
#include <cstdint>
#include <functional>

namespace shipmap::forms {

class TNumEdit : public QLineEdit {
  public:
    using NotifyEvent = std::function<void(TNumEdit* sender)>;
    // Runs before the box's own key handling with the typed character; setting it to 0 swallows it.
    using KeyPressEvent = std::function<void(TNumEdit* sender, char16_t& key)>;

    explicit TNumEdit(QWidget* owner = nullptr);
    ~TNumEdit() override;

    // Where the text stands (Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter); right at creation.
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment a);
    // Decimals shown and allowed; 2 at creation. Rewrites the text with that many decimals.
    std::uint8_t Decimals() const { return FDecimals; }
    void SetDecimals(std::uint8_t n);
    // Thousands separators in the unfocused drawing; on at creation.
    bool ShowSeparator() const { return FShowSeparator; }
    void SetShowSeparator(bool b);
    // The number read from the text: digits and the first decimal separator, everything else
    // skipped; negative when the text starts with '-' and the digits are not just "0".
    long double Value() const;
    // Rewrites the text in fixed notation with Decimals() decimals (no thousands separators; NaN
    // and infinities as 0);
    // selects all of it when the box has the focus.
    void SetValue(long double x);

    // Both 0: no range. Otherwise the value must satisfy MinValue <= value <= MaxValue on exit.
    long double MinValue = 0;
    long double MaxValue = 0;
    // Raised when the value is out of range as the focus leaves (a beep when unset).
    NotifyEvent OnOutOfRange;
    // The exit event: raised when the focus leaves with the value in range.
    NotifyEvent OnExit;
    // The key-press event, run first for every typed character.
    KeyPressEvent OnKeyPress;
    // The key-down event, run first for every key (characters, navigation keys and Enter alike);
    // the key goes on to the box afterwards.
    std::function<void(TNumEdit* sender, int& key, Qt::KeyboardModifiers shift)> OnKeyDown;
    // The enter event: raised when the box takes the focus, after its text was normalised.
    NotifyEvent OnEnter;

    // The text the unfocused box draws: Decimals() decimals, thousands separators when
    // ShowSeparator() is set.
    virtual QString DisplayText() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    long double TextToValue() const;
    bool FilterKey(char16_t& key);
    bool ToggleSign(char16_t& key);
    void GoToDecimals(char16_t& key);
    void LimitDecimals(char16_t& key);
    bool ValueInRange() const;
    QString FixedText(long double x, bool separators) const;
    bool AllSelected() const;

    Qt::Alignment FAlignment = Qt::AlignRight;
    std::uint8_t FDecimals = 2;
    bool FShowSeparator = true;
};

}  // namespace shipmap::forms

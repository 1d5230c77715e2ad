// The numeric edit box driven with keys and focus changes, as a user drives it.

#include "forms/NumEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/format_settings.h"
#include "support/show_window.h"
#include "ui/messages.h"

namespace shipmap::forms {
namespace {

// A window with the numeric box and a plain edit that takes the focus from it. The format settings
// are shared by the whole program, so they are saved before each test and put back after it, even
// when the test fails.
class NumEditTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = core::format_settings();
        core::format_settings().decimal_separator = ',';
        core::format_settings().thousands_separator = '.';
        auto* layout = new QVBoxLayout(&window);
        edit = new TNumEdit(&window);
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        ASSERT_TRUE(testing::show_active(window));
    }
    void TearDown() override { core::format_settings() = saved; }

    // Focuses the box, then puts `text` in it with the caret at `caret` and nothing selected.
    void prepare(const QString& text, int caret) {
        // The order matters: entering by Tab selects the whole text, so the focus comes first and
        // its events are run before the text is set. With a selection left over, the typed
        // character would replace it instead of going in at the caret.
        edit->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        edit->setText(text);
        edit->deselect();
        edit->setCursorPosition(caret);
    }

    core::FormatSettings saved;
    QWidget window;
    TNumEdit* edit = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(NumEditTest, TypingFollowsTheBoxRules) {
    struct Case {
        const char* name;
        int decimals;
        const char* text;
        // Counted from the left: in "12,34" caret 4 stands between the 3 and the 4, so a typed 5
        // overwrites the 4. At caret 5 both decimals are taken and the key is refused with a beep.
        int caret;
        Qt::Key key;
        char ch;  // the character typed (0 for a key without one)
        const char* expected;
        int expected_caret;  // -1: not checked
        int beeps;
        int select_back = 0;  // characters selected leftwards from the caret first (Shift+Left)
    } cases[] = {
        {"a decimal replaces the last one", 2, "12,34", 4, Qt::Key_5, '5', "12,35", 5, 0},
        {"no room at the end", 2, "12,34", 5, Qt::Key_5, '5', "12,34", 5, 1},
        {"backspace inside the decimals", 2, "12,34", 4, Qt::Key_Backspace, 0, "12,4", 3, 0},
        {"backspace at the end", 2, "12,34", 5, Qt::Key_Backspace, 0, "12,3", 4, 0},
        {"full stop types the decimal separator", 2, "12", 2, Qt::Key_Period, '.', "12,", 3, 0},
        {"comma types the decimal separator", 2, "12", 2, Qt::Key_Comma, ',', "12,", 3, 0},
        {"separator refused with no decimals", 0, "12", 2, Qt::Key_Comma, ',', "12", 2, 1},
        {"separator jumps to the decimals", 2, "12,34", 1, Qt::Key_Comma, ',', "12,34", 3, 0},
        {"separator cuts extra digits after the caret", 1, "1234", 1, Qt::Key_Comma, ',', "1,2", 2,
         0},
        {"minus makes a positive value negative", 2, "12", 1, Qt::Key_Minus, '-', "-12", 2, 0},
        {"minus makes a negative value positive", 2, "-12", 2, Qt::Key_Minus, '-', "12", 1, 0},
        {"minus leaves zero alone", 2, "0", 1, Qt::Key_Minus, '-', "0", 1, 0},
        {"nothing before the minus sign of a negative value", 2, "-5", 0, Qt::Key_3, '3', "-5", 0,
         1},
        {"nothing before a lone minus sign either", 2, "-", 0, Qt::Key_8, '8', "-", 0, 1},
        {"nothing before the minus sign of minus zero", 2, "-0", 0, Qt::Key_8, '8', "-0", 0, 1},
        {"a letter is refused", 2, "12", 2, Qt::Key_A, 'a', "12", 2, 1},
        {"a digit is typed", 2, "12", 1, Qt::Key_7, '7', "172", 2, 0},
        {"a digit typed over a selected minus sign replaces it", 2, "-1", 1, Qt::Key_5, '5', "51",
         1, 0, 1},
        {"the separator typed over a selected minus sign replaces it", 1, "-1", 1, Qt::Key_Comma,
         ',', ",1", 1, 0, 1},
        {"the separator typed over selected digits replaces them", 1, "1234", 3, Qt::Key_Comma, ',',
         "1,4", 2, 0, 2},
    };
    for (const Case& c : cases) {
        edit->SetDecimals(static_cast<std::uint8_t>(c.decimals));
        prepare(c.text, c.caret);
        // Each Shift+Left moves the caret as well, so the case's caret is the right end of the
        // selection. In "1234" caret 3 and two steps select "23", and the comma typed over them
        // gives "1,4" with the caret at 2.
        for (int k = 0; k < c.select_back; ++k)
            QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier);
        // The counter runs on across cases, so only its growth during this key is compared.
        const int beeps = ui::beep_count();
        QTest::keyClick(edit, c.key, Qt::NoModifier);
        EXPECT_EQ(edit->text(), QString(c.expected)) << c.name;
        if (c.expected_caret >= 0) {
            EXPECT_EQ(edit->cursorPosition(), c.expected_caret) << c.name;
        }
        EXPECT_EQ(ui::beep_count() - beeps, c.beeps) << c.name;
    }
}

TEST_F(NumEditTest, MinusTwiceRestoresTheValueAndTheCaretStaysByTheDigit) {
    edit->SetDecimals(0);
    prepare("12", 2);
    // Adding the sign pushes the caret from 2 to 3 and removing it brings it back to 2, so in both
    // texts it stays just after the last digit.
    QTest::keyClick(edit, Qt::Key_Minus);
    EXPECT_EQ(edit->text(), "-12");
    EXPECT_EQ(edit->cursorPosition(), 3);
    QTest::keyClick(edit, Qt::Key_Minus);
    EXPECT_EQ(edit->text(), "12");
    EXPECT_EQ(edit->cursorPosition(), 2);
}

TEST_F(NumEditTest, ReadsTheValueFromAnyText) {
    // Text set by code skips the key rules, so the reader must cope with anything. Thousands
    // separators and letters are passed over and only the first decimal separator counts: "1,2,3"
    // reads as 1.23 and "a1b2" as 12. An empty text or a lone minus sign is zero.
    struct Case {
        const char* text;
        long double value;
    } cases[] = {{"1.234,56", 1234.56L}, {",5", 0.5L}, {"-", 0},        {"", 0},
                 {"-3,5", -3.5L},        {"a1b2", 12}, {"1,2,3", 1.23L}};
    for (const Case& c : cases) {
        edit->setText(c.text);
        EXPECT_NEAR(static_cast<double>(edit->Value()), static_cast<double>(c.value), 1e-9)
            << c.text;
    }
}

// The box follows the program's format settings only. These cases also run with the C library
// switched to a comma-decimal locale (Qt sets it from LANG as the application starts), which
// must make no difference.
TEST_F(NumEditTest, NumbersFollowTheFormatSettingsWhateverTheCLocale) {
    // Without this variable the check is skipped and the same cases run under whatever locale is
    // in effect.
    if (const char* expected = std::getenv("SHIPMAP_TEST_COMMA_LOCALE")) {
        // This run exists to prove the point: the C library really reads numbers with a comma.
        ASSERT_STREQ(std::localeconv()->decimal_point, ",")
            << "the locale " << expected << " is not in effect";
    }
    struct Case {
        char decimal, thousands;
        int decimals;
        long double value;
        const char* plain;    // the text SetValue writes
        const char* display;  // the unfocused drawing
        const char* typed;    // a text typed in the box
        long double typed_value;
    } cases[] = {
        {',', '.', 2, 1234.5L, "1234,50", "1.234,50", "12,34", 12.34L},
        {'.', ',', 2, 1234.5L, "1234.50", "1,234.50", "12.34", 12.34L},
        {',', '.', 3, -9876543.125L, "-9876543,125", "-9.876.543,125", "-0,5", -0.5L},
        {'.', ',', 0, 1234567.0L, "1234567", "1,234,567", "1,234", 1234.0L},
        {',', '.', 2, 0.5L, "0,50", "0,50", ",5", 0.5L},
        // No number at all is zero: the box never shows "nan" or "inf".
        {',', '.', 2, std::numeric_limits<long double>::quiet_NaN(), "0,00", "0,00", "1", 1.0L},
        {'.', ',', 1, std::numeric_limits<long double>::infinity(), "0.0", "0.0", "1", 1.0L},
        {'.', ',', 1, -std::numeric_limits<long double>::infinity(), "0.0", "0.0", "1", 1.0L},
    };
    for (const Case& c : cases) {
        // The box was built under the separators from SetUp, so these cases also show that it
        // looks the settings up each time and does not keep those it started with.
        core::format_settings().decimal_separator = c.decimal;
        core::format_settings().thousands_separator = c.thousands;
        edit->SetDecimals(static_cast<std::uint8_t>(c.decimals));
        edit->SetValue(c.value);
        EXPECT_EQ(edit->text(), QString(c.plain)) << c.plain;
        EXPECT_EQ(edit->DisplayText(), QString(c.display)) << c.plain;
        // NaN and the infinities come out as zero, so there is nothing to compare them with. For
        // the rest, SetValue rounds to the box's decimals and the value read back may differ by
        // half a unit of the last place: 0.005 with two decimals.
        if (std::isfinite(c.value)) {
            EXPECT_NEAR(static_cast<double>(edit->Value()), static_cast<double>(c.value),
                        std::pow(10.0, -c.decimals) / 2 + 1e-9)
                << c.plain;
        }
        // The settings decide what a typed text means: "1,234" is 1234 in the case where the comma
        // separates thousands.
        edit->setText(c.typed);
        EXPECT_NEAR(static_cast<double>(edit->Value()), static_cast<double>(c.typed_value), 1e-9)
            << c.typed;
    }
}

TEST_F(NumEditTest, UnfocusedDrawingUsesSeparatorsAndEntryShowsThePlainNumber) {
    edit->SetDecimals(2);
    edit->SetValue(1234567.5L);
    // Taking the focus away first leaves the box in its resting state, where the thousands are
    // grouped.
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(edit->DisplayText(), "1.234.567,50");
    // Only the grouping goes; the two decimals stay.
    edit->SetShowSeparator(false);
    EXPECT_EQ(edit->DisplayText(), "1234567,50");
    edit->SetShowSeparator(true);
    edit->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // The grouping is never part of the text being edited, even with separators switched back on.
    EXPECT_EQ(edit->text(), "1234567,50");
    EXPECT_EQ(edit->selectedText(), "1234567,50");  // all selected on entry
}

TEST_F(NumEditTest, LeavingOutOfRangeKeepsTheFocusAndSkipsTheExitEvent) {
    int exits = 0, out_of_range = 0;
    edit->OnExit = [&](TNumEdit*) { ++exits; };
    edit->OnOutOfRange = [&](TNumEdit*) { ++out_of_range; };
    edit->MinValue = 1;
    edit->MaxValue = 10;
    edit->SetValue(11);
    edit->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    other->setFocus(Qt::TabFocusReason);
    // The events are run twice so that the box has time to take the focus back before the checks.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(edit->hasFocus());
    // Exactly one call: getting the focus back must not count as another try at leaving.
    EXPECT_EQ(out_of_range, 1);
    EXPECT_EQ(exits, 0);

    // 5 lies between 1 and 10, so this time the focus moves on and OnExit runs for the first time.
    edit->SetValue(5);
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(other->hasFocus());
    EXPECT_EQ(exits, 1);

    // A minimum above the maximum admits nothing; without a handler it beeps.
    edit->OnOutOfRange = nullptr;
    // The box still holds 5, which passes the minimum of 1 but not the maximum of 0. It gave up
    // the focus in the step before, so it must be entered again before it can refuse to let go.
    edit->MinValue = 1;
    edit->MaxValue = 0;
    edit->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const int beeps = ui::beep_count();
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(ui::beep_count() - beeps, 1);
    EXPECT_TRUE(edit->hasFocus() || QApplication::focusWidget() == edit);
}

}  // namespace
}  // namespace shipmap::forms

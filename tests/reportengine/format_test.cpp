/*
 * Checks how numbers, typed values and dates become report text, comparing exact strings. The
 * formatters take their separators from process-wide settings, so each test sets those it depends
 * on before formatting, and the fixture saves the settings beforehand and restores them after.
 * Most checks are tables of input and expected text run through one loop; a failure prints the
 * pattern or expected text to identify the row.
 */
#include "reportengine/format.h"

#include <gtest/gtest.h>

#include "core/format_settings.h"

namespace shipmap::reportengine {
namespace {

// Runs each case with the separators it names and puts the process settings back afterwards.
class FormatTest : public ::testing::Test {
  protected:
    void SetUp() override { saved_ = core::format_settings(); }
    void TearDown() override { core::format_settings() = saved_; }
    // Writes straight into the shared settings and leaves the other fields, such as the date
    // separator, as they were.
    static void separators(char decimal, char thousands) {
        core::format_settings().decimal_separator = decimal;
        core::format_settings().thousands_separator = thousands;
    }

  private:
    // A copy of the whole settings, not just the two number separators, because the date test also
    // changes the date separator and the short date format.
    core::FormatSettings saved_;
};

struct NumberCase {
    double value;
    const char* pattern;
    char decimal, thousands;
    const char* expected;
};

TEST_F(FormatTest, NumberPatternsFollowSectionsAndSettings) {
    const NumberCase cases[] = {
        {1234567.5, "#,0.000;-#,0.000", ',', '.', "1.234.567,500"},
        {1234567.5, "#,0.000;-#,0.000", '.', ',', "1,234,567.500"},
        {-1234567.5, "#,0.000;-#,0.000", ',', '.', "-1.234.567,500"},
        {-0.5, "#,0.000;-#,0.000", ',', '.', "-0,500"},
        {-0.5, "#,0.000", ',', '.', "-0,500"},
        {0.0, "#,0.000;-#,0.000", ',', '.', "0,000"},
        {-0.0001, "#,0.000;-#,0.000", ',', '.', "0,000"},  // rounds to zero: no sign
        {999.9996, "#,0.000", ',', '.', "1.000,000"},      // rounding carries into grouping
        {12.5, "0", ',', '.', "13"},                       // half away from zero
        {0.25, "#.##", ',', '.', ",25"},                   // '#' drops a zero integer part
        {3.1, "0.0#", ',', '.', "3,1"},
        {3.14159, "0.0#", ',', '.', "3,14"},
        {7, "000", ',', '.', "007"},
        {-3, "0;(0)", ',', '.', "(3)"},
        {0, "0;-0;'zero'", ',', '.', "zero"},
        {5, "'R$ '#,0.00' ok'", ',', '.', "R$ 5,00 ok"},
        {1000, "#,#", ',', '.', "1.000"},
        {100, "#,0", ',', '.', "100"},
    };
    // The separators must be set before the call, since neighbouring rows differ in them:
    // 1234567.5 gives 1.234.567,500 in the first row and 1,234,567.500 in the second.
    for (const NumberCase& c : cases) {
        separators(c.decimal, c.thousands);
        EXPECT_EQ(format_number(c.value, c.pattern), c.expected)
            << c.value << " with \"" << c.pattern << "\"";
    }
}

TEST_F(FormatTest, PlainNumbersHaveNoGroupingAndNoDecimalsWhenWhole) {
    separators(',', '.');
    const std::pair<double, const char*> cases[] = {
        {1234567.0, "1234567"},
        {-42.0, "-42"},
        {0.0, "0"},
        {-0.0, "0"},
        {2.5, "2,5"},
        {0.1, "0,1"},
        {1234567.125, "1234567,125"},
        {1.0 / 3.0, "0,333333333333333"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(format_plain_number(value), expected);
}

TEST_F(FormatTest, DisplayFormatRendersEachValueKind) {
    separators(',', '.');
    // Both formats are named locals because the rows below hold references to them. Without a
    // pattern, a date at midnight shows no time; with one, the integer 1500 becomes 1.500,000
    // while text and empty values ignore it.
    const DisplayFormat plain;
    const DisplayFormat weight("#,0.000;-#,0.000");
    const core::DateTime noon = core::make_datetime({2024, 3, 7, 12, 5, 9});
    const core::DateTime midnight = core::make_datetime({2024, 3, 7, 0, 0, 0});
    const struct {
        const DisplayFormat& format;
        Value value;
        const char* expected;
    } cases[] = {
        {plain, Value{}, ""},
        {plain, Value{std::string("Câmara 3")}, "Câmara 3"},
        {plain, Value{std::int64_t{123456}}, "123456"},
        {plain, Value{45.0}, "45"},
        {plain, Value{true}, "True"},
        {plain, Value{midnight}, "07/03/2024"},
        {plain, Value{noon}, "07/03/2024 12:05:09"},
        {weight, Value{std::int64_t{1500}}, "1.500,000"},
        {weight, Value{std::string("x")}, "x"},
        {weight, Value{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.format.format(c.value), c.expected) << c.expected;
}

TEST_F(FormatTest, DateTimePatterns) {
    const core::DateTime t = core::make_datetime({2026, 1, 5, 9, 7, 3});
    const std::pair<const char*, const char*> cases[] = {
        {"dd/mm/yyyy hh:mm", "05/01/2026 09:07"},  // mm after hh is minutes
        {"d/m/yy", "5/1/26"},
        {"yyyy-mm-dd hh:nn:ss", "2026-01-05 09:07:03"},
        {"h:n:s", "9:7:3"},
        {"'dia' dd", "dia 05"},
    };
    for (const auto& [pattern, expected] : cases)
        EXPECT_EQ(format_datetime(t, pattern), expected) << pattern;

    // Changed only after the table, whose rows expect slashes. A slash in a pattern stands for
    // this separator, so dd/mm/yyyy now gives 05.01.2026.
    core::format_settings().date_separator = '.';
    EXPECT_EQ(format_datetime(t, "dd/mm/yyyy"), "05.01.2026");
    // The default format takes its date part from this setting and adds the time; the dot set
    // above still replaces the slashes.
    core::format_settings().short_date_format = "yyyy/mm/dd";
    EXPECT_EQ(format_datetime_default(t), "2026.01.05 09:07:03");
}

}  // namespace
}  // namespace shipmap::reportengine

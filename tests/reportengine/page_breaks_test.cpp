// Page breaks of a report whose bands grow with their texts, decided with a measure of its own:
// the paginator computes heights through the measure and gives them to its page breaker, and
// draws nothing without a sink. This program makes no Qt application, so no font can be used.
#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>
#include <string>
#include <vector>

#include "reportengine/layout.h"
#include "reportengine/paginator.h"
#include "reportengine/pipeline.h"
#include "reportengine/text_measure.h"

namespace shipmap::reportengine {
namespace {

// Every character 2 mm wide, every line 4 mm tall, whatever the font.
class FixedMeasure final : public TextMeasure {
  public:
    int line_count(const FontSpec&, const QString& text, double width_mm) const override {
        ++asked;
        int lines = 0;
        for (const QString& line : text.split('\n'))
            lines += std::max(1, static_cast<int>(std::ceil(line.size() * 2.0 / width_mm)));
        return lines;
    }
    double line_height_mm(const FontSpec&) const override { return 4; }
    mutable int asked = 0;
};

// A 100 mm page with 10 mm margins (80 mm for bands) whose detail band is 5 mm tall and grows
// with a word-wrapped text 20 mm wide: a text of n characters takes ceil(n / 10) lines of 4 mm.
// With `summary` above 0, a summary band that tall with a label closes the report. With
// `page_per_row`, each row is a group of its own (an empty header) that starts a new page.
int pages_for(const std::vector<int>& text_lengths, const FixedMeasure& measure, double summary,
              bool page_per_row) {
    MemoryPipeline notes{{{"NOTE", FieldType::Text}}};
    // Each row's text differs from the one before: a group on it breaks at every row.
    char letter = 'a';
    for (int n : text_lengths) {
        notes.add_row({Value{std::string(static_cast<std::size_t>(n), letter)}});
        letter = letter == 'a' ? 'b' : 'a';
    }
    Report report;
    report.pipeline = &notes;
    report.page.paper_height = 100;
    report.page.margin_top = report.page.margin_bottom = 10;
    report.detail.height = 5;
    report.detail.can_grow = true;
    auto& text = report.detail.add<DataText>();
    text.field = "NOTE";
    text.style.word_wrap = true;
    text.frame = {0, 0, 20, 5};
    if (page_per_row) {
        Group& g = report.add_group();
        g.break_field = "NOTE";
        g.new_page = true;
    }
    if (summary > 0) {
        report.summary.height = summary;
        report.summary.add<Label>().frame = {0, 0, 20, summary};
    }
    Paginator paginator(report);
    paginator.set_text_measure(measure);
    paginator.start();
    paginator.run();
    return paginator.completed_pages();
}

std::vector<int> repeat(int count, int length) {
    return std::vector<int>(static_cast<std::size_t>(count), length);
}

TEST(PageBreaks, GrowingBandsBreakByTheirMeasuredHeights) {
    struct Case {
        const char* name;
        std::vector<int> lengths;
        int pages;
        double summary = 0;
        bool page_per_row = false;
    } cases[] = {
        {"one line fits the 5 mm band: 16 rows fill 80 mm", repeat(16, 5), 1},
        {"a 17th row goes to page 2", repeat(17, 5), 2},
        {"two lines grow a row to 8 mm: 10 rows fill a page", repeat(10, 15), 1},
        {"an 11th grown row goes to page 2", repeat(11, 15), 2},
        {"three lines (12 mm): 6 rows, then 7 need two pages", repeat(7, 25), 2},
        {"a row taller than any page is printed on a page of its own", {300}, 1},
        {"the row after it starts the next page", {300, 5}, 2},
        {"a row that does not fit below others moves to the next page", {5, 5, 5, 5, 5, 5, 700}, 2},
        {"no rows: one page", {}, 1},
        {"a summary that fits follows the last row", repeat(15, 5), 1, 5},
        {"a summary that does not fit goes to the next page", repeat(16, 5), 2, 5},
        {"after a row taller than a page, a summary goes to the next page", {300}, 2, 5},
        {"a page per row", {5, 5, 5}, 3, 0, true},
        {"a page per row: one taller than a page goes on its own page, not the next",
         {5, 300, 5},
         3,
         0,
         true},
    };
    for (const Case& c : cases) {
        FixedMeasure measure;
        EXPECT_EQ(pages_for(c.lengths, measure, c.summary, c.page_per_row), c.pages) << c.name;
        if (!c.lengths.empty()) {
            EXPECT_GT(measure.asked, 0) << c.name << ": the heights came from the measure";
        }
    }
}

}  // namespace
}  // namespace shipmap::reportengine

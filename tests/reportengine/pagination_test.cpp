// Pagination rules on small hand-built reports: break comparison, paging of groups and child
// reports, events, growing bands, layout errors.
#include <gtest/gtest.h>

#include "layout_fixture.h"
#include "reportengine/paginator.h"

namespace shipmap::reportengine {
namespace {

using testing::announce;
using testing::read_pages;

// Kinds of the bands between page header and page footer, page by page ("H0 D D F0 | H0 ...").
std::string outline(const std::vector<Page>& pages) {
    std::string out;
    for (const auto& page : read_pages(pages)) {
        if (!out.empty()) out += " | ";
        std::string line;
        for (const auto& b : page.bands) {
            if (b.kind == "PH" || b.kind == "PF") continue;
            if (!line.empty()) line += ' ';
            line += b.kind.toStdString();
            if (b.level >= 0) line += std::to_string(b.level);
        }
        out += line;
    }
    return out;
}

struct Fixture {
    MemoryPipeline rows{
        {{"K", FieldType::Text}, {"WHEN", FieldType::DateTime}, {"V", FieldType::Float}}};
    Report report;
    Fixture(double header, double detail, double footer) {
        report.pipeline = &rows;
        report.page_header.height = header;
        announce(report.page_header, "PH", 30);
        report.detail.height = detail;
        announce(report.detail, "D", 30, "V");
        report.page_footer.height = footer;
        announce(report.page_footer, "PF", 30);
    }
    Group& group(const std::string& field, double header, double footer) {
        Group& g = report.add_group();
        g.break_field = field;
        g.header.height = header;
        g.footer.height = footer;
        const QString level = QString::number(report.groups.size() - 1);
        announce(g.header, "H" + level, 30, field);
        announce(g.footer, "F" + level, 30, field);
        return g;
    }
    void add(const std::string& key, core::DateTime when, Value v) {
        rows.add_row({Value{key}, Value{when}, std::move(v)});
    }
};

const core::DateTime kDay = core::make_datetime({2025, 2, 10, 0, 0, 0});
const core::DateTime kDayLater = core::make_datetime({2025, 2, 10, 14, 30, 0});

TEST(Pagination, DateTimeBreaksOnTheTimeOfDayAndNewPageSkipsTheFirstGroup) {
    Fixture f(20, 5, 5);
    Group& family = f.group("K", 6, 6);
    Group& date = f.group("WHEN", 6, 6);
    date.new_page = true;
    f.add("a", kDay, Value{1.0});
    f.add("a", kDay, Value{2.0});
    f.add("a", kDayLater, Value{3.0});  // same day, later time: a new date group
    f.add("b", kDayLater, Value{4.0});  // new family: the date group breaks too
    (void)family;
    // Page 2 and 3 repeat the open family header; no blank page before the first date.
    EXPECT_EQ(outline(paginate_all(f.report)), "H0 H1 D D F1 | H0 H1 D F1 F0 | H0 H1 D F1 F0");
}

TEST(Pagination, GroupFooterPrintsForASingleRecordAndTotalsReset) {
    Fixture f(20, 5, 5);
    Group& g = f.group("K", 6, 6);
    auto& sum = g.footer.add<CalcTotal>();
    sum.field = "V";
    sum.reset_group = &g;
    auto& running = f.report.detail.add<CalcTotal>();  // never reset: a running total per line
    running.field = "V";
    f.add("a", kDay, Value{1.5});
    f.add("b", kDay, Value{2.0});
    f.add("b", kDay, Value{});  // missing: counts as 0 and prints nothing
    const auto pages = read_pages(paginate_all(f.report));
    ASSERT_EQ(pages.size(), 1u);
    QStringList footers, lines;
    for (const auto& b : pages[0].bands) {
        if (b.kind == "F") footers << b.value + "=" + b.texts.value(0);
        if (b.kind == "D") lines << (b.texts.isEmpty() ? b.value : b.texts[0]);
    }
    EXPECT_EQ(footers, (QStringList{"a=1.5", "b=2"}));
    EXPECT_EQ(lines, (QStringList{"1.5", "3.5", "3.5"}));
}

TEST(Pagination, KeptTogetherGroupMovesWholeOnlyWhenItFitsOnAPage) {
    // Body: 297 - 12.7 - 20 - 10 = 254.3 mm. 40 lines of 5 mm = 200 mm, then a group of
    // 6 + 12 × 5 + 6 = 72 mm does not fit in the 54.3 mm left and moves to page 2.
    const struct {
        int second_group_rows;
        const char* expected_first_page_end;
        int pages;
    } cases[] = {
        {12, "F0", 2},  // moves whole
        {60, "D", 3},   // 312 mm fits on no page: starts where it is
    };
    for (const auto& c : cases) {
        Fixture f(20, 5, 10);
        Group& g = f.group("K", 6, 6);
        g.keep_together = true;
        for (int i = 0; i < 38; ++i) f.add("a", kDay, Value{1.0});
        for (int i = 0; i < c.second_group_rows; ++i) f.add("b", kDay, Value{1.0});
        const auto pages = read_pages(paginate_all(f.report));
        ASSERT_EQ(static_cast<int>(pages.size()), c.pages) << c.second_group_rows;
        const auto& first = pages[0].bands;
        const auto& last_band = first[first.size() - 2];
        EXPECT_EQ(last_band.kind + (last_band.level >= 0 ? QString::number(last_band.level) : ""),
                  c.expected_first_page_end)
            << c.second_group_rows;
    }
}

struct ChildFixture : Fixture {
    MemoryPipeline legend{{{"N", FieldType::Float}}};
    SubReport* sub = nullptr;
    ChildFixture(int main_rows, int legend_rows, bool keep) : Fixture(20, 5, 10) {
        for (int i = 0; i < main_rows; ++i) add("a", kDay, Value{1.0});
        for (int i = 0; i < legend_rows; ++i) legend.add_row({Value{double(i)}});
        report.summary.height = 12;
        announce(report.summary, "S", 30);
        report.summary.items.front()->frame.height = 8;
        sub = &report.summary.add<SubReport>();
        sub->keep_together = keep;
        sub->frame = {0, 8, 100, 0};
        sub->child.pipeline = &legend;
        sub->child.title.height = 10;
        announce(sub->child.title, "CT", 30);
        sub->child.detail.height = 5;
        announce(sub->child.detail, "CD", 30, "N");
        sub->child.summary.height = 5;
        announce(sub->child.summary, "CS", 30);
    }
};

TEST(Pagination, ChildReportKeptTogetherMovesWholeFlowingOneContinues) {
    // 45 lines: 225 mm of 254.3; the summary's top part (8 mm) fits, the legend (10 + 4×5 + 5)
    // does not: kept together it moves; flowing, its title and two lines fit below.
    ChildFixture kept(45, 4, true);
    EXPECT_EQ(outline(paginate_all(kept.report)).substr(45 * 2), "S | CT CD CD CD CD CS");
    ChildFixture flowing(45, 4, false);
    EXPECT_EQ(outline(paginate_all(flowing.report)).substr(45 * 2), "S CT CD CD | CD CD CS");
    // Invisible (as an event makes it when the legend is empty): the summary alone.
    ChildFixture hidden(45, 0, true);
    hidden.report.summary.before_print = [&](Band&) {
        hidden.sub->visible = hidden.legend.row_count() > 0;
    };
    EXPECT_EQ(outline(paginate_all(hidden.report)).substr(45 * 2), "S");
}

TEST(Pagination, EventsRunWhereTheirBandsPrintAndSeeTheCurrentRecord) {
    Fixture f(20, 5, 10);
    for (int i = 0; i < 120; ++i) f.add("a", kDay, Value{double(i)});
    f.report.summary.height = 5;
    announce(f.report.summary, "S", 30);
    auto* caption = static_cast<Label*>(f.report.page_header.items.front().get());
    int starts = 0, headers = 0, summaries = 0;
    std::vector<double> first_values;
    f.report.before_generate = [&](Report&) { ++starts; };
    f.report.page_header.before_print = [&](Band&) {
        ++headers;
        first_values.push_back(numeric_value(f.rows.value(2)));
        caption->caption = "PH";  // captions set by events print on that page
    };
    f.report.summary.before_print = [&](Band&) { ++summaries; };
    Paginator p(f.report);
    p.start();
    std::vector<Page> pages;
    p.run([&](Page&& page) { pages.push_back(std::move(page)); });
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(summaries, 1);
    ASSERT_EQ(headers, static_cast<int>(pages.size()));
    // The page header reads the record that opens its page.
    const auto printed = read_pages(pages);
    for (std::size_t i = 0; i < printed.size(); ++i) {
        const auto& bands = printed[i].bands;
        const auto first_detail =
            std::find_if(bands.begin(), bands.end(), [](const auto& b) { return b.kind == "D"; });
        if (first_detail != bands.end()) {
            EXPECT_EQ(first_detail->value.toDouble(), first_values[i]);
        }
    }
    // A page drawn again runs its page header event again.
    (void)p.render_page(1);
    EXPECT_EQ(headers, static_cast<int>(pages.size()) + 1);
}

TEST(Pagination, WordWrappedTextGrowsItsBandAndRulesFollow) {
    MemoryPipeline notes{{{"NOTE", FieldType::Text}}};
    notes.add_row({Value{std::string("short")}});
    notes.add_row({Value{
        std::string("a much longer note that needs several lines in a narrow column of text")}});
    Report report;
    report.pipeline = &notes;
    report.detail.height = 5;
    report.detail.can_grow = true;
    auto& text = report.detail.add<DataText>();
    text.field = "NOTE";
    text.style.word_wrap = true;
    text.frame = {0, 0, 30, 5};
    auto& rule = report.detail.add<Line>();
    rule.orientation = Line::Orientation::Vertical;
    rule.frame = {40, 0, 0, 5};
    const auto pages = paginate_all(report);
    ASSERT_EQ(pages.size(), 1u);
    std::vector<TextPrim> texts;
    std::vector<LinePrim> rules;
    for (const auto& p : pages[0].items) {
        if (const auto* t = std::get_if<TextPrim>(&p)) texts.push_back(*t);
        if (const auto* l = std::get_if<LinePrim>(&p)) rules.push_back(*l);
    }
    ASSERT_GE(texts.size(), 4u);  // one line, then at least three
    EXPECT_EQ(texts[0].text, "short");
    EXPECT_NEAR(texts[1].box.top, 6.35 + 5, 1e-9);
    const double bottom = texts.back().box.bottom();
    ASSERT_EQ(rules.size(), 1u);  // the two lines' rules merged
    EXPECT_NEAR(rules[0].y1, 6.35, 1e-9);
    EXPECT_NEAR(rules[0].y2, bottom, 1e-9);
    for (const auto& t : texts) EXPECT_LE(t.box.width, 30.0);
}

TEST(Pagination, LayoutErrorsNameTheirCause) {
    Fixture f(20, 5, 5);
    auto& bad = f.report.detail.add<DataText>();
    bad.field = "MISSING";
    Paginator p(f.report);
    try {
        p.start();
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "data text: unknown field \"MISSING\"");
    }
    Report empty;
    EXPECT_THROW(Paginator(empty).start(), std::invalid_argument);
}

TEST(Pagination, AnEventThatChangesTheLayoutsStructureEndsTheRunCleanly) {
    Fixture f(20, 5, 5);
    for (int i = 0; i < 3; ++i) f.add("a", kDay, Value{1.0});
    bool add_item = true;
    f.report.detail.before_print = [&](Band& band) {
        if (add_item) band.add<Label>().caption = "added";
    };
    Paginator p(f.report);
    p.start();
    EXPECT_THROW(p.run(), std::logic_error);
    EXPECT_FALSE(p.finished());
    EXPECT_THROW(p.advance(1), std::logic_error);  // the run is over: start again
    add_item = false;
    f.report.detail.items.pop_back();
    p.start();
    p.run();
    EXPECT_TRUE(p.finished());
    EXPECT_EQ(p.completed_pages(), 1);
}

TEST(Pagination, NoRowsStillGivesOnePageWithTheSummary) {
    Fixture f(20, 5, 5);
    f.report.summary.height = 5;
    announce(f.report.summary, "S", 30);
    const auto pages = paginate_all(f.report);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(outline(pages), "S");
}

}  // namespace
}  // namespace shipmap::reportengine

// The page breaker's rules on tables of band heights. No Qt: this program makes no application.
#include "reportengine/page_breaker.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace shipmap::reportengine {
namespace {

// An A4 page with 10 mm margins, a 20 mm page header and a 10 mm page footer: bands go from
// 30 mm down to 277 mm, 247 mm in all.
constexpr double kTop = 10, kBottom = 287, kHeader = 20, kFooter = 10;

struct Placed {
    int page;
    double top;
    bool operator==(const Placed&) const = default;
};

// Lays `bands` out as a paginator does: a band that does not fit closes the page, the next page
// opens with its header, and the band goes there.
std::vector<Placed> lay_out(const std::vector<double>& bands) {
    PageBreaker b(kTop, kBottom);
    const auto open = [&b] {
        b.open_page();
        b.place_repeated(kHeader);
        b.reserve_footer(kFooter);
    };
    open();
    std::vector<Placed> out;
    for (double h : bands) {
        if (!b.fits(h)) {
            b.close_page();
            open();
        }
        out.push_back({b.page_number(), b.place(h)});
    }
    return out;
}

TEST(PageBreaker, BandsGoDownThePageAndOnToTheNext) {
    const struct Case {
        const char* name;
        std::vector<double> bands;
        std::vector<Placed> expected;
    } cases[] = {
        {"two bands", {100, 100}, {{1, 30}, {1, 130}}},
        {"the body filled exactly", {100, 147}, {{1, 30}, {1, 130}}},
        {"over by a thousandth of a millimetre", {100, 147.001}, {{1, 30}, {2, 30}}},
        {"over by less than the tolerance", {100, 147 + 1e-7}, {{1, 30}, {1, 130}}},
        {"a band taller than a page is placed on a page of its own",
         {50, 400, 10},
         {{1, 30}, {2, 30}, {3, 30}}},
        {"a tall band first stays on the first page", {400, 10}, {{1, 30}, {2, 30}}},
        {"an empty band takes no room", {247, 0, 0}, {{1, 30}, {1, 277}, {1, 277}}},
    };
    for (const Case& c : cases) EXPECT_EQ(lay_out(c.bands), c.expected) << c.name;
}

TEST(PageBreaker, AKeptBlockStartsANewPageOnlyWhenItFitsOnOne) {
    const struct Case {
        const char* name;
        double above;  // band height already on the page (0: none)
        double kept;
        bool breaks;
    } cases[] = {
        {"fits below", 100, 147, false},
        {"does not fit below", 100, 147.5, true},
        {"on a page without bands, never", 0, 200, false},
        {"taller than any page: flows", 100, PageBreaker::kCannotFit, false},
    };
    for (const Case& c : cases) {
        PageBreaker b(kTop, kBottom);
        b.open_page();
        b.place_repeated(kHeader);
        b.reserve_footer(kFooter);
        if (c.above > 0) b.place(c.above);
        EXPECT_EQ(b.breaks_before_kept(c.kept), c.breaks) << c.name;
    }
}

TEST(PageBreaker, FreshCapacityAndPagesResumeFromACopy) {
    PageBreaker b(kTop, kBottom);
    EXPECT_DOUBLE_EQ(b.fresh_capacity(kHeader, kFooter), 247);
    EXPECT_DOUBLE_EQ(b.fresh_capacity(kHeader + 15, kFooter), 232);
    EXPECT_DOUBLE_EQ(b.fresh_capacity(0, 0), 277);

    // A copy taken when a page opened lays that page out again the same way.
    b.open_page();
    b.place_repeated(kHeader);
    b.reserve_footer(kFooter);
    const PageBreaker checkpoint = b;
    std::vector<double> first, again;
    for (double h : {60.0, 70.0, 80.0}) first.push_back(b.place(h));
    PageBreaker replay = checkpoint;
    for (double h : {60.0, 70.0, 80.0}) again.push_back(replay.place(h));
    EXPECT_EQ(first, again);
    EXPECT_EQ(replay.page_number(), 1);
    EXPECT_FALSE(replay.fits(37.001));
    EXPECT_TRUE(replay.fits(37));
    replay.close_page();
    EXPECT_FALSE(replay.page_open());
    EXPECT_EQ(replay.open_page(), 2);
}

}  // namespace
}  // namespace shipmap::reportengine

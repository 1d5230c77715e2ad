// Pagination rules checked as properties over generated layouts and data: random band heights,
// group sizes, paging options and a child report in the summary.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <stdexcept>
#include <string>

#include "layout_fixture.h"
#include "reportengine/paginator.h"

namespace shipmap::reportengine {
namespace {

using testing::announce;
using testing::PrintedBand;
using testing::PrintedPage;

// The table has this many key columns even when the report uses fewer groups, so ID is at column
// kMaxGroups and V at kMaxGroups + 1 for every seed.
constexpr int kMaxGroups = 4;
constexpr double kWidth = 40;
// Slack in millimetres for band positions and heights that are added up in floating point.
constexpr double kEps = 1e-6;

// The rows of `all`, arriving only when has_row() asks past those arrived, as rows fetched on
// another thread are handed over; reading a row before it arrived is a fault of the paginator.
class ArrivingRows : public Pipeline {
  public:
    // Keeps a reference and owns nothing: the wrapped table must outlive it, and both share one
    // current row.
    explicit ArrivingRows(Pipeline& all) : all_(all) {}
    int field_count() const override { return all_.field_count(); }
    const Field& field(int index) const override { return all_.field(index); }
    // Grows during a run, so a paginator that took it for the final count would end too early.
    int row_count() const override { return arrived_; }
    // Asking for a row brings in everything up to it: on a fresh object has_row(2) makes rows 0 to
    // 2 readable. Asking past the end returns false and brings in nothing.
    bool has_row(int row) override {
        if (row < arrived_) return true;
        if (row >= all_.row_count()) return false;
        arrived_ = row + 1;
        return true;
    }
    void move_to(int row) override {
        check(row);
        all_.move_to(row);
    }
    int current_row() const override { return all_.current_row(); }
    Value value(int field) const override { return all_.value(field); }
    // Both rows are checked, since comparing a row with the next one to find a group break is a
    // read ahead.
    bool same_value(int row_a, int row_b, int field) override {
        check(row_a);
        check(row_b);
        return all_.same_value(row_a, row_b, field);
    }

  private:
    void check(int row) const {
        if (row < 0 || row >= arrived_)
            throw std::logic_error("row " + std::to_string(row) + " read before it arrived");
    }
    Pipeline& all_;
    int arrived_ = 0;
};

// Owns the tables that the report refers to by raw pointer. They are on the heap, so moving this
// struct leaves those pointers valid, and they are declared before the report so that they outlive
// it. The other fields repeat the options drawn, for the checks to use without asking the report.
struct Generated {
    std::unique_ptr<MemoryPipeline> data, child_data;
    std::unique_ptr<Report> report;
    int groups = 0;
    std::vector<bool> new_page, keep;
    double page_header = 0, page_footer = 0;
    bool child = false, child_keep = false;
};

std::unique_ptr<MemoryPipeline> main_table() {
    std::vector<Field> fields;
    for (int k = 0; k < kMaxGroups; ++k)
        fields.push_back({"K" + std::to_string(k), FieldType::Text});
    fields.push_back({"ID", FieldType::Int64});
    fields.push_back({"V", FieldType::Float});
    return std::make_unique<MemoryPipeline>(fields);
}

// The seed decides everything, through one generator drawn from in sequence: adding or moving a
// draw changes every layout after it. The distributions are left to the standard library, so a
// seed may give another layout on another platform.
Generated generate(unsigned seed) {
    std::mt19937 rng(seed);
    const auto uniform = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    const auto chance = [&](double p) { return std::bernoulli_distribution(p)(rng); };
    const auto count = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(rng);
    };

    Generated g;
    g.groups = count(0, kMaxGroups);
    g.data = main_table();
    // No rows at all is a valid draw: no group then opens and the summary shows a count of 0.
    const int rows = count(0, 160);
    std::vector<int> key(kMaxGroups, 0);
    std::vector<double> change(kMaxGroups);
    for (double& p : change) p = uniform(0.02, 0.5);
    for (int r = 0; r < rows; ++r) {
        std::vector<Value> row;
        for (int k = 0; k < kMaxGroups; ++k) {
            // Levels change independently, so an outer key often moves while the inner one stays,
            // for example k0-0 to k0-1 with k1-3 on both rows. The inner group must break there
            // too.
            if (r > 0 && chance(change[static_cast<std::size_t>(k)]))
                ++key[static_cast<std::size_t>(k)];
            row.emplace_back("k" + std::to_string(k) + "-" +
                             std::to_string(key[static_cast<std::size_t>(k)]));
        }
        row.emplace_back(std::int64_t{r});
        // Values are multiples of 0.25 from -10 to 100, which doubles hold exactly. Sums therefore
        // come out the same in any order of addition and can be compared as text.
        if (chance(0.1))
            row.emplace_back(std::monostate{});  // a missing value counts as 0
        else
            row.emplace_back(count(-40, 400) * 0.25);
        g.data->add_row(std::move(row));
    }

    g.report = std::make_unique<Report>();
    Report& rep = *g.report;
    rep.pipeline = g.data.get();
    g.page_header = uniform(5, 40);
    // One layout in five has a page footer of no height; the band is still expected on every page.
    g.page_footer = chance(0.2) ? 0 : uniform(3, 12);
    rep.page_header.height = g.page_header;
    announce(rep.page_header, "PH", kWidth);
    rep.page_footer.height = g.page_footer;
    announce(rep.page_footer, "PF", kWidth);
    // This is the text that the checks read back as the footer's value.
    auto& page_no = rep.page_footer.add<SystemVariable>();
    page_no.frame = {kWidth, 0, 30, g.page_footer};
    rep.detail.height = uniform(2, 14);
    announce(rep.detail, "D", kWidth, "ID");

    for (int k = 0; k < g.groups; ++k) {
        Group& grp = rep.add_group();
        grp.break_field = "K" + std::to_string(k);
        grp.new_page = chance(0.3);
        grp.keep_together = chance(0.4);
        g.new_page.push_back(grp.new_page);
        g.keep.push_back(grp.keep_together);
        // Headers may shrink to almost nothing, but footers keep at least 2 mm, the height of the
        // totals in them.
        grp.header.height = uniform(0, 16);
        announce(grp.header, "H" + QString::number(k), kWidth, grp.break_field);
        grp.footer.height = uniform(2, 12);
        announce(grp.footer, "F" + QString::number(k), kWidth, grp.break_field);
        // Count before sum: the checks read them by position, as texts[0] and texts[1] after the
        // announced key.
        auto& n = grp.footer.add<CalcTotal>();
        n.function = CalcTotal::Function::Count;
        n.reset_group = &grp;
        n.frame = {80, 0, 20, 2};
        auto& sum = grp.footer.add<CalcTotal>();
        sum.field = "V";
        sum.format = DisplayFormat("0.00");
        sum.reset_group = &grp;
        sum.frame = {100, 0, 20, 2};
    }

    rep.summary.height = uniform(3, 20);
    announce(rep.summary, "S", kWidth);
    // With no reset group, both totals run over the whole report. The summary announces no field,
    // so the count, being first, is read back as the band's value.
    auto& grand_count = rep.summary.add<CalcTotal>();
    grand_count.function = CalcTotal::Function::Count;
    grand_count.frame = {80, 0, 20, 2};
    auto& grand_sum = rep.summary.add<CalcTotal>();
    grand_sum.field = "V";
    grand_sum.format = DisplayFormat("0.00");
    grand_sum.frame = {100, 0, 20, 2};

    g.child = chance(0.6);
    if (g.child) {
        g.child_data =
            std::make_unique<MemoryPipeline>(std::vector<Field>{{"C", FieldType::Float}});
        // The child's values are 0, 1, 2 and so on, so its expected total follows from the row
        // count alone: 70 rows give 2415. With no rows, its title and summary are still laid out.
        const int child_rows = count(0, 70);
        for (int r = 0; r < child_rows; ++r) g.child_data->add_row({Value{double(r)}});
        auto& sub = rep.summary.add<SubReport>();
        g.child_keep = chance(0.5);
        sub.keep_together = g.child_keep;
        sub.frame = {5, uniform(0, rep.summary.height), 150, 10};
        sub.child.pipeline = g.child_data.get();
        // The child starts inside the summary band: the announcing label ends where it starts.
        rep.summary.items.front()->frame.height = sub.frame.top;
        sub.child.title.height = uniform(2, 15);
        announce(sub.child.title, "CT", kWidth);
        sub.child.detail.height = uniform(2, 8);
        announce(sub.child.detail, "CD", kWidth, "C");
        sub.child.summary.height = uniform(2, 8);
        announce(sub.child.summary, "CS", kWidth);
        auto& child_sum = sub.child.summary.add<CalcTotal>();
        child_sum.field = "C";
        child_sum.frame = {80, 0, 20, 2};
    }
    return g;
}

// A group instance: a maximal run of rows whose break fields of this level and every outer
// level are equal.
struct Instance {
    // Both ends are inclusive row numbers.
    int first = 0, last = 0;
    int count = 0;
    double sum = 0;
};

// Works out the groups straight from the rows, without the paginator, as the reference for its
// footers. For rows (a,x), (a,y), (b,y), level 0 has rows 0–1 and 2, while level 1 has each row on
// its own: row 2 starts a new instance because the outer key changed.
std::vector<std::vector<Instance>> expected_instances(const Generated& g) {
    std::vector<std::vector<Instance>> out(static_cast<std::size_t>(g.groups));
    const int rows = g.data->row_count();
    for (int k = 0; k < g.groups; ++k) {
        for (int r = 0; r < rows; ++r) {
            bool starts = r == 0;
            for (int j = 0; j <= k && !starts; ++j)
                starts = !(g.data->at(r, j) == g.data->at(r - 1, j));
            // Starts with zero count and sum, because the lines below add this first row as they
            // do any other.
            if (starts) out[static_cast<std::size_t>(k)].push_back({r, r, 0, 0});
            Instance& in = out[static_cast<std::size_t>(k)].back();
            in.last = r;
            ++in.count;
            in.sum += numeric_value(g.data->at(r, kMaxGroups + 1));
        }
    }
    return out;
}

// Uses the same pattern as the sum fields of the layout, so that expected and printed text can
// match exactly.
QString money(double v) { return QString::fromStdString(format_number(v, "0.00")); }

// Checks every rule on the layout and data generated from `seed`.
void check_generated(unsigned seed) {
    // The layout is first produced in several ways that must agree: in one run, page by page from
    // checkpoints, with rows arriving late, and without building pages. The printed bands are then
    // read once from first to last, while the state kept between pages tells what each band must
    // be.
    Generated g = generate(seed);
    Report& rep = *g.report;
    const int rows = g.data->row_count();
    SCOPED_TRACE("seed " + std::to_string(seed) + ", rows " + std::to_string(rows) + ", groups " +
                 std::to_string(g.groups));

    Paginator pag(rep);
    pag.start();
    std::vector<Page> pages;
    pag.run([&pages](Page&& p) { pages.push_back(std::move(p)); });
    ASSERT_TRUE(pag.finished());
    ASSERT_EQ(pag.completed_pages(), static_cast<int>(pages.size()));
    const std::vector<PrintedPage> printed = testing::read_pages(pages);

    // Drawing a page again from its checkpoint gives the same page.
    for (int i = 0; i < static_cast<int>(pages.size()); ++i)
        ASSERT_EQ(dump_page(pag.render_page(i)), dump_page(pages[static_cast<std::size_t>(i)]))
            << "page " << i + 1;

    // Rows arriving as they are asked for give the same pages, again from their checkpoints.
    {
        ArrivingRows arriving(*g.data);
        // Swapped before the second paginator is built and put back before the wrapper goes out of
        // scope, so the report never points at a dead pipeline.
        rep.pipeline = &arriving;
        Paginator streamed(rep);
        streamed.start();
        std::vector<Page> again;
        streamed.run([&again](Page&& p) { again.push_back(std::move(p)); });
        ASSERT_EQ(again.size(), pages.size());
        for (std::size_t i = 0; i < pages.size(); ++i) {
            ASSERT_EQ(dump_page(again[i]), dump_page(pages[i])) << "page " << i + 1;
            // Also checks that going back to an earlier page works after all rows have arrived.
            ASSERT_EQ(dump_page(streamed.render_page(static_cast<int>(i))), dump_page(pages[i]))
                << "page " << i + 1 << " drawn again";
        }
        rep.pipeline = g.data.get();
    }

    // Laying out without building pages finds the same breaks.
    Paginator breaks_only(rep);
    breaks_only.start();
    breaks_only.run();
    EXPECT_EQ(breaks_only.completed_pages(), static_cast<int>(pages.size()));

    // Limits of the space between the page bands on A4, with a margin of 6.35 mm at top and
    // bottom. A header of 20 and a footer of 10 give 26.35 to 280.65, which is 254.3 mm.
    const double body_bottom = 297 - 6.35 - g.page_footer;
    const double body_top = 6.35 + g.page_header;
    const auto instances = expected_instances(g);
    // For each level, the instance whose footer is due next; footers must come in the order of the
    // instances.
    std::vector<std::size_t> next_instance(static_cast<std::size_t>(g.groups), 0);
    // Being sorted by level, it also gives the order in which a new page must repeat the headers.
    std::map<int, QString> open;  // level → value of groups whose header printed
    std::vector<int> details;
    std::vector<double> header_height(static_cast<std::size_t>(g.groups), 0);
    for (int k = 0; k < g.groups; ++k)
        header_height[static_cast<std::size_t>(k)] =
            rep.groups[static_cast<std::size_t>(k)]->header.height;

    // Keep-together bookkeeping: for each open kept group, its first page, its height so far,
    // whether it can stay on one page, and the room a fresh page leaves it.
    struct Kept {
        int first_page = 0;
        bool split = false;
        double height = 0;
        bool breaks_inside = false;
        double capacity = 0;
    };
    std::map<int, Kept> kept;
    int child_pages_first = -1, child_pages_last = -1;
    double child_height = 0;
    int summary_page = -1;
    double summary_end = 0;
    bool child_title_seen = false;

    for (std::size_t pi = 0; pi < printed.size(); ++pi) {
        const PrintedPage& page = printed[pi];
        SCOPED_TRACE("page " + std::to_string(pi + 1));
        EXPECT_EQ(page.number, static_cast<int>(pi) + 1);
        // The page header and footer are taken from the two ends, and the limits below subtract
        // one from the size.
        ASSERT_GE(page.bands.size(), 2u);
        EXPECT_EQ(page.bands.front().kind, "PH");
        const PrintedBand& footer = page.bands.back();
        ASSERT_EQ(footer.kind, "PF");
        EXPECT_EQ(footer.value, QString::fromUtf8("Página %1").arg(pi + 1));
        // The footer sits at the bottom of every page, however little is printed above it.
        EXPECT_NEAR(footer.top, body_bottom, 1e-9);

        std::size_t b = 1;
        // Continuation: the headers of the groups still open, outer first, with their values.
        for (const auto& [level, value] : open) {
            ASSERT_LT(b, page.bands.size() - 1) << "missing repeated header " << level;
            EXPECT_EQ(page.bands[b].kind, "H");
            EXPECT_EQ(page.bands[b].level, level);
            EXPECT_EQ(page.bands[b].value, value);
            // A repeated header means that the group was carried over a page break.
            for (auto& [kl, kg] : kept)
                if (kl == level) kg.split = true;
            ++b;
        }
        // No page is blank: something besides the page bands and the repeated headers.
        EXPECT_LT(b, page.bands.size() - 1) << "blank page";
        // Set by anything but a header: headers alone at the top of a page do not count as
        // something printed before a new-page group.
        bool content = false;
        double previous_bottom = page.bands[b - 1].bottom;
        for (; b + 1 < page.bands.size(); ++b) {
            const PrintedBand& band = page.bands[b];
            EXPECT_LE(band.bottom, body_bottom + kEps)
                << band.kind.toStdString() << " runs into the footer";
            EXPECT_GE(band.top, previous_bottom - kEps) << "overlap";
            previous_bottom = band.bottom;
            const double h = band.bottom - band.top;
            // Runs before the band is examined, so a group's footer is in its height when the
            // group is judged. Repeated headers were passed over above and are not counted.
            for (auto& [kl, kg] : kept) kg.height += h;
            if (band.kind == "H") {
                const int k = band.level;
                // Until the first row has printed, a new-page group need not break, or the report
                // would open with an empty page.
                if (g.new_page[static_cast<std::size_t>(k)] && !details.empty()) {
                    EXPECT_FALSE(content) << "group " << k << " did not start a new page";
                }
                // An inner group that starts new pages may divide the kept group around it, so the
                // outer one is excused from staying whole.
                for (auto& [kl, kg] : kept)
                    if (kl < k && g.new_page[static_cast<std::size_t>(k)]) kg.breaks_inside = true;
                if (g.keep[static_cast<std::size_t>(k)]) {
                    Kept kg;
                    kg.first_page = static_cast<int>(pi);
                    kg.height = h;
                    // A fresh page repeats the outer headers, so these take room from the group:
                    // 254.3 mm with an outer header of 6 mm leaves 248.3. Its own header is
                    // already in the height.
                    kg.capacity = body_bottom - body_top;
                    for (const auto& [ol, ov] : open)
                        if (ol < k) kg.capacity -= header_height[static_cast<std::size_t>(ol)];
                    kept[k] = kg;
                }
                open[k] = band.value;
            } else if (band.kind == "F") {
                content = true;
                const int k = band.level;
                // Stops before the lookup below runs past the end when there are more footers than
                // groups.
                ASSERT_LT(next_instance[static_cast<std::size_t>(k)],
                          instances[static_cast<std::size_t>(k)].size());
                const Instance& in = instances[static_cast<std::size_t>(k)]
                                              [next_instance[static_cast<std::size_t>(k)]++];
                ASSERT_EQ(band.texts.size(), 2u);
                EXPECT_EQ(band.texts[0], QString::number(in.count)) << "count of group " << k;
                EXPECT_EQ(band.texts[1], money(in.sum)) << "sum of group " << k;
                EXPECT_EQ(in.last, details.empty() ? -1 : details.back())
                    << "footer after the group's last row";
                // Once closed, the group must not have its header repeated on the next page.
                open.erase(k);
                // Judged only at the footer, when the full height is known. A group taller than
                // its capacity may split, since no page could hold it.
                if (auto it = kept.find(k); it != kept.end()) {
                    const Kept& kg = it->second;
                    if (!kg.breaks_inside && kg.height <= kg.capacity + kEps) {
                        EXPECT_FALSE(kg.split || kg.first_page != static_cast<int>(pi))
                            << "kept-together group " << k << " of height " << kg.height
                            << " split though a page holds " << kg.capacity;
                    }
                    kept.erase(it);
                }
            } else if (band.kind == "D") {
                content = true;
                details.push_back(band.value.toInt());
            } else if (band.kind == "S") {
                content = true;
                summary_page = static_cast<int>(pi);
                summary_end = band.bottom;
                // The summary has no value field: its texts are the grand count and sum.
                ASSERT_EQ(band.texts.size(), 1u);
                double total = 0;
                for (int r = 0; r < rows; ++r)
                    total += numeric_value(g.data->at(r, kMaxGroups + 1));
                EXPECT_EQ(band.value, QString::number(rows));
                EXPECT_EQ(band.texts[0], money(total));
            } else if (band.kind == "CT" || band.kind == "CD" || band.kind == "CS") {
                content = true;
                if (child_pages_first < 0) child_pages_first = static_cast<int>(pi);
                child_pages_last = static_cast<int>(pi);
                child_height += h;
                if (band.kind == "CT") {
                    child_title_seen = true;
                    // A title on the page after the summary is right only if it did not fit below
                    // it. With the body ending at 280.65 and the summary at 270, a title of 12 mm
                    // moves on, while one of 8 mm should have stayed.
                    if (!g.child_keep && summary_page == static_cast<int>(pi) - 1 &&
                        body_bottom - summary_end >= h + kEps)
                        ADD_FAILURE() << "flowing child report left room for its title behind";
                }
                if (band.kind == "CS") {
                    double total = 0;
                    for (int r = 0; r < g.child_data->row_count(); ++r) total += r;
                    EXPECT_EQ(band.value, QString::fromStdString(format_plain_number(total)));
                }
            }
        }
    }
    // Every row printed once, in order.
    ASSERT_EQ(static_cast<int>(details.size()), rows);
    for (int r = 0; r < rows; ++r) EXPECT_EQ(details[static_cast<std::size_t>(r)], r);
    // Catches groups that never got a footer, which the comparison at each printed footer cannot
    // see.
    for (int k = 0; k < g.groups; ++k)
        EXPECT_EQ(next_instance[static_cast<std::size_t>(k)],
                  instances[static_cast<std::size_t>(k)].size())
            << "footers of group " << k;
    EXPECT_TRUE(open.empty());
    if (g.child) {
        EXPECT_TRUE(child_title_seen);
        // All groups are closed by the time the summary prints, so no repeated headers take room
        // and the child has the whole body height.
        if (g.child_keep && child_height <= body_bottom - body_top + kEps) {
            EXPECT_EQ(child_pages_first, child_pages_last) << "kept-together child report split";
        }
    }
}

// One test over 300 generated layouts (one process: the seeds share the start-up cost).
TEST(PaginationProperties, HoldOnGeneratedLayouts) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        // A failed ASSERT inside the function only returns from it; this wrapper makes it end the
        // test as well.
        ASSERT_NO_FATAL_FAILURE(check_generated(seed));
        // Covers failed EXPECTs, which let the function run to its end.
        if (HasFailure()) break;  // the first failing seed says enough
    }
}

}  // namespace
}  // namespace shipmap::reportengine

#include "reportengine/paginator.h"

#include <limits>
#include <stdexcept>
#include <utility>

#include "band_compile.h"
#include "band_emit.h"
#include "band_measure.h"
#include "page_breaker.h"
#include "reportengine/text_measure.h"

// A run has four jobs, one file each: compiling the layout (band_compile), measuring texts and
// bands (band_measure), turning a placed band into primitives (band_emit), and, here, walking the
// printing order: where the run stands, when pages open and close, and which band comes next.

namespace shipmap::reportengine {
namespace {

constexpr double kEpsilon = PageBreaker::kTolerance;  // mm; tolerance of "fits"
constexpr double kInfinite = PageBreaker::kCannotFit;

enum class Phase : std::uint8_t { Records, FinalFooters, Summary, Done };
enum class Stage : std::uint8_t { Begin, Footers, NewPage, Headers, Detail };
enum class ChildStage : std::uint8_t { None, Start, Title, Rows, Summary };

// Everything that says where the run stands. A copy taken when a page opens is that page's
// checkpoint.
struct Cursor {
    Phase phase = Phase::Records;
    Stage stage = Stage::Begin;
    ChildStage child_stage = ChildStage::None;
    int record = 0;
    int break_level = 0;
    int level = 0;
    int row = -1;    // main pipeline row of the current band
    int child = -1;  // child body index while a child report prints
    int child_row = 0;
    double child_left = 0;              // mm from the printable area's left
    PageBreaker pages;                  // where the next band goes, and whether it fits
    std::uint64_t printed_headers = 0;  // bit k: group k's header printed for its current value
    std::vector<double> totals;
};

enum class Result { Placed, NeedPage };

}  // namespace

struct Paginator::Impl {
    Report& report;
    CompiledReport plan;  // the layout, compiled at start()
    int rows = 0;  // the main pipeline's rows, once its end was reached (they may be arriving)
    core::DateTime print_time;
    const TextMeasure* measure = &report_text_measure();

    bool started = false;
    bool failed = false;  // an event threw: the pages completed before stay drawable
    Cursor live;
    std::vector<Cursor> checkpoints;  // checkpoints[i]: the cursor as page i + 1 opens

    // Output of the band being laid out: null when only the breaks are computed.
    Page* page = nullptr;
    std::unique_ptr<PageBuilder> builder;
    std::unique_ptr<Page> current_page;

    explicit Impl(Report& r) : report(r) {}

    TextContext context(const Cursor& c) const {
        return TextContext{c.totals, c.pages.page_number(), print_time};
    }
    const CompiledBand& compiled(const Band& band) const { return plan.compiled(band); }
    double band_height(const CompiledBand& cb, const Cursor& c) const {
        return BandMeasure(*measure).band_height(cb, context(c));
    }

    SubReport* visible_sub(const CompiledBand& cb) const {
        for (SubReport* s : cb.subreports)
            if (s->visible) return s;
        return nullptr;
    }

    double page_bottom_limit() const {
        return report.page.paper_height - report.page.margin_bottom;
    }

    void emit_band(const CompiledBand& cb, const Cursor& c, double x, double y, double height) {
        if (!page) return;
        const TextContext text = context(c);
        reportengine::emit_band(*builder, cb, text, x, y, height,
                                BandMeasure(*measure).growth(cb, text));
    }

    // ---- pages ----------------------------------------------------------------------------

    void fire(Band& band) {
        if (band.before_print) band.before_print(band);
    }

    void open_page(Cursor& c, const PageSink& sink) {
        c.pages.open_page();
        if (sink) {
            current_page = std::make_unique<Page>();
            current_page->number = c.pages.page_number();
            current_page->width = report.page.paper_width;
            current_page->height = report.page.paper_height;
            page = current_page.get();
            builder = std::make_unique<PageBuilder>(*page);
        }
        const double x = report.page.margin_left;
        fire(report.page_header);
        if (report.page_header.visible) {
            const CompiledBand& cb = compiled(report.page_header);
            const double h = band_height(cb, c);
            emit_band(cb, c, x, c.pages.place_repeated(h), h);
        }
        c.pages.reserve_footer(report.page_footer.visible ? report.page_footer.height : 0);
        for (int k = 0; k < plan.group_count; ++k) {
            Group& g = *report.groups[static_cast<std::size_t>(k)];
            if (!(c.printed_headers >> k & 1) || !g.reprint_header) continue;
            fire(g.header);
            if (!g.header.visible) continue;
            const CompiledBand& cb = compiled(g.header);
            const double h = band_height(cb, c);
            emit_band(cb, c, x, c.pages.place_repeated(h), h);
        }
    }

    void close_page(Cursor& c, const PageSink& sink) {
        fire(report.page_footer);
        if (report.page_footer.visible) {
            const CompiledBand& cb = compiled(report.page_footer);
            const double h = report.page_footer.height;
            emit_band(cb, c, report.page.margin_left, page_bottom_limit() - h, h);
        }
        c.pages.close_page();
        if (page) {
            builder.reset();
            page = nullptr;
            sink(std::move(*current_page));
            current_page.reset();
        }
    }

    // The height that a page opened now would leave for bands, below the page header and the
    // repeated headers of the groups before `level` that are printed.
    double fresh_capacity(const Cursor& c, int level) {
        double used = report.page_header.visible ? band_height(compiled(report.page_header), c) : 0;
        for (int k = 0; k < level; ++k) {
            const Group& g = *report.groups[static_cast<std::size_t>(k)];
            if ((c.printed_headers >> k & 1) && g.reprint_header && g.header.visible)
                used += band_height(compiled(g.header), c);
        }
        return c.pages.fresh_capacity(used,
                                      report.page_footer.visible ? report.page_footer.height : 0);
    }

    // Places `band` for the current records where the page stands, starting its child report if
    // it has one.
    Result place(Cursor& c, const CompiledBand& cb, double x, int child_body, const PageSink& sink,
                 bool accumulate_main) {
        if (!c.pages.page_open()) open_page(c, sink);
        fire(*cb.band);
        if (!cb.band->visible) return Result::Placed;
        SubReport* sub = child_body < 0 ? visible_sub(cb) : nullptr;
        const double h = sub ? sub->frame.top : band_height(cb, c);
        // A band with nothing to print (no height, no items) takes no room: it never needs a page
        // of its own (after a band taller than a page, the page stands below its body, and an
        // empty summary would add a blank page at the end), and a page that holds only such
        // bands still counts as empty (a band taller than a page goes there rather than on a
        // further page).
        const bool empty = h <= 0 && cb.entries.empty();
        if (!empty && !c.pages.fits(h)) return Result::NeedPage;
        if (accumulate_main) accumulate(c, plan.main_total_slots);
        if (child_body >= 0)
            accumulate(c, plan.children[static_cast<std::size_t>(child_body)].total_slots);
        emit_band(cb, c, x, empty ? c.pages.y() : c.pages.place(h), h);
        if (sub) {
            for (std::size_t i = 0; i < plan.children.size(); ++i)
                if (plan.children[i].sub == sub) c.child = static_cast<int>(i);
            c.child_stage = ChildStage::Start;
            c.child_row = 0;
            c.child_left = sub->frame.left;
        }
        return Result::Placed;
    }

    void accumulate(Cursor& c, const std::vector<int>& which) {
        for (int s : which) {
            const TotalSlot& slot = plan.total_slots[static_cast<std::size_t>(s)];
            double& total = c.totals[static_cast<std::size_t>(s)];
            if (slot.field < 0) {
                total += 1;
            } else {
                const Pipeline* p =
                    slot.body == 0
                        ? plan.main
                        : plan.children[static_cast<std::size_t>(slot.body - 1)].pipeline;
                total += numeric_value(p->value(slot.field));
            }
        }
    }

    // The outermost group whose break field changes between rows a and a + 1; group_count when
    // none.
    int break_level(int a) {
        for (int k = 0; k < plan.group_count; ++k)
            if (!plan.main->same_value(a, a + 1, plan.break_fields[static_cast<std::size_t>(k)]))
                return k;
        return plan.group_count;
    }

    double height_at(const CompiledBand& cb, int row, const Cursor& c) {
        if (!cb.band->visible) return 0;
        if (cb.band->can_grow && cb.has_wrap) plan.main->move_to(row);
        return band_height(cb, c);
    }

    // The height of group `level` starting at `first`, or infinity when it exceeds `limit` or
    // cannot stay on one page (an inner group starts a new page). Calls no events.
    double group_height(int level, int first, double limit, const Cursor& c) {
        const auto header = [&](int k, int row) {
            return height_at(compiled(report.groups[static_cast<std::size_t>(k)]->header), row, c);
        };
        const auto footer = [&](int k, int row) {
            return height_at(compiled(report.groups[static_cast<std::size_t>(k)]->footer), row, c);
        };
        double h = 0;
        for (int k = level; k < plan.group_count; ++k) h += header(k, first);
        const CompiledBand& detail = compiled(report.detail);
        for (int r = first;; ++r) {
            h += height_at(detail, r, c);
            if (h > limit + kEpsilon) return kInfinite;
            const int g = plan.main->has_row(r + 1) ? break_level(r) : -1;
            if (g <= level) {
                for (int k = plan.group_count - 1; k >= level; --k) h += footer(k, r);
                return h > limit + kEpsilon ? kInfinite : h;
            }
            for (int k = plan.group_count - 1; k >= g; --k) h += footer(k, r);
            for (int k = g; k < plan.group_count; ++k) {
                if (report.groups[static_cast<std::size_t>(k)]->new_page) return kInfinite;
                h += header(k, r + 1);
            }
        }
    }

    double child_height(int child, double limit, const Cursor& c) {
        const ChildBody& body = plan.children[static_cast<std::size_t>(child)];
        const int n = body.pipeline->row_count();
        const auto at = [&](const CompiledBand& cb, int row) {
            if (!cb.band->visible) return 0.0;
            if (row >= 0 && cb.band->can_grow && cb.has_wrap) body.pipeline->move_to(row);
            return band_height(cb, c);
        };
        double h = at(body.title, n > 0 ? 0 : -1);
        for (int r = 0; r < n && h <= limit + kEpsilon; ++r) h += at(body.detail, r);
        h += at(body.summary, n > 0 ? n - 1 : -1);
        return h > limit + kEpsilon ? kInfinite : h;
    }

    // ---- the printing order ---------------------------------------------------------------

    Group& group(int k) { return *report.groups[static_cast<std::size_t>(k)]; }

    void move_main(const Cursor& c) {
        if (c.row >= 0) plan.main->move_to(c.row);
    }

    Result outer_step(Cursor& c, const PageSink& sink) {
        const double x = report.page.margin_left;
        switch (c.phase) {
            case Phase::Records: {
                if (!plan.main->has_row(c.record)) {
                    // The first record missing is the end of the rows: their count.
                    rows = c.record;
                    c.phase = rows > 0 ? Phase::FinalFooters : Phase::Summary;
                    c.level = plan.group_count - 1;
                    return Result::Placed;
                }
                const int i = c.record;
                switch (c.stage) {
                    case Stage::Begin:
                        c.break_level = i == 0 ? 0 : break_level(i - 1);
                        c.level = plan.group_count - 1;
                        c.stage = i == 0 ? Stage::NewPage : Stage::Footers;
                        return Result::Placed;
                    case Stage::Footers: {
                        if (c.level < c.break_level) {
                            c.stage = Stage::NewPage;
                            return Result::Placed;
                        }
                        c.row = i - 1;
                        move_main(c);
                        const Result r =
                            place(c, compiled(group(c.level).footer), x, -1, sink, false);
                        if (r == Result::Placed) {
                            c.printed_headers &= ~(std::uint64_t{1} << c.level);
                            --c.level;
                        }
                        return r;
                    }
                    case Stage::NewPage: {
                        c.row = i;
                        move_main(c);
                        if (i > 0 && c.pages.page_open() && c.pages.has_content()) {
                            for (int k = c.break_level; k < plan.group_count; ++k)
                                if (group(k).new_page) return Result::NeedPage;
                        }
                        for (std::size_t s = 0; s < plan.total_slots.size(); ++s)
                            if (plan.total_slots[s].body == 0 &&
                                plan.total_slots[s].reset_level >= c.break_level)
                                c.totals[s] = 0;
                        c.level = c.break_level;
                        c.stage = Stage::Headers;
                        return Result::Placed;
                    }
                    case Stage::Headers: {
                        if (c.level >= plan.group_count) {
                            c.stage = Stage::Detail;
                            return Result::Placed;
                        }
                        c.row = i;
                        move_main(c);
                        Group& g = group(c.level);
                        if (!c.pages.page_open()) open_page(c, sink);
                        if (g.keep_together && c.pages.has_content()) {
                            const double fresh = fresh_capacity(c, c.level);
                            const double h = group_height(c.level, i, fresh, c);
                            move_main(c);
                            if (c.pages.breaks_before_kept(h)) return Result::NeedPage;
                        }
                        const Result r = place(c, compiled(g.header), x, -1, sink, false);
                        if (r == Result::Placed) {
                            c.printed_headers |= std::uint64_t{1} << c.level;
                            ++c.level;
                        }
                        return r;
                    }
                    case Stage::Detail: {
                        c.row = i;
                        move_main(c);
                        const Result r = place(c, compiled(report.detail), x, -1, sink, true);
                        if (r == Result::Placed) {
                            ++c.record;
                            c.stage = Stage::Begin;
                        }
                        return r;
                    }
                }
                return Result::Placed;
            }
            case Phase::FinalFooters: {
                if (c.level < 0) {
                    c.phase = Phase::Summary;
                    return Result::Placed;
                }
                c.row = rows - 1;
                move_main(c);
                const Result r = place(c, compiled(group(c.level).footer), x, -1, sink, false);
                if (r == Result::Placed) {
                    c.printed_headers &= ~(std::uint64_t{1} << c.level);
                    --c.level;
                }
                return r;
            }
            case Phase::Summary: {
                c.row = rows - 1;
                move_main(c);
                const Result r = place(c, compiled(report.summary), x, -1, sink, false);
                if (r == Result::Placed) c.phase = Phase::Done;
                return r;
            }
            case Phase::Done:
                return Result::Placed;
        }
        return Result::Placed;
    }

    Result child_step(Cursor& c, const PageSink& sink) {
        ChildBody& body = plan.children[static_cast<std::size_t>(c.child)];
        Pipeline& p = *body.pipeline;
        const int n = p.row_count();
        const double x = report.page.margin_left + c.child_left;
        move_main(c);
        switch (c.child_stage) {
            case ChildStage::Start: {
                if (!c.pages.page_open()) open_page(c, sink);
                if (body.sub->keep_together && c.pages.has_content()) {
                    const double fresh = fresh_capacity(c, plan.group_count);
                    const double h = child_height(c.child, fresh, c);
                    if (c.pages.breaks_before_kept(h)) return Result::NeedPage;
                }
                for (int s : body.total_slots) c.totals[static_cast<std::size_t>(s)] = 0;
                c.child_stage = ChildStage::Title;
                return Result::Placed;
            }
            case ChildStage::Title: {
                if (n > 0) p.move_to(0);
                const Result r =
                    place(c, plan.child_band(c.child, ChildBand::Title), x, -1, sink, false);
                if (r == Result::Placed) c.child_stage = ChildStage::Rows, c.child_row = 0;
                return r;
            }
            case ChildStage::Rows: {
                if (c.child_row >= n) {
                    c.child_stage = ChildStage::Summary;
                    return Result::Placed;
                }
                p.move_to(c.child_row);
                const Result r =
                    place(c, plan.child_band(c.child, ChildBand::Detail), x, c.child, sink, false);
                if (r == Result::Placed) ++c.child_row;
                return r;
            }
            case ChildStage::Summary: {
                if (n > 0) p.move_to(n - 1);
                const Result r =
                    place(c, plan.child_band(c.child, ChildBand::Summary), x, -1, sink, false);
                if (r == Result::Placed) c.child_stage = ChildStage::None, c.child = -1;
                return r;
            }
            case ChildStage::None:
                break;
        }
        return Result::Placed;
    }

    // Runs bands until the budget is spent, the run ends, or (with stop_at_close) the current
    // page closes. Returns true when the run ended.
    bool drive(Cursor& c, int budget, const PageSink& sink, bool stop_at_close) {
        for (; budget > 0; --budget) {
            if (c.phase == Phase::Done && c.child_stage == ChildStage::None) {
                if (!c.pages.page_open() && c.pages.page_number() == 0) open_page(c, sink);
                if (c.pages.page_open()) close_page(c, sink);
                return true;
            }
            const Result r =
                c.child_stage != ChildStage::None ? child_step(c, sink) : outer_step(c, sink);
            if (r == Result::NeedPage) {
                close_page(c, sink);
                if (stop_at_close) return false;
                checkpoints.push_back(c);
            }
        }
        return false;
    }
};

Paginator::Paginator(Report& report) : impl_(std::make_unique<Impl>(report)) {}

Paginator::~Paginator() = default;

void Paginator::set_text_measure(const TextMeasure& measure) { impl_->measure = &measure; }

void Paginator::start() {
    Impl& m = *impl_;
    m.started = false;
    m.failed = false;
    m.checkpoints.clear();
    m.plan = compile_report(m.report);
    m.rows = 0;
    m.print_time = fixed_print_time_ ? *fixed_print_time_ : core::now_local();
    m.page = nullptr;
    m.builder.reset();
    m.current_page.reset();
    m.live = Cursor{};
    m.live.pages = PageBreaker(m.report.page.margin_top, m.page_bottom_limit());
    m.live.totals.assign(m.plan.total_slots.size(), 0.0);
    if (m.report.before_generate) m.report.before_generate(m.report);
    m.checkpoints.push_back(m.live);
    m.started = true;
}

bool Paginator::advance(int max_bands, const PageSink& sink) {
    Impl& m = *impl_;
    if (!m.started) throw std::logic_error("Paginator::advance before start()");
    if (m.live.phase == Phase::Done && !m.live.pages.page_open() && m.live.pages.page_number() > 0)
        return true;
    try {
        return m.drive(m.live, max_bands, sink, false);
    } catch (...) {
        m.started = false;
        m.failed = true;
        m.page = nullptr;
        m.builder.reset();
        m.current_page.reset();
        throw;
    }
}

void Paginator::run(const PageSink& sink) {
    while (!advance(std::numeric_limits<int>::max(), sink)) {
    }
}

bool Paginator::finished() const {
    const Impl& m = *impl_;
    return m.started && m.live.phase == Phase::Done && !m.live.pages.page_open() &&
           m.live.pages.page_number() > 0;
}

int Paginator::completed_pages() const {
    const Impl& m = *impl_;
    if (!m.started && !m.failed) return 0;
    const PageBreaker& p = m.live.pages;
    return finished() ? p.page_number() : p.page_number() - (p.page_open() ? 1 : 0);
}

Page Paginator::render_page(int index) {
    Impl& m = *impl_;
    if (index < 0 || index >= completed_pages())
        throw std::out_of_range("Paginator::render_page: page not laid out");
    Cursor c = m.checkpoints[static_cast<std::size_t>(index)];
    Page result;
    const PageSink keep = [&result](Page&& p) { result = std::move(p); };
    // A live run with a sink may be in the middle of a page: keep its page aside.
    Page* live_page = std::exchange(m.page, nullptr);
    std::unique_ptr<PageBuilder> live_builder = std::move(m.builder);
    std::unique_ptr<Page> live_current = std::move(m.current_page);
    const auto restore = [&] {
        m.page = live_page;
        m.builder = std::move(live_builder);
        m.current_page = std::move(live_current);
        if (m.page) m.move_main(m.live);
    };
    try {
        m.drive(c, std::numeric_limits<int>::max(), keep, true);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return result;
}

std::vector<Page> paginate_all(Report& report, std::optional<core::DateTime> print_time) {
    Paginator p(report);
    p.set_print_time(print_time);
    p.start();
    std::vector<Page> pages;
    p.run([&pages](Page&& page) { pages.push_back(std::move(page)); });
    return pages;
}

}  // namespace shipmap::reportengine
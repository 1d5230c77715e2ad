/*
 * Lays a report out into pages with a resumable state machine. start() compiles the bands and sets
 * up a live cursor; advance() passes it to drive(), which takes small steps through outer_step()
 * for the main report and child_step() for a child report. A step that finds no room returns
 * NeedPage without using up its band; the page is closed and the cursor is copied as the next
 * page's checkpoint. render_page() replays one page from such a copy, so progress that affects a
 * page belongs in Cursor. Without a sink the same steps run but produce no primitives.
 */
#include "reportengine/paginator.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "page_breaker.h"
#include "reportengine/text_measure.h"
#include "text_metrics.h"

namespace shipmap::reportengine {
namespace {

constexpr double kEpsilon = PageBreaker::kTolerance;  // mm; tolerance of "fits"
// Stands for a block that cannot stay on one page, and in text_left() for an empty text that
// limits nothing.
constexpr double kInfinite = PageBreaker::kCannotFit;

// An item with what the engine resolved for it at start().
struct Entry {
    Item* item = nullptr;
    Pipeline* pipeline = nullptr;  // DataText: the pipeline read; CalcTotal: the body's pipeline
    int field = -1;                // DataText, CalcTotal Sum: the field index
    int slot = -1;                 // CalcTotal: index of its running total
    std::vector<Entry> children;   // Region
};

// A band with its items resolved once, so that laying out a record needs no lookup of fields or
// groups by name.
struct CompiledBand {
    Band* band = nullptr;
    std::vector<Entry> entries;
    std::size_t item_count = 0;  // to detect items added or removed while running
    bool has_wrap = false;
    bool mergeable = true;  // no fills: its rules may merge with the same band's next rules
    // A band may hold several child reports; visible_sub() picks the first visible one when the
    // band is placed.
    std::vector<SubReport*> subreports;
};

// Describes a running total; its current value sits at the same index in Cursor::totals.
struct TotalSlot {
    CalcTotal* item = nullptr;
    int body = 0;          // 0: the main report; 1 + n: the n-th child report
    int field = -1;        // Sum only
    int reset_level = -1;  // group index, or -1 for never
};

struct ChildBody {
    SubReport* sub = nullptr;
    Pipeline* pipeline = nullptr;
    CompiledBand title, detail, summary;
    // Indices into Impl::total_slots. These totals go back to zero whenever the child report
    // starts.
    std::vector<int> total_slots;
};

// Phases run in this order, except that a report without rows skips FinalFooters.
enum class Phase : std::uint8_t { Records, FinalFooters, Summary, Done };
// The stages of one record: Begin finds which groups ended, Footers closes them from the innermost
// out, NewPage handles forced breaks and resets totals, Headers opens groups from the outermost
// in, and Detail prints the row. The first record skips Footers.
enum class Stage : std::uint8_t { Begin, Footers, NewPage, Headers, Detail };
// None means that the main report is being printed; with another value drive() calls child_step().
enum class ChildStage : std::uint8_t { None, Start, Title, Rows, Summary };

// Everything that says where the run stands. A copy taken when a page opens is that page's
// checkpoint.
struct Cursor {
    Phase phase = Phase::Records;
    Stage stage = Stage::Begin;
    ChildStage child_stage = ChildStage::None;
    int record = 0;
    // The outermost group that changed before this record; the group count when none did.
    int break_level = 0;
    // The group now being handled: it counts down through the footers and up through the headers.
    int level = 0;
    int row = -1;    // main pipeline row of the current band
    int child = -1;  // child body index while a child report prints
    int child_row = 0;
    double child_left = 0;              // mm from the printable area's left
    PageBreaker pages;                  // where the next band goes, and whether it fits
    std::uint64_t printed_headers = 0;  // bit k: group k's header printed for its current value
    // Kept in the cursor so that a page replayed from its checkpoint prints the same running
    // totals.
    std::vector<double> totals;
};

// NeedPage asks the caller to close the page and run the same step again, so a step must return it
// before it counts a total or moves on.
enum class Result { Placed, NeedPage };

// Collects a page's primitives and merges the vertical rules of consecutive placements of the
// same band (detail lines) into one rule each.
class PageBuilder {
  public:
    explicit PageBuilder(Page& page) : page_(page) {}

    void begin_band(const CompiledBand* band) {
        // The previous placement's rule ends are worth keeping just when the same band follows
        // itself. Another band in between leaves a gap that a merged rule would cross.
        if (band != last_band_ || !band->mergeable)
            previous_.clear();
        else
            previous_.swap(current_);
        current_.clear();
        last_band_ = band;
    }
    void end_band() {
        // A band with fills keeps no rule ends, so its next placement starts new rules.
        if (!last_band_ || !last_band_->mergeable) current_.clear();
    }
    void add(Primitive p) { page_.items.push_back(std::move(p)); }
    // The text just added is followed by the report's page count.
    void mark_last_text_total() {
        for (auto it = page_.items.rbegin(); it != page_.items.rend(); ++it)
            if (auto* t = std::get_if<TextPrim>(&*it)) {
                t->append_total = true;
                return;
            }
    }
    void add_line(const LinePrim& line) {
        // Vertical rules drawn downwards can merge; horizontal, slanted and empty ones are added
        // as they are.
        if (line.x1 == line.x2 && line.y2 > line.y1) {
            // Coordinates become whole thousandths of a millimetre, x in the upper half and y in
            // the lower, so that ends that differ by a rounding error still meet. A rule at x 10,
            // y 25.4 uses 10000 and 25400.
            const auto key = [](double x, double y) {
                return (static_cast<std::int64_t>(std::llround(x * 1000)) << 32) ^
                       static_cast<std::int64_t>(std::llround(y * 1000));
            };
            // Looks for a rule of the previous placement that ended where this one starts.
            auto it = previous_.find(key(line.x1, line.y1));
            if (it != previous_.end()) {
                auto& prev = std::get<LinePrim>(page_.items[it->second]);
                if (prev.weight_mm == line.weight_mm && prev.color == line.color) {
                    // Lengthens the earlier rule instead of adding one. For rows of 5 mm from y =
                    // 20, the rule 20 to 25 becomes 20 to 30 and then 20 to 35, still one
                    // primitive.
                    prev.y2 = line.y2;
                    current_[key(line.x1, line.y2)] = it->second;
                    // Used up, so a second rule starting at the same point is not joined to the
                    // same one.
                    previous_.erase(it);
                    return;
                }
            }
            page_.items.push_back(line);
            // An index rather than a pointer, because the item vector may move as it grows.
            current_[key(line.x1, line.y2)] = page_.items.size() - 1;
            return;
        }
        page_.items.push_back(line);
    }

  private:
    Page& page_;
    const CompiledBand* last_band_ = nullptr;
    std::unordered_map<std::int64_t, std::size_t> previous_, current_;
};

// Tells whether an item paints an area. A merged rule keeps its early place in the page's item
// list, so a fill added by a later row would cover the part that was lengthened into that row.
// Visibility is not looked at, since events can change it during the run.
bool has_fill(const Item& item) {
    switch (item.kind()) {
        case Item::Kind::Shape:
            return static_cast<const Shape&>(item).fill.alpha() != 0;
        case Item::Kind::Image:
            return true;
        case Item::Kind::Region: {
            const auto& r = static_cast<const Region&>(item);
            if (r.fill.alpha() != 0) return true;
            // A transparent region still counts when something inside it paints an area.
            for (const auto& c : r.items)
                if (has_fill(*c)) return true;
            return false;
        }
        case Item::Kind::Label:
            return !static_cast<const Label&>(item).style.transparent;
        case Item::Kind::DataText:
            return !static_cast<const DataText&>(item).style.transparent;
        case Item::Kind::CalcTotal:
            return !static_cast<const CalcTotal&>(item).style.transparent;
        case Item::Kind::SystemVariable:
            return !static_cast<const SystemVariable&>(item).style.transparent;
        default:
            return false;
    }
}

// Also serves as the test for a text item: other kinds give nullptr.
const TextStyle* text_style(const Item& item) {
    switch (item.kind()) {
        case Item::Kind::Label:
            return &static_cast<const Label&>(item).style;
        case Item::Kind::DataText:
            return &static_cast<const DataText&>(item).style;
        case Item::Kind::CalcTotal:
            return &static_cast<const CalcTotal&>(item).style;
        case Item::Kind::SystemVariable:
            return &static_cast<const SystemVariable&>(item).style;
        default:
            return nullptr;
    }
}

bool is_numeric(const Value& v) {
    return std::holds_alternative<double>(v) || std::holds_alternative<std::int64_t>(v);
}

}  // namespace

struct Paginator::Impl {
    Report& report;
    Pipeline* main = nullptr;
    int rows = 0;  // the main pipeline's rows, once its end was reached (they may be arriving)
    int group_count = 0;
    std::vector<int> break_fields;
    // Keyed by the band's address, so the report's bands must stay where they are during a run.
    std::unordered_map<const Band*, CompiledBand> bands;
    std::vector<ChildBody> children;
    std::vector<TotalSlot> total_slots;
    std::vector<int> main_total_slots;
    core::DateTime print_time;
    const TextMeasure* measure = &report_text_measure();

    bool started = false;
    bool failed = false;  // an event threw: the pages completed before stay drawable
    // Where the run itself stands; render_page() works on copies of checkpoints instead.
    Cursor live;
    std::vector<Cursor> checkpoints;  // checkpoints[i]: the cursor as page i + 1 opens

    // Output of the band being laid out: null when only the breaks are computed.
    Page* page = nullptr;
    // Exists together with `page`: both are set in open_page() and cleared when the page closes.
    std::unique_ptr<PageBuilder> builder;

    explicit Impl(Report& r) : report(r) {}

    // ---- compiling the layout -------------------------------------------------------------

    int resolve_field(Pipeline* p, const std::string& name, const char* what) {
        // Names are resolved before the first page, so a wrong one is reported at start() with its
        // text and not halfway through a run.
        if (!p)
            throw std::invalid_argument(std::string(what) + " \"" + name + "\" has no pipeline");
        const int index = p->field_index(name);
        if (index < 0)
            throw std::invalid_argument(std::string(what) + ": unknown field \"" + name + "\"");
        return index;
    }

    // Gives the group's position, where 0 is the outermost.
    int group_level(const Group* g) {
        for (int k = 0; k < group_count; ++k)
            if (report.groups[static_cast<std::size_t>(k)].get() == g) return k;
        throw std::invalid_argument("calculated total resets at a group that is not in the report");
    }

    void compile_items(std::vector<std::unique_ptr<Item>>& items, std::vector<Entry>& out,
                       CompiledBand& cb, Pipeline* body_pipeline, int body, bool allow_sub) {
        for (auto& owned : items) {
            Item* item = owned.get();
            Entry e;
            e.item = item;
            // Items inside regions are compiled with the same band record, so one fill at any
            // depth stops the merging for the band.
            if (has_fill(*item)) cb.mergeable = false;
            if (const TextStyle* s = text_style(*item); s && s->word_wrap) cb.has_wrap = true;
            switch (item->kind()) {
                case Item::Kind::DataText: {
                    auto* d = static_cast<DataText*>(item);
                    // A text with its own pipeline reads from that one; otherwise it follows the
                    // body it is printed in.
                    e.pipeline = d->pipeline ? d->pipeline : body_pipeline;
                    e.field = resolve_field(e.pipeline, d->field, "data text");
                    break;
                }
                case Item::Kind::CalcTotal: {
                    auto* t = static_cast<CalcTotal*>(item);
                    TotalSlot slot;
                    slot.item = t;
                    slot.body = body;
                    // A Count leaves the field at -1, which accumulate() takes as "add one".
                    if (t->function == CalcTotal::Function::Sum)
                        slot.field = resolve_field(body_pipeline, t->field, "calculated total");
                    if (t->reset_group) {
                        // Child reports have no groups; their totals restart with the child report
                        // itself.
                        if (body != 0)
                            throw std::invalid_argument(
                                "a total in a child report cannot reset at a group");
                        slot.reset_level = group_level(t->reset_group);
                    }
                    // Taken before the push, so it is the index the new slot is about to get.
                    e.slot = static_cast<int>(total_slots.size());
                    total_slots.push_back(slot);
                    if (body == 0)
                        main_total_slots.push_back(e.slot);
                    else
                        children[static_cast<std::size_t>(body - 1)].total_slots.push_back(e.slot);
                    break;
                }
                case Item::Kind::Region:
                    // Items in a region become children of its entry. A child report is refused
                    // there, because place() looks for one directly in the band.
                    compile_items(static_cast<Region*>(item)->items, e.children, cb, body_pipeline,
                                  body, false);
                    break;
                case Item::Kind::SubReport:
                    if (!allow_sub)
                        throw std::invalid_argument(
                            "a child report must sit directly in a band of the main report");
                    cb.subreports.push_back(static_cast<SubReport*>(item));
                    break;
                default:
                    break;
            }
            out.push_back(std::move(e));
        }
    }

    void compile_band(Band& band, Pipeline* pipeline, int body, bool allow_sub) {
        CompiledBand cb;
        cb.band = &band;
        // Counts the band's direct items; compiled() compares it on later use.
        cb.item_count = band.items.size();
        compile_items(band.items, cb.entries, cb, pipeline, body, allow_sub);
        // Child reports are compiled after the band so their total_slots follow the band's.
        for (SubReport* sub : cb.subreports) {
            children.emplace_back();
            ChildBody& child = children.back();
            child.sub = sub;
            child.pipeline = sub->child.pipeline;
            if (!child.pipeline) throw std::invalid_argument("a child report has no pipeline");
            // Body 0 is the main report, so the first child is body 1 and is found at
            // children[body - 1].
            const int child_body = static_cast<int>(children.size());
            const auto compile_child = [&](Band& b, CompiledBand& out) {
                out.band = &b;
                out.item_count = b.items.size();
                // Child reports are refused here, which limits the nesting to one level: the
                // cursor has room for one active child.
                compile_items(b.items, out.entries, out, child.pipeline, child_body, false);
            };
            compile_child(sub->child.title, children.back().title);
            compile_child(sub->child.detail, children.back().detail);
            compile_child(sub->child.summary, children.back().summary);
        }
        bands[&band] = std::move(cb);
    }

    void compile() {
        main = report.pipeline;
        if (!main) throw std::invalid_argument("the report has no pipeline");
        bands.clear();
        children.clear();
        total_slots.clear();
        main_total_slots.clear();
        group_count = static_cast<int>(report.groups.size());
        // Cursor::printed_headers has 64 bits, one for a group.
        if (group_count > 64) throw std::invalid_argument("a report holds at most 64 groups");
        break_fields.clear();
        for (auto& g : report.groups)
            break_fields.push_back(resolve_field(main, g->break_field, "group break"));
        children.reserve(16);
        // No child reports in the page header and footer: these bands are emitted directly,
        // without place(), which is what starts a child.
        compile_band(report.page_header, main, 0, false);
        compile_band(report.page_footer, main, 0, false);
        for (auto& g : report.groups) {
            compile_band(g->header, main, 0, true);
            compile_band(g->footer, main, 0, true);
        }
        compile_band(report.detail, main, 0, true);
        compile_band(report.summary, main, 0, true);
    }

    const CompiledBand& compiled(const Band& band) const {
        const CompiledBand& cb = bands.at(&band);
        // The entries point at the items, so a changed count means they no longer match the band.
        if (cb.item_count != band.items.size())
            throw std::logic_error("items were added to or removed from a band during a run");
        return cb;
    }
    // `which` is 0 for the title, 1 for the detail and 2 for the summary.
    const CompiledBand& child_band(int child, int which) const {
        const ChildBody& c = children[static_cast<std::size_t>(child)];
        const CompiledBand& cb = which == 0 ? c.title : which == 1 ? c.detail : c.summary;
        if (cb.item_count != cb.band->items.size())
            throw std::logic_error("items were added to or removed from a band during a run");
        return cb;
    }

    // ---- text of items --------------------------------------------------------------------

    QString item_text(const Entry& e, const Cursor& c) const {
        switch (e.item->kind()) {
            case Item::Kind::Label:
                return static_cast<const Label*>(e.item)->caption;
            case Item::Kind::DataText: {
                const auto* d = static_cast<const DataText*>(e.item);
                // Reads the pipeline's current record, so the caller must have moved it to the
                // right row first.
                const Value v = e.pipeline->value(e.field);
                if (d->blank_when_zero && is_numeric(v) && numeric_value(v) == 0) return {};
                return QString::fromStdString(d->format.format(v));
            }
            case Item::Kind::CalcTotal: {
                const auto* t = static_cast<const CalcTotal*>(e.item);
                const double v = c.totals[static_cast<std::size_t>(e.slot)];
                if (t->blank_when_zero && v == 0) return {};
                // Totals are kept as double; a count is turned back into an integer so that the
                // format sees a whole number.
                if (t->function == CalcTotal::Function::Count)
                    return QString::fromStdString(
                        t->format.format(Value{static_cast<std::int64_t>(v)}));
                return QString::fromStdString(t->format.format(Value{v}));
            }
            case Item::Kind::SystemVariable: {
                const auto* s = static_cast<const SystemVariable*>(e.item);
                if (s->variable == SystemVariable::Variable::PageNumber)
                    return QString::fromUtf8("Página %1").arg(c.pages.page_number());
                // Ends in a space on purpose: the page count is not known yet, so emit_entries()
                // marks this text to have it appended when drawn.
                if (s->variable == SystemVariable::Variable::PageNumberOfTotal)
                    return QString::fromUtf8("Página %1 de ").arg(c.pages.page_number());
                // Uses the time taken at start(), so all pages of a run, replayed ones included,
                // agree.
                return QString::fromStdString(format_datetime(print_time, s->format));
            }
            default:
                return {};
        }
    }

    // ---- heights --------------------------------------------------------------------------

    // Heights come from the measure alone; drawing (build_band) uses the report's fonts.
    int wrapped_lines(const TextStyle& s, const QString& text, double width) const {
        return measure->line_count(s.font, text, width);
    }

    // Finds the lowest bottom edge that the wrapped texts need, measured from the band's top. A
    // text at top 2 with a frame 4 high and three lines of 4.5 needs 2 + 13.5 = 15.5.
    double wrap_height(const std::vector<Entry>& entries, const Cursor& c, double origin) const {
        double needed = 0;
        for (const Entry& e : entries) {
            if (!e.item->visible) continue;
            if (e.item->kind() == Item::Kind::Region) {
                // A region's children have coordinates within the region, so its top is added to
                // the origin.
                needed = std::max(needed, wrap_height(e.children, c, origin + e.item->frame.top));
                continue;
            }
            const TextStyle* s = text_style(*e.item);
            if (!s || !s->word_wrap) continue;
            const int lines = wrapped_lines(*s, item_text(e, c), e.item->frame.width);
            needed = std::max(needed, origin + e.item->frame.top +
                                          std::max(e.item->frame.height,
                                                   lines * measure->line_height_mm(s->font)));
        }
        return needed;
    }

    // How the items of a band move when its word-wrapped texts grow (see Band::can_grow): per
    // item of the band, how far it moves down and how much it stretches. Empty when nothing grows.
    struct Shift {
        double dy = 0, dh = 0;
    };
    // Works in two passes: the first measures how far wrapped texts outgrow their frames, the
    // second works out what that does to the other items. Only the band's direct items take part;
    // a wrapped text inside a region raises the band through wrap_height() but moves nothing.
    std::vector<Shift> growth(const CompiledBand& cb, const Cursor& c) const {
        const std::vector<Entry>& entries = cb.entries;
        if (!cb.band->can_grow || !cb.has_wrap) return {};
        std::vector<double> grows(entries.size(), 0);
        bool any = false;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Item& it = *entries[i].item;
            const TextStyle* s = text_style(it);
            if (!it.visible || !s || !s->word_wrap) continue;
            const int lines = wrapped_lines(*s, item_text(entries[i], c), it.frame.width);
            grows[i] = std::max(0.0, lines * measure->line_height_mm(s->font) - it.frame.height);
            any = any || grows[i] > kEpsilon;
        }
        if (!any) return {};
        std::vector<Shift> shifts(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Growth within the tolerance is ignored, so a rounding error does not move the items
            // below.
            if (grows[i] <= kEpsilon) continue;
            const double bottom = entries[i].item->frame.bottom();
            for (std::size_t j = 0; j < entries.size(); ++j) {
                const Item& other = *entries[j].item;
                if (j == i || !other.visible) continue;
                const bool stretches =
                    other.kind() == Item::Kind::Line || other.kind() == Item::Kind::Shape;
                // Items that start at or below the grown text's bottom move down; lines and shapes
                // that start higher but reach past it stretch. The largest growth counts, not the
                // sum: texts side by side that grow by 4 and 9 push the item below them by 9.
                if (other.frame.top >= bottom - kEpsilon)
                    shifts[j].dy = std::max(shifts[j].dy, grows[i]);
                else if (stretches && other.frame.bottom() > bottom + kEpsilon)
                    shifts[j].dh = std::max(shifts[j].dh, grows[i]);
            }
        }
        return shifts;
    }

    // The band's height for the pipelines' current records (without its child report).
    double band_height(const CompiledBand& cb, const Cursor& c) const {
        const Band& b = *cb.band;
        // The common case costs no text measuring.
        if (!b.can_grow || !cb.has_wrap) return b.height;
        double height = std::max(b.height, wrap_height(cb.entries, c, 0));
        const std::vector<Shift> shifts = growth(cb, c);
        // An item pushed down may end below the grown text, so it can raise the band further: an
        // item from 10 to 14 moved by 9 needs a height of 23.
        for (std::size_t j = 0; j < shifts.size(); ++j) {
            const Item& it = *cb.entries[j].item;
            // A child report is left out: its bands are placed one by one after the band, by
            // child_step().
            if (it.visible && it.kind() != Item::Kind::SubReport)
                height = std::max(height, it.frame.bottom() + shifts[j].dy + shifts[j].dh);
        }
        return height;
    }

    SubReport* visible_sub(const CompiledBand& cb) const {
        // Looked up at placement, after the band's event, so the event can choose which child
        // report prints.
        for (SubReport* s : cb.subreports)
            if (s->visible) return s;
        return nullptr;
    }

    double page_bottom_limit() const {
        // Measured from the paper's top: 297 mm less a margin of 10 gives 287.
        return report.page.paper_height - report.page.margin_bottom;
    }

    // ---- emitting -------------------------------------------------------------------------

    // The box of a text item in its holder's coordinates: its frame, narrowed from the left while
    // the item that bounds it is visible.
    static RectMm text_frame(const Item& item) {
        RectMm f = item.frame;
        if (item.kind() != Item::Kind::DataText) return f;
        const auto& d = static_cast<const DataText&>(item);
        if (!d.left_bound || !d.left_bound->visible) return f;
        // With a frame from 10 to 60 and a bound that ends at 30 with a gap of 2, the text gets 32
        // to 60, so 28 wide.
        const double left = d.left_bound->frame.right() + d.left_bound_gap;
        if (left > f.left) {
            // The width comes first, as right() is worked out from the left edge that the next
            // line changes.
            f.width = std::max(0.0, f.right() - left);
            f.left = left;
        }
        return f;
    }

    // The font one line of `text` prints in within a box `width` wide.
    static FontSpec line_font(const TextStyle& s, const QString& text, double width) {
        // Shrinking applies to one line in a fixed box. A wrapped text grows downwards instead,
        // and an auto-sized box takes the width of its text.
        if (!s.shrink_to_fit || s.word_wrap || s.auto_size) return s.font;
        return fit_font(s.font, text, width, s.min_size_pt);
    }

    void emit_text(const RectMm& f, const TextStyle& s, const QString& text, double x0, double y0) {
        if (text.isEmpty()) return;
        if (!s.word_wrap && !s.auto_size) {
            RectMm box{x0 + f.left, y0 + f.top, f.width, f.height};
            // Added before the text, so that it lies beneath it, and before the baseline
            // correction, so that the background keeps the full frame.
            if (!s.transparent) builder->add(RectPrim{box, Qt::transparent, 0, s.background});
            const FontSpec font = line_font(s, text, f.width);
            // A smaller size keeps the line's baseline.
            if (font.size_pt != s.font.size_pt) box.top += ascent_mm(s.font) - ascent_mm(font);
            if (s.clip) {
                // Shortens the text to the frame's width; nothing is added when no part of it
                // fits.
                const QString fitted = elide_text(font, text, f.width);
                if (!fitted.isEmpty()) builder->add(TextPrim{box, fitted, font, s.align});
                return;
            }
            builder->add(TextPrim{box, text, font, s.align});
            return;
        }
        QStringList lines;
        if (s.word_wrap)
            lines = wrap_text(s.font, text, f.width);
        else
            lines << text;
        const double lh = s.word_wrap ? line_height_mm(s.font) : 0;
        for (int i = 0; i < lines.size(); ++i) {
            RectMm box{x0 + f.left, y0 + f.top + i * lh, f.width, s.word_wrap ? lh : f.height};
            if (s.auto_size) {
                // An auto-sized box is cut to its text and keeps the aligned edge. For a box from
                // 10 to 60 and a text 20 wide, Right gives 40 to 60 and Center 25 to 45.
                const double w = text_width_mm(s.font, lines[i]);
                if (s.align == Align::Right)
                    box.left = box.right() - w;
                else if (s.align == Align::Center)
                    box.left += (box.width - w) / 2;
                // Set last, because the cases above still need the full width.
                box.width = w;
            }
            if (!s.transparent) builder->add(RectPrim{box, Qt::transparent, 0, s.background});
            builder->add(TextPrim{box, lines[i], s.font, s.align});
        }
    }

    // Where the printed text of `e` starts, from its holder's left.
    double text_left(const Entry& e, const Cursor& c) const {
        const TextStyle* s = text_style(*e.item);
        const RectMm f = text_frame(*e.item);
        if (!s) return f.left;
        const QString text = item_text(e, c);
        // An empty text leaves nothing to keep clear of, so the label beside it stays put.
        if (text.isEmpty()) return kInfinite;
        // Measures with the font emit_text() would choose, so a shrunk text counts with its
        // smaller width.
        double w = text_width_mm(line_font(*s, text, f.width), text);
        // A clipped text is shortened to the frame, so it cannot start left of it.
        if (s->clip && !s->word_wrap && !s->auto_size) w = std::min(w, f.width);
        switch (s->align) {
            case Align::Right:
                // A right-aligned text 20 wide in a frame that ends at 60 starts at 40, wherever
                // the frame begins.
                return f.right() - w;
            case Align::Center:
                return f.left + (f.width - w) / 2;
            case Align::Left:
                break;
        }
        return f.left;
    }

    // How far a label moves left to keep clear of the text it must stay before.
    double clearance_shift(const Label& label, const std::vector<Entry>& entries,
                           const Cursor& c) const {
        // Searches the label's own neighbours. If the text is hidden or not among them, the label
        // does not move.
        for (const Entry& other : entries) {
            if (other.item != label.keep_left_of || !other.item->visible) continue;
            const double limit = text_left(other, c) - label.clear_gap;
            // With the text starting at 45, a gap of 2 and the label ending at 50, the limit is 43
            // and the label moves left by 7. It is not moved to the right.
            return std::max(0.0, label.frame.right() - limit);
        }
        return 0;
    }

    // `shifts`: how each entry moves and stretches (see growth()); empty for none.
    void emit_entries(const std::vector<Entry>& entries, const Cursor& c, double x0, double y0_band,
                      double declared_height, double actual_height,
                      const std::vector<Shift>& shifts = {}) {
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const Entry& e = entries[k];
            Item* item = e.item;
            if (!item->visible) continue;
            // Shifts match the entries by index. The children of a region are passed none, so they
            // move with their region alone.
            const Shift shift = k < shifts.size() ? shifts[k] : Shift{};
            const double y0 = y0_band + shift.dy;
            // The item's box in page coordinates, with its movement and stretch included; texts
            // use their own frame plus x0 and y0 instead.
            const RectMm f{x0 + item->frame.left, y0 + item->frame.top, item->frame.width,
                           item->frame.height + shift.dh};
            switch (item->kind()) {
                case Item::Kind::Label: {
                    const auto* l = static_cast<const Label*>(item);
                    const double clearance =
                        l->keep_left_of ? clearance_shift(*l, entries, c) : 0.0;
                    emit_text(l->frame, l->style, l->caption, x0 - clearance, y0);
                    break;
                }
                case Item::Kind::DataText:
                case Item::Kind::CalcTotal:
                case Item::Kind::SystemVariable:
                    emit_text(text_frame(*item), *text_style(*item), item_text(e, c), x0, y0);
                    if (item->kind() == Item::Kind::SystemVariable &&
                        static_cast<const SystemVariable*>(item)->variable ==
                            SystemVariable::Variable::PageNumberOfTotal)
                        builder->mark_last_text_total();
                    break;
                case Item::Kind::Line: {
                    const auto* l = static_cast<const Line*>(item);
                    LinePrim p;
                    p.weight_mm = points_to_mm(l->weight_pt);
                    p.color = l->color;
                    if (l->orientation == Line::Orientation::Horizontal) {
                        const double y = l->position == Line::Position::Bottom ? f.bottom()
                                         : l->position == Line::Position::Center
                                             ? f.top + f.height / 2
                                             : f.top;
                        p.x1 = f.left, p.x2 = f.right(), p.y1 = p.y2 = y;
                    } else {
                        const double x = l->position == Line::Position::Right ? f.right()
                                         : l->position == Line::Position::Center
                                             ? f.left + f.width / 2
                                             : f.left;
                        double bottom = f.bottom();
                        // A rule that reaches the band's bottom follows the band when it grows.
                        if (std::fabs(item->frame.bottom() - declared_height) < 1e-3)
                            bottom = y0_band + actual_height;
                        p.x1 = p.x2 = x, p.y1 = f.top, p.y2 = bottom;
                    }
                    // Goes through add_line() so that rules of consecutive rows can be joined.
                    builder->add_line(p);
                    break;
                }
                case Item::Kind::Shape: {
                    const auto* s = static_cast<const Shape*>(item);
                    builder->add(RectPrim{f, s->border, points_to_mm(s->border_pt), s->fill});
                    break;
                }
                case Item::Kind::Image: {
                    const auto* im = static_cast<const Image*>(item);
                    // An empty picture or frame is left out, which also avoids a division by zero
                    // in the scale.
                    if (im->picture.isNull() || f.width <= 0 || f.height <= 0) break;
                    // The smaller ratio keeps the proportions. A picture of 800 by 400 in a frame
                    // of 40 by 30 mm gets 0.05, becomes 40 by 20 and sits 5 mm below the frame's
                    // top.
                    const double scale =
                        std::min(f.width / im->picture.width(), f.height / im->picture.height());
                    const double w = im->picture.width() * scale, h = im->picture.height() * scale;
                    builder->add(ImagePrim{
                        RectMm{f.left + (f.width - w) / 2, f.top + (f.height - h) / 2, w, h},
                        im->picture});
                    break;
                }
                case Item::Kind::Region: {
                    const auto* r = static_cast<const Region*>(item);
                    // Added before the children, so that the region's fill lies behind them.
                    if (r->border.alpha() != 0 || r->fill.alpha() != 0)
                        builder->add(RectPrim{f, r->border, points_to_mm(0.75), r->fill});
                    // The declared height of -1 keeps rules in the region from being taken for
                    // rules that reach the band's bottom.
                    emit_entries(e.children, c, f.left, f.top, -1, 0);
                    break;
                }
                // Draws nothing here: place() starts the child report and child_step() prints its
                // bands.
                case Item::Kind::SubReport:
                    break;
            }
        }
    }

    void emit_band(const CompiledBand& cb, const Cursor& c, double x, double y, double height) {
        // When just the breaks are wanted there is no page, and the work of measuring the shifts
        // is saved.
        if (!page) return;
        builder->begin_band(&cb);
        emit_entries(cb.entries, c, x, y, cb.band->height, height, growth(cb, c));
        builder->end_band();
    }

    // ---- pages ----------------------------------------------------------------------------

    void fire(Band& band) {
        // The event may change visibility, captions or sizes, so it runs before any of them is
        // read. It fires again when a band is retried on the next page and when a page is
        // replayed, so a handler cannot count printed bands by counting its calls.
        if (band.before_print) band.before_print(band);
    }

    void open_page(Cursor& c, const PageSink& sink) {
        // Comes first, so that the page number is right for the events and texts of the page
        // header.
        c.pages.open_page();
        // Without a sink no page is built, but the bands below are still measured and placed,
        // because the breaks depend on them.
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
        // The footer does not grow: its declared height is set aside here and used again in
        // close_page(), so the bands stop above it.
        c.pages.reserve_footer(report.page_footer.visible ? report.page_footer.height : 0);
        for (int k = 0; k < group_count; ++k) {
            Group& g = *report.groups[static_cast<std::size_t>(k)];
            // Repeats headers of groups that are still open. A group whose header is yet to be
            // printed has its bit clear, so the header does not appear twice at the top of a page.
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
            // The footer stands at the page's bottom wherever the bands ended: with a limit of 287
            // and a height of 15 it starts at 272.
            emit_band(cb, c, report.page.margin_left, page_bottom_limit() - h, h);
        }
        c.pages.close_page();
        if (page) {
            // The builder refers to the page, so it goes before the page is handed over.
            builder.reset();
            page = nullptr;
            sink(std::move(*current_page));
            current_page.reset();
        }
    }

    // Owns the page that `page` points to between open_page() and close_page().
    std::unique_ptr<Page> current_page;

    // The height that a page opened now would leave for bands, below the page header and the
    // repeated headers of the groups before `level` that are printed.
    double fresh_capacity(const Cursor& c, int level) {
        // Measured for the current records, and without firing events, since no page is really
        // opened here.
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
        // Pages open when a band asks for one and not when the last one closes, so a run that ends
        // at a break leaves no blank page.
        if (!c.pages.page_open()) open_page(c, sink);
        fire(*cb.band);
        // A hidden band counts as placed, but it adds nothing to the totals and starts no child
        // report.
        if (!cb.band->visible) return Result::Placed;
        SubReport* sub = child_body < 0 ? visible_sub(cb) : nullptr;
        // With a child report, the band itself reaches just down to where the child's frame
        // starts; the child's own bands follow from there.
        const double h = sub ? sub->frame.top : band_height(cb, c);
        // A band with nothing to print (no height, no items) takes no room: it never needs a page
        // of its own (after a band taller than a page, the page stands below its body, and an
        // empty summary would add a blank page at the end), and a page that holds only such
        // bands still counts as empty (a band taller than a page goes there rather than on a
        // further page).
        const bool empty = h <= 0 && cb.entries.empty();
        // Returns before the totals are touched, so a row that is tried again on the next page is
        // counted once.
        if (!empty && !c.pages.fits(h)) return Result::NeedPage;
        // Added before the band is drawn, so a total printed in the detail includes its own row.
        if (accumulate_main) accumulate(c, main_total_slots);
        if (child_body >= 0)
            accumulate(c, children[static_cast<std::size_t>(child_body)].total_slots);
        emit_band(cb, c, x, empty ? c.pages.y() : c.pages.place(h), h);
        if (sub) {
            // Stores an index instead of a pointer, so that a copied cursor is complete by itself.
            for (std::size_t i = 0; i < children.size(); ++i)
                if (children[i].sub == sub) c.child = static_cast<int>(i);
            // Starting the child just sets the cursor; drive() sees the stage and calls
            // child_step() from the next step on.
            c.child_stage = ChildStage::Start;
            c.child_row = 0;
            c.child_left = sub->frame.left;
        }
        return Result::Placed;
    }

    void accumulate(Cursor& c, const std::vector<int>& which) {
        for (int s : which) {
            const TotalSlot& slot = total_slots[static_cast<std::size_t>(s)];
            double& total = c.totals[static_cast<std::size_t>(s)];
            // No field means a count of rows.
            if (slot.field < 0) {
                total += 1;
            } else {
                const Pipeline* p =
                    slot.body == 0 ? main
                                   : children[static_cast<std::size_t>(slot.body - 1)].pipeline;
                // Adds the pipeline's current record, so it must still stand on the row being
                // placed.
                total += numeric_value(p->value(slot.field));
            }
        }
    }

    // The outermost group whose break field changes between rows a and a + 1; group_count when
    // none.
    int break_level(int a) {
        // Tested from the outermost group in, so when an outer group changes, the inner ones count
        // as ended even if their own fields stay the same.
        for (int k = 0; k < group_count; ++k)
            if (!main->same_value(a, a + 1, break_fields[static_cast<std::size_t>(k)])) return k;
        return group_count;
    }

    double height_at(const CompiledBand& cb, int row, const Cursor& c) {
        if (!cb.band->visible) return 0;
        // The pipeline is moved just when the height depends on the row's texts.
        if (cb.band->can_grow && cb.has_wrap) main->move_to(row);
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
        // The first row opens this group and the ones inside it, so their headers all count.
        for (int k = level; k < group_count; ++k) h += header(k, first);
        const CompiledBand& detail = compiled(report.detail);
        for (int r = first;; ++r) {
            h += height_at(detail, r, c);
            // Stops as soon as the limit is passed, so a long group is not read to its end.
            if (h > limit + kEpsilon) return kInfinite;
            // The end of the rows gives -1, which closes the groups at all levels.
            const int g = main->has_row(r + 1) ? break_level(r) : -1;
            // This group, or one around it, ends after row r, so the remaining footers complete
            // the height. A header of 8, three rows of 5 and a footer of 6 give 29.
            if (g <= level) {
                for (int k = group_count - 1; k >= level; --k) h += footer(k, r);
                return h > limit + kEpsilon ? kInfinite : h;
            }
            // An inner group ends here: its footers, from the innermost out, take their height
            // from row r, and the headers that follow take theirs from row r + 1.
            for (int k = group_count - 1; k >= g; --k) h += footer(k, r);
            for (int k = g; k < group_count; ++k) {
                if (report.groups[static_cast<std::size_t>(k)]->new_page) return kInfinite;
                h += header(k, r + 1);
            }
        }
    }

    double child_height(int child, double limit, const Cursor& c) {
        const ChildBody& body = children[static_cast<std::size_t>(child)];
        const int n = body.pipeline->row_count();
        const auto at = [&](const CompiledBand& cb, int row) {
            if (!cb.band->visible) return 0.0;
            if (row >= 0 && cb.band->can_grow && cb.has_wrap) body.pipeline->move_to(row);
            return band_height(cb, c);
        };
        // The title is measured with the first row and the summary with the last, as they are
        // printed. Without rows, -1 leaves the pipeline where it is.
        double h = at(body.title, n > 0 ? 0 : -1);
        // Stops once the limit is passed; the sum is then too high already and the result is
        // kInfinite.
        for (int r = 0; r < n && h <= limit + kEpsilon; ++r) h += at(body.detail, r);
        h += at(body.summary, n > 0 ? n - 1 : -1);
        return h > limit + kEpsilon ? kInfinite : h;
    }

    // ---- the printing order ---------------------------------------------------------------

    Group& group(int k) { return *report.groups[static_cast<std::size_t>(k)]; }

    void move_main(const Cursor& c) {
        // The row is -1 before the first record and in a report without rows: there is nothing to
        // move to.
        if (c.row >= 0) main->move_to(c.row);
    }

    Result outer_step(Cursor& c, const PageSink& sink) {
        const double x = report.page.margin_left;
        switch (c.phase) {
            case Phase::Records: {
                // Asks for one record at a time, so printing can start while later rows are still
                // arriving.
                if (!main->has_row(c.record)) {
                    // The first record missing is the end of the rows: their count.
                    rows = c.record;
                    // Without rows no group was opened, so there are no footers to print.
                    c.phase = rows > 0 ? Phase::FinalFooters : Phase::Summary;
                    c.level = group_count - 1;
                    return Result::Placed;
                }
                const int i = c.record;
                switch (c.stage) {
                    case Stage::Begin:
                        // The first record opens all groups. Later ones are compared with the row
                        // before.
                        c.break_level = i == 0 ? 0 : break_level(i - 1);
                        c.level = group_count - 1;
                        c.stage = i == 0 ? Stage::NewPage : Stage::Footers;
                        return Result::Placed;
                    case Stage::Footers: {
                        // Footers run inwards out: with three groups and a break at level 1, those
                        // of 2 and 1 print. Without a break the break level is 3, above the
                        // starting level 2, so none does.
                        if (c.level < c.break_level) {
                            c.stage = Stage::NewPage;
                            return Result::Placed;
                        }
                        // A footer belongs to the group that ended, so it prints with that group's
                        // last row.
                        c.row = i - 1;
                        move_main(c);
                        const Result r =
                            place(c, compiled(group(c.level).footer), x, -1, sink, false);
                        if (r == Result::Placed) {
                            // The group is closed, so a page opened from here on does not repeat
                            // its header.
                            c.printed_headers &= ~(std::uint64_t{1} << c.level);
                            --c.level;
                        }
                        return r;
                    }
                    case Stage::NewPage: {
                        c.row = i;
                        move_main(c);
                        // A break is asked for just when the page holds something. When the step
                        // runs again the page is closed, so it passes and does not break a second
                        // time.
                        if (i > 0 && c.pages.page_open() && c.pages.has_content()) {
                            for (int k = c.break_level; k < group_count; ++k)
                                if (group(k).new_page) return Result::NeedPage;
                        }
                        // Resets totals of the changed group and of those inside it, after their
                        // footers have printed them. With a break at 1, totals of levels 1 and 2
                        // restart and level 0 goes on; -1 stays below any break level, so such a
                        // total is not reset.
                        for (std::size_t s = 0; s < total_slots.size(); ++s)
                            if (total_slots[s].body == 0 &&
                                total_slots[s].reset_level >= c.break_level)
                                c.totals[s] = 0;
                        c.level = c.break_level;
                        c.stage = Stage::Headers;
                        return Result::Placed;
                    }
                    case Stage::Headers: {
                        if (c.level >= group_count) {
                            c.stage = Stage::Detail;
                            return Result::Placed;
                        }
                        c.row = i;
                        move_main(c);
                        Group& g = group(c.level);
                        // The page must be open before its content and room are asked about;
                        // opening it also prints the repeated headers.
                        if (!c.pages.page_open()) open_page(c, sink);
                        if (g.keep_together && c.pages.has_content()) {
                            // What a new page would offer: just the groups around this one could
                            // repeat their headers there.
                            const double fresh = fresh_capacity(c, c.level);
                            const double h = group_height(c.level, i, fresh, c);
                            // Measuring the group moved the pipeline forwards, so it goes back to
                            // the row to be printed.
                            move_main(c);
                            if (c.pages.breaks_before_kept(h)) return Result::NeedPage;
                        }
                        const Result r = place(c, compiled(g.header), x, -1, sink, false);
                        if (r == Result::Placed) {
                            // Set after the header is placed. A page opened by place() itself
                            // therefore does not repeat the header that is about to print.
                            c.printed_headers |= std::uint64_t{1} << c.level;
                            ++c.level;
                        }
                        return r;
                    }
                    case Stage::Detail: {
                        c.row = i;
                        move_main(c);
                        // The one place where the main report's totals grow.
                        const Result r = place(c, compiled(report.detail), x, -1, sink, true);
                        if (r == Result::Placed) {
                            // Moves on even if the row just started a child report. c.row keeps
                            // the printed row, and drive() finishes the child before this function
                            // runs again.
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
                // The groups still open at the end close with the last row, from the innermost
                // out.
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
                // In a report without rows this gives -1 and move_main() does nothing; the summary
                // is still placed.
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
        ChildBody& body = children[static_cast<std::size_t>(c.child)];
        Pipeline& p = *body.pipeline;
        const int n = p.row_count();
        const double x = report.page.margin_left + c.child_left;
        move_main(c);
        switch (c.child_stage) {
            case ChildStage::Start: {
                if (!c.pages.page_open()) open_page(c, sink);
                // Tries to keep the child report on one page, and does so before its title, so
                // nothing of it is left behind.
                if (body.sub->keep_together && c.pages.has_content()) {
                    const double fresh = fresh_capacity(c, group_count);
                    const double h = child_height(c.child, fresh, c);
                    if (c.pages.breaks_before_kept(h)) return Result::NeedPage;
                }
                // The child starts from zero for the record it belongs to. This comes after the
                // NeedPage above, so it happens once per start.
                for (int s : body.total_slots) c.totals[static_cast<std::size_t>(s)] = 0;
                c.child_stage = ChildStage::Title;
                return Result::Placed;
            }
            case ChildStage::Title: {
                // The title can show fields of the child's first row.
                if (n > 0) p.move_to(0);
                const Result r = place(c, child_band(c.child, 0), x, -1, sink, false);
                if (r == Result::Placed) c.child_stage = ChildStage::Rows, c.child_row = 0;
                return r;
            }
            case ChildStage::Rows: {
                if (c.child_row >= n) {
                    c.child_stage = ChildStage::Summary;
                    return Result::Placed;
                }
                p.move_to(c.child_row);
                // Passing the child's index makes place() add the row to the child's totals; the
                // title and the summary pass -1 and add nothing.
                const Result r = place(c, child_band(c.child, 1), x, c.child, sink, false);
                if (r == Result::Placed) ++c.child_row;
                return r;
            }
            case ChildStage::Summary: {
                // The summary reads the last row, while its totals cover all the rows placed.
                if (n > 0) p.move_to(n - 1);
                const Result r = place(c, child_band(c.child, 2), x, -1, sink, false);
                // Hands control back to the main report, whose stage was already advanced when the
                // child started.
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
        // The budget counts steps. Some of them just change the stage, so fewer bands than this
        // may be placed.
        for (; budget > 0; --budget) {
            // The summary band may itself start a child report, so the run ends when both are
            // finished.
            if (c.phase == Phase::Done && c.child_stage == ChildStage::None) {
                // A report that placed nothing still gives one page, with its page header and
                // footer.
                if (!c.pages.page_open() && c.pages.page_number() == 0) open_page(c, sink);
                if (c.pages.page_open()) close_page(c, sink);
                return true;
            }
            const Result r =
                c.child_stage != ChildStage::None ? child_step(c, sink) : outer_step(c, sink);
            if (r == Result::NeedPage) {
                close_page(c, sink);
                // A replay stops at this point, before the checkpoint list is touched; the list
                // belongs to the live run.
                if (stop_at_close) return false;
                // Copied while no page is open, so a replay from it begins by opening the page.
                // The step that did not fit is still to be done in the copy.
                checkpoints.push_back(c);
            }
        }
        return false;
    }
};

Paginator::Paginator(Report& report) : impl_(std::make_unique<Impl>(report)) {}

Paginator::~Paginator() = default;

// Keeps the address alone, so the measure must live as long as the paginator uses it.
void Paginator::set_text_measure(const TextMeasure& measure) { impl_->measure = &measure; }

void Paginator::start() {
    Impl& m = *impl_;
    // Stays false until the end, so if compiling or the report's event throws, advance() refuses
    // to run.
    m.started = false;
    m.failed = false;
    m.checkpoints.clear();
    m.compile();
    m.rows = 0;
    // One time for the whole run: the one set by the caller, or the clock at this moment.
    m.print_time = fixed_print_time_ ? *fixed_print_time_ : core::now_local();
    m.page = nullptr;
    m.builder.reset();
    m.current_page.reset();
    m.live = Cursor{};
    m.live.pages = PageBreaker(m.report.page.margin_top, m.page_bottom_limit());
    // Needs the slots that compile() has just collected, one value for each.
    m.live.totals.assign(m.total_slots.size(), 0.0);
    // Runs after compiling: a handler may change what the items hold, but adding or removing a
    // band's items makes compiled() throw.
    if (m.report.before_generate) m.report.before_generate(m.report);
    // The checkpoint of page 1, taken before any band is placed.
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
        // The run cannot go on after an error, but `failed` keeps completed_pages() counting, so
        // the pages before stay drawable. The half-built page is dropped.
        m.started = false;
        m.failed = true;
        m.page = nullptr;
        m.builder.reset();
        m.current_page.reset();
        throw;
    }
}

void Paginator::run(const PageSink& sink) {
    // The largest budget makes one call go as far as it can; the loop covers a run longer than
    // that.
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
    // An open page is not complete yet: while page 5 is being filled, the result is 4.
    return finished() ? p.page_number() : p.page_number() - (p.page_open() ? 1 : 0);
}

Page Paginator::render_page(int index) {
    Impl& m = *impl_;
    if (index < 0 || index >= completed_pages())
        throw std::out_of_range("Paginator::render_page: page not laid out");
    // A copy, so the stored checkpoint can be replayed as often as the page is asked for.
    Cursor c = m.checkpoints[static_cast<std::size_t>(index)];
    Page result;
    const PageSink keep = [&result](Page&& p) { result = std::move(p); };
    // A live run with a sink may be in the middle of a page: keep its page aside.
    Page* live_page = std::exchange(m.page, nullptr);
    std::unique_ptr<PageBuilder> live_builder = std::move(m.builder);
    std::unique_ptr<Page> live_current = std::move(m.current_page);
    // Puts the live run's half-built page back and, if there is one, returns the main pipeline to
    // the live row, since the replay has moved it.
    const auto restore = [&] {
        m.page = live_page;
        m.builder = std::move(live_builder);
        m.current_page = std::move(live_current);
        if (m.page) m.move_main(m.live);
    };
    try {
        // Runs to the close of one page, whose sink stores it in `result`. The events fire again
        // during the replay.
        m.drive(c, std::numeric_limits<int>::max(), keep, true);
    } catch (...) {
        // Restored on failure as well, so an error while drawing one page does not lose the live
        // run's page.
        restore();
        throw;
    }
    restore();
    return result;
}

// Runs the whole report in one go and keeps its pages in memory together.
std::vector<Page> paginate_all(Report& report, std::optional<core::DateTime> print_time) {
    Paginator p(report);
    p.set_print_time(print_time);
    p.start();
    std::vector<Page> pages;
    p.run([&pages](Page&& page) { pages.push_back(std::move(page)); });
    return pages;
}

}  // namespace shipmap::reportengine

/*
 * Resolves a report's layout once into a CompiledReport, turning field names, group pointers and
 * totals into indexes. compile_report() runs a Compiler that resolves the break fields first and
 * then compiles the bands in a fixed order; each band walks its items, recursing into regions, and
 * then compiles the child reports it met. Totals of the main and child reports share one slot
 * list, and each body keeps the indexes of its own. The result points into the Report, which must
 * outlive it and keep its items in place.
 */
#include "band_compile.h"

#include <stdexcept>
#include <utility>

namespace shipmap::reportengine {
namespace {

// Decides whether a band's rules may merge with those of its next placement: an extended rule
// keeps its earlier place in the page's item list, so fills of the next placement would come after
// it. A region counts if anything inside it does. `visible` is not consulted, so a hidden filled
// item counts as well.
bool has_fill(const Item& item) {
    switch (item.kind()) {
        case Item::Kind::Shape:
            return static_cast<const Shape&>(item).fill.alpha() != 0;
        case Item::Kind::Image:
            return true;
        case Item::Kind::Region: {
            const auto& r = static_cast<const Region&>(item);
            if (r.fill.alpha() != 0) return true;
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

// `what` only words the error. A negative index means the pipeline does not know the name; it
// becomes an exception here, so callers need not check the result.
int resolve_field(Pipeline* p, const std::string& name, const char* what) {
    if (!p) throw std::invalid_argument(std::string(what) + " \"" + name + "\" has no pipeline");
    const int index = p->field_index(name);
    if (index < 0)
        throw std::invalid_argument(std::string(what) + ": unknown field \"" + name + "\"");
    return index;
}

// Entries hold raw Item pointers in step with the band's own list, so a changed count means the
// two no longer match. The count covers the band's direct items.
void check_unchanged(const CompiledBand& cb) {
    if (cb.item_count != cb.band->items.size())
        throw std::logic_error("items were added to or removed from a band during a run");
}

class Compiler {
  public:
    Compiler(Report& report, CompiledReport& out) : report_(report), out_(out) {}

    void run() {
        out_.main = report_.pipeline;
        if (!out_.main) throw std::invalid_argument("the report has no pipeline");
        out_.group_count = static_cast<int>(report_.groups.size());
        if (out_.group_count > 64) throw std::invalid_argument("a report holds at most 64 groups");
        for (auto& g : report_.groups)
            out_.break_fields.push_back(resolve_field(out_.main, g->break_field, "group break"));
        out_.children.reserve(16);
        band(report_.page_header, false);
        band(report_.page_footer, false);
        for (auto& g : report_.groups) {
            band(g->header, true);
            band(g->footer, true);
        }
        band(report_.detail, true);
        band(report_.summary, true);
    }

  private:
    // Matches by address: a total that resets at the second group gets level 1.
    int group_level(const Group* g) const {
        for (int k = 0; k < out_.group_count; ++k)
            if (report_.groups[static_cast<std::size_t>(k)].get() == g) return k;
        throw std::invalid_argument("calculated total resets at a group that is not in the report");
    }

    // `body`: 0 for the main report, 1 + n for the n-th child report.
    void items(std::vector<std::unique_ptr<Item>>& items, std::vector<Entry>& entries,
               CompiledBand& cb, Pipeline* body_pipeline, int body, bool allow_sub) {
        // `cb` stays the outermost band through the recursion, so a filled or wrapping item nested
        // in a region still sets that band's flags.
        for (auto& owned : items) {
            Item* item = owned.get();
            Entry e;
            e.item = item;
            if (has_fill(*item)) cb.mergeable = false;
            if (const TextStyle* s = text_style(*item); s && s->word_wrap) cb.has_wrap = true;
            switch (item->kind()) {
                case Item::Kind::DataText: {
                    auto* d = static_cast<DataText*>(item);
                    // A data text's own pipeline wins over the body's.
                    e.pipeline = d->pipeline ? d->pipeline : body_pipeline;
                    e.field = resolve_field(e.pipeline, d->field, "data text");
                    break;
                }
                case Item::Kind::CalcTotal:
                    e.slot = total(*static_cast<CalcTotal*>(item), body_pipeline, body);
                    break;
                case Item::Kind::Region:
                    this->items(static_cast<Region*>(item)->items, e.children, cb, body_pipeline,
                                body, false);
                    break;
                case Item::Kind::SubReport:
                    if (!allow_sub)
                        throw std::invalid_argument(
                            "a child report must sit directly in a band of the main report");
                    // Queued here and compiled by band() once the walk is done. The item still
                    // gets an Entry, which keeps entries[k] in step with items[k].
                    cb.subreports.push_back(static_cast<SubReport*>(item));
                    break;
                default:
                    break;
            }
            entries.push_back(std::move(e));
        }
    }

    // Gives a calculated total its slot; returns the slot's index.
    int total(CalcTotal& t, Pipeline* body_pipeline, int body) {
        TotalSlot slot;
        slot.item = &t;
        slot.body = body;
        if (t.function == CalcTotal::Function::Sum)
            slot.field = resolve_field(body_pipeline, t.field, "calculated total");
        if (t.reset_group) {
            if (body != 0)
                throw std::invalid_argument("a total in a child report cannot reset at a group");
            slot.reset_level = group_level(t.reset_group);
        }
        // The index counts over all bodies: after two totals in main bands, the first child's
        // first total gets slot 2 and is listed in children[0], since its body number is 1.
        const int index = static_cast<int>(out_.total_slots.size());
        out_.total_slots.push_back(slot);
        if (body == 0)
            out_.main_total_slots.push_back(index);
        else
            out_.children[static_cast<std::size_t>(body - 1)].total_slots.push_back(index);
        return index;
    }

    void band(Band& b, bool allow_sub) {
        CompiledBand cb;
        cb.band = &b;
        cb.item_count = b.items.size();
        items(b.items, cb.entries, cb, out_.main, 0, allow_sub);
        // Child reports are compiled after the band so their total slots follow the band's.
        for (SubReport* sub : cb.subreports) {
            // Added before its bands are compiled, because total() looks the child up by body
            // number. For the first child the size is then 1, so child_body is 1 and total() finds
            // children[0].
            out_.children.emplace_back();
            out_.children.back().sub = sub;
            Pipeline* pipeline = sub->child.pipeline;
            out_.children.back().pipeline = pipeline;
            if (!pipeline) throw std::invalid_argument("a child report has no pipeline");
            const int child_body = static_cast<int>(out_.children.size());
            const auto child_band = [&](Band& source, CompiledBand ChildBody::*which) {
                // The reference stays valid during items(): with allow_sub false, no child can be
                // added meanwhile.
                CompiledBand& target = out_.children.back().*which;
                target.band = &source;
                target.item_count = source.items.size();
                items(source.items, target.entries, target, pipeline, child_body, false);
            };
            child_band(sub->child.title, &ChildBody::title);
            child_band(sub->child.detail, &ChildBody::detail);
            child_band(sub->child.summary, &ChildBody::summary);
        }
        // Keyed by the band's address, which is how compiled() finds it again, so the band must
        // not move during the run.
        out_.bands[&b] = std::move(cb);
    }

    Report& report_;
    CompiledReport& out_;
};

}  // namespace

// at() throws std::out_of_range for a band that is not in the map, such as one of a child report:
// those are kept in ChildBody and reached through child_band().
const CompiledBand& CompiledReport::compiled(const Band& band) const {
    const CompiledBand& cb = bands.at(&band);
    check_unchanged(cb);
    return cb;
}

const CompiledBand& CompiledReport::child_band(int child, ChildBand which) const {
    const ChildBody& c = children[static_cast<std::size_t>(child)];
    const CompiledBand& cb = which == ChildBand::Title    ? c.title
                             : which == ChildBand::Detail ? c.detail
                                                          : c.summary;
    check_unchanged(cb);
    return cb;
}

CompiledReport compile_report(Report& report) {
    CompiledReport out;
    Compiler(report, out).run();
    return out;
}

// A further kind of text item needs a case here and in has_fill(); without one, its word wrap and
// background go unnoticed when the band is compiled.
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

}  // namespace shipmap::reportengine

/*
 * Works out what an item prints for the current record, and from that how far a band's
 * word-wrapped texts outgrow their frames. Both wrap_height and growth measure the string
 * item_text gives; growth turns the extra lines into shifts for the band's other items, and
 * grown_height joins those shifts with the reach of the texts. Nothing is cached, so a result
 * holds only while the pipelines' records and the totals stay as they were when it was computed.
 */
#include "band_measure.h"

#include <algorithm>
#include <cstdint>

#include "page_breaker.h"
#include "reportengine/format.h"
#include "reportengine/text_measure.h"

namespace shipmap::reportengine {
namespace {

constexpr double kEpsilon = PageBreaker::kTolerance;

bool is_numeric(const Value& v) {
    return std::holds_alternative<double>(v) || std::holds_alternative<std::int64_t>(v);
}

}  // namespace

QString item_text(const Entry& e, const TextContext& context) {
    switch (e.item->kind()) {
        case Item::Kind::Label:
            return static_cast<const Label*>(e.item)->caption;
        case Item::Kind::DataText: {
            const auto* d = static_cast<const DataText*>(e.item);
            const Value v = e.pipeline->value(e.field);
            // The test is on the value, not on its printed form: with two decimals 0.004 still
            // prints as zero, while an exact 0 gives an empty text. Checking the type first keeps
            // texts and dates away from numeric_value.
            if (d->blank_when_zero && is_numeric(v) && numeric_value(v) == 0) return {};
            return QString::fromStdString(d->format.format(v));
        }
        case Item::Kind::CalcTotal: {
            const auto* t = static_cast<const CalcTotal*>(e.item);
            const double v = context.totals[static_cast<std::size_t>(e.slot)];
            if (t->blank_when_zero && v == 0) return {};
            if (t->function == CalcTotal::Function::Count)
                return QString::fromStdString(
                    t->format.format(Value{static_cast<std::int64_t>(v)}));
            return QString::fromStdString(t->format.format(Value{v}));
        }
        case Item::Kind::SystemVariable: {
            const auto* s = static_cast<const SystemVariable*>(e.item);
            if (s->variable == SystemVariable::Variable::PageNumber)
                return QString::fromUtf8("Página %1").arg(context.page_number);
            // TextContext carries no page count, so page 3 gives "Página 3 de " and the total is
            // left to follow it (see PageBuilder::mark_last_text_total).
            if (s->variable == SystemVariable::Variable::PageNumberOfTotal)
                return QString::fromUtf8("Página %1 de ").arg(context.page_number);
            return QString::fromStdString(format_datetime(context.print_time, s->format));
        }
        default:
            return {};
    }
}

int BandMeasure::wrapped_lines(const TextStyle& s, const QString& text, double width) const {
    return measure_->line_count(s.font, text, width);
}

double BandMeasure::wrap_height(const std::vector<Entry>& entries, const TextContext& context,
                                double origin) const {
    double needed = 0;
    for (const Entry& e : entries) {
        if (!e.item->visible) continue;
        if (e.item->kind() == Item::Kind::Region) {
            // Tops add up through nested regions: a text at 5 in a region at 10 is measured from
            // 15.
            needed = std::max(needed, wrap_height(e.children, context, origin + e.item->frame.top));
            continue;
        }
        const TextStyle* s = text_style(*e.item);
        if (!s || !s->word_wrap) continue;
        const int lines = wrapped_lines(*s, item_text(e, context), e.item->frame.width);
        // A text counts for its frame at least. With origin 0, top 2 and a frame 4 high, three
        // lines of 4 mm reach 2 + 12 = 14, and one line reaches 2 + 4 = 6.
        needed = std::max(
            needed, origin + e.item->frame.top +
                        std::max(e.item->frame.height, lines * measure_->line_height_mm(s->font)));
    }
    return needed;
}

// Looks at the band's direct entries only; texts inside a region are not measured here. All
// growths are found first and then compared with the original frames, so the order of the entries
// does not matter.
std::vector<Shift> BandMeasure::growth(const CompiledBand& cb, const TextContext& context) const {
    const std::vector<Entry>& entries = cb.entries;
    if (!cb.band->can_grow || !cb.has_wrap) return {};
    std::vector<double> grows(entries.size(), 0);
    bool any = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Item& it = *entries[i].item;
        const TextStyle* s = text_style(it);
        if (!it.visible || !s || !s->word_wrap) continue;
        const int lines = wrapped_lines(*s, item_text(entries[i], context), it.frame.width);
        grows[i] = std::max(0.0, lines * measure_->line_height_mm(s->font) - it.frame.height);
        any = any || grows[i] > kEpsilon;
    }
    if (!any) return {};
    std::vector<Shift> shifts(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (grows[i] <= kEpsilon) continue;
        const double bottom = entries[i].item->frame.bottom();
        for (std::size_t j = 0; j < entries.size(); ++j) {
            const Item& other = *entries[j].item;
            if (j == i || !other.visible) continue;
            const bool stretches =
                other.kind() == Item::Kind::Line || other.kind() == Item::Kind::Shape;
            // For a text ending at 10 that grows by 4, an item starting at 10 moves down 4, and a
            // rule from 0 to 20 gets 4 longer. The largest growth wins, not the sum: texts side by
            // side growing 4 and 6 push what is below by 6.
            if (other.frame.top >= bottom - kEpsilon)
                shifts[j].dy = std::max(shifts[j].dy, grows[i]);
            else if (stretches && other.frame.bottom() > bottom + kEpsilon)
                shifts[j].dh = std::max(shifts[j].dh, grows[i]);
        }
    }
    return shifts;
}

double BandMeasure::grown_height(const CompiledBand& cb, const TextContext& context) const {
    const Band& b = *cb.band;
    // The reach of the texts is taken besides the shifts because it includes texts inside regions,
    // which growth passes over.
    double height = std::max(b.height, wrap_height(cb.entries, context, 0));
    const std::vector<Shift> shifts = growth(cb, context);
    for (std::size_t j = 0; j < shifts.size(); ++j) {
        const Item& it = *cb.entries[j].item;
        if (it.visible && it.kind() != Item::Kind::SubReport)
            height = std::max(height, it.frame.bottom() + shifts[j].dy + shifts[j].dh);
    }
    return height;
}

}  // namespace shipmap::reportengine

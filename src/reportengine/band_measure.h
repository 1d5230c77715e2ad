#pragma once
// Private to reportengine: the second job of a run (see paginator.cpp): what an item prints for the
// pipelines' current records, and how tall a band is once its word-wrapped texts have grown.
// Heights come from a TextMeasure alone, so that a run that only computes page breaks touches no
// font; drawing (band_emit.h) uses the report's fonts.

#include <QString>
#include <vector>

#include "band_compile.h"
#include "core/datetime.h"

namespace shipmap::reportengine {

class TextMeasure;

// What an item's text depends on besides its pipeline's record.
struct TextContext {
    const std::vector<double>& totals;  // the running totals, by slot
    int page_number = 0;
    core::DateTime print_time;
};

// The text `e` prints: a label's caption, a field's formatted value, a total, a page number or
// the print time.
QString item_text(const Entry& e, const TextContext& context);

// How an item of a band moves when the band's word-wrapped texts grow (see Band::can_grow): how
// far down, and how much longer a line or shape that spans the growing text stretches.
struct Shift {
    double dy = 0, dh = 0;
};

class BandMeasure {
  public:
    explicit BandMeasure(const TextMeasure& measure) : measure_(&measure) {}

    // Per item of the band, how it moves; empty when nothing grows.
    std::vector<Shift> growth(const CompiledBand& cb, const TextContext& context) const;
    // The band's height for the pipelines' current records (without its child report).
    double band_height(const CompiledBand& cb, const TextContext& context) const {
        if (!cb.band->can_grow || !cb.has_wrap) return cb.band->height;
        return grown_height(cb, context);
    }

  private:
    double grown_height(const CompiledBand& cb, const TextContext& context) const;
    int wrapped_lines(const TextStyle& s, const QString& text, double width) const;
    // How far below `origin` the word-wrapped texts of `entries` reach.
    double wrap_height(const std::vector<Entry>& entries, const TextContext& context,
                       double origin) const;

    const TextMeasure* measure_;
};

}  // namespace shipmap::reportengine

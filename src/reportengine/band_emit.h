#pragma once
// Private to reportengine: the third job of a run (see paginator.cpp): a band placed on a page
// turned into the page's primitives (texts, rules, boxes, pictures), drawn with the report's fonts.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "band_measure.h"
#include "reportengine/page.h"

namespace shipmap::reportengine {

// Collects a page's primitives and merges the vertical rules of consecutive placements of the
// same band (detail lines) into one rule each.
class PageBuilder {
  public:
    explicit PageBuilder(Page& page) : page_(page) {}

    void begin_band(const CompiledBand* band);
    void end_band();
    void add(Primitive p) { page_.items.push_back(std::move(p)); }
    // The text just added is followed by the report's page count.
    void mark_last_text_total();
    void add_line(const LinePrim& line);

  private:
    Page& page_;
    const CompiledBand* last_band_ = nullptr;
    std::unordered_map<std::int64_t, std::size_t> previous_, current_;
};

// Draws band `cb` with its top left corner at (`x`, `y`) on the page, `height` tall (more than
// the band's own height when its texts grew), its items moved as `shifts` says (see
// BandMeasure::growth; empty when nothing grows).
void emit_band(PageBuilder& builder, const CompiledBand& cb, const TextContext& context, double x,
               double y, double height, const std::vector<Shift>& shifts);

}  // namespace shipmap::reportengine

#pragma once
// What laying a report out asks of its texts before it decides where bands go: how many lines a
// word-wrapped text takes in a width, and how tall one line is. The paginator computes each band's
// height through a TextMeasure and hands the heights to its page breaker; it draws the band only
// once the breaker has placed it.
//
// The report's own measure (report_text_measure()) is the fixed device of text_metrics.h, which
// every output shares, so pages break alike on paper, on screen and in a PDF; it needs a
// QGuiApplication. Another measure serves to compute page breaks alone (Paginator::advance()
// without a sink): such a run touches no font at all.

#include <QString>

#include "reportengine/layout.h"

namespace shipmap::reportengine {

class TextMeasure {
  public:
    virtual ~TextMeasure() = default;
    // The lines `text` takes when broken into lines no wider than `width_mm` (explicit line
    // breaks kept; at least 1).
    virtual int line_count(const FontSpec& font, const QString& text, double width_mm) const = 0;
    // The distance from one line's top to the next line's top, in millimetres.
    virtual double line_height_mm(const FontSpec& font) const = 0;
};

// The measure every report is laid out with unless told otherwise.
const TextMeasure& report_text_measure();

}  // namespace shipmap::reportengine

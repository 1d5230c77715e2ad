#pragma once
// Draws the page model with QPainter: the one painting path of the screen, printer and PDF
// devices. UI thread only.

#include <QImage>
#include <QPainter>
#include <map>
#include <tuple>

#include "reportengine/page.h"

namespace shipmap::reportengine {

// Paints pages on a painter whose origin is the paper's top left corner. Millimetres become
// device pixels through the device's logical resolution, and fonts take their point size on that
// device, so any resolution draws the same page. Keeps fonts and pens between pages; one
// PagePainter per painter.
class PagePainter {
  public:
    explicit PagePainter(QPainter& painter);
    // `total_pages`: the report's page count for the texts that print it (0: not known yet).
    void paint(const Page& page, int total_pages = 0);

  private:
    const QFont& font(const FontSpec& spec);

    QPainter& painter_;
    double px_per_mm_;
    std::map<std::tuple<QString, int, bool, bool>, QFont> fonts_;
};

// Page `page` drawn into a white image at `zoom` (1.0: actual size on a screen of `screen_dpi`).
QImage render_page_image(const Page& page, double zoom, double screen_dpi = 96.0,
                         int total_pages = 0);

}  // namespace shipmap::reportengine

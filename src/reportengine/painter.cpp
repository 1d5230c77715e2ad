/*
 * Draws laid-out report pages with Qt, on any QPainter or into a fresh image. Page geometry is in
 * millimetres with the origin at the top left, and one factor taken from the device's resolution
 * turns it into device pixels. Items are drawn in list order, so later ones cover earlier ones.
 * render_page_image sizes a white image, sets its resolution and then runs PagePainter on it, in
 * that order.
 */
#include "reportengine/painter.h"

#include <QPaintDevice>
#include <cmath>

#include "text_metrics.h"

namespace shipmap::reportengine {

PagePainter::PagePainter(QPainter& painter)
    : painter_(painter), px_per_mm_(painter.device()->logicalDpiX() / 25.4) {}

// Builds each distinct font once and keeps it under its key, so repeated texts reuse the same
// QFont.
const QFont& PagePainter::font(const FontSpec& spec) {
    const FontKey key = font_key(spec);
    auto it = fonts_.find(key);
    if (it == fonts_.end()) it = fonts_.emplace(key, qt_font(spec)).first;
    return it->second;
}

void PagePainter::paint(const Page& page, int total_pages) {
    const double k = px_per_mm_;
    const auto rect = [k](const RectMm& r) {
        return QRectF(r.left * k, r.top * k, r.width * k, r.height * k);
    };
    painter_.save();
    for (const Primitive& p : page.items) {
        if (const auto* t = std::get_if<TextPrim>(&p)) {
            painter_.setFont(font(t->font));
            painter_.setPen(t->font.color);
            // Alignment works inside the text's box, but TextDontClip lets a text wider than its
            // box run past the edge instead of being cut.
            const int h = t->align == Align::Right    ? Qt::AlignRight
                          : t->align == Align::Center ? Qt::AlignHCenter
                                                      : Qt::AlignLeft;
            painter_.drawText(rect(t->box),
                              h | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine,
                              printed_text(*t, total_pages));
        } else if (const auto* l = std::get_if<LinePrim>(&p)) {
            QPen pen(l->color, l->weight_mm * k);
            pen.setCapStyle(Qt::SquareCap);
            painter_.setPen(pen);
            painter_.drawLine(QPointF(l->x1 * k, l->y1 * k), QPointF(l->x2 * k, l->y2 * k));
        } else if (const auto* r = std::get_if<RectPrim>(&p)) {
            // An alpha of 0 means "no border", and likewise "no fill" below. NoPen is set
            // explicitly because the pen of an earlier item would otherwise outline this
            // rectangle.
            if (r->border.alpha() != 0) {
                QPen pen(r->border, r->border_mm * k);
                pen.setJoinStyle(Qt::MiterJoin);
                painter_.setPen(pen);
            } else {
                painter_.setPen(Qt::NoPen);
            }
            painter_.setBrush(r->fill.alpha() != 0 ? QBrush(r->fill) : QBrush(Qt::NoBrush));
            painter_.drawRect(rect(r->rect));
            painter_.setBrush(Qt::NoBrush);
        } else if (const auto* i = std::get_if<ImagePrim>(&p)) {
            painter_.drawImage(rect(i->rect), i->picture);
        }
    }
    painter_.restore();
}

QImage render_page_image(const Page& page, double zoom, double screen_dpi, int total_pages) {
    const double dpi = screen_dpi * zoom;
    // For a page 210 mm wide at 96 dpi and zoom 1, 210 / 25.4 * 96 is 793.7, so 794 pixels. The
    // minimum of 1 keeps a tiny page from giving a null image.
    const int w = std::max(1, static_cast<int>(std::lround(page.width / 25.4 * dpi)));
    const int h = std::max(1, static_cast<int>(std::lround(page.height / 25.4 * dpi)));
    QImage image(w, h, QImage::Format_RGB32);
    // Must be set before the painter is used: PagePainter reads its scale back from the image's
    // logical dpi. 96 dpi becomes 3780 dots per metre.
    const int dpm = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    PagePainter(painter).paint(page, total_pages);
    return image;
}

}  // namespace shipmap::reportengine

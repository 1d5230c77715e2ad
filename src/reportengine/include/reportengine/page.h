#pragma once
// The page model: what every device draws. Positions are millimetres from the top left of the
// paper. A Page owns its primitives; pictures are shared with the layout (QImage is implicitly
// shared) so a page may outlive a later change of the picture.

#include <QColor>
#include <QImage>
#include <QString>
#include <variant>
#include <vector>

#include "reportengine/layout.h"

namespace shipmap::reportengine {

// One line of text in its box: `align` places it horizontally in the box; its top is the box's
// top. Text is not clipped to its box.
struct TextPrim {
    RectMm box;
    QString text;
    FontSpec font;
    Align align = Align::Left;
    // The report's page count follows the text ("Página 3 de " then "12"): a device writes it
    // once the count is known (see printed_text()).
    bool append_total = false;
};

// The text a device prints for `t`: with the page count appended when the text asks for it,
// "…" while the count is not known (total_pages 0).
QString printed_text(const TextPrim& t, int total_pages);

// A straight rule from (x1, y1) to (x2, y2), centred on that line.
struct LinePrim {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double weight_mm = points_to_mm(0.75);
    QColor color = Qt::black;
};

// A rectangle; an alpha-0 colour means no border or no fill.
struct RectPrim {
    RectMm rect;
    QColor border = Qt::black;
    double border_mm = points_to_mm(0.75);
    QColor fill = Qt::transparent;
};

// A picture drawn into `rect` (already fitted: aspect ratio kept, centred in its frame).
struct ImagePrim {
    RectMm rect;
    QImage picture;
};

using Primitive = std::variant<TextPrim, LinePrim, RectPrim, ImagePrim>;

struct Page {
    int number = 0;  // 1-based
    double width = 210, height = 297;
    std::vector<Primitive> items;  // in drawing order
};

// Each primitive of the page as one line of text, in drawing order, numbers with two decimals:
//   text L T W H "family" size [b][i] #rrggbb left|right|center "text"
//   line X1 Y1 X2 Y2 weight #rrggbb
//   rect L T W H border|- weight fill|-
//   image L T W H WxH(pixels)
// preceded by "page N W H". A printed text stays on its line: a backslash is doubled, and a
// control character (C0, DEL, C1) or a line separator is written as "\xHH" or "\uHHHH". For tests
// and diagnostics.
QString dump_page(const Page& page);

}  // namespace shipmap::reportengine

/*
 * Writes a page of the page model as text: a header line with its number and size, then one line
 * per primitive in the order of the page's items. Small helpers give lengths, colours and
 * alignments one fixed form. The text a primitive prints is worked out separately, since it can
 * end in the report's page count.
 */
#include "reportengine/page.h"

#include "core/text.h"

namespace shipmap::reportengine {
namespace {

QString mm(double v) { return QString::number(v, 'f', 2); }

// A fully transparent colour becomes "-"; any other gives #rrggbb, which leaves partial
// transparency out.
QString colour(const QColor& c) { return c.alpha() == 0 ? QStringLiteral("-") : c.name(); }

QString rect_text(const RectMm& r) {
    return mm(r.left) + ' ' + mm(r.top) + ' ' + mm(r.width) + ' ' + mm(r.height);
}

const char* align_name(Align a) {
    switch (a) {
        case Align::Left:
            return "left";
        case Align::Right:
            return "right";
        case Align::Center:
            return "center";
    }
    return "left";
}

// A printed text as one line of the dump: a backslash doubled, a control character or a line
// separator written as an escape (core::escape_for_log), so that no text breaks the lines.
QString one_line(const QString& text) {
    return QString::fromStdString(core::escape_for_log(text.toStdString()));
}

}  // namespace

QString printed_text(const TextPrim& t, int total_pages) {
    if (!t.append_total) return t.text;
    // With the text "1/", a count of 12 gives "1/12" and a count of 0 gives "1/…".
    return t.text + (total_pages > 0 ? QString::number(total_pages) : QString::fromUtf8("…"));
}

QString dump_page(const Page& page) {
    QString out =
        QStringLiteral("page %1 %2 %3\n").arg(page.number).arg(mm(page.width), mm(page.height));
    for (const Primitive& p : page.items) {
        if (const auto* t = std::get_if<TextPrim>(&p)) {
            QString style;
            if (t->font.bold) style += 'b';
            if (t->font.italic) style += 'i';
            if (style.isEmpty()) style = "-";
            // One arg() call fills all seven places at once, so a "%1" inside a printed text stays
            // as it is. The count passed is 0, so a dump shows "…" for the total.
            out += QStringLiteral("text %1 \"%2\" %3 %4 %5 %6 \"%7\"\n")
                       .arg(rect_text(t->box), t->font.family, QString::number(t->font.size_pt),
                            style, t->font.color.name(), QString::fromLatin1(align_name(t->align)),
                            one_line(printed_text(*t, 0)));
        } else if (const auto* l = std::get_if<LinePrim>(&p)) {
            out += QStringLiteral("line %1 %2 %3 %4 %5 %6\n")
                       .arg(mm(l->x1), mm(l->y1), mm(l->x2), mm(l->y2), mm(l->weight_mm),
                            l->color.name());
        } else if (const auto* r = std::get_if<RectPrim>(&p)) {
            out +=
                QStringLiteral("rect %1 %2 %3 %4\n")
                    .arg(rect_text(r->rect), colour(r->border), mm(r->border_mm), colour(r->fill));
        } else if (const auto* i = std::get_if<ImagePrim>(&p)) {
            // Only the pixel size is written, so different pictures of equal size and place dump
            // alike.
            out += QStringLiteral("image %1 %2x%3\n")
                       .arg(rect_text(i->rect))
                       .arg(i->picture.width())
                       .arg(i->picture.height());
        }
    }
    return out;
}

}  // namespace shipmap::reportengine

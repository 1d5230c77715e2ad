/*
 * Turns a compiled band, placed at a point on the page, into drawing primitives appended to that
 * page. emit_band() brackets the work with begin_band() and end_band(); in between, BandEmitter
 * walks the entries, applies their shifts and turns the visible items into texts, rectangles,
 * lines or pictures. PageBuilder also remembers where the vertical rules of the latest placement
 * ended, so that the same band placed directly below extends them instead of starting new ones.
 * Order matters in the list: a background goes in before its text.
 */
#include "band_emit.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "page_breaker.h"
#include "text_metrics.h"

namespace shipmap::reportengine {

// The rule ends gathered by the last placement become those this one may continue; a different
// band, or one with fills, starts with none. The swap has to come before the clear.
void PageBuilder::begin_band(const CompiledBand* band) {
    if (band != last_band_ || !band->mergeable)
        previous_.clear();
    else
        previous_.swap(current_);
    current_.clear();
    last_band_ = band;
}

void PageBuilder::end_band() {
    if (!last_band_ || !last_band_->mergeable) current_.clear();
}

// Searches from the newest item back, so it has to be called straight after the text was added;
// without a text on the page it does nothing.
void PageBuilder::mark_last_text_total() {
    for (auto it = page_.items.rbegin(); it != page_.items.rend(); ++it)
        if (auto* t = std::get_if<TextPrim>(&*it)) {
            t->append_total = true;
            return;
        }
}

void PageBuilder::add_line(const LinePrim& line) {
    if (line.x1 == line.x2 && line.y2 > line.y1) {
        // Coordinates are rounded to thousandths of a millimetre and packed into one key: a bottom
        // at 50.0002 and a top at 50.0 both give 50000, so small floating-point differences do not
        // break a rule.
        const auto key = [](double x, double y) {
            return (static_cast<std::int64_t>(std::llround(x * 1000)) << 32) ^
                   static_cast<std::int64_t>(std::llround(y * 1000));
        };
        auto it = previous_.find(key(line.x1, line.y1));
        if (it != previous_.end()) {
            auto& prev = std::get<LinePrim>(page_.items[it->second]);
            if (prev.weight_mm == line.weight_mm && prev.color == line.color) {
                // The rule already on the page grows in place: placements at 20-25, 25-30 and
                // 30-35 mm leave one line from 20 to 35. The new bottom is recorded for the next
                // placement. Erasing the old end, after the last use of `it`, keeps a second rule
                // starting at the same point from extending this line too.
                prev.y2 = line.y2;
                current_[key(line.x1, line.y2)] = it->second;
                previous_.erase(it);
                return;
            }
        }
        page_.items.push_back(line);
        current_[key(line.x1, line.y2)] = page_.items.size() - 1;
        return;
    }
    page_.items.push_back(line);
}

namespace {

constexpr double kInfinite = PageBreaker::kCannotFit;

// The box of a text item in its holder's coordinates: its frame, narrowed from the left while
// the item that bounds it is visible.
RectMm text_frame(const Item& item) {
    RectMm f = item.frame;
    if (item.kind() != Item::Kind::DataText) return f;
    const auto& d = static_cast<const DataText&>(item);
    if (!d.left_bound || !d.left_bound->visible) return f;
    // With a frame from 10 to 60, a bound ending at 30 and a gap of 2, the frame becomes 32 to 60.
    // A bound past the right edge leaves width 0. The width is set first because right() depends
    // on `left`.
    const double left = d.left_bound->frame.right() + d.left_bound_gap;
    if (left > f.left) {
        f.width = std::max(0.0, f.right() - left);
        f.left = left;
    }
    return f;
}

// The font one line of `text` prints in within a box `width` wide.
FontSpec line_font(const TextStyle& s, const QString& text, double width) {
    if (!s.shrink_to_fit || s.word_wrap || s.auto_size) return s.font;
    return fit_font(s.font, text, width, s.min_size_pt);
}

class BandEmitter {
  public:
    BandEmitter(PageBuilder& builder, const TextContext& context)
        : builder_(builder), context_(context) {}

    // `x0`, `y0_band`: the holder's top left corner on the page. `declared_height`: the
    // holder's own height (-1 for a region), `actual_height`: its height as placed.
    void entries(const std::vector<Entry>& entries, double x0, double y0_band,
                 double declared_height, double actual_height,
                 const std::vector<Shift>& shifts = {}) {
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const Entry& e = entries[k];
            Item* item = e.item;
            if (!item->visible) continue;
            const Shift shift = k < shifts.size() ? shifts[k] : Shift{};
            const double y0 = y0_band + shift.dy;
            // Lines, shapes, images and regions use this frame, moved by dy and stretched by dh.
            // Texts get their own frame with y0 instead, so dh does not change their box.
            const RectMm f{x0 + item->frame.left, y0 + item->frame.top, item->frame.width,
                           item->frame.height + shift.dh};
            switch (item->kind()) {
                case Item::Kind::Label: {
                    const auto* l = static_cast<const Label*>(item);
                    const double clearance = l->keep_left_of ? clearance_shift(*l, entries) : 0.0;
                    text(l->frame, l->style, l->caption, x0 - clearance, y0);
                    break;
                }
                case Item::Kind::DataText:
                case Item::Kind::CalcTotal:
                case Item::Kind::SystemVariable:
                    text(text_frame(*item), *text_style(*item), item_text(e, context_), x0, y0);
                    if (item->kind() == Item::Kind::SystemVariable &&
                        static_cast<const SystemVariable*>(item)->variable ==
                            SystemVariable::Variable::PageNumberOfTotal)
                        builder_.mark_last_text_total();
                    break;
                case Item::Kind::Line:
                    line(*static_cast<const Line*>(item), f, y0_band, declared_height,
                         actual_height);
                    break;
                case Item::Kind::Shape: {
                    const auto* s = static_cast<const Shape*>(item);
                    builder_.add(RectPrim{f, s->border, points_to_mm(s->border_pt), s->fill});
                    break;
                }
                case Item::Kind::Image:
                    image(*static_cast<const Image*>(item), f);
                    break;
                case Item::Kind::Region: {
                    const auto* r = static_cast<const Region*>(item);
                    if (r->border.alpha() != 0 || r->fill.alpha() != 0)
                        builder_.add(RectPrim{f, r->border, points_to_mm(0.75), r->fill});
                    // Children are placed from the region's shifted corner and get no shifts of
                    // their own. The height -1 keeps their vertical rules from being taken for
                    // ones that reach the band's bottom.
                    this->entries(e.children, f.left, f.top, -1, 0);
                    break;
                }
                case Item::Kind::SubReport:
                    break;
            }
        }
    }

  private:
    void text(const RectMm& f, const TextStyle& s, const QString& text, double x0, double y0) {
        if (text.isEmpty()) return;
        if (!s.word_wrap && !s.auto_size) {
            RectMm box{x0 + f.left, y0 + f.top, f.width, f.height};
            if (!s.transparent) builder_.add(RectPrim{box, Qt::transparent, 0, s.background});
            const FontSpec font = line_font(s, text, f.width);
            // A smaller size keeps the line's baseline.
            if (font.size_pt != s.font.size_pt) box.top += ascent_mm(s.font) - ascent_mm(font);
            if (s.clip) {
                const QString fitted = elide_text(font, text, f.width);
                if (!fitted.isEmpty()) builder_.add(TextPrim{box, fitted, font, s.align});
                return;
            }
            builder_.add(TextPrim{box, text, font, s.align});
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
            // The box shrinks to the text around its anchor: in a frame from 10 to 50, a 10 mm
            // text starts at 40 when right-aligned, at 25 when centred, else at 10. `left` is set
            // before `width`, on which right() depends.
            if (s.auto_size) {
                const double w = text_width_mm(s.font, lines[i]);
                if (s.align == Align::Right)
                    box.left = box.right() - w;
                else if (s.align == Align::Center)
                    box.left += (box.width - w) / 2;
                box.width = w;
            }
            if (!s.transparent) builder_.add(RectPrim{box, Qt::transparent, 0, s.background});
            builder_.add(TextPrim{box, lines[i], s.font, s.align});
        }
    }

    // `f`: the line's frame on the page, after the band's growth moved and stretched it.
    void line(const Line& l, const RectMm& f, double y0_band, double declared_height,
              double actual_height) {
        LinePrim p;
        p.weight_mm = points_to_mm(l.weight_pt);
        p.color = l.color;
        if (l.orientation == Line::Orientation::Horizontal) {
            const double y = l.position == Line::Position::Bottom   ? f.bottom()
                             : l.position == Line::Position::Center ? f.top + f.height / 2
                                                                    : f.top;
            p.x1 = f.left, p.x2 = f.right(), p.y1 = p.y2 = y;
        } else {
            const double x = l.position == Line::Position::Right    ? f.right()
                             : l.position == Line::Position::Center ? f.left + f.width / 2
                                                                    : f.left;
            // Measured from y0_band, since actual_height counts from the band's top: a rule ending
            // at 10 in a band declared 10 high runs to 14 when the band is placed 14 high. It then
            // ends where a band placed directly below begins, which add_line() needs to join the
            // two.
            double bottom = f.bottom();
            // A rule that reaches the band's bottom follows the band when it grows.
            if (std::fabs(l.frame.bottom() - declared_height) < 1e-3)
                bottom = y0_band + actual_height;
            p.x1 = p.x2 = x, p.y1 = f.top, p.y2 = bottom;
        }
        builder_.add_line(p);
    }

    void image(const Image& im, const RectMm& f) {
        // A null picture has no size to divide by. A 200 x 100 picture in a 40 x 40 frame gets
        // scale 0.2, so it prints 40 x 20 and sits 10 below the frame's top.
        if (im.picture.isNull() || f.width <= 0 || f.height <= 0) return;
        const double scale = std::min(f.width / im.picture.width(), f.height / im.picture.height());
        const double w = im.picture.width() * scale, h = im.picture.height() * scale;
        builder_.add(ImagePrim{RectMm{f.left + (f.width - w) / 2, f.top + (f.height - h) / 2, w, h},
                               im.picture});
    }

    // Where the printed text of `e` starts, from its holder's left.
    double text_left(const Entry& e) const {
        // Repeats the font and alignment choices text() makes for a single line, so the two must
        // change together.
        const TextStyle* s = text_style(*e.item);
        const RectMm f = text_frame(*e.item);
        if (!s) return f.left;
        const QString text = item_text(e, context_);
        if (text.isEmpty()) return kInfinite;
        double w = text_width_mm(line_font(*s, text, f.width), text);
        if (s->clip && !s->word_wrap && !s->auto_size) w = std::min(w, f.width);
        switch (s->align) {
            case Align::Right:
                return f.right() - w;
            case Align::Center:
                return f.left + (f.width - w) / 2;
            case Align::Left:
                break;
        }
        return f.left;
    }

    // How far a label moves left to keep clear of the text it must stay before.
    double clearance_shift(const Label& label, const std::vector<Entry>& entries) const {
        // `entries` is the label's own holder, so the item to keep clear of must be a sibling.
        // With the label ending at 40, the text starting at 38 and a gap of 1, the limit is 37 and
        // the label moves 3 left. The max keeps it from moving right.
        for (const Entry& other : entries) {
            if (other.item != label.keep_left_of || !other.item->visible) continue;
            const double limit = text_left(other) - label.clear_gap;
            return std::max(0.0, label.frame.right() - limit);
        }
        return 0;
    }

    PageBuilder& builder_;
    const TextContext& context_;
};

}  // namespace

// `height` is the height as placed, while cb.band->height is the declared one. begin_band()
// compares the address of `cb`, so rules join only if both placements pass the same CompiledBand
// object.
void emit_band(PageBuilder& builder, const CompiledBand& cb, const TextContext& context, double x,
               double y, double height, const std::vector<Shift>& shifts) {
    builder.begin_band(&cb);
    BandEmitter(builder, context).entries(cb.entries, x, y, cb.band->height, height, shifts);
    builder.end_band();
}

}  // namespace shipmap::reportengine

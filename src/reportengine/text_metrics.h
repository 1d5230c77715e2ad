#pragma once
// Private to reportengine: the one source of text measurements for layout: a fixed 1200-dpi device
// with unhinted fonts, so the widths do not depend on the screen and every device breaks lines and
// pages identically. Needs a QGuiApplication. UI thread only.

#include <QFont>
#include <QString>
#include <QStringList>
#include <tuple>

#include "reportengine/layout.h"

namespace shipmap::reportengine {

// The Qt font of a spec: family, point size, bold, italic.
QFont qt_font(const FontSpec& spec);
// What tells two specs' fonts apart, for caches: family, size in hundredths of a point, bold,
// italic.
using FontKey = std::tuple<QString, int, bool, bool>;
FontKey font_key(const FontSpec& spec);

// The width of one line of `text` in millimetres.
double text_width_mm(const FontSpec& font, const QString& text);
// The distance from one line's top to the next line's top, in millimetres.
double line_height_mm(const FontSpec& font);
// The distance from a line's top to its baseline, in millimetres.
double ascent_mm(const FontSpec& font);
// `text` as it fits in `width_mm`: whole when it fits, else its longest beginning that fits with
// "…" after it (just "…", or nothing, when not even that fits).
QString elide_text(const FontSpec& font, const QString& text, double width_mm);
// True when one line of `text` surely fits in `width_mm`, found without shaping the text (false
// may still fit: measure then).
bool clearly_fits(const FontSpec& font, const QString& text, double width_mm);
// The font at which one line of `text` fits in `width_mm`: `font` itself when it fits, else the
// same font made smaller in steps of a quarter point, down to `min_size_pt` (where it may still
// not fit).
FontSpec fit_font(const FontSpec& font, const QString& text, double width_mm, double min_size_pt);
// `text` broken into lines no wider than `width_mm`, at blanks where possible (a word longer than
// the width stays whole on its own line); explicit line breaks are kept.
QStringList wrap_text(const FontSpec& font, const QString& text, double width_mm);

}  // namespace shipmap::reportengine

#include "text_metrics.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "reportengine/text_measure.h"

namespace shipmap::reportengine {
namespace {

constexpr double kDpi = 1200.0;

struct Metrics {
    QImage device;
    std::map<FontKey, std::unique_ptr<QFontMetricsF>> cache;
    // The advance of each Latin-1 character, per font (filled when first needed).
    std::map<const QFontMetricsF*, std::vector<double>> latin1;
    // Widths measured lately, per font.
    std::map<const QFontMetricsF*, std::unordered_map<QString, double>> widths;

    Metrics() : device(1, 1, QImage::Format_RGB32) {
        const int dpm = static_cast<int>(kDpi / 0.0254 + 0.5);
        device.setDotsPerMeterX(dpm);
        device.setDotsPerMeterY(dpm);
    }

    const QFontMetricsF& get(const FontSpec& spec) {
        const FontKey key = font_key(spec);
        auto it = cache.find(key);
        if (it == cache.end()) {
            QFont font = qt_font(spec);
            font.setHintingPreference(QFont::PreferNoHinting);
            it = cache.emplace(key, std::make_unique<QFontMetricsF>(font, &device)).first;
        }
        return *it->second;
    }
};

Metrics& metrics() {
    static Metrics m;
    return m;
}

constexpr double kPxToMm = 25.4 / kDpi;

}  // namespace

QFont qt_font(const FontSpec& spec) {
    QFont f(spec.family);
    f.setPointSizeF(spec.size_pt);
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    return f;
}

FontKey font_key(const FontSpec& spec) {
    return {spec.family, static_cast<int>(std::lround(spec.size_pt * 100)), spec.bold, spec.italic};
}

double text_width_mm(const FontSpec& font, const QString& text) {
    // Page headers measure the same texts on every page: recent widths are kept per font.
    const QFontMetricsF& fm = metrics().get(font);
    auto& known = metrics().widths[&fm];
    if (const auto it = known.find(text); it != known.end()) return it->second;
    if (known.size() >= 4096) known.clear();
    const double width = fm.horizontalAdvance(text) * kPxToMm;
    known.emplace(text, width);
    return width;
}

double line_height_mm(const FontSpec& font) { return metrics().get(font).lineSpacing() * kPxToMm; }

double ascent_mm(const FontSpec& font) { return metrics().get(font).ascent() * kPxToMm; }

QStringList wrap_text(const FontSpec& font, const QString& text, double width_mm) {
    const QFontMetricsF& fm = metrics().get(font);
    const double limit = width_mm / kPxToMm;
    QStringList lines;
    for (const QString& paragraph : text.split('\n')) {
        QString line;
        for (const QString& word : paragraph.split(' ', Qt::SkipEmptyParts)) {
            const QString candidate = line.isEmpty() ? word : line + ' ' + word;
            if (line.isEmpty() || fm.horizontalAdvance(candidate) <= limit) {
                line = candidate;
            } else {
                lines << line;
                line = word;
            }
        }
        lines << line;
    }
    return lines;
}

FontSpec fit_font(const FontSpec& font, const QString& text, double width_mm, double min_size_pt) {
    if (clearly_fits(font, text, width_mm)) return font;
    const double width = text_width_mm(font, text);
    if (width <= width_mm || width <= 0) return font;
    FontSpec fitted = font;
    const double floor_pt = std::min(min_size_pt, font.size_pt);
    // Widths scale with the size, nearly: start from the proportional size and step down.
    double size =
        std::min(std::floor(font.size_pt * width_mm / width * 4) / 4, font.size_pt - 0.25);
    for (;; size -= 0.25) {
        if (size <= floor_pt) {
            fitted.size_pt = floor_pt;
            return fitted;
        }
        fitted.size_pt = size;
        if (text_width_mm(fitted, text) <= width_mm) return fitted;
    }
}

bool clearly_fits(const FontSpec& font, const QString& text, double width_mm) {
    // The sum of the characters' own advances (Latin-1, kept per font) answers without shaping
    // the text; a margin covers kerning, which may widen a pair a little.
    const QFontMetricsF& fm = metrics().get(font);
    auto& advances = metrics().latin1[&fm];
    if (advances.empty()) {
        advances.resize(256);
        for (int c = 0; c < 256; ++c)
            advances[static_cast<std::size_t>(c)] = fm.horizontalAdvance(QChar(c));
    }
    double sum = 0;
    for (QChar c : text) {
        if (c.unicode() > 255) return false;
        sum += advances[c.unicode()];
    }
    return sum * kPxToMm * 1.02 <= width_mm;
}

QString elide_text(const FontSpec& font, const QString& text, double width_mm) {
    // Most texts fit well.
    if (clearly_fits(font, text, width_mm)) return text;
    if (text_width_mm(font, text) <= width_mm) return text;
    const QString ellipsis(QChar(0x2026));
    if (text_width_mm(font, ellipsis) > width_mm) return {};
    // The longest beginning that fits with the ellipsis: widths grow with the length.
    qsizetype fits = 0, too_long = text.size();
    while (too_long - fits > 1) {
        const qsizetype mid = (fits + too_long) / 2;
        if (text_width_mm(font, text.left(mid) + ellipsis) <= width_mm)
            fits = mid;
        else
            too_long = mid;
    }
    // Never half of a character outside the Basic Multilingual Plane.
    if (fits > 0 && text[fits - 1].isHighSurrogate()) --fits;
    return text.left(fits).trimmed() + ellipsis;
}

namespace {

// The fixed device's measurements. Most texts hold on one line: no need to break them to know.
class ReportTextMeasure final : public TextMeasure {
  public:
    int line_count(const FontSpec& font, const QString& text, double width_mm) const override {
        if (!text.contains('\n') && clearly_fits(font, text, width_mm)) return 1;
        return static_cast<int>(wrap_text(font, text, width_mm).size());
    }
    double line_height_mm(const FontSpec& font) const override {
        return reportengine::line_height_mm(font);
    }
};

}  // namespace

const TextMeasure& report_text_measure() {
    static const ReportTextMeasure measure;
    return measure;
}

}  // namespace shipmap::reportengine

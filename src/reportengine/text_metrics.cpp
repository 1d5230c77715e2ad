#include "reportengine/text_metrics.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <map>
#include <memory>
#include <tuple>

namespace shipmap::reportengine {
namespace {

constexpr double kDpi = 1200.0;

struct Metrics {
    QImage device;
    std::map<std::tuple<QString, int, bool, bool>, std::unique_ptr<QFontMetricsF>> cache;

    Metrics() : device(1, 1, QImage::Format_RGB32) {
        const int dpm = static_cast<int>(kDpi / 0.0254 + 0.5);
        device.setDotsPerMeterX(dpm);
        device.setDotsPerMeterY(dpm);
    }

    const QFontMetricsF& get(const FontSpec& spec) {
        const auto key = std::make_tuple(spec.family, static_cast<int>(spec.size_pt * 100 + 0.5),
                                         spec.bold, spec.italic);
        auto it = cache.find(key);
        if (it == cache.end()) {
            QFont font(spec.family);
            font.setPointSizeF(spec.size_pt);
            font.setBold(spec.bold);
            font.setItalic(spec.italic);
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

double text_width_mm(const FontSpec& font, const QString& text) {
    return metrics().get(font).horizontalAdvance(text) * kPxToMm;
}

double line_height_mm(const FontSpec& font) { return metrics().get(font).lineSpacing() * kPxToMm; }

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

}  // namespace shipmap::reportengine

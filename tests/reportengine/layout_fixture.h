#pragma once
// Builds reports whose every band announces itself: a label over the band's whole frame whose
// caption names the band ("PH", "PF", "H<k>", "F<k>", "D", "S", "CT", "CD", "CS"), followed by a
// data text with the band's value. Tests read the pages back into a stream of bands with their
// extents, so the pagination rules can be checked on any generated layout.

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "reportengine/layout.h"
#include "reportengine/page.h"

namespace shipmap::reportengine::testing {

struct PrintedBand {
    QString kind;       // "PH", "PF", "H", "F", "D", "S", "CT", "CD", "CS"
    int level = -1;     // group index for "H" and "F"
    QString value;      // the data text after the band's label ("" when none)
    QStringList texts;  // every further text of the band, in order
    double top = 0, bottom = 0;
};

struct PrintedPage {
    int number = 0;
    std::vector<PrintedBand> bands;
};

// Adds the announcing label (over width × height) and, when field is not empty, a data text
// showing that field.
inline void announce(Band& band, const QString& caption, double width,
                     const std::string& field = {}) {
    auto& label = band.add<Label>();
    label.caption = caption;
    label.frame = {0, 0, width, band.height};
    label.style.font.size_pt = 6;
    if (!field.empty()) {
        auto& text = band.add<DataText>();
        text.field = field;
        text.frame = {width, 0, 30, band.height};
        text.style.font.size_pt = 6;
    }
}

inline std::vector<PrintedPage> read_pages(const std::vector<Page>& pages) {
    static const QStringList kinds = {"PH", "PF", "D", "S", "CT", "CD", "CS"};
    std::vector<PrintedPage> out;
    for (const Page& page : pages) {
        PrintedPage pp;
        pp.number = page.number;
        for (const Primitive& p : page.items) {
            const auto* t = std::get_if<TextPrim>(&p);
            if (!t) continue;
            const QString& s = t->text;
            const bool group =
                (s.startsWith('H') || s.startsWith('F')) && s.size() > 1 && s[1].isDigit();
            if (group || kinds.contains(s)) {
                PrintedBand b;
                b.kind = group ? s.left(1) : s;
                if (group) b.level = s.mid(1).toInt();
                b.top = t->box.top;
                b.bottom = t->box.bottom();
                pp.bands.push_back(b);
            } else if (!pp.bands.empty()) {
                PrintedBand& b = pp.bands.back();
                if (b.value.isEmpty() && b.texts.isEmpty())
                    b.value = s;
                else
                    b.texts << s;
            }
        }
        out.push_back(std::move(pp));
    }
    return out;
}

}  // namespace shipmap::reportengine::testing

#include "reportengine/fonts.h"

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <stdexcept>
#include <string>

#include "reportengine/font_match.h"

namespace shipmap::reportengine {

namespace detail {

MatchedFont match_font(const std::string& family, bool bold, bool italic) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    MatchedFont found;
    FcChar8* text = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &text) == FcResultMatch)
        found.family = reinterpret_cast<const char*>(text);
    if (match && FcPatternGetString(match, FC_FILE, 0, &text) == FcResultMatch)
        found.file = reinterpret_cast<const char*>(text);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return found;
}

}  // namespace detail

namespace {

std::string check() {
    const struct { bool bold, italic; } styles[] = {{false, false}, {true, false}, {false, true}};
    for (const auto& s : styles) {
        const std::string found = detail::match_font("Arial", s.bold, s.italic).family;
        if (found != "Arial" && found != "Liberation Sans")
            return "A fonte dos relatórios (Arial ou Liberation Sans) não está instalada" +
                   (found.empty() ? std::string() : " (o sistema ofereceu " + found + ")") +
                   ". Instale o pacote fonts-liberation2 e tente de novo.";
    }
    return {};
}

}  // namespace

void require_report_fonts() {
    static std::once_flag once;
    static std::string missing;
    std::call_once(once, [] { missing = check(); });
    if (!missing.empty()) throw std::runtime_error(missing);
}

}  // namespace shipmap::reportengine

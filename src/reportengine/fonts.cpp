#include "reportengine/fonts.h"

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace shipmap::reportengine {

namespace {

// The family fontconfig gives for `family` in a style; "" when it gives none.
std::string matched_family(const char* family, int weight, int slant) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    FcPatternAddInteger(pattern, FC_SLANT, slant);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string found;
    FcChar8* name = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
        found = reinterpret_cast<const char*>(name);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return found;
}

std::string check() {
    const struct {
        int weight, slant;
    } styles[] = {{FC_WEIGHT_REGULAR, FC_SLANT_ROMAN},
                  {FC_WEIGHT_BOLD, FC_SLANT_ROMAN},
                  {FC_WEIGHT_REGULAR, FC_SLANT_ITALIC}};
    for (const auto& s : styles) {
        const std::string found = matched_family("Arial", s.weight, s.slant);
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

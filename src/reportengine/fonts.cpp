#include "reportengine/fonts.h"

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/system_error.h"
#include "font_match.h"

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

// Descriptors fontconfig may hold at once while it reads its configuration and caches.
constexpr int kFontconfigFiles = 8;

// Empty when the report's fonts are there; else why not, and whether that may pass.
struct Check {
    std::string missing;
    bool lasting = true;
};

Check check() {
    const struct { bool bold, italic; } styles[] = {{false, false}, {true, false}, {false, true}};
    for (const auto& s : styles) {
        const std::string found = detail::match_font("Arial", s.bold, s.italic).family;
        if (found == "Arial" || found == "Liberation Sans") continue;
        // fontconfig finds no font at all when it cannot open its own files: a process out of
        // descriptors is told so, never sent to install a package it has.
        if (const int shortage = core::open_files_short(kFontconfigFiles))
            return {"A fonte dos relatórios não pôde ser procurada: " +
                        core::system_error_text(shortage) +
                        ". Aumente o limite de arquivos abertos do processo (ulimit -n) e tente "
                        "de novo.",
                    false};
        return {"A fonte dos relatórios (Arial ou Liberation Sans) não está instalada" +
                    (found.empty() ? std::string() : " (o sistema ofereceu " + found + ")") +
                    ". Instale o pacote fonts-liberation2 e tente de novo.",
                true};
    }
    return {};
}

}  // namespace

void require_report_fonts() {
    // Checked once: a missing font stays missing; a process short of descriptors checks again.
    static std::mutex mutex;
    static std::optional<Check> known;
    static bool reload = false;
    std::string missing;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!known) {
            // fontconfig keeps the configuration it failed to read; it reads it again here.
            if (reload) FcInitReinitialize();
            Check now = check();
            reload = !now.lasting;
            if (now.lasting) known = now;
            missing = now.missing;
        } else {
            missing = known->missing;
        }
    }
    if (!missing.empty()) throw std::runtime_error(missing);
}

}  // namespace shipmap::reportengine

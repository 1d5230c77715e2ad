// libFuzzer target: any text ends in a translation or a TranslateError, never in a crash, a hang,
// a leak or another exception. Built only with clang and SHIPMAP_FUZZ=ON.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "db/oracle/translate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto t = shipmap::db::oracle::translate(text);
        // A marker must never survive into SQLite text.
        if (t.kind == shipmap::db::oracle::StatementKind::Query &&
            t.sql.find("(+)") != std::string::npos && text.find("'") == std::string_view::npos &&
            text.find('"') == std::string_view::npos)
            std::abort();
    } catch (const shipmap::db::oracle::TranslateError& e) {
        if (e.line() < 1 || e.column() < 1) std::abort();
    }
    return 0;
}

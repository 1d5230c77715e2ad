#pragma once
// Texts as they leave the database: well-formed UTF-8 without NUL, whatever the database holds
// (bytes of another character set from a client configured with the wrong one, surrogates
// encoded one by one, a NUL inside a text). Every backend's cursor hands a text cell on through
// clean_text_cell(), so the reports, the exports and the screens get valid text only.

#include <functional>
#include <string>
#include <string_view>

namespace shipmap::db {

// `raw` itself when it is well-formed UTF-8 without NUL, else its cleaned form (each ill-formed
// sequence becomes U+FFFD and NUL characters are dropped: core::clean_utf8) kept in `scratch`.
// The first text cleaned in the process is told once: on standard error, and to the notice
// handler installed at that moment. Any thread.
std::string_view clean_text_cell(std::string_view raw, std::string& scratch);

// What the process is told, once, when the database gave it text that had to be cleaned.
extern const char* const kDirtyTextNotice;

// The handler of the data layer's notices (the session's daily log): installed by its owner,
// removed only by that owner. It may be called from the thread that reads a result (a table
// feed's worker), never twice at once.
void set_notice_handler(const void* owner, std::function<void(const std::string&)> handler);
void clear_notice_handler(const void* owner);

namespace detail {
// Lets the next cleaned text be told again (tests only).
void reset_dirty_text_notice();
}  // namespace detail

}  // namespace shipmap::db

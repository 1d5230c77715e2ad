#pragma once
// Small text helpers shared by every module. Names in SQL and settings are compared
// without regard to ASCII case, as the database does.

#include <string>
#include <string_view>
#include <vector>

namespace shipmap::core {

bool iequals(std::string_view a, std::string_view b);
// `text` as a message quotes it: whole up to `max_chars` code points, else its beginning and "…"
// (an outside value of megabytes must not make a message of megabytes).
std::string for_message(std::string_view text, std::size_t max_chars = 200);
std::string to_upper_ascii(std::string_view text);
std::string trim(std::string_view text);
// `text` with every occurrence of `what` (not empty) replaced by `with`, left to right.
std::string replace_all(std::string text, std::string_view what, std::string_view with);
// Words as a message lists the choices: "pdf, text, csv ou xlsx" ("a" alone, "a ou b").
std::string alternatives(const std::vector<std::string_view>& words);
// `text` made safe for one line of a log: a backslash becomes "\\", a control character
// (C0, DEL, C1, U+2028, U+2029) "\xHH" or "\uHHHH", and a byte that is not UTF-8 "\xHH". The
// result is valid UTF-8 without a line break, and no value can forge a line or a marker.
std::string escape_for_log(std::string_view text);

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF) holding no NUL.
bool is_clean_utf8(std::string_view text) noexcept;
// `text` made well-formed UTF-8 without NUL: each maximal ill-formed sequence (a lead byte with
// the continuation bytes that may follow it, or one stray byte) becomes U+FFFD, as a decoder that
// substitutes maximal subparts does, and NUL characters are dropped. Text that is already clean
// comes back unchanged.
std::string clean_utf8(std::string_view text);
// clean_utf8(), and without the characters XML 1.0 does not allow in a document: the C0 controls
// other than TAB, LF and CR, U+FFFE and U+FFFF (surrogates cannot be in well-formed UTF-8).
std::string xml_safe_utf8(std::string_view text);

}  // namespace shipmap::core

namespace shipmap::core {

// The workstation's 8-bit text encoding (the C library's current LC_CTYPE codeset; in the
// plain "C" locale, Windows-1252, the code page of the plant's workstations).
std::string locale_codeset();
// Converts text of the locale's 8-bit encoding to UTF-8, the library's own encoding, and back.
// Characters the target cannot hold become '?'.
std::string locale_to_utf8(std::string_view text);
std::string utf8_to_locale(std::string_view text);

}  // namespace shipmap::core

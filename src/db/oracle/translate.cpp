#include "db/oracle/translate.h"

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "generate.h"
#include "resolve.h"
#include "rewrite.h"
#include "syntax.h"
#include "target.h"

namespace shipmap::db::oracle {

namespace {

std::string describe(int line, int column, const std::string& message, const std::string& excerpt) {
    std::string out =
        "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + message;
    if (!excerpt.empty()) out += " (near \"" + excerpt + "\")";
    return out;
}

struct Place {
    int line = 1;
    int column = 1;
};

// 1-based line and column (in UTF-8 code points) of a byte offset.
Place place_of(std::string_view text, std::size_t offset) {
    Place p;
    if (offset > text.size()) offset = text.size();
    for (std::size_t i = 0; i < offset; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++p.line;
            p.column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++p.column;
        }
    }
    return p;
}

bool is_blank(char c);
std::size_t skip_space(std::string_view s, std::size_t i);
bool word_char(char c);
std::string word_at(std::string_view s, std::size_t i, std::size_t* end);

// Where the passwords of a statement text are: the word or quoted text after each IDENTIFIED BY
// (byte ranges, end exclusive). No error text ever shows them.
std::vector<std::pair<std::size_t, std::size_t>> secret_ranges(std::string_view s) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::size_t end = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!word_char(s[i]) || (i > 0 && word_char(s[i - 1]))) continue;
        if (word_at(s, i, &end) != "IDENTIFIED") continue;
        std::size_t j = skip_space(s, end);
        if (word_at(s, j, &end) != "BY") continue;
        j = skip_space(s, end);
        std::size_t k = j;
        if (k < s.size() && (s[k] == '"' || s[k] == '\'')) {
            const auto close = s.find(s[k], k + 1);
            k = close == std::string_view::npos ? s.size() : close + 1;
        } else {
            while (k < s.size() && !is_blank(s[k]) && s[k] != ';' && s[k] != ',') ++k;
        }
        if (k > j) out.emplace_back(j, k);
        i = k > i ? k - 1 : i;
    }
    return out;
}

// Up to 40 code points of the line from `offset` on, a password in it shown as "...".
std::string excerpt_at(std::string_view text, std::size_t offset) {
    if (offset > text.size()) offset = text.size();
    const auto secrets = secret_ranges(text);
    std::string out;
    int chars = 0;
    for (std::size_t i = offset; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\r') break;
        bool secret = false;
        for (const auto& [from, to] : secrets) {
            if (i >= from && i < to) {
                secret = true;
                out += "...";
                i = to - 1;
                break;
            }
        }
        if (secret) continue;
        if ((c & 0xC0) != 0x80) {
            if (chars == 40) break;
            ++chars;
        }
        out += static_cast<char>(c == '\t' ? ' ' : c);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// `message` with every password of `text` that it quotes shown as "...".
std::string masked(std::string_view text, std::string message) {
    for (const auto& [from, to] : secret_ranges(text)) {
        const std::string secret(text.substr(from, to - from));
        for (std::size_t at = message.find(secret); !secret.empty() && at != std::string::npos;
             at = message.find(secret, at + 3))
            message.replace(at, secret.size(), "...");
    }
    return message;
}

[[noreturn]] void raise(std::string_view text, std::size_t offset, const std::string& message) {
    const Place p = place_of(text, offset);
    throw TranslateError(p.line, p.column, masked(text, message), excerpt_at(text, offset));
}

// --- SET ROLE -------------------------------------------------------------------------------

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Skips blanks and comments; returns the offset of the next significant character.
std::size_t skip_space(std::string_view s, std::size_t i) {
    while (i < s.size()) {
        if (is_blank(s[i])) {
            ++i;
        } else if (s.compare(i, 2, "--") == 0) {
            while (i < s.size() && s[i] != '\n') ++i;
        } else if (s.compare(i, 2, "/*") == 0) {
            const auto close = s.find("*/", i + 2);
            if (close == std::string_view::npos) return s.size();
            i = close + 2;
        } else {
            break;
        }
    }
    return i;
}

bool word_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$' || c == '#';
}

// The unquoted word at `i` in upper case ("" when none).
std::string word_at(std::string_view s, std::size_t i, std::size_t* end) {
    std::size_t j = i;
    while (j < s.size() && word_char(s[j])) ++j;
    *end = j;
    std::string w(s.substr(i, j - i));
    for (auto& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return w;
}

bool starts_set_role(std::string_view s) {
    std::size_t end = 0;
    std::size_t i = skip_space(s, 0);
    if (word_at(s, i, &end) != "SET") return false;
    i = skip_space(s, end);
    return word_at(s, i, &end) == "ROLE";
}

// SET ROLE role [IDENTIFIED BY password]. Errors past IDENTIFIED carry no excerpt, so the
// password never reaches an error text.
Translation set_role(std::string_view s) {
    Translation t;
    t.kind = StatementKind::SetRole;
    std::size_t end = 0;
    std::size_t i = skip_space(s, 0);
    word_at(s, i, &end);  // SET
    i = skip_space(s, end);
    word_at(s, i, &end);  // ROLE
    i = skip_space(s, end);
    const std::size_t role_pos = i;
    if (i < s.size() && s[i] == '"') {
        const auto close = s.find('"', i + 1);
        if (close == std::string_view::npos || close == i + 1)
            raise(s, role_pos, "role name expected after SET ROLE");
        t.role = std::string(s.substr(i + 1, close - i - 1));
        i = close + 1;
    } else {
        t.role = word_at(s, i, &end);
        if (t.role.empty() || !std::isalpha(static_cast<unsigned char>(t.role[0])))
            raise(s, role_pos, "role name expected after SET ROLE");
        if (t.role == "NONE" || t.role == "ALL")
            raise(s, role_pos, "SET ROLE " + t.role + " is not supported");
        i = end;
    }
    i = skip_space(s, i);
    if (i < s.size() && s[i] == ',') raise(s, i, "SET ROLE with several roles is not supported");
    const std::size_t ident_pos = i;
    if (word_at(s, i, &end) == "IDENTIFIED") {
        auto hidden = [&](const std::string& message) {
            const Place p = place_of(s, ident_pos);
            throw TranslateError(p.line, p.column, message, "IDENTIFIED BY ...");
        };
        i = skip_space(s, end);
        if (word_at(s, i, &end) != "BY") hidden("BY expected after IDENTIFIED");
        i = skip_space(s, end);
        if (i >= s.size()) hidden("password expected after IDENTIFIED BY");
        if (s[i] == '"') {
            const auto close = s.find('"', i + 1);
            if (close == std::string_view::npos) hidden("quoted password is not closed");
            t.role_password = std::string(s.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            std::size_t j = i;
            while (j < s.size() && word_char(s[j])) ++j;
            if (j == i) hidden("password expected after IDENTIFIED BY");
            t.role_password = std::string(s.substr(i, j - i));
            i = j;
        }
        if (t.role_password.empty()) hidden("the password cannot be empty");
        i = skip_space(s, i);
        if (i < s.size() && s[i] == ';') i = skip_space(s, i + 1);
        if (i != s.size()) hidden("unexpected text after the password");
        return t;
    }
    if (i < s.size() && s[i] == ';') i = skip_space(s, i + 1);
    if (i != s.size()) raise(s, i, "IDENTIFIED BY or the end of the statement expected");
    return t;
}

// The first spelling of every parameter, by upper-case name.
detail::ParamSpelling param_spelling(std::string_view text) {
    detail::ParamSpelling out;
    for (const auto& tok : detail::lex(text)) {
        if (tok.kind != detail::Tok::Param) continue;
        std::string key = tok.text;
        for (auto& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out.emplace(key, tok.text);
    }
    return out;
}

}  // namespace

TranslateError::TranslateError(int line, int column, const std::string& message,
                               const std::string& excerpt)
    : std::runtime_error(describe(line, column, message, excerpt)),
      line_(line),
      column_(column),
      message_(message) {}

Translation translate(std::string_view text, Target target) {
    if (starts_set_role(text)) return set_role(text);
    try {
        // parse → resolve names → rewrite (joins, types, shapes) → generate for the target.
        detail::Statement st = detail::parse(text);
        const detail::ParamSpelling params = param_spelling(text);
        const detail::TargetSql& sql = detail::target_sql(target);
        Translation t;
        if (st.kind == detail::Statement::Kind::Block) {
            detail::resolve_calls(st.calls, text);
            const auto calls = detail::rewrite_calls(st.calls, params);
            t.kind = StatementKind::Call;
            t.sql = detail::generate_calls(calls, sql);
            return t;
        }
        detail::Query& q = *st.query;
        detail::resolve_query(q, text);
        detail::rewrite_query(q, params);
        t.kind = StatementKind::Query;
        t.sql = detail::generate_query(q, sql);
        if (q.columns_known) {
            for (auto& c : q.columns)
                t.columns.push_back({std::move(c.name), std::move(c.type), std::move(c.param)});
        }
        return t;
    } catch (const detail::SyntaxError& e) {
        raise(text, e.offset, e.message);
    }
}

Translation TranslationCache::get(std::string_view text) {
    const std::string key(text);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    Translation t = translate(text, target_);
    if (t.kind == StatementKind::SetRole) return t;
    if (cache_.size() >= limit_) cache_.clear();
    return cache_.emplace(key, std::move(t)).first->second;
}

}  // namespace shipmap::db::oracle

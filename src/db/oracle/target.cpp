#include "target.h"

#include <sqlite3.h>

namespace shipmap::db::oracle::detail {

namespace {

// An identifier as SQLite should read it: bare when it is a plain upper-case name that is not a
// SQLite keyword, else in double quotes.
std::string sqlite_ident(std::string_view name) {
    bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) plain = false;
    if (plain && sqlite3_keyword_check(name.data(), static_cast<int>(name.size())) == 0)
        return std::string(name);
    return quoted_name(name);
}

std::string literal(std::string_view v) {
    std::string out = "'";
    for (char c : v) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

std::string joined(const std::vector<TargetArg>& args) {
    std::string out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) out += ", ";
        out += args[i].sql;
    }
    return out;
}

// --- SQLite: Oracle's behaviours are the runtime's functions -----------------------------------

class SqliteSql final : public TargetSql {
  public:
    std::string name(std::string_view n) const override { return sqlite_ident(n); }
    std::string table(const std::vector<Ident>& parts) const override {
        return quoted_name(dotted(parts));
    }
    std::string routine(const std::vector<Ident>& parts) const override {
        return quoted_name(dotted(parts));
    }
    std::string text_literal(std::string_view text) const override { return literal(text); }
    std::string date_literal(std::string_view text) const override { return literal(text); }
    std::string pseudo(const PseudoColumn& p) const override { return std::string(p.sqlite); }
    std::string function(const FunctionRule& rule) const override {
        return std::string(rule.sqlite);
    }
    std::string concat(const std::vector<TargetArg>& parts) const override {
        return "ORA_CONCAT(" + joined(parts) + ")";
    }
    std::string like(const std::vector<std::string>& args) const override {
        std::string out = "ORA_LIKE(";
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (i) out += ", ";
            out += args[i];
        }
        return out + ")";
    }
    std::string divide(const TargetArg& a, const TargetArg& b) const override {
        return "ORA_DIV(" + a.sql + ", " + b.sql + ")";
    }
    std::string add(char op, const TargetArg& a, const TargetArg& b) const override {
        return std::string(op == '+' ? "ORA_ADD(" : "ORA_SUB(") + a.sql + ", " + b.sql + ")";
    }
    std::string null_safe_equal(const std::string& x, const std::string& s) const override {
        return x + " IS " + s;
    }
    std::string dual() const override { return quoted_name("DUAL"); }
};

// --- PostgreSQL ---------------------------------------------------------------------------------

constexpr std::string_view kRuntime = "shipmap_runtime.";

class PostgresSql final : public TargetSql {
  public:
    std::string name(std::string_view n) const override { return quoted_name(n); }
    std::string table(const std::vector<Ident>& parts) const override {
        if (parts.size() == 1 && parts[0].text == "DUAL") return dual();
        std::string out;
        for (const Ident& p : parts) {
            out += out.empty() ? "" : ".";
            out += quoted_name(p.text);
        }
        return out;
    }
    // SCHEMA.PACKAGE.NAME is the function "PACKAGE.NAME" of the schema SCHEMA.
    std::string routine(const std::vector<Ident>& parts) const override {
        if (parts.size() < 2) return quoted_name(dotted(parts));
        return quoted_name(parts[0].text) + "." + quoted_name(dotted(parts, 1));
    }
    std::string text_literal(std::string_view text) const override {
        return text.empty() ? "NULL" : literal(text);
    }
    std::string date_literal(std::string_view text) const override {
        return "CAST(" + literal(text) + " AS timestamp(0))";
    }
    std::string pseudo(const PseudoColumn& p) const override {
        if (p.oracle == "SYSDATE") return "CAST(LOCALTIMESTAMP AS timestamp(0))";
        if (p.oracle == "USER") return "CAST(SESSION_USER AS varchar(30))";
        return std::string(p.sqlite);
    }
    std::string function(const FunctionRule& rule) const override {
        const std::string_view name = rule.sqlite;
        if (name.starts_with("ORA_")) {
            std::string out(kRuntime);
            for (char c : name) out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            return out;
        }
        return std::string(name);
    }
    std::string function_args(const FunctionRule& rule,
                              const std::vector<TargetArg>& args) const override {
        // Oracle converts a number or a date given to a text function; PostgreSQL calls no
        // function through such a conversion.
        const bool text_function = rule.type == TypeRule::TextLikeArg || rule.oracle == "LENGTH" ||
                                   rule.oracle == "TO_NUMBER";
        if (!text_function || args.empty()) return TargetSql::function_args(rule, args);
        std::vector<TargetArg> converted = args;
        converted[0].sql = as_text(args[0]);
        return TargetSql::function_args(rule, converted);
    }
    std::string concat(const std::vector<TargetArg>& parts) const override {
        std::vector<TargetArg> texts;
        for (const TargetArg& p : parts) texts.push_back({as_text(p), p.type});
        return "NULLIF(CONCAT(" + joined(texts) + "), '')";
    }
    std::string like(const std::vector<std::string>& args) const override {
        const std::string escape = args.size() > 2 ? args[2] : std::string("''");
        return "(" + args[0] + " LIKE " + args[1] + " ESCAPE " + escape + ")";
    }
    std::string divide(const TargetArg& a, const TargetArg& b) const override {
        return "CAST(" + a.sql + " AS numeric) / " + wrapped(b.sql);
    }
    std::string add(char op, const TargetArg& a, const TargetArg& b) const override {
        const TypeFamily fa = family_of(a.type), fb = family_of(b.type);
        const std::string sa = wrapped(a.sql), sb = wrapped(b.sql);
        if (fa == TypeFamily::Date && fb == TypeFamily::Date && op == '-')
            return "(CAST(EXTRACT(EPOCH FROM " + sa + " - " + sb + ") AS numeric) / 86400)";
        if (fa == TypeFamily::Date)
            return "CAST(" + sa + " " + op + " " + sb + " * INTERVAL '1 day' AS timestamp(0))";
        if (fb == TypeFamily::Date && op == '+')
            return "CAST(" + sb + " + " + sa + " * INTERVAL '1 day' AS timestamp(0))";
        // Numbers, or types the text does not show: the runtime tells them apart.
        return std::string(kRuntime) + (op == '+' ? "ora_add(" : "ora_sub(") + a.sql + ", " +
               b.sql + ")";
    }
    std::string null_safe_equal(const std::string& x, const std::string& s) const override {
        return x + " IS NOT DISTINCT FROM " + s;
    }
    std::string dual() const override { return "(SELECT CAST('X' AS varchar(1)) AS \"DUMMY\")"; }
    // A LEFT JOIN after a comma sees only the table just before it; after CROSS JOIN, all of
    // them. The session's join_collapse_limit lets the planner order them as freely as commas.
    std::string_view from_separator() const override { return " CROSS JOIN "; }
    // A scalar subquery is evaluated once (an InitPlan), where a call in the select list would be
    // made again for every row: the routines read the same tables for the same answer.
    std::string invariant_call(const std::string& call) const override {
        return "(SELECT " + call + ")";
    }

  private:
    static std::string wrapped(const std::string& sql) { return "(" + sql + ")"; }
    // A value as Oracle writes it into a text: a number without trailing zeros, a date in the
    // session's format; a text as it is.
    static std::string as_text(const TargetArg& a) {
        if (a.type == kNullType) return "NULL";
        switch (family_of(a.type)) {
            case TypeFamily::Text:
                return a.sql;
            case TypeFamily::Number:
            case TypeFamily::Date:
                return std::string(kRuntime) + "ora_to_char(" + a.sql + ")";
            case TypeFamily::Unknown:
                break;
        }
        return std::string(kRuntime) + "ora_text(" + a.sql + ")";
    }
};

}  // namespace

std::string TargetSql::function_args(const FunctionRule&,
                                     const std::vector<TargetArg>& args) const {
    return joined(args);
}

const TargetSql& target_sql(Target target) {
    static const SqliteSql sqlite;
    static const PostgresSql postgres;
    return target == Target::Postgres ? static_cast<const TargetSql&>(postgres) : sqlite;
}

}  // namespace shipmap::db::oracle::detail

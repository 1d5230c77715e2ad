/*
 * Runs one SQL statement, read from a file or standard input, and writes its rows as CSV, or
 * prints its translation without touching a database. The work goes in one direction: options,
 * statement text, connection, parameter values, then execution, with rows streamed out as they are
 * fetched. Problems below the entry point travel as exceptions and become an error line and an
 * exit status there: 2 for unusable options, 1 for a later failure, 0 for success. The password,
 * company, CSV and output-error helpers sit outside the unnamed namespace, so other commands can
 * link to them.
 */
#include <string.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands.h"
#include "core/datetime.h"
#include "core/text.h"
#include "db/error.h"
#include "db/odbc/odbc_driver.h"
#include "db/oracle/translate.h"
#include "db/query.h"
#include "interruption.h"
#include "options.h"
#include "password.h"
#include "plantdb/plant_driver.h"
#include "session/connection_setup.h"

namespace shipmap::cli {

namespace {

// A number in the C form (12, -12.5, +3, 1e3), read whatever the C library's locale is.
std::optional<double> read_number(const std::string& text) {
    // std::from_chars takes a leading minus but not a plus, so a plus is stepped over here. That
    // is why "+-3" has to be refused below: after the skip it would read as -3.
    const std::size_t start = !text.empty() && text[0] == '+' ? 1 : 0;
    if (text.find_first_of("0123456789") == std::string::npos ||
        text.find_first_of("xXnN") != std::string::npos ||  // no hex, inf or nan
        (start == 1 && text.size() > 1 && text[1] == '-'))
        return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    // The whole text must be consumed: "12,5" stops at the comma and gives no number, and "1e999"
    // is refused as out of range.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// VALUE forms: 12 or 12.5 (float), 'text' (text, '' inside for a quote), date:YYYY-MM-DD[ HH:MM:SS]
// (date-time), null (an empty text).
void bind(db::Param& p, const std::string& v) {
    // The forms are tried in order and only the bare word is null; 'null' in quotes is bound as a
    // four-letter text.
    if (v == "null") {
        p.set_null(db::FieldType::Text);
    } else if (v.rfind("date:", 0) == 0) {
        auto d = core::parse_iso_datetime(v.substr(5));
        if (!d)
            throw std::invalid_argument("data inválida \"" + v.substr(5) + "\" para :" + p.name() +
                                        " (use YYYY-MM-DD ou YYYY-MM-DD HH:MM:SS)");
        p.set_datetime(*d);
    } else if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') {
        std::string text;
        // Walks between the outer quotes and skips the second quote of a doubled pair, so
        // 'O''Brien' becomes O'Brien. The bound i + 2 keeps the closing quote from being taken as
        // half of a pair.
        for (std::size_t i = 1; i + 1 < v.size(); ++i) {
            text += v[i];
            if (v[i] == '\'' && i + 2 < v.size() && v[i + 1] == '\'') ++i;
        }
        p.set_text(text);
    } else if (const std::optional<double> number = read_number(v)) {
        p.set_float(*number);
    } else {
        throw std::invalid_argument("não foi possível ler o valor \"" + v + "\" para :" + p.name() +
                                    " (use 12, 12.5, 'texto', date:YYYY-MM-DD ou null)");
    }
}

// True when the statement is a query: its first word, after blanks, comments and opening
// parentheses, is SELECT or WITH.
bool returns_rows(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c)) || c == '(') {
            ++i;
        } else if (text.substr(i, 2) == "--") {
            // A comment that is never closed runs to the end of the text, which leaves an empty
            // word and the answer false. The line comment ends after its newline, so scanning
            // resumes on the next line.
            const std::size_t end = text.find('\n', i);
            i = end == std::string_view::npos ? text.size() : end + 1;
        } else if (text.substr(i, 2) == "/*") {
            const std::size_t end = text.find("*/", i + 2);
            i = end == std::string_view::npos ? text.size() : end + 2;
        } else {
            break;
        }
    }
    std::size_t j = i;
    while (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j]))) ++j;
    // Only letters make up the word, so "select*" still gives SELECT, and the case of the
    // statement does not matter.
    const std::string word = core::to_upper_ascii(text.substr(i, j - i));
    return word == "SELECT" || word == "WITH";
}

std::string csv_value(const db::Value& v, db::FieldType type) {
    // A null and an empty text both come out as an empty field.
    if (v.is_null()) return "";
    if (type == db::FieldType::DateTime || v.is_datetime())
        return core::format_iso_datetime(v.as_datetime());
    return csv_field(v.as_text());  // numbers in their shortest form, '.' as the separator
}

}  // namespace

// The settings are tried first and the terminal only when they hold nothing; a refused setting is
// an error and never falls through to the prompt.
std::string password(const std::string& password_file) {
    char error[SHIPMAP_PASSWORD_ERROR_SIZE];
    char* found = nullptr;
    int got = shipmap_password_from_settings(
        password_file.empty() ? nullptr : password_file.c_str(), &found, error, sizeof error);
    if (got == SHIPMAP_PASSWORD_REFUSED) throw std::runtime_error(error);
    if (got == SHIPMAP_PASSWORD_NONE) {
        // The prompt also ends when a signal comes; the terminal is put back either way.
        got = shipmap_ask_password(Interruption::wake_fd(), &found);
        if (got == SHIPMAP_PASSWORD_NONE)
            throw std::runtime_error(
                "sem senha: use --password-file, defina SHIPMAP_PASSWORD_FILE ou "
                "SHIPMAP_PASSWORD, ou execute em um terminal");
        if (got != SHIPMAP_PASSWORD_FOUND) {
            // Checked before the general error, so that a prompt ended by a signal is not reported
            // as a password left untyped.
            stop_if_interrupted("prompt");
            throw std::runtime_error("nenhuma senha foi digitada");
        }
    }
    std::string text(found);
    // The C buffer is wiped once copied and before it is freed; explicit_bzero is used because a
    // plain memset just before free may be optimised away.
    explicit_bzero(found, std::strlen(found));
    std::free(found);
    return text;
}

void require_company(db::Connection& connection, const std::string& company) {
    db::Query q(connection);
    q.set_sql("SELECT COUNT(*) FROM TELVA_FIS.EMPRESA WHERE CODIGO_EMPRESA = :empresa");
    // std::stoll throws when the company does not start with a number, so such a value never
    // reaches the database.
    q.param("empresa").set_float(static_cast<double>(std::stoll(company)));
    q.open();
    // COUNT(*) without grouping gives exactly one row, so the value is read without testing for
    // the end.
    if (q.value(0).as_int() == 0)
        throw CompanyMissing("a empresa " + company + " não existe no banco de dados da fábrica");
}

std::string output_error() {
    // errno is copied before any string is built, since an allocation could change it. Zero means
    // no system cause is known, and a general text is used.
    const int cause = errno;
    return "não foi possível gravar a saída: " +
           std::string(cause ? std::strerror(cause) : "erro de gravação");
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles inner quotes: 5"
// tubo becomes "5"" tubo".
std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

int sql(const Args& args, std::ostream& out, std::ostream& err) {
    SqlOptions o;
    try {
        o = parse_sql_options(args);
    } catch (const std::invalid_argument& e) {
        err << "shipmap sql: " << e.what() << "\n";
        return 2;
    }
    try {
        std::string text;
        if (o.file.empty() || o.file == "-") {
            text = read_standard_input();
        } else {
            std::ifstream f(o.file, std::ios::binary);
            if (!f) throw std::runtime_error("não foi possível ler " + o.file);
            std::ostringstream s;
            s << f.rdbuf();
            text = s.str();
        }
        // Blanks after the statement (a file's last line end) are not part of it.
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.pop_back();

        // Leaves before any driver, password or connection is needed, so a translation can be
        // shown offline.
        if (o.explain) {
            const db::oracle::Translation translation = db::oracle::translate(text);
            if (translation.kind == db::oracle::StatementKind::SetRole)
                out << "-- SET ROLE " << translation.role << " (verificado pelo banco de dados)\n";
            else
                out << translation.sql << "\n";
            return 0;
        }

        // Both drivers are registered before the connection is configured and opened.
        plantdb::register_plant_driver();
        db::odbc::register_odbc_driver(session::kProductionDriverId);
        db::Connection connection;
        session::configure_main_connection(connection);
        session::connect_main(connection,
                              {o.target(), o.user, password(o.password_file), o.company});
        if (!o.company.empty()) require_company(connection, o.company);

        db::Query q(connection);
        q.set_sql(text);
        // Values are bound after set_sql(), because the parameters are looked up in the
        // statement's own list. An unknown name ends the command before anything is executed.
        for (const auto& [name, value] : o.binds) {
            db::Param* p = q.find_param(name);
            if (!p) throw std::invalid_argument("a instrução não tem o parâmetro :" + name);
            bind(*p, value);
        }
        // The database decides what the text means (an Oracle server runs what the translator
        // would refuse); only whether it gives rows is read here.
        if (!returns_rows(text)) {
            q.execute();
            return 0;
        }
        q.open();
        // Clears what earlier calls left behind, so that output_error() does not blame a failed
        // write on an old cause.
        errno = 0;
        for (int i = 0; i < q.field_count(); ++i)
            out << (i ? "," : "") << csv_field(q.fields()[static_cast<std::size_t>(i)].name);
        out << "\r\n";
        for (; !q.eof(); q.next()) {
            stop_if_interrupted("row");
            for (int i = 0; i < q.field_count(); ++i)
                out << (i ? "," : "")
                    << csv_value(q.value(i), q.fields()[static_cast<std::size_t>(i)].spec.type);
            out << "\r\n";
            // A result cut short is no result: stop at the first write that fails.
            if (!out) throw std::runtime_error(output_error());
        }
        // Buffered output may fail only when flushed, and for a result without rows this is the
        // sole check that the header was written.
        out.flush();
        if (!out) throw std::runtime_error(output_error());
        return 0;
    } catch (const std::exception& e) {
        err << "shipmap sql: " << error_text(e) << "\n";
        return 1;
    }
}

}  // namespace shipmap::cli

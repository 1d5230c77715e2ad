/*
 * Turns the argument lists of sample-db, sql and report into filled option structs. The three
 * parsers share one shape: a single pass over the arguments stores values as they come, then
 * checks that involve several options run once the pass is over, so the order in which options are
 * typed does not decide whether they fit together. The index of the pass is shared with
 * option_value, which moves it onto the value it returns. sql and report hand every argument to
 * login_option first and look at it themselves only when it is not a login option. report goes on
 * to compare its output path with the database it will read.
 */
#include "options.h"

#include <QDate>
#include <QString>
#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/datetime.h"
#include "core/text.h"
#include "db/odbc/data_source.h"
#include "reportengine/output_file.h"

namespace shipmap::cli {

namespace {

namespace sq = reports::shipping_quarters;

// A whole number from `low` to `high`; a usage error otherwise.
std::int64_t number_between(const std::string& option, const std::string& text, std::int64_t low,
                            std::int64_t high) {
    // Both ends are accepted: with the bounds 1 and 3660 of --days, 1 and 3660 pass while 0 and
    // 3661 are refused. Callers narrow the result to int or to an unsigned type, so the bounds
    // they pass must fit that type.
    const std::int64_t v = whole_number(option, text);
    if (v < low || v > high)
        throw std::invalid_argument(option + " aceita de " + std::to_string(low) + " a " +
                                    std::to_string(high) + ", não \"" + text + "\"");
    return v;
}

// A code or key: a whole number, not negative.
long long code(const std::string& option, const std::string& text) {
    // Zero passes, so a caller cannot use it to mean that the option was not given;
    // parse_report_options keeps a separate flag for --line.
    const std::int64_t v = whole_number(option, text);
    if (v < 0)
        throw std::invalid_argument(option + " precisa de um número inteiro não negativo, não \"" +
                                    text + "\"");
    return v;
}

// Reads args[i] into `o` when it is a login option (moving i onto its value); false otherwise.
bool login_option(const Args& args, std::size_t& i, LoginOptions& o) {
    // The reference stays on the option's own text after option_value moves i, so the --company
    // branch still passes the option's name to company_code.
    const std::string& a = args[i];
    if (a == "--db")
        o.db = option_value(args, i);
    else if (a == "--server")
        o.server = option_value(args, i);
    else if (a == "--user")
        o.user = option_value(args, i);
    else if (a == "--company")
        o.company = company_code(a, option_value(args, i));
    else if (a == "--password-file") {
        // An empty name is also what the field holds when the option was never given, so an
        // explicit empty value is refused here instead of passing for an absent option.
        o.password_file = option_value(args, i);
        if (o.password_file.empty())
            throw std::invalid_argument("--password-file precisa do nome de um arquivo");
    } else
        return false;
    // Here i rests on the value just read, and the caller's ++i steps past it.
    return true;
}

// A day typed as DD/MM/AAAA, as "YYYY-MM-DD"; a usage error otherwise.
std::string iso_day(const std::string& option, const std::string& text) {
    const QDate day = QDate::fromString(QString::fromStdString(text), QStringLiteral("dd/MM/yyyy"));
    // The upper bound is exclusive, so 30/12/9998 is the last day accepted. A valid 01/12/2026
    // leaves as 2026-12-01.
    if (!day.isValid() || day.year() < 1900 || day >= QDate(9998, 12, 31))
        throw std::invalid_argument(option + " precisa de uma data DD/MM/AAAA de 01/01/1900 a " +
                                    "30/12/9998, não \"" + text + "\"");
    return day.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

// Must run after the whole argument list is read. The first test matters because target() prefers
// db: with both options given, --server would be ignored without a word.
void check_login_options(const LoginOptions& o) {
    if (!o.db.empty() && !o.server.empty())
        throw std::invalid_argument("use --db ou --server, não os dois");
    if (o.target().empty() || o.user.empty())
        throw std::invalid_argument("--db (ou --server) e --user são obrigatórios");
}

}  // namespace

SampleDbOptions parse_sample_db_options(const Args& args) {
    SampleDbOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Call it once per option: every call moves i forward, so a second one would take the next
        // argument as a value.
        auto value = [&]() -> const std::string& { return option_value(args, i); };
        if (a == "--days")
            o.sample.days = static_cast<int>(number_between(a, value(), 1, 3660));
        else if (a == "--heads-per-day")
            o.sample.heads_per_day = static_cast<int>(number_between(a, value(), 1, 100000));
        else if (a == "--seed")
            o.sample.seed = static_cast<std::uint64_t>(number_between(a, value(), 0, INT64_MAX));
        else if (a == "--last-day")
            o.sample.last_day = iso_day(a, value());
        else if (a == "--force")
            o.force = true;
        else if (a == "--server")
            o.server = value();
        else if (a == "--user")
            o.user = value();
        else if (a == "--password-file")
            o.password_file = value();
        else if (!a.empty() && a[0] == '-')
            throw std::invalid_argument("opção desconhecida " + a);
        else if (o.file.empty())
            o.file = a;
        else
            throw std::invalid_argument("mais de um FILE informado");
    }
    // A server name selects the PostgreSQL mode, which excludes FILE and needs a user. The
    // password file stays optional there.
    if (!o.server.empty()) {
        if (!o.file.empty()) throw std::invalid_argument("informe FILE ou --server, não os dois");
        if (o.user.empty())
            throw std::invalid_argument("--server precisa de --user (quem carrega a fábrica)");
        return o;
    }
    // From here on the plant is a file, where a login would have no effect, so giving one is
    // refused rather than ignored.
    if (!o.user.empty() || !o.password_file.empty())
        throw std::invalid_argument("--user e --password-file valem somente com --server");
    if (o.file.empty()) throw std::invalid_argument("nenhum FILE informado");
    return o;
}

SqlOptions parse_sql_options(const Args& args) {
    SqlOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& { return option_value(args, i); };
        if (login_option(args, i, o))
            continue;
        else if (a == "--explain")
            o.explain = true;
        else if (a == "--set") {
            const std::string& v = value();
            const auto eq = v.find('=');
            // Only the first equals sign splits: A=B=C binds A to B=C, and A= binds A to an empty
            // text. An empty name, as in =B, is refused.
            if (eq == std::string::npos || eq == 0)
                throw std::invalid_argument("--set precisa de NAME=VALUE, não \"" + v + "\"");
            o.binds.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else if (!a.empty() && a[0] == '-' && a != "-")
            throw std::invalid_argument("opção desconhecida " + a);
        else if (o.file.empty())
            o.file = a;
        else
            throw std::invalid_argument("mais de um SQLFILE informado");
    }
    // With --explain the login rules are skipped, so neither a plant nor a user has to be named.
    if (!o.explain) check_login_options(o);
    return o;
}

ReportOptions parse_report_options(const Args& args) {
    ReportOptions o;
    // An alias into o: what is stored through r is returned with o.
    sq::BatchRequest& r = o.request;
    using Format = sq::BatchRequest::Format;
    bool line_given = false, from_given = false, to_given = false, no_date_filter = false,
         format_given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& { return option_value(args, i); };
        if (login_option(args, i, o))
            continue;
        else if (a == "--line")
            r.filters.line = static_cast<double>(code(a, value())), line_given = true;
        else if (a == "--from")
            r.filters.first_date = QString::fromStdString(value()), from_given = true;
        else if (a == "--to")
            r.filters.last_date = QString::fromStdString(value()), to_given = true;
        else if (a == "--no-date-filter")
            no_date_filter = true;
        else if (a == "--family")
            r.filters.family = static_cast<double>(code(a, value()));
        else if (a == "--qualification")
            r.filters.qualification = static_cast<double>(code(a, value()));
        else if (a == "--packing-list")
            r.filters.packing_list = static_cast<double>(code(a, value()));
        else if (a == "--view") {
            const std::string& v = value();
            const sq::ViewInfo* named = sq::view_named(v);
            if (!named) {
                std::vector<std::string_view> words;
                for (const sq::ViewInfo& view : sq::kViews) words.push_back(view.word);
                throw std::invalid_argument("--view aceita " + core::alternatives(words) +
                                            ", não \"" + v + "\"");
            }
            r.filters.view = named->view;
        } else if (a == "--out") {
            const std::string& v = value();
            // "-" is standard output, written in place as any device is.
            r.out = v == "-" ? QStringLiteral("/dev/stdout") : QString::fromStdString(v);
        } else if (a == "--text") {
            // Only a differing format is a conflict; --text given twice passes.
            if (format_given && r.format != Format::Text)
                throw std::invalid_argument("informe um só formato (--format ou --text)");
            r.format = Format::Text, format_given = true;
        } else if (a == "--format") {
            const std::string& v = value();
            const sq::OutputFormat* named = sq::output_format_named(v);
            if (!named)
                throw std::invalid_argument("--format aceita " + sq::output_format_names() +
                                            ", não \"" + v + "\"");
            const Format f = named->format;
            if (format_given && r.format != f)
                throw std::invalid_argument("informe um só formato (--format ou --text)");
            r.format = f, format_given = true;
        } else if (a == "--printer")
            r.printer = QString::fromStdString(value());
        else if (a == "--print-time") {
            const std::string& v = value();
            r.print_time = core::parse_iso_datetime(v);
            if (!r.print_time)
                throw std::invalid_argument("--print-time precisa de AAAA-MM-DD HH:MM:SS, não \"" +
                                            v + "\"");
        } else
            throw std::invalid_argument("opção desconhecida " + a);
    }
    check_login_options(o);
    if (!line_given) throw std::invalid_argument("--line é obrigatório");
    // The test asks whether a printer was set, not whether its name has text, so --printer with an
    // empty name counts as given.
    if (r.printer && r.format != Format::Pdf)
        throw std::invalid_argument("--printer imprime o PDF; não aceita outro formato");
    // Comes before the general test for a destination, so that a spreadsheet format without --out
    // gets the message that names its own need.
    if (sq::output_format(r.format).rows && r.out.isEmpty())
        throw std::invalid_argument("--format csv e xlsx precisam de --out");
    if (r.out.isEmpty() && !r.printer)
        throw std::invalid_argument("--out ou --printer é obrigatório");
    if (no_date_filter) {
        if (from_given || to_given)
            throw std::invalid_argument("--no-date-filter não aceita --from nem --to");
        r.filters.by_date = false;
    } else if (!from_given || !to_given) {
        throw std::invalid_argument("informe --from e --to, ou --no-date-filter");
    } else {
        // The dates stay in the filters as typed; this only proves that they parse, without the
        // year limits of iso_day. With --no-date-filter they are not looked at.
        for (const QString& day : {r.filters.first_date, r.filters.last_date})
            if (!QDate::fromString(day, "dd/MM/yyyy").isValid())
                throw std::invalid_argument(
                    "a data do abate é um dia no formato DD/MM/AAAA, não \"" + day.toStdString() +
                    "\"");
    }
    // The output must be a file, and not the plant being read: a run would replace it by its
    // report.
    if (r.out.isEmpty()) return o;
    const reportengine::OutputTarget target = reportengine::resolve_output(r.out);
    // The login text itself is the first candidate, since --server may name a plant file directly.
    std::vector<std::string> read = {o.target()};
    // The file behind --server, whether the string names it or its data source does (SQLite
    // takes "file:" names too).
    if (std::string file = db::odbc::data_source_database(o.server); !file.empty()) {
        if (file.starts_with("file:")) {
            file = file.substr(5, file.find_first_of("?#") - 5);
            // Drops the authority part up to the next slash: ///srv/plant.db and
            // //localhost/srv/plant.db both become /srv/plant.db. With no further slash, std::min
            // yields the size and the result is empty, where npos would make substr throw.
            if (file.starts_with("//"))
                file = file.substr(std::min(file.find('/', 2), file.size()));
        }
        read.push_back(file);
    }
    // The comparison uses the resolved path, while the message quotes --out as it was stored from
    // the command line.
    for (const std::string& plant : read)
        if (reportengine::same_existing_file(target.path, QString::fromStdString(plant)))
            throw std::invalid_argument("--out \"" + r.out.toStdString() +
                                        "\" é o banco de dados lido; informe outro arquivo");
    return o;
}

}  // namespace shipmap::cli

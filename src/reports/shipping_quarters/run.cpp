#include "reports/shipping_quarters/run.h"

#include <stdexcept>

#include "core/format_settings.h"
#include "reports/shipping_quarters/layout.h"
#include "reports/shipping_quarters/statements.h"
#include "session/db_helpers.h"

namespace shipmap::reports::shipping_quarters {

std::optional<core::DateTime> parse_slaughter_date(const QString& text) {
    const QString digits = QString(text).remove('/').remove('_').trimmed();
    if (digits.isEmpty()) return std::nullopt;
    const std::string iso =
        (text.mid(6, 4) + "-" + text.mid(3, 2) + "-" + text.mid(0, 2)).toStdString();
    if (auto d = core::parse_iso_datetime(iso)) return d;
    throw std::runtime_error("'" + text.toStdString() +
                             "' não é uma data válida. Informe a data no formato DD/MM/AAAA.");
}

namespace {

// The report's own types for the fields the database leaves untyped (a routine's result, an
// expression over columns of two types), so the rows are handed over as they are fetched.
db::MemTable::TypeHints designed_types(View view) {
    db::MemTable::TypeHints hints;
    for (const reportengine::Field& f : engine_fields(main_fields(view)))
        hints.emplace_back(f.name, f.type);
    return hints;
}

}  // namespace

const ShippingMapRun::ViewSpec& ShippingMapRun::spec(View view) {
    static const ViewSpec specs[] = {
        {View::Product, kSqlRelatorio, kSqlLegenda, true},
        {View::Invoice, kSqlRelatorioNF, kSqlLegendaNF, false},
    };
    for (const ViewSpec& s : specs)
        if (s.view == view) return s;
    throw std::invalid_argument("ShippingMapRun::spec: a view without statements");
}

ShippingMapRun::ShippingMapRun(db::Connection& connection, db::Connection* legend_connection)
    : line_list(connection),
      family_list(connection),
      connection_(connection),
      legend_connection_(legend_connection) {
    line_list.set_sql(kSqlLinhaProducao);
    family_list.set_sql(kSqlFamilia);
    for (const ViewInfo& v : kViews) {
        ViewData& d = views_.emplace_back(connection);
        d.main.set_sql(spec(v.view).main_sql);
        d.legend.set_sql(spec(v.view).legend_sql);
        d.main_template = d.main.sql();
        d.legend_template = d.legend.sql();
    }
}

void ShippingMapRun::load_lists() {
    lines.load(line_list);
    families.load(family_list);
}

std::optional<double> ShippingMapRun::line_company(double key) {
    for (int row = 1; row <= lines.record_count(); ++row) {
        lines.move_to(row);
        if (lines.value("ID_LINHA_PRODUCAO").as_float() == key)
            return lines.value("CODIGO_EMPRESA").as_float();
    }
    return std::nullopt;
}

std::optional<std::int32_t> ShippingMapRun::list_family_group() {
    families.first();
    const std::int64_t family = families.empty() ? 0 : families.value("Código").as_int();
    if (family == 0) return 0;
    const db::Value group =
        session::look_up_value(connection_, "telva_pcp.familia", "referencia_rastreabilidade",
                               "codigo_familia", "", db::Value(static_cast<double>(family)));
    if (group.is_null()) return std::nullopt;
    // A family without a group (an empty text) is no group in a family: every group.
    return group.as_text().empty() ? 0 : static_cast<std::int32_t>(group.as_int());
}

std::optional<QString> ShippingMapRun::family_description(double code) {
    const db::Value found = session::look_up_value(connection_, "TELVA_PCP.FAMILIA", "DESCRICAO",
                                                   "CODIGO_FAMILIA", "", db::Value(code));
    if (found.is_null()) return std::nullopt;
    return QString::fromStdString(found.as_text());
}

std::optional<QString> ShippingMapRun::qualification_description(double code) {
    const db::Value found =
        session::look_up_value(connection_, "TELVA_PEC.DESTINO_ABATE", "DESCRICAO",
                               "ID_DESTINO_ABATE", "", db::Value(code));
    if (found.is_null()) return std::nullopt;
    return QString::fromStdString(found.as_text());
}

CodeCheck ShippingMapRun::check_family(double code) {
    if (code == 0) return {kEveryText, std::nullopt};
    if (auto found = family_description(code)) return {std::move(*found), std::nullopt};
    return {kEveryText, ShippingMapRefusal{ShippingMapRefusal::Kind::Warning,
                                           QString::fromUtf8(kMsgUnknownFamily),
                                           ShippingMapRefusal::Field::None}};
}

CodeCheck ShippingMapRun::check_qualification(double code) {
    if (code == 0) return {kEveryText, std::nullopt};
    if (auto found = qualification_description(code)) return {std::move(*found), std::nullopt};
    return {kEveryText, ShippingMapRefusal{ShippingMapRefusal::Kind::Error,
                                           QString::fromUtf8(kMsgUnknownQualification),
                                           ShippingMapRefusal::Field::None}};
}

std::variant<ShippingMapFilter, ShippingMapRefusal> ShippingMapRun::filter_for(
    const ShippingMapRequest& request) {
    ShippingMapFilter filter;
    const std::optional<double> company = line_company(request.line);
    if (!company)
        return ShippingMapRefusal{ShippingMapRefusal::Kind::Error,
                                  QString::fromUtf8(kMsgUnknownLine).arg(request.line),
                                  ShippingMapRefusal::Field::None};
    filter.line = request.line;
    filter.line_company = *company;

    CodeCheck family = check_family(request.family);
    if (family.refusal) return *family.refusal;
    filter.family = {request.family, std::move(family.description)};

    filter.by_date = request.by_date;
    filter.first_date = request.first_date;
    filter.last_date = request.last_date;

    CodeCheck qualification = check_qualification(request.qualification);
    if (qualification.refusal) return *qualification.refusal;
    filter.qualification = {request.qualification, std::move(qualification.description)};

    // A packing list prints as its number; without one the header says so.
    filter.packing_list.code = request.packing_list;
    if (request.packing_list == 0) filter.packing_list.description = kNoPackingListText;
    filter.view = request.view;
    if (const auto group = list_family_group()) filter.family_group = *group;

    if (auto refusal = check(filter)) return *refusal;
    return filter;
}

QString ShippingMapRun::packing_list_date(const QString& number) {
    const db::Value found =
        session::look_up_value(connection_, "TELVA_VEN.Romaneio", "Data", "Sequencial_romaneio", "",
                               db::Value(number.toStdString()));
    return QString::fromStdString(found.as_text());
}

std::optional<ShippingMapRefusal> ShippingMapRun::check(const ShippingMapFilter& filter) {
    using Field = ShippingMapRefusal::Field;
    using Kind = ShippingMapRefusal::Kind;
    if (!filter.by_date) {
        if (filter.packing_list.code <= 0)
            return ShippingMapRefusal{Kind::Warning, QString::fromUtf8(kMsgNeedPackingList),
                                      Field::PackingList};
        return std::nullopt;
    }
    // Each date in the order of the fields, so the first one wrong takes the focus.
    struct DateField {
        const QString& text;
        Field field;
        const char* missing;
        const char* invalid;
    };
    const DateField fields[] = {
        {filter.first_date, Field::FirstDate, kMsgFirstDateMissing, kMsgFirstDateInvalid},
        {filter.last_date, Field::LastDate, kMsgLastDateMissing, kMsgLastDateInvalid},
    };
    std::optional<core::DateTime> days[2];
    for (int i = 0; i < 2; ++i) {
        const DateField& f = fields[i];
        try {
            days[i] = parse_slaughter_date(f.text);
        } catch (const std::runtime_error&) {
            return ShippingMapRefusal{Kind::Error, QString::fromUtf8(f.invalid).arg(f.text),
                                      f.field};
        }
        if (!days[i]) return ShippingMapRefusal{Kind::Error, QString::fromUtf8(f.missing), f.field};
    }
    if (*days[1] < *days[0])
        return ShippingMapRefusal{
            Kind::Warning,
            QString::fromUtf8(kMsgPeriodReversed).arg(filter.first_date, filter.last_date),
            Field::LastDate};
    return std::nullopt;
}

void ShippingMapRun::build(db::Query& query, const std::string& template_text, bool legend,
                           const ShippingMapFilter& filter) {
    query.close();
    query.clear_sql();
    query.set_sql(template_text);
    query.param("ID_LINHA_PRODUCAO").set_float(filter.line);
    query.param("REFERENCIA_RASTREABILIDADE").set_int(filter.family_group);
    query.param("ID_DESTINO_ABATE").set_float(filter.qualification.code);
    if (spec(filter.view).binds_view_choice)
        query.param("CONFORMENF").set_float(static_cast<double>(view_index(filter.view)));

    if (filter.by_date) {
        session::replace_marker(query, kMarkerDate, legend ? kClauseDateLegend : kClauseDateMain);
        const auto start = parse_slaughter_date(filter.first_date);
        const auto end = parse_slaughter_date(filter.last_date);
        if (!start || !end) throw std::runtime_error(kMsgDatesMissing);
        query.param("DATA_ABATE_INICIAL").set_datetime(*start);
        query.param("DATA_ABATE_FINAL").set_datetime(*end);
        if (!legend) query.param("DATA_ABATE").set_datetime(*start);
    } else if (!legend) {
        query.param("DATA_ABATE").set_null(db::FieldType::Text);
    }
    if (filter.packing_list.code > 0) {
        session::replace_marker(query, kMarkerPackingList, kClausePackingList);
        query.param("SEQUENCIAL_ROMANEIO").set_float(filter.packing_list.code);
    }
    if (filter.family.code > 0) {
        session::replace_marker(query, kMarkerFamily, kClauseFamily);
        query.param("CODIGO_FAMILIA").set_float(filter.family.code);
    }
}

std::optional<ShippingMapRefusal> ShippingMapRun::prepare(const ShippingMapFilter& filter) {
    if (auto refused = check(filter)) return refused;
    // Both views share both connections: nothing of an earlier run may still be reading.
    for (const ViewInfo& v : kViews) stop_rows(v.view);
    ViewData& d = data(filter.view);
    d.legend.close();
    d.rows.close();
    build(d.main, d.main_template, false, filter);
    d.prepared = filter;
    prepared_view_ = filter.view;
    ShippingMapHeader& h = d.header;
    h.date_line = filter.by_date;
    if (filter.by_date) {
        h.first_date = filter.first_date;
        h.last_date = filter.last_date;
    }
    h.family = filter.family.description;
    h.qualification = filter.qualification.description;
    h.packing_list = filter.packing_list.code != 0
                         ? QString::number(static_cast<long long>(filter.packing_list.code))
                         : filter.packing_list.description;

    // What the report reads from the connection besides its rows, read before the rows take the
    // connection over: the logo, and the plant's emission-date setting for the company that owns
    // the chosen line.
    logo(filter.view);
    db::Query setting(connection_);
    setting.set_sql(kSqlEmissionDate);
    setting.param("codigo_empresa").set_float(filter.line_company);
    setting.open();
    h.emission = (setting.eof() ? 0.0 : setting.value(0).as_float()) == 1.0;
    setting.close();

    // One report, one state of the database: the rows and the legend are read in one
    // consistent read of the main connection, the legend after the rows; a second connection
    // would open the file or the server again and could see another state.
    connection_.begin_consistent_read();
    d.legend_loaded = false;
    d.feed.start(d.main, d.rows, designed_types(filter.view));
    try {
        if (legend_connection_ && connection_.shares_its_snapshot()) {
            // Connected here, on this thread, while the main statement runs: its settings and
            // after-connect steps read the session, which this thread changes. A second
            // connection that cannot open leaves the legend to the main connection, at the
            // summary, as without one.
            bool open = true;
            try {
                legend_connection_->open();
            } catch (const db::Error&) {
                open = false;
            }
            if (open) {
                if (!d.early_legend)
                    d.early_legend = std::make_unique<db::Query>(*legend_connection_);
                build(*d.early_legend, d.legend_template, true, filter);
                d.legend_feed.start(*d.early_legend, d.legend_rows);
            }
        }
        std::optional<bool> first;
        if (first_row_wait_) {
            // The wait runs an event loop: the feed's error comes back here, not through it.
            std::exception_ptr failed;
            const bool waited = first_row_wait_([&](std::chrono::milliseconds limit) {
                try {
                    first = d.feed.wait_for(1, limit);
                } catch (...) {
                    failed = std::current_exception();
                }
                return first.has_value() || failed;
            });
            if (failed) std::rethrow_exception(failed);
            if (!waited) {
                stop_rows(filter.view);  // interrupts the statement
                return ShippingMapRefusal{ShippingMapRefusal::Kind::Cancelled, QString()};
            }
        } else {
            first = d.feed.wait_for(1);
        }
        if (!*first) {
            stop_rows(filter.view);
            return ShippingMapRefusal{ShippingMapRefusal::Kind::Warning,
                                      QString::fromUtf8(kMsgNoData)};
        }
    } catch (...) {
        stop_rows(filter.view);
        throw;
    }
    return std::nullopt;
}

ShippingMapRun::~ShippingMapRun() {
    try {
        for (const ViewInfo& v : kViews) stop_rows(v.view);
    } catch (...) {
        // A connection already gone has nothing left to end.
    }
}

void ShippingMapRun::stop_rows(View view) {
    ViewData& d = data(view);
    d.feed.cancel();
    d.legend_feed.cancel();  // a later summary loads it on the main connection
    connection_.end_consistent_read();
}

void ShippingMapRun::load_legend(View view) {
    ViewData& d = data(view);
    if (d.legend_feed.running()) {  // loading since prepare(): taken once
        d.legend_feed.finish();
        d.legend_loaded = true;
        return;
    }
    // Read with the rows: a later generation of the same run prints the same legend.
    if (d.legend_loaded) return;
    if (d.feed.running()) d.feed.finish();  // the connection is the fetch's until it ends
    d.legend.close();
    d.legend_rows.close();
    if (!d.prepared) return;
    build(d.legend, d.legend_template, true, *d.prepared);
    d.legend_rows.load(d.legend);
    d.legend_loaded = true;
    connection_.end_consistent_read();
}

const QImage* ShippingMapRun::logo(View view) {
    ViewData& d = data(view);
    if (!d.logo_read && !d.feed.running()) {
        d.logo_read = true;  // before the attempt: a failed attempt is not repeated
        try {
            const std::unique_ptr<QImage> logo = session::company_logo(connection_);
            d.logo = logo ? logo->copy() : QImage();
        } catch (...) {
            // The logo is an ornament: the report prints without it.
        }
    }
    return d.logo.isNull() ? nullptr : &d.logo;
}

QString run_log_line(const ShippingMapFilter& f, long long rows, int pages, double seconds,
                     const QString& device) {
    const auto code = [](const CodedFilter& c) {
        const QString number = QString::fromStdString(core::float_to_text(c.code));
        return c.description.isEmpty() ? number : number + " (" + c.description + ")";
    };
    return "Relatório " + QString::fromUtf8(view_info(f.view).title) + ": linha " +
           QString::fromStdString(core::float_to_text(f.line)) + ", " +
           (f.by_date ? "abates de " + f.first_date + " a " + f.last_date
                      : QString("sem filtro de datas")) +
           ", família " + code(f.family) + ", qualificação " + code(f.qualification) +
           ", romaneio " + code(f.packing_list) + "; " + QString::number(rows) + " linhas, " +
           QString::number(pages) + " páginas, " + QString::number(seconds, 'f', 1) + " s, " +
           device;
}

}  // namespace shipmap::reports::shipping_quarters

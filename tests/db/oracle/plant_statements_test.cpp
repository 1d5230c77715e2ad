// Every statement the library issues, run as the library runs it on a sample plant (plant driver,
// the library's session set-up, Oracle text bound through the data layer, report rows copied into
// an in-memory table), returns the rows that a hand-written SQLite statement returns on the same
// file through a raw handle: same row count, same column names, same rows cell by cell (weights
// to the gram), rows in the order the statement asks for.
//
// The hand-written statements use explicit LEFT JOINs and SQLite's own functions; the plant's
// stored routines are registered on the raw handle too, so both sides see the same routine
// results and only the translation differs.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "db/memtable.h"
#include "db/oracle/library_statements.h"
#include "db/oracle/translate.h"
#include "db/query.h"
#include "plantdb/plant_driver.h"
#include "plantdb/sample.h"
#include "plantdb/schema.h"
#include "plantdb/security.h"
#include "session/connection_setup.h"
#include "session/db_helpers.h"
#include "support/handwritten_statements.h"
#include "support/temp_db.h"

namespace shipmap::plantdb {
namespace {

namespace texts = db::oracle::testing;
using namespace shipmap::testing;  // the hand-written statements

constexpr const char* kUserPassword = "plant-user-7";
constexpr const char* kRolePassword = "PLANTROLE9";
constexpr const char* kUser = "DEMO";

std::string read_text(const std::string& name) {
    std::ifstream in(std::filesystem::path(SHIPMAP_REPORT_SQL_DIR) / name, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    if (ss.str().empty()) throw std::runtime_error("cannot read " + name);
    return ss.str();
}

// ---------------------------------------------------------------------------------------------
// Cells and rows in one text form for both sides: NULL reads "NULL"; numbers with an integral
// value as integers, others with three decimals (weights are kilograms to the gram); date-times
// as 'YYYY-MM-DD HH:MM:SS'; binary values as "blob:" and their bytes.

using Row = std::vector<std::string>;

struct Result {
    std::vector<std::string> names;
    std::vector<Row> rows;
};

std::string number_text(double v) {
    char buf[64];
    if (std::floor(v) == v && std::fabs(v) < 1e15)
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    else
        std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

std::string cell(const db::Value& v) {
    if (v.is_null()) return "NULL";
    if (v.is_integer()) return std::to_string(v.as_int());
    if (v.is_float()) return number_text(v.as_float());
    if (v.is_datetime()) return core::format_iso_datetime(v.as_datetime());
    if (v.is_blob()) return "blob:" + v.as_blob().data;
    return v.as_text();
}

std::string cell(sqlite3_stmt* st, int c) {
    switch (sqlite3_column_type(st, c)) {
        case SQLITE_NULL:
            return "NULL";
        case SQLITE_INTEGER:
            return std::to_string(sqlite3_column_int64(st, c));
        case SQLITE_FLOAT:
            return number_text(sqlite3_column_double(st, c));
        case SQLITE_BLOB:
            return "blob:" + std::string(static_cast<const char*>(sqlite3_column_blob(st, c)),
                                         static_cast<std::size_t>(sqlite3_column_bytes(st, c)));
        default:
            return reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    }
}

// A parameter value as the library binds it: a float, a 32-bit integer, a date-time, a text, or
// (null) an empty value of text type.
struct Bind {
    std::string name;
    db::Value value;
};
using Binds = std::vector<Bind>;

void bind(db::Query& q, const Bind& b) {
    db::Param& p = q.param(b.name);
    if (b.value.is_null())
        p.set_null(db::FieldType::Text);
    else if (b.value.is_integer())
        p.set_int(static_cast<std::int32_t>(b.value.as_int()));
    else if (b.value.is_float())
        p.set_float(b.value.as_float());
    else if (b.value.is_datetime())
        p.set_datetime(b.value.as_datetime());
    else
        p.set_text(b.value.as_text());
}

std::string upper_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

core::DateTime day(const char* iso) { return *core::parse_iso_datetime(iso); }

// The sample plant: 3 slaughter days of 24 heads, user DEMO with kUserPassword, the application
// role with kRolePassword.
class PlantFile {
  public:
    PlantFile() {
        sqlite3* db = nullptr;
        sqlite3_open(file_.path().c_str(), &db);
        create_plant_schema(db);
        create_security_schema(db);
        create_user(db, kUser, hash_password(kUserPassword, {}, 1));
        create_role(db, kApplicationRole, hash_password(kRolePassword, {}, 1));
        grant_role(db, kApplicationRole, kUser);
        SampleOptions options;
        options.days = 3;
        options.heads_per_day = 24;
        write_sample_data(db, options);
        sqlite3_close(db);
    }
    std::string path() const { return file_.path(); }

  private:
    testing::TempDb file_;
};

// A read-only raw handle on the plant file with the plant's stored routines, LIKE compared with
// regard to case (as Oracle compares) and UNI_UPPER/UNI_LOWER folding every letter, accented ones
// included (as Oracle's UPPER and LOWER do).
class RawPlant {
  public:
    explicit RawPlant(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        state_.user = kUser;
        state_.company = 1;
        register_routines(db_, &state_);
        db::oracle::register_runtime(db_, [] { return std::string(kUser); });
        auto fold = [](sqlite3_context* ctx, int, sqlite3_value** argv) {
            if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
            const QString s =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                  sqlite3_value_bytes(argv[0]));
            const bool up = sqlite3_user_data(ctx) != nullptr;
            const QByteArray out = (up ? s.toUpper() : s.toLower()).toUtf8();
            sqlite3_result_text(ctx, out.constData(), static_cast<int>(out.size()),
                                SQLITE_TRANSIENT);
        };
        static int up_tag = 1;
        sqlite3_create_function(db_, "UNI_UPPER", 1, SQLITE_UTF8, &up_tag, fold, nullptr, nullptr);
        sqlite3_create_function(db_, "UNI_LOWER", 1, SQLITE_UTF8, nullptr, fold, nullptr, nullptr);
        exec("PRAGMA case_sensitive_like = ON");
    }
    ~RawPlant() {
        state_.finalize_statements();
        sqlite3_close_v2(db_);
    }
    RawPlant(const RawPlant&) = delete;
    RawPlant& operator=(const RawPlant&) = delete;

    sqlite3* handle() const { return db_; }
    PlantSessionState& state() { return state_; }

    void exec(const std::string& sql) {
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
    }

    // Runs `sql` with parameters bound by name without regard to case; date-times bind as
    // 'YYYY-MM-DD HH:MM:SS', the form the plant stores dates in. Throws on errors.
    Result run(const std::string& sql, const Binds& binds = {}) const {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("prepare: ") + sqlite3_errmsg(db_) + "\n" + sql);
        for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i) {
            const char* name = sqlite3_bind_parameter_name(st, i);
            if (name == nullptr) continue;
            for (const Bind& b : binds) {
                if (upper_ascii(b.name) != upper_ascii(name + 1)) continue;
                const db::Value& v = b.value;
                if (v.is_null()) {
                    sqlite3_bind_null(st, i);
                } else if (v.is_integer()) {
                    sqlite3_bind_int64(st, i, v.as_int());
                } else if (v.is_float()) {
                    sqlite3_bind_double(st, i, v.as_float());
                } else {
                    const std::string t =
                        v.is_datetime() ? core::format_iso_datetime(v.as_datetime()) : v.as_text();
                    sqlite3_bind_text(st, i, t.c_str(), static_cast<int>(t.size()),
                                      SQLITE_TRANSIENT);
                }
            }
        }
        Result r;
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            r.names.push_back(sqlite3_column_name(st, c));
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            Row row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) row.push_back(cell(st, c));
            r.rows.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(std::string("step: ") + sqlite3_errmsg(db_));
        return r;
    }

    // The tables (by alias) the plan of `sql` reads by a full scan. Derived tables and
    // co-routines are named by aliases no plant table uses here ($D1, T, TMP, X, subquery-N).
    std::set<std::string> scanned_tables(const std::string& sql, const Binds& binds) const {
        std::set<std::string> out;
        for (const Row& row : run("EXPLAIN QUERY PLAN " + sql, binds).rows) {
            const std::string& detail = row[3];
            if (detail.rfind("SCAN ", 0) != 0) continue;
            std::string table = detail.substr(5);
            table = table.substr(0, table.find(' '));
            static const std::set<std::string> derived = {"$D1", "T", "TMP", "X"};
            if (derived.count(table) || table.rfind("(subquery", 0) == 0) continue;
            out.insert(table);
        }
        return out;
    }

  private:
    sqlite3* db_ = nullptr;
    PlantSessionState state_;
};

// ---------------------------------------------------------------------------------------------
constexpr const char* kHwProductionLines = R"sql(
SELECT L.ID_LINHA_PRODUCAO AS ID_LINHA_PRODUCAO, L.CODIGO_EMPRESA AS CODIGO_EMPRESA,
       L.DESCRICAO AS DESCRICAO,
       CASE WHEN L.CODIGO_EMPRESA = :COMPANY THEN 1 ELSE 2 END AS CAMPO_ORDEM
FROM "TELVA_PCP.LINHA_PRODUCAO" L
JOIN "TELVA_FIS.EMPRESA" E ON E.CODIGO_EMPRESA = L.CODIGO_EMPRESA
WHERE L.ATIVA = 1 AND L.TIPO_PROCESSO = 'M'
  AND E.CODIGO_EMPRESA IN (SELECT CODIGO_EMPRESA FROM "TELVA.USUARIO_EMPRESA" WHERE USUARIO = 'DEMO')
ORDER BY CAMPO_ORDEM, L.DESCRICAO)sql";

constexpr const char* kHwFamilies = R"sql(
SELECT CODIGO_FAMILIA AS "Código", DESCRICAO AS "Descrição", ATIVO AS ATIVO
FROM "TELVA_PCP.FAMILIA" WHERE REFERENCIA_RASTREABILIDADE IN (1, 2, 3)
UNION ALL SELECT 0, '<Todas>', 0
ORDER BY 1)sql";

constexpr const char* kHwQualifications = R"sql(
SELECT ID_DESTINO_ABATE AS "Código", IFNULL(SIGLA, '') || ' - ' || IFNULL(DESCRICAO, '') AS "Descrição",
       ATIVO AS ATIVO
FROM "TELVA_PEC.DESTINO_ABATE"
UNION ALL SELECT 0, '< Todos >', 0)sql";

constexpr const char* kHwPackingLists = R"sql(
SELECT SEQUENCIAL_ROMANEIO AS "Nro. Romaneio", DATA AS "Data Faturamento",
       DATA_SAIDA AS "Data Saída"
FROM "TELVA_VEN.ROMANEIO" ORDER BY date(DATA) DESC, SEQUENCIAL_ROMANEIO DESC)sql";

// ---------------------------------------------------------------------------------------------

class PlantStatements : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("SHIPMAP_ROLE_PASSWORD", kRolePassword, 1);
        plant = new PlantFile;
        raw = new RawPlant(plant->path());
    }
    static void TearDownTestSuite() {
        delete raw;
        delete plant;
        unsetenv("SHIPMAP_ROLE_PASSWORD");
    }

    void SetUp() override {
        connection = std::make_unique<db::Connection>(std::make_shared<PlantDriver>());
        session::configure_main_connection(*connection);
        connection->params().set(db::kDatabase, plant->path());
        connection->params().set(db::kUserName, kUser);
        connection->params().set(db::kPassword, kUserPassword);
        connection->params().set(session::kDefaultCompanySetting, "1");
        connection->open();
        raw->state().company = 1;
    }

    // Runs an Oracle text through the data layer with `binds` and reads every row.
    Result library(const std::string& text, const Binds& binds = {}) {
        db::Query q(*connection);
        q.set_sql(text);
        for (const Bind& b : binds) bind(q, b);
        q.open();
        Result r;
        for (const auto& f : q.fields()) r.names.push_back(f.name);
        for (; !q.eof(); q.next()) {
            Row row;
            for (int c = 0; c < q.field_count(); ++c) row.push_back(cell(q.value(c)));
            r.rows.push_back(std::move(row));
        }
        return r;
    }

    static Result table_rows(db::MemTable& t) {
        Result r;
        for (int c = 0; c < t.field_count(); ++c) r.names.push_back(t.field(c).name);
        for (t.first(); !t.eof(); t.next()) {
            Row row;
            for (int c = 0; c < t.field_count(); ++c) row.push_back(cell(t.value(c)));
            r.rows.push_back(std::move(row));
        }
        return r;
    }

    std::unique_ptr<db::Connection> connection;
    static PlantFile* plant;
    static RawPlant* raw;
};
PlantFile* PlantStatements::plant = nullptr;
RawPlant* PlantStatements::raw = nullptr;

// Same names, same rows (as multisets), and the same sequence of the columns `order` the
// statement sorts by. Returns the number of rows.
std::size_t expect_same(const Result& got, const Result& want, const std::vector<int>& order = {}) {
    EXPECT_EQ(got.names, want.names);
    EXPECT_EQ(got.rows.size(), want.rows.size());
    auto sorted = [](std::vector<Row> rows) {
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    const auto g = sorted(got.rows), w = sorted(want.rows);
    if (g != w) {
        // Show the first difference only.
        std::size_t i = 0;
        while (i < g.size() && i < w.size() && g[i] == w[i]) ++i;
        auto show = [](const std::vector<Row>& rows, std::size_t i) {
            std::string s;
            if (i >= rows.size()) return std::string("(none)");
            for (const auto& c : rows[i]) s += c + "|";
            return s;
        };
        ADD_FAILURE() << "first differing row (sorted):\n  library:     " << show(g, i)
                      << "\n  handwritten: " << show(w, i);
    }
    if (!order.empty() && got.rows.size() == want.rows.size()) {
        auto keys = [&](const std::vector<Row>& rows) {
            std::vector<Row> out;
            for (const Row& r : rows) {
                Row k;
                for (int c : order) k.push_back(r.at(static_cast<std::size_t>(c)));
                out.push_back(std::move(k));
            }
            return out;
        };
        EXPECT_TRUE(keys(got.rows) == keys(want.rows)) << "rows come in another order";
    }
    return got.rows.size();
}

double column_sum(const Result& r, const std::string& name) {
    const auto it = std::find(r.names.begin(), r.names.end(), name);
    if (it == r.names.end()) return std::nan("");
    const auto c = static_cast<std::size_t>(it - r.names.begin());
    double sum = 0;
    for (const Row& row : r.rows)
        if (row[c] != "NULL") sum += std::stod(row[c]);
    return sum;
}

// ---------------------------------------------------------------------------------------------
// The report statements, rebuilt from their templates as a run does, with every combination of
// the three optional conditions and with destination and family group 0 (all) and not 0.

struct ReportStatement {
    const char* name;
    const char* file;
    const std::string* handwritten;
    bool legend;
    bool product_view;
};

const ReportStatement kReports[] = {
    {"main, product view", "Q_Relatorio.sql", &kHwMainProduct, false, true},
    {"legend, product view", "Q_Legenda.sql", &kHwLegendProduct, true, true},
    {"main, invoice view", "Q_RelatorioNF.sql", &kHwMainInvoice, false, false},
    {"legend, invoice view", "Q_LegendaNF.sql", &kHwLegendInvoice, true, false},
};

struct Filters {
    bool date = false;
    double packing_list = 0;  // > 0: the packing-list condition
    double family = 0;        // > 0: the family condition
    double destination = 0;   // 0: every destination
    int group = 0;            // 0: every family group
};

constexpr const char* kFirstDay = "2026-11-30 00:00:00";
constexpr const char* kLastDay = "2026-12-01 00:00:00";

class ReportStatements : public PlantStatements {
  protected:
    // The statement as the run prepares it (template, values, markers replaced, values of the
    // added conditions), its rows copied into an in-memory table.
    Result library_report(const ReportStatement& s, const std::string& templ, const Filters& f) {
        db::Query q(*connection);
        q.clear_sql();
        q.set_sql(templ);
        q.param("ID_LINHA_PRODUCAO").set_float(kSampleMainLine);
        q.param("REFERENCIA_RASTREABILIDADE").set_int(f.group);
        q.param("ID_DESTINO_ABATE").set_float(f.destination);
        if (s.product_view) q.param("CONFORMENF").set_float(0);
        if (f.date) {
            session::SubstituiMarcadorSQL(
                q, texts::kDateMarker,
                s.legend ? texts::kDateClauseLegend : texts::kDateClauseMain);
            q.param("DATA_ABATE_INICIAL").set_datetime(day(kFirstDay));
            q.param("DATA_ABATE_FINAL").set_datetime(day(kLastDay));
            if (!s.legend) q.param("DATA_ABATE").set_datetime(day(kFirstDay));
        } else if (!s.legend) {
            q.param("DATA_ABATE").set_null(db::FieldType::Text);
        }
        if (f.packing_list > 0) {
            session::SubstituiMarcadorSQL(q, texts::kPackingListMarker, texts::kPackingListClause);
            q.param("SEQUENCIAL_ROMANEIO").set_float(f.packing_list);
        }
        if (f.family > 0) {
            session::SubstituiMarcadorSQL(q, texts::kFamilyMarker, texts::kFamilyClause);
            q.param("CODIGO_FAMILIA").set_float(f.family);
        }
        db::MemTable table;
        table.load(q);
        return table_rows(table);
    }

    static std::string handwritten_text(const ReportStatement& s, const Filters& f) {
        std::string sql = *s.handwritten;
        sql = with_conditions(sql, f.date, f.packing_list > 0, f.family > 0);
        return sql;
    }

    static Binds handwritten_binds(const ReportStatement& s, const Filters& f) {
        Binds b = {{"ID_LINHA_PRODUCAO", static_cast<double>(kSampleMainLine)},
                   {"REFERENCIA_RASTREABILIDADE", f.group},
                   {"ID_DESTINO_ABATE", f.destination},
                   {"CONFORMENF", 0.0},
                   {"DATA_ABATE_INICIAL", day(kFirstDay)},
                   {"DATA_ABATE_FINAL", day(kLastDay)},
                   {"SEQUENCIAL_ROMANEIO", f.packing_list},
                   {"CODIGO_FAMILIA", f.family}};
        if (!s.legend)
            b.push_back({"DATA_ABATE", f.date ? db::Value(day(kFirstDay)) : db::Value()});
        return b;
    }

    // A packing list, a family (of group 1) and a destination of line 1 with rows.
    Filters chosen_values() const {
        const auto one = [](const char* sql) {
            const Result r = raw->run(sql);
            if (r.rows.empty()) throw std::runtime_error(std::string("no value: ") + sql);
            return std::stod(r.rows[0][0]);
        };
        Filters f;
        f.packing_list = one(R"sql(
SELECT P.SEQUENCIAL_ROMANEIO FROM "TELVA_VEN.PEDIDO" P
JOIN "TELVA_VEN.ITEM_PEDIDO" IP ON IP.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO
JOIN "TELVA_VEN.ITEM_PEDIDO_LOTE" IPL ON IPL.SEQUENCIAL_ITEM_PEDIDO = IP.SEQUENCIAL_ITEM_PEDIDO
WHERE P.CODIGO_EMPRESA = 1 AND P.SEQUENCIAL_ROMANEIO IS NOT NULL
  AND substr(P.DATA_FATURAMENTO, 1, 10) = '2026-12-01'
GROUP BY 1 ORDER BY COUNT(*) DESC, 1 LIMIT 1)sql");
        f.family = one(R"sql(SELECT MIN(CODIGO_FAMILIA) FROM "TELVA_PCP.FAMILIA"
                            WHERE REFERENCIA_RASTREABILIDADE = 1 AND ATIVO = 1)sql");
        f.destination = one(R"sql(
SELECT L.ID_DESTINO_ABATE FROM "TELVA_PEC.REGISTRO_ABATE" R
JOIN "TELVA_PEC.LOTE_ABATE" L ON L.ID_LOTE_ABATE = R.ID_LOTE_ABATE
WHERE R.CODIGO_EMPRESA = 1 AND R.PROCEDENCIA_FINAL = L.ID_DESTINO_ABATE
GROUP BY 1 ORDER BY COUNT(*) DESC, 1 LIMIT 1)sql");
        f.group = 1;
        return f;
    }
};

TEST_F(ReportStatements, EveryFilterCombinationReturnsTheHandwrittenRows) {
    const Filters chosen = chosen_values();
    int runs = 0, runs_with_rows = 0;
    for (const ReportStatement& s : kReports) {
        const std::string templ = read_text(s.file);
        const std::vector<int> order =
            s.legend ? std::vector<int>{9} : std::vector<int>{3, 4, 0, 2, 9, 10, 12, 13, 14};
        for (int mask = 0; mask < 32; ++mask) {
            Filters f;
            f.date = mask & 1;
            f.packing_list = (mask & 2) ? chosen.packing_list : 0;
            f.family = (mask & 4) ? chosen.family : 0;
            f.destination = (mask & 8) ? chosen.destination : 0;
            f.group = (mask & 16) ? chosen.group : 0;
            SCOPED_TRACE(::testing::Message()
                         << s.name << ": date " << f.date << ", packing list " << f.packing_list
                         << ", family " << f.family << ", destination " << f.destination
                         << ", group " << f.group);
            Result got, want;
            try {
                got = library_report(s, templ, f);
                want = raw->run(handwritten_text(s, f), handwritten_binds(s, f));
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                continue;
            }
            ++runs;
            if (expect_same(got, want, order) > 0) ++runs_with_rows;
            const char* weight = s.legend ? "PESO_CLASSIFICACAO" : "PESO";
            EXPECT_NEAR(column_sum(got, weight), column_sum(want, weight), 1e-6);
        }
    }
    EXPECT_EQ(runs, 4 * 32);
    // The chosen values keep most combinations from being trivially empty.
    EXPECT_GE(runs_with_rows, runs * 3 / 4);
}

TEST_F(ReportStatements, MainRowsCoverTheOptionalSides) {
    // Without filters the product view lists carcasses without DIA document (ear tag instead)
    // and without storage address (empty chamber), and the invoice view lists products without
    // family group: the comparisons above exercise every LEFT JOIN's missing side.
    const Result product = library_report(kReports[0], read_text(kReports[0].file), {});
    const Result invoice = library_report(kReports[2], read_text(kReports[2].file), {});
    auto count = [](const Result& r, int column, auto pred) {
        return std::count_if(r.rows.begin(), r.rows.end(),
                             [&](const Row& row) { return pred(row[column]); });
    };
    EXPECT_GT(count(product, 7, [](const std::string& v) { return v == "NULL"; }), 0);
    EXPECT_GT(count(product, 15, [](const std::string& v) { return v.rfind("DIA", 0) != 0; }), 0);
    EXPECT_GT(count(invoice, 3, [](const std::string& v) { return v.rfind("Sem Grupo", 0) == 0; }),
              0);
}

// The translated report statements read no plant table by a full scan that the hand-written
// statement avoids; with the date condition (the usual run) they scan no plant table at all.
TEST_F(ReportStatements, TranslatedPlansUseTheIndexesTheHandwrittenOnesUse) {
    for (const ReportStatement& s : kReports) {
        for (bool date : {false, true}) {
            SCOPED_TRACE(::testing::Message() << s.name << ", date condition " << date);
            Filters f;
            f.date = date;
            std::string text = read_text(s.file);
            if (date)
                text = replace_all(text, texts::kDateMarker,
                                   s.legend ? texts::kDateClauseLegend : texts::kDateClauseMain);
            const Binds binds = handwritten_binds(s, f);
            const auto translated = raw->scanned_tables(db::oracle::translate(text).sql, binds);
            const auto handwritten = raw->scanned_tables(handwritten_text(s, f), binds);
            for (const std::string& t : translated)
                EXPECT_TRUE(handwritten.count(t)) << "full scan of " << t;
            if (date) {
                EXPECT_TRUE(translated.empty());
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------

TEST_F(PlantStatements, ListsAndSessionCompanyFollowTheHandwrittenRows) {
    // The line list for the default company, then after the company statement selects another.
    for (double company : {1.0, 2.0}) {
        SCOPED_TRACE(::testing::Message() << "company " << company);
        if (company != 1.0) {
            db::Query set(*connection);
            set.set_sql(texts::kSetCompany);
            set.param("empresa").set_float(company);
            set.execute();
        }
        const Result lines = library(read_text("Q_LinhaProducao.sql"));
        EXPECT_GT(
            expect_same(lines, raw->run(kHwProductionLines, {{"COMPANY", company}}), {0, 1, 2, 3}),
            0u);
        EXPECT_EQ(lines.rows.at(0).at(3), "1");  // lines of the session's company come first

        raw->state().company = company;
        // The logo of the session's company (company 2 has none: one row, NULL).
        EXPECT_EQ(expect_same(library(texts::kCompanyLogo), raw->run(R"sql(
SELECT LOGOTIPO AS LOGOTIPO FROM "TELVA_FIS.EMPRESA"
WHERE CODIGO_EMPRESA = "TELVA.PKG_TELVA.GET_EMPRESA"())sql")),
                  1u);
    }
    const Result families = library(read_text("Q_Familia.sql"));
    EXPECT_EQ(expect_same(families, raw->run(kHwFamilies), {0, 1, 2}), 5u);
    EXPECT_EQ(families.rows.at(0).at(1), "<Todas>");

    // The session statements themselves: the role statement again, the language settings.
    db::Query role(*connection);
    role.set_sql(std::string("SET ROLE TELVA_USER IDENTIFIED BY ") + kRolePassword);
    role.execute();
    db::Query nls(*connection);
    nls.set_sql(texts::kSetNls);
    nls.execute();
    EXPECT_EQ(library("SELECT COUNT(*) N FROM TELVA_PCP.FAMILIA").rows,
              raw->run("SELECT COUNT(*) FROM \"TELVA_PCP.FAMILIA\"").rows);
}

TEST_F(PlantStatements, HelperRoutineStatements) {
    struct Lookup {
        const char* oracle;
        const char* handwritten;
        db::Value key;  // bound to :1 as the helper binds it (numbers as floats)
    };
    const Lookup lookups[] = {
        {texts::kLookupPackingListDate,
         R"(SELECT DATA AS "DATA" FROM "TELVA_VEN.ROMANEIO" WHERE SEQUENCIAL_ROMANEIO = :1)",
         db::Value(std::string("3005"))},
        {texts::kLookupPackingListDate,
         R"(SELECT DATA AS "DATA" FROM "TELVA_VEN.ROMANEIO" WHERE SEQUENCIAL_ROMANEIO = :1)",
         db::Value(std::string("999"))},
        {texts::kLookupFamily,
         R"(SELECT DESCRICAO AS DESCRICAO FROM "TELVA_PCP.FAMILIA" WHERE CODIGO_FAMILIA = :1)",
         db::Value(4.0)},
        {texts::kLookupFamily,
         R"(SELECT DESCRICAO AS DESCRICAO FROM "TELVA_PCP.FAMILIA" WHERE CODIGO_FAMILIA = :1)",
         db::Value(99.0)},
        {texts::kLookupQualification,
         R"(SELECT DESCRICAO AS DESCRICAO FROM "TELVA_PEC.DESTINO_ABATE" WHERE ID_DESTINO_ABATE = :1)",
         db::Value(5.0)},
        {texts::kLookupFamilyGroup,
         R"(SELECT REFERENCIA_RASTREABILIDADE AS REFERENCIA_RASTREABILIDADE
            FROM "TELVA_PCP.FAMILIA" WHERE CODIGO_FAMILIA = :1)",
         db::Value(1.0)},
        {texts::kLookupFamilyGroup,
         R"(SELECT REFERENCIA_RASTREABILIDADE AS REFERENCIA_RASTREABILIDADE
            FROM "TELVA_PCP.FAMILIA" WHERE CODIGO_FAMILIA = :1)",
         db::Value(4.0)},
    };
    int found = 0;
    for (const Lookup& l : lookups) {
        SCOPED_TRACE(::testing::Message() << l.oracle << " with " << cell(l.key));
        const Binds binds = {{"1", l.key}};
        Result got = library(l.oracle, binds);
        Result want = raw->run(l.handwritten, binds);
        // The column is named as the text writes it; Oracle returns it in capitals.
        for (auto& n : want.names) n = upper_ascii(n);
        found += static_cast<int>(expect_same(got, want));
    }
    EXPECT_EQ(found, 5);

    // The server clock: whole seconds of the local clock.
    const Result clock = library(texts::kServerClock);
    ASSERT_EQ(clock.rows.size(), 1u);
    EXPECT_EQ(clock.names, std::vector<std::string>{"Data"});
    const auto server = core::parse_iso_datetime(clock.rows[0][0]);
    ASSERT_TRUE(server.has_value()) << clock.rows[0][0];
    const auto local =
        *core::parse_iso_datetime(raw->run("SELECT datetime('now', 'localtime')").rows.at(0).at(0));
    EXPECT_NEAR(server->days, local.days, 5.0 / 86400);

    // The emission-date setting per company: 1, 0, empty, and no row.
    for (double company : {1.0, 2.0, 3.0, 4.0}) {
        SCOPED_TRACE(::testing::Message() << "company " << company);
        const Binds binds = {{"codigo_empresa", company}};
        expect_same(library(read_text("emission_date.sql"), binds),
                    raw->run(R"(SELECT DATA_EMISSAO_RELATORIO AS DATA_EMISSAO_RELATORIO
                                FROM "TELVA_PEC.PARAMETROS" WHERE CODIGO_EMPRESA = :codigo_empresa)",
                             binds));
    }
}

// ---------------------------------------------------------------------------------------------
// The search dialogs: the caller's text as a derived table, the search line between the two
// marker lines, the active condition after the ORDER BY marker line (multi-select dialog) or an
// ORDER BY line on a quoted column (single-pick dialog).

enum class Rule { Upper, Lower, AsTyped };

struct Search {
    const char* column;
    bool numeric;  // the column holds numbers
    Rule rule;
    const char* op;
    const char* text;
};

// The dialog's WHERE line, and the hand-written condition with the same meaning.
std::pair<std::string, std::string> search_condition(const Search& s) {
    std::string text = s.text;
    if (s.rule == Rule::Upper) text = upper_ascii(text);
    if (s.rule == Rule::Lower) text = lower_ascii(text);
    std::string quoted;
    for (char c : text) {
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    const std::string op = s.op;
    const bool like = op == "Contendo" || op == "Iniciado" || op == "Finalizado";
    std::string pred;
    if (op == "Contendo") pred = "LIKE '%" + quoted + "%' ";
    if (op == "Iniciado") pred = "LIKE '" + quoted + "%' ";
    if (op == "Finalizado") pred = "LIKE '%" + quoted + "' ";
    if (!like) pred = op + " '" + quoted + "' ";

    const std::string col = std::string("\"") + s.column + "\"";
    const char* fn = s.rule == Rule::Upper ? "Upper" : s.rule == Rule::Lower ? "Lower" : "";
    const std::string oracle =
        "WHERE " + (*fn ? std::string(fn) + "(" + col + ")" : col) + " " + pred;

    // SQLite: a number compared with a text literal compares as a number, as Oracle converts the
    // literal; a number under LIKE or Upper/Lower is its text.
    std::string hw_col = col;
    if (s.rule == Rule::Upper) hw_col = "UNI_UPPER(" + col + ")";
    if (s.rule == Rule::Lower) hw_col = "UNI_LOWER(" + col + ")";
    if (s.rule == Rule::AsTyped && s.numeric && like) hw_col = "CAST(" + col + " AS TEXT)";
    std::string hw_pred = pred;
    if (s.rule == Rule::AsTyped && s.numeric && !like) hw_pred = op + " " + quoted;
    return {oracle, "WHERE " + hw_col + " " + hw_pred};
}

TEST_F(PlantStatements, MultiSelectSearchOverFamiliesAndQualifications) {
    enum Active { Only1, Only0, Both };
    struct Case {
        bool families;
        Search search;
        Active active;
    };
    const Case cases[] = {
        {true, {"Descrição", false, Rule::Upper, "Contendo", "traseiro"}, Only1},
        {true, {"Descrição", false, Rule::Upper, "Contendo", "traseiro"}, Only0},
        {true, {"Descrição", false, Rule::Upper, "Contendo", "traseiro"}, Both},
        {true, {"Descrição", false, Rule::Lower, "Iniciado", "PONTA"}, Only1},
        {true, {"Descrição", false, Rule::AsTyped, "Finalizado", "(DESCONTINUADA)"}, Both},
        {true, {"Código", true, Rule::AsTyped, "=", "3"}, Only1},
        {true, {"Código", true, Rule::AsTyped, "<", "3"}, Both},
        {true, {"Código", true, Rule::AsTyped, "<=", "3"}, Only0},
        {true, {"Código", true, Rule::AsTyped, ">", "1"}, Only1},
        {true, {"Código", true, Rule::Upper, ">=", "2"}, Both},
        {true, {"Código", true, Rule::AsTyped, "Contendo", "1"}, Both},
        {true, {"Descrição", false, Rule::Upper, "<>", "D'OR"}, Only1},
        {true, {"Descrição", false, Rule::Upper, "Contendo", "D'OR"}, Both},
        {false, {"Descrição", false, Rule::Upper, "Contendo", "uni"}, Only1},
        {false, {"Descrição", false, Rule::Lower, "Contendo", "união"}, Both},
        {false, {"Descrição", false, Rule::Upper, "Contendo", "união"}, Both},
        {false, {"Descrição", false, Rule::AsTyped, "Iniciado", "<"}, Only0},
        {false, {"Código", true, Rule::AsTyped, "=", "5"}, Only0},
        {false, {"Descrição", false, Rule::Lower, "Finalizado", "INTERNO"}, Both},
        {false, {"Descrição", false, Rule::AsTyped, ">=", "C"}, Only1},
    };
    const std::string family_text = read_text("Q_Familia.sql");
    std::size_t rows = 0;
    for (const Case& c : cases) {
        const auto [oracle_where, hw_where] = search_condition(c.search);
        const std::string active = c.active == Only1   ? " AND ATIVO = 1 "
                                   : c.active == Only0 ? " AND ATIVO = 0 "
                                                       : "";
        const std::string oracle = std::string("SELECT T.*  FROM (\n") +
                                   (c.families ? family_text : texts::kQualificationSearch) +
                                   "\n) T \n/* Clausula WHERE */\n" + oracle_where +
                                   "\n/* Clausula ORDER BY */\n" + active;
        const std::string hw = std::string("SELECT * FROM (") +
                               (c.families ? kHwFamilies : kHwQualifications) + ") T " + hw_where +
                               active;
        SCOPED_TRACE(oracle);
        try {
            rows += expect_same(library(oracle), raw->run(hw));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    EXPECT_GT(rows, std::size(cases));
}

TEST_F(PlantStatements, SinglePickSearchOverPackingLists) {
    struct Case {
        const char* where_oracle;  // the search line, "" for none
        const char* where_hw;
        const char* order;  // the column of the ORDER BY line, "" for the caller's own order
        std::vector<int> order_columns;
    };
    const Case cases[] = {
        {"", "", "", {0, 1, 2}},
        {"", "", "Data Saída", {2}},
        {"", "", "Nro. Romaneio", {0, 1, 2}},
        {"WHERE Upper(\"Nro. Romaneio\") LIKE '%300%' ",
         "WHERE CAST(\"Nro. Romaneio\" AS TEXT) LIKE '%300%'",
         "Data Faturamento",
         {1}},
        {"WHERE \"Nro. Romaneio\" >= '3005' ", "WHERE \"Nro. Romaneio\" >= 3005", "", {0, 1, 2}},
        {"WHERE \"Nro. Romaneio\" <> 'it''s' ", "WHERE 1", "Nro. Romaneio", {0, 1, 2}},
    };
    for (const Case& c : cases) {
        std::string oracle = std::string("SELECT * FROM (\n") + texts::kPackingListSearch +
                             "\n)\n/* Clausula WHERE */\n";
        if (*c.where_oracle) oracle += std::string(c.where_oracle) + "\n";
        oracle += "/* Clausula ORDER BY */";
        std::string hw = std::string("SELECT * FROM (") + kHwPackingLists + ") " + c.where_hw;
        if (*c.order) {
            oracle += std::string("\nORDER BY \"") + c.order + "\"";
            hw += std::string(" ORDER BY \"") + c.order + "\" NULLS LAST";
        }
        SCOPED_TRACE(oracle);
        try {
            const Result got = library(oracle);
            EXPECT_GT(expect_same(got, raw->run(hw), c.order_columns), 0u);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

}  // namespace
}  // namespace shipmap::plantdb

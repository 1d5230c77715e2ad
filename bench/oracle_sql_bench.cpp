// The Oracle SQL translator: how long translating takes, and how fast the translated report
// statements run on a plant of benchmark size compared with hand-written SQLite statements.
//
// Prints `name value unit` lines:
//   translate_us_largest       median time to translate the longest stored statement, microseconds
//   translate_us_all           median time to translate every stored statement once, microseconds
//   plant_build_s              time to build the benchmark plant, seconds
//   <stmt>_rows                rows the statement returns (translated and hand-written agree)
//   <stmt>_ms_translated       best of 3 runs of the translated statement, milliseconds
//   <stmt>_ms_handwritten      best of 3 runs of the hand-written statement, milliseconds
//   <stmt>_ratio_vs_handwritten  translated / hand-written; the goal is at most 1.25
// for <stmt> in main_product, main_invoice, legend_product, legend_invoice, and for the legends
//   <stmt>_ms_grouped          best of 3 runs of the legend written with plain grouping
//   <stmt>_ratio_vs_grouped    translated / that
// The hand-written statements have the shape of the report's (the legends keep their windowed
// sums and nested selections) in SQLite's own syntax, so the ratio is the translation's cost; the
// grouped legends show what the legends' shape itself costs.
//
// The benchmark plant is what `shipmap sample-db --days 30 --heads-per-day 1500` writes (the plant
// tables and sample data, without users), made in a temporary folder and removed at the end. Each
// statement runs with the slaughter-date condition on (the last 7 slaughter days), line 1, every
// destination and every family group, as a run of the report prepares it; a run prepares the
// statement, steps through every row and finalizes it. Both sides run on the same handle with
// the plant's stored routines and the translator's runtime functions registered.
//
// DATA_ABATE, which the main statements only hand to TOTAL_ABATIDO_RASTREADO and echo back, is
// bound empty (as with the date filter off): the plant evaluates that routine once per row on both
// sides alike, and with a day it costs total_abatido_ms_per_call (printed) per row, which would
// hide the statements' own cost.
//
// The statements are read from the folder given as the first argument, by default the report's
// own sql/ folder in the source tree. Exits with 1 when a statement fails or the two sides
// return different rows.

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/oracle/translate.h"
#include "plantdb/plant_driver.h"
#include "plantdb/sample.h"
#include "plantdb/schema.h"
#include "support/handwritten_statements.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Median over `rounds` rounds of the time of `work`, in microseconds per call.
template <typename Work>
double median_us(int rounds, int calls_per_round, Work&& work) {
    std::vector<double> samples;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls_per_round; ++i) work();
        const auto end = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::micro>(end - start).count() /
                          calls_per_round);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string msg = err ? err : "exec failed";
        sqlite3_free(err);
        throw std::runtime_error(msg);
    }
}

// The benchmark plant in `file`.
void build_plant(const std::string& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot create " + file);
    try {
        exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;");
        shipmap::plantdb::create_plant_schema(db);
        shipmap::plantdb::SampleOptions options;
        options.days = 30;
        options.heads_per_day = 1500;
        shipmap::plantdb::write_sample_data(db, options);
        exec(db, "COMMIT;");
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

struct Param {
    const char* name;
    double number;     // bound when text is null and null is false
    const char* text;  // bound as text when not null
    bool null = false;
};

void bind(sqlite3_stmt* st, const std::vector<Param>& params) {
    for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i) {
        const char* name = sqlite3_bind_parameter_name(st, i);
        for (const Param& p : params) {
            if (name == nullptr || sqlite3_stricmp(name + 1, p.name) != 0) continue;
            if (p.null)
                sqlite3_bind_null(st, i);
            else if (p.text)
                sqlite3_bind_text(st, i, p.text, -1, SQLITE_STATIC);
            else
                sqlite3_bind_double(st, i, p.number);
        }
    }
}

// Prepares, steps through every row and finalizes; returns the row count.
long run(sqlite3* db, const std::string& sql, const std::vector<Param>& params) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("prepare: ") + sqlite3_errmsg(db));
    bind(st, params);
    long rows = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) ++rows;
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("step: ") + sqlite3_errmsg(db));
    return rows;
}

// An order-independent digest of every row of `sql`: the sum of one hash per row of its cells
// as text (numbers rounded to the gram, so sums taken in another order agree).
std::uint64_t digest(sqlite3* db, const std::string& sql, const std::vector<Param>& params) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("prepare: ") + sqlite3_errmsg(db));
    bind(st, params);
    std::uint64_t sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::uint64_t h = 1469598103934665603ull;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            std::string cell = "NULL";
            if (sqlite3_column_type(st, c) == SQLITE_FLOAT ||
                sqlite3_column_type(st, c) == SQLITE_INTEGER) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.3f", sqlite3_column_double(st, c));
                cell = buf;
            } else if (sqlite3_column_type(st, c) != SQLITE_NULL) {
                cell = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            }
            for (unsigned char ch : cell + '|') h = (h ^ ch) * 1099511628211ull;
        }
        sum += h;
    }
    sqlite3_finalize(st);
    return sum;
}

double best_ms(int runs, sqlite3* db, const std::string& sql, const std::vector<Param>& params,
               long& rows) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        rows = run(db, sql, params);
        const auto end = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
    }
    return best;
}

// ------------------------------------------------------------------------------------------
// Hand-written SQLite statements with the meaning of the report's statements (date condition on,
// no packing-list or family condition): the plant statement tests' (tests/support), and the
// legends also as the report writes them, with windowed sums.

std::string dated(const std::string& sql) {
    return shipmap::testing::with_conditions(sql, true, false, false);
}

const std::string kHwMainProduct = dated(shipmap::testing::kHwMainProduct);
const std::string kHwMainInvoice = dated(shipmap::testing::kHwMainInvoice);
const std::string kGroupedLegendProduct = dated(shipmap::testing::kHwLegendProduct);
const std::string kGroupedLegendInvoice = dated(shipmap::testing::kHwLegendInvoice);

// The legends as the report writes them, in SQLite: windowed counts and sums per destination
// and per destination and group over the rows of the inner selection, one row per destination
// and group, then one per destination. `hind` is the condition of the hindquarter column.
std::string windowed_legend(const std::string& hind, const std::string& inner) {
    return R"sql(
SELECT SUM(T.QT) AS QUANTIDADE_TRASEIRO, SUM(T.QD) AS QUANTIDADE_DIANTEIRO, SUM(T.QP) AS QUANTIDADE_PA,
       SUM(T.PT) AS PESO_TRASEIRO, SUM(T.PD) AS PESO_DIANTEIRO, SUM(T.PP) AS PESO_PA,
       T.PC AS PESO_CLASSIFICACAO, T.QC AS QUANTIDADE_CLASSIFICACAO,
       T.C AS CLASSIFICACAO_RASTREABILIDADE, T.DD AS DESCRICAO_DESTINO
FROM (SELECT CASE WHEN )sql" +
           hind + R"sql( THEN TMP.QR ELSE 0 END AS QT,
             CASE TMP.REF WHEN 3 THEN TMP.QR ELSE 0 END AS QD,
             CASE TMP.REF WHEN 2 THEN TMP.QR ELSE 0 END AS QP,
             CASE WHEN )sql" +
           hind + R"sql( THEN TMP.PR ELSE 0 END AS PT,
             CASE TMP.REF WHEN 3 THEN TMP.PR ELSE 0 END AS PD,
             CASE TMP.REF WHEN 2 THEN TMP.PR ELSE 0 END AS PP,
             TMP.QC AS QC, TMP.PC AS PC, TMP.C AS C, TMP.DD AS DD
      FROM ()sql" +
           dated(inner) + R"sql() TMP
      GROUP BY TMP.QC, TMP.PC, TMP.QR, TMP.PR, TMP.C, TMP.DD, TMP.REF) T
GROUP BY T.DD, T.C, T.PC, T.QC
ORDER BY T.DD)sql";
}

const std::string kHwLegendProduct = windowed_legend("TMP.REF = 1", std::string(R"sql(
SELECT COUNT(R.SEQUENCIA_ABATE) OVER (PARTITION BY DA.CLASSIFICACAO_RASTREABILIDADE, DA.DESCRICAO) AS QC,
       SUM(IPL.PESO) OVER (PARTITION BY DA.CLASSIFICACAO_RASTREABILIDADE, DA.DESCRICAO) AS PC,
       COUNT(R.SEQUENCIA_ABATE) OVER (PARTITION BY DA.CLASSIFICACAO_RASTREABILIDADE, DA.DESCRICAO,
                                                   F.REFERENCIA_RASTREABILIDADE) AS QR,
       SUM(IPL.PESO) OVER (PARTITION BY DA.CLASSIFICACAO_RASTREABILIDADE, DA.DESCRICAO,
                                        F.REFERENCIA_RASTREABILIDADE) AS PR,
       DA.CLASSIFICACAO_RASTREABILIDADE AS C,
       DA.CLASSIFICACAO_RASTREABILIDADE || ' - ' || DA.DESCRICAO AS DD,
       F.REFERENCIA_RASTREABILIDADE AS REF
)sql") + shipmap::testing::kHwLegendProductFrom);

const std::string kHwLegendInvoice = windowed_legend("TMP.REF IN (0, 1)", std::string(R"sql(
SELECT COUNT(X.QC) OVER (PARTITION BY X.C, X.D) AS QC, SUM(X.W) OVER (PARTITION BY X.C, X.D) AS PC,
       COUNT(X.QR) OVER (PARTITION BY X.C, X.D, IFNULL(X.REF, 0)) AS QR,
       SUM(X.W) OVER (PARTITION BY X.C, X.D, IFNULL(X.REF, 0)) AS PR,
       X.C AS C, X.DD AS DD, X.REF AS REF
FROM (SELECT COUNT(R.SEQUENCIA_ABATE) OVER (PARTITION BY DA.CLASSIFICACAO_RASTREABILIDADE, DA.DESCRICAO) AS QC,
             SUM(IPL.PESO) AS W,
             COUNT(R.SEQUENCIA_ABATE) OVER (PARTITION BY DA.CLASSIFICACAO_RASTREABILIDADE, DA.DESCRICAO,
               IFNULL(F.REFERENCIA_RASTREABILIDADE, 0), PR.CODIGO_PRODUTO, R.SEQUENCIA_ABATE, Q.BANDA) AS QR,
             DA.CLASSIFICACAO_RASTREABILIDADE AS C, DA.DESCRICAO AS D,
             DA.CLASSIFICACAO_RASTREABILIDADE || ' - ' || DA.DESCRICAO AS DD,
             IFNULL(F.REFERENCIA_RASTREABILIDADE, 0) AS REF
)sql") + shipmap::testing::kHwLegendInvoiceFrom + ") X");

using shipmap::testing::replace_all;

int compare_statements(const fs::path& sql_dir) {
    const fs::path dir =
        fs::temp_directory_path() / ("shipmap-oracle-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string file = (dir / "plant.db").string();
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{dir};

    const auto build_start = std::chrono::steady_clock::now();
    build_plant(file);
    std::printf(
        "plant_build_s %.1f s\n",
        std::chrono::duration<double>(std::chrono::steady_clock::now() - build_start).count());

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + file);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    shipmap::plantdb::PlantSessionState state;
    state.user = "DEMO";
    state.company = shipmap::plantdb::kSampleMainCompany;
    shipmap::plantdb::register_routines(db, &state);
    shipmap::db::oracle::register_runtime(db, [] { return std::string("DEMO"); });

    // The last 7 slaughter days of the sample.
    const std::string last_day =
        std::string(shipmap::plantdb::kSampleLastSlaughterDay) + " 00:00:00";
    char first_day[32];
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT datetime(?1, '-6 days')", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, last_day.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        std::snprintf(first_day, sizeof first_day, "%s", sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    const std::vector<Param> params = {
        {"ID_LINHA_PRODUCAO", static_cast<double>(shipmap::plantdb::kSampleMainLine), nullptr},
        {"REFERENCIA_RASTREABILIDADE", 0, nullptr},
        {"ID_DESTINO_ABATE", 0, nullptr},
        {"CONFORMENF", 0, nullptr},
        {"DATA_ABATE_INICIAL", 0, first_day},
        {"DATA_ABATE_FINAL", 0, last_day.c_str()},
        {"DATA_ABATE", 0, nullptr, true},
    };

    // TOTAL_ABATIDO_RASTREADO(line, day), which the main statements call once per row.
    {
        const std::string call =
            "SELECT "
            "\"TELVA_PEC.PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO\"(:ID_LINHA_PRODUCAO, "
            ":DATA_ABATE_INICIAL)";
        long rows = 0;
        best_ms(1, db, call, params, rows);  // prepares the routine's own statement
        std::printf("total_abatido_ms_per_call %.2f ms\n", best_ms(5, db, call, params, rows));
    }

    struct Statement {
        const char* name;
        const char* file;
        const char* date_clause;
        const std::string* handwritten;
        const std::string* grouped;  // the plain-grouping legend, or null
    };
    const char* const main_clause =
        "AND R.DATA_ABATE BETWEEN :DATA_ABATE_INICIAL AND :DATA_ABATE_FINAL";
    const std::string legend_clause = std::string(main_clause) + " ";
    const Statement statements[] = {
        {"main_product", "Q_Relatorio.sql", main_clause, &kHwMainProduct, nullptr},
        {"main_invoice", "Q_RelatorioNF.sql", main_clause, &kHwMainInvoice, nullptr},
        {"legend_product", "Q_Legenda.sql", legend_clause.c_str(), &kHwLegendProduct,
         &kGroupedLegendProduct},
        {"legend_invoice", "Q_LegendaNF.sql", legend_clause.c_str(), &kHwLegendInvoice,
         &kGroupedLegendInvoice},
    };
    int status = 0;
    for (const Statement& s : statements) {
        const std::string oracle =
            replace_all(read_file(sql_dir / s.file), "/*FILTRODATAABATE*/", s.date_clause);
        const std::string translated = shipmap::db::oracle::translate(oracle).sql;
        long rows_t = 0, rows_h = 0;
        double t = 1e300, h = 1e300;
        // Interleaved, so both sides meet the same cache and machine load.
        for (int round = 0; round < 3; ++round) {
            t = std::min(t, best_ms(1, db, translated, params, rows_t));
            h = std::min(h, best_ms(1, db, *s.handwritten, params, rows_h));
        }
        std::printf("%s_rows %ld rows\n", s.name, rows_t);
        std::printf("%s_ms_translated %.1f ms\n", s.name, t);
        std::printf("%s_ms_handwritten %.1f ms\n", s.name, h);
        std::printf("%s_ratio_vs_handwritten %.2f x\n", s.name, t / h);
        if (s.grouped) {
            long rows_g = 0;
            const double g = best_ms(3, db, *s.grouped, params, rows_g);
            std::printf("%s_ms_grouped %.1f ms\n", s.name, g);
            std::printf("%s_ratio_vs_grouped %.2f x\n", s.name, t / g);
            if (rows_g != rows_t) {
                std::fprintf(stderr, "%s: %ld rows translated, %ld grouped\n", s.name, rows_t,
                             rows_g);
                status = 1;
            }
        }
        if (rows_t != rows_h ||
            digest(db, translated, params) != digest(db, *s.handwritten, params)) {
            std::fprintf(stderr, "%s: %ld rows translated, %ld hand-written\n", s.name, rows_t,
                         rows_h);
            status = 1;
        }
    }
    state.finalize_statements();
    sqlite3_close(db);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path dir = argc > 1 ? argv[1] : SHIPMAP_REPORT_SQL_DIR;
    std::vector<std::string> texts;
    std::string largest;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".sql") continue;
        texts.push_back(read_file(entry.path()));
        if (texts.back().size() > largest.size()) largest = texts.back();
    }
    if (texts.empty()) {
        std::fprintf(stderr, "no .sql files in %s\n", dir.c_str());
        return 1;
    }
    std::size_t sink = 0;
    try {
        const double one =
            median_us(21, 200, [&] { sink += shipmap::db::oracle::translate(largest).sql.size(); });
        const double all = median_us(21, 50, [&] {
            for (const auto& t : texts) sink += shipmap::db::oracle::translate(t).sql.size();
        });
        std::printf("translate_us_largest %.1f us\n", one);
        std::printf("translate_us_all %.1f us\n", all);
        std::fflush(stdout);
        if (sink == 0) return 1;
        return compare_statements(dir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

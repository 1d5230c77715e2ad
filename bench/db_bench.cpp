// Copying a report-sized result into an in-memory table.
//
// Builds a temporary SQLite file with 200,000 rows shaped like the main report statement's 26
// columns (same declared types, text of typical lengths), then loads `SELECT *` into a MemTable
// three times and prints, as "name value unit" lines:
//   memtable_rows_per_s           rows copied per second (best of three)
//   memtable_bytes_per_row        heap bytes the table holds per row (allocator's own count)
//   memtable_data_bytes_per_row   bytes of the row's own data (numbers at field width, text length)
//   memtable_bytes_per_row_ratio  the two above divided; the goal is at most 2

#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "db/connection.h"
#include "db/memtable.h"
#include "db/query.h"
#include "db/sqlite/sqlite_driver.h"

namespace {

// Must equal the limit written inside kSchema's recursive query; the loaded row count is compared
// with it before any figure is printed.
constexpr int kRows = 200000;

// Two statements run by one sqlite3_exec call: the table, then its rows computed from I = 1 to
// 200000, so each run loads identical data. For I = 80 the integer division I / 40 gives 2, hence
// order PV-2 and notes "50002, 50003"; the day is 1 + 80 % 28 = 25 and the weight 40 + 80 / 10.0 =
// 48.
const char* const kSchema =
    "CREATE TABLE MAIN_ROWS ("
    " NUMERO_PEDIDO VARCHAR2(15), SEQUENCIAL_PEDIDO NUMBER(10), NOTA_SAIDA VARCHAR2(4000),"
    " GRUPO VARCHAR2(60), DATA_SAIDA DATE, CODIGO_CLIENTE NUMBER(8), CLIENTE VARCHAR2(103),"
    " CAMARA NUMBER(4), DESCRICAO_CAMARA VARCHAR2(83), CODIGO_CAMARA NUMBER(6),"
    " CODIGO_PRODUTO VARCHAR2(10), DESCRICAO_PRODUTO VARCHAR2(250), LOTE NUMBER(6),"
    " SEQUENCIA_ABATE NUMBER(6), BANDA VARCHAR2(1), NUMERO_DIA VARCHAR2(20), CLASSE VARCHAR2(1),"
    " PESO NUMBER(12,3), DESTINO VARCHAR2(5), ID_LINHA_PRODUCAO NUMBER(6), USUARIO VARCHAR2(30),"
    " SIF VARCHAR2(153), LINHA_PRODUCAO VARCHAR2(73), TOTAL_ABATIDO NUMBER, P_DATA_ABATE DATE,"
    " RASTREABILIDADE VARCHAR2(17));"
    "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 200000)"
    " INSERT INTO MAIN_ROWS SELECT"
    " 'PV-' || (I / 40), I / 40, (I / 40 + 50000) || ', ' || (I / 40 + 50001),"
    " CASE I % 3 WHEN 0 THEN 'Traseiro' WHEN 1 THEN 'Dianteiro' ELSE 'Ponta de Agulha' END,"
    " '2026-11-' || printf('%02d', 1 + I % 28) || ' 08:30:00', 1000 + I % 300,"
    " (1000 + I % 300) || ' - FRIGORIFICO CLIENTE ' || (I % 300) || ' LTDA', 1 + I % 12,"
    " (1 + I % 12) || ' - CAMARA DE RESFRIAMENTO ' || (1 + I % 12), 100 + I % 12,"
    " 'P' || (1000 + I % 40), 'QUARTO ' || CASE I % 3 WHEN 0 THEN 'TRASEIRO' WHEN 1 THEN "
    "'DIANTEIRO' ELSE 'PONTA DE AGULHA' END || ' RESFRIADO',"
    " 1 + I / 3000, 1 + (I / 6) % 1500, CASE I % 2 WHEN 0 THEN 'A' ELSE 'B' END,"
    " 'BR' || (105000000000 + I / 6), CASE I % 4 WHEN 0 THEN 'A' WHEN 1 THEN 'B' ELSE 'C' END,"
    " 40 + (I % 900) / 10.0, CASE I % 5 WHEN 0 THEN 'UE' ELSE 'MI' END, 1, 'DEMO',"
    " 'Serviço de Inspeção Federal - 1234 - ANDRADINA-SP', '(1) ABATE BOVINOS', 1450,"
    " '2026-11-01 00:00:00', '123426112026ØØØØ'"
    " FROM N;";

// The figure covers the process, SQLite's allocations included, so only the difference between two
// readings is meaningful.
std::size_t heap_in_use() { return mallinfo2().uordblks; }

}  // namespace

int main() {
    namespace fs = std::filesystem;
    // The process id in the name keeps benchmarks running at the same time from sharing a file.
    const fs::path file =
        fs::temp_directory_path() / ("shipmap-db-bench-" + std::to_string(::getpid()) + ".db");
    // A leftover file of the same name would already hold the table and make CREATE TABLE fail.
    fs::remove(file);
    {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        char* err = nullptr;
        if (sqlite3_exec(db, kSchema, nullptr, nullptr, &err) != SQLITE_OK) {
            std::fprintf(stderr, "db_bench: %s\n", err ? err : "?");
            return 1;
        }
        // The writing handle is closed before the library opens the file through its own driver.
        sqlite3_close(db);
    }

    shipmap::db::Connection connection(std::make_shared<shipmap::db::sqlite::SqliteDriver>());
    connection.params().set(shipmap::db::kDatabase, file.string());
    // The mapping rules and the database name are set before open().
    connection.mapping_rules() = shipmap::db::standard_mapping_rules();
    connection.open();

    double best_seconds = 1e9;
    std::size_t heap_bytes = 0, data_bytes = 0, accounted = 0;
    int rows = 0;
    // Table and query are local to each pass and destroyed at its end, so the next baseline does
    // not include them. The time kept is the best of the passes, while the byte counts and row
    // count are those of the last.
    for (int run = 0; run < 3; ++run) {
        malloc_trim(0);
        // Read before the table is created, so the MemTable object itself is counted along with
        // its rows.
        const std::size_t before = heap_in_use();
        auto table = std::make_unique<shipmap::db::MemTable>();
        shipmap::db::Query query(connection);
        query.set_sql("SELECT * FROM MAIN_ROWS");
        const auto start = std::chrono::steady_clock::now();
        // The query is handed over unopened, so the measured time takes in running the statement
        // as well as copying its rows.
        table->load(query);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best_seconds = std::min(best_seconds, seconds);
        // Read while the table is still alive; after the pass ends its memory would be gone from
        // the count.
        heap_bytes = heap_in_use() - before;
        data_bytes = table->data_bytes();
        accounted = table->memory_bytes();
        rows = table->record_count();
    }
    // The connection still has the file open; on Linux removing the name is allowed and the data
    // lasts until the handle closes.
    fs::remove(file);
    // A short load would distort every figure, and this test also guarantees a nonzero divisor
    // below.
    if (rows != kRows) {
        std::fprintf(stderr, "db_bench: loaded %d rows, expected %d\n", rows, kRows);
        return 1;
    }
    std::printf("memtable_rows %d rows\n", rows);
    std::printf("memtable_columns 26 columns\n");
    std::printf("memtable_rows_per_s %.0f rows/s\n", rows / best_seconds);
    std::printf("memtable_bytes_per_row %.1f bytes\n", static_cast<double>(heap_bytes) / rows);
    // The table's own account of its memory, printed beside the allocator's figure so the two can
    // be compared.
    std::printf("memtable_accounted_bytes_per_row %.1f bytes\n",
                static_cast<double>(accounted) / rows);
    std::printf("memtable_data_bytes_per_row %.1f bytes\n", static_cast<double>(data_bytes) / rows);
    // Uses totals because the row count cancels out: 400 heap bytes per row over 200 data bytes
    // would print 2.000.
    std::printf("memtable_bytes_per_row_ratio %.3f ratio\n",
                static_cast<double>(heap_bytes) / static_cast<double>(data_bytes));
    return 0;
}

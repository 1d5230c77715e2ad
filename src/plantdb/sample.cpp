/*
 * Fills the tables of a plant database with invented but repeatable data: a few fixed companies,
 * lines, products and chambers, then slaughter days with their carcasses, quarters, orders and
 * invoices. write_sample_data checks the options, opens a savepoint, lets a Generator write the
 * rows and counts each table for the summary. The Generator holds one prepared Insert per table,
 * one Random and running key counters that go on from day to day, so the same options give the
 * same rows. Within a day the carcasses come first, then the orders that ship their quarters, and
 * last the quarter rows, which need the shipped lot keys the orders handed out. An error in
 * between undoes the whole run.
 */
#include "plantdb/sample.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace shipmap::plantdb {
namespace {

// splitmix64: a small, fast generator whose whole state is one 64-bit word, so a seed fixes the
// sequence on every platform.
class Random {
  public:
    // Seed 0 works like the others, because next() adds its constant before it mixes the state.
    explicit Random(std::uint64_t seed) : state_(seed) {}

    // Each call moves the sequence on by one, and the whole run shares one sequence. Adding,
    // dropping or reordering a draw therefore changes the random values of the rows written after
    // it, even with an unchanged seed.
    std::uint64_t next() {
        state_ += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // A value in [0, n); n > 0.
    std::int64_t below(std::int64_t n) {
        // The remainder is taken unsigned, so the result can't be negative. With n = 0 this would
        // divide by zero, so callers that pass a container's size must know it isn't empty.
        return static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(n));
    }

  private:
    std::uint64_t state_;
};

using Blob = std::span<const unsigned char>;

// The message is read from the connection, so call this right after the failing call, before
// another SQLite call on db replaces the text.
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw std::runtime_error("fábrica de exemplo: " + what + ": " + sqlite3_errmsg(db));
}

void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(db, sql);
}

// One prepared INSERT, reused for every row of its table. Text values that are empty are stored
// as NULL, as the host database would store them.
class Insert {
  public:
    // Preparing compiles the SQL against the schema, so the table must exist by now. When it
    // fails, the constructor throws and the destructor won't run, but SQLite leaves the statement
    // null then, so nothing leaks.
    Insert(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) !=
            SQLITE_OK) {
            fail(db, sql);
        }
    }
    ~Insert() { sqlite3_finalize(statement_); }
    Insert(const Insert&) = delete;
    Insert& operator=(const Insert&) = delete;

    // Binds the values to the SQL's question marks in argument order, then runs the INSERT once.
    // One value too many makes the bind fail with a range error; one too few goes unnoticed and
    // stores NULL, because the bindings are cleared after each row.
    template <class... Values>
    void row(const Values&... values) {
        // SQLite numbers parameters from 1, hence the increment before each bind. The comma fold
        // runs left to right, which ties the first value to the first question mark.
        int index = 0;
        (bind(++index, values), ...);
        if (sqlite3_step(statement_) != SQLITE_DONE) {
            // Reset reports the failed step's error again, so the connection still holds its
            // message when fail reads it.
            sqlite3_reset(statement_);
            fail(db_, sqlite3_sql(statement_));
        }
        // A statement that has been stepped refuses new bindings until it is reset, so without
        // this the next row would fail in its first bind.
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }

  private:
    void check(int rc) {
        if (rc != SQLITE_OK) fail(db_, sqlite3_sql(statement_));
    }
    void bind(int index, std::int64_t value) {
        check(sqlite3_bind_int64(statement_, index, value));
    }
    // Without this overload a plain int would convert equally well to int64 and to double, and the
    // call would be ambiguous.
    void bind(int index, int value) { bind(index, static_cast<std::int64_t>(value)); }
    void bind(int index, double value) { check(sqlite3_bind_double(statement_, index, value)); }
    void bind(int index, std::nullopt_t) { check(sqlite3_bind_null(statement_, index)); }
    void bind(int index, std::string_view text) {
        if (text.empty()) {
            bind(index, std::nullopt);
        } else {
            // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so temporary strings,
            // such as a freshly built date, may be passed.
            check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                                    SQLITE_TRANSIENT));
        }
    }
    // A null pointer becomes an empty view and so ends up as NULL, as for a line without a place.
    // The test has to come first because a string_view can't be built from a null pointer.
    void bind(int index, const char* text) {
        bind(index, text == nullptr ? std::string_view() : std::string_view(text));
    }
    void bind(int index, const std::string& text) { bind(index, std::string_view(text)); }
    void bind(int index, Blob bytes) {
        check(sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()),
                                SQLITE_TRANSIENT));
    }
    // Unwraps the value and picks the overload for its type, so optional ints, keys and blobs
    // share this path. An empty optional is stored as NULL, which stays distinct from a stored 0.
    template <class T>
    void bind(int index, const std::optional<T>& value) {
        if (value) {
            bind(index, *value);
        } else {
            bind(index, std::nullopt);
        }
    }

    // Borrowed from the caller and never closed here; only the statement below is owned.
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// ---- dates ------------------------------------------------------------------------------------

using Day = std::chrono::sys_days;

// "YYYY-MM-DD" from 1900-01-01 to 9998-12-30 (a day after it still has four digits of year).
std::optional<Day> parse_day(std::string_view text) {
    // The length is tested first, so the fixed positions read here and below exist.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    auto number = [&](std::size_t at, std::size_t length) -> std::optional<int> {
        int value = 0;
        // The digits are checked by hand because from_chars would accept a minus sign: "-123"
        // would pass as a year. After this loop at most four digits are left, so the conversion
        // can neither fail nor overflow.
        for (std::size_t i = at; i < at + length; ++i)
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
        std::from_chars(text.data() + at, text.data() + at + length, value);
        return value;
    };
    const auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
    if (!year || !month || !day || *year < 1900) return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year{*year},
                                          std::chrono::month{static_cast<unsigned>(*month)},
                                          std::chrono::day{static_cast<unsigned>(*day)}};
    // ok() rejects days the calendar lacks, such as 2023-02-29. The upper limit leaves room for
    // the orders, which ship the day after the last slaughter. The lower limit holds for the last
    // day only: earlier slaughter days are counted back from it.
    if (!ymd.ok() || (*year == 9998 && *month == 12 && *day == 31) || *year > 9998)
        return std::nullopt;
    return Day{ymd};
}

// 'YYYY-MM-DD HH:MM:SS', the stored form of a DATE; `seconds` counts from midnight.
std::string date_time(Day day, int seconds = 0) {
    const std::chrono::year_month_day ymd{day};
    char text[64];
    // Splits the seconds into a clock time: 52200 gives 14 hours, 870 % 60 = 30 minutes and 0
    // seconds, "14:30:00". Nothing carries into the date, so `seconds` must stay below 86400; the
    // latest value used here is 16:40.
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

// 7 with width 2 gives "07". A number that is already wider is kept whole, not cut. Values must
// not be negative, since the zeros would go in front of the sign.
std::string zero_padded(std::int64_t value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) {
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    }
    return digits;
}

// ---- the company logo -------------------------------------------------------------------------

void put_le(std::vector<unsigned char>& out, std::uint32_t value, int bytes) {
    // Writes the lowest byte first: the file size 6198 (0x1836) in four bytes comes out as 36 18
    // 00 00. `bytes` may be at most 4, the width of the value.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A 64 x 32 uncompressed 24-bit Windows bitmap: a green emblem and three grey bars in a frame.
std::vector<unsigned char> make_logo() {
    constexpr int width = 64;
    constexpr int height = 32;
    constexpr int row_bytes = width * 3;  // already a multiple of 4: no padding
    constexpr int pixel_bytes = row_bytes * height;
    constexpr int header_bytes = 14 + 40;

    std::vector<unsigned char> bmp;
    bmp.reserve(header_bytes + pixel_bytes);
    bmp.push_back('B');
    bmp.push_back('M');
    // The fields from here on have a fixed order and width. With the two letters they add up to
    // the 54 bytes of header_bytes, which is also written as the pixel offset, so adding or
    // dropping a field would shift the picture.
    put_le(bmp, header_bytes + pixel_bytes, 4);  // file size
    put_le(bmp, 0, 4);                           // reserved
    put_le(bmp, header_bytes, 4);                // offset of the pixels
    put_le(bmp, 40, 4);                          // BITMAPINFOHEADER
    put_le(bmp, width, 4);
    put_le(bmp, height, 4);  // positive: rows stored bottom-up
    put_le(bmp, 1, 2);       // planes
    put_le(bmp, 24, 2);      // bits per pixel
    put_le(bmp, 0, 4);       // no compression
    put_le(bmp, pixel_bytes, 4);
    put_le(bmp, 2835, 4);  // 72 dpi
    put_le(bmp, 2835, 4);
    put_le(bmp, 0, 4);
    put_le(bmp, 0, 4);

    for (int row = 0; row < height; ++row) {
        // y counts from the top of the picture while rows are stored from the bottom, so the first
        // row written is y = 31.
        const int y = height - 1 - row;
        for (int x = 0; x < width; ++x) {
            std::array<unsigned char, 3> rgb = {0xFF, 0xFF, 0xFF};
            const int dx = x - 16;
            const int dy = y - 16;
            const bool bar =
                x >= 32 && ((y >= 9 && y <= 11 && x <= 58) || (y >= 15 && y <= 17 && x <= 58) ||
                            (y >= 21 && y <= 23 && x <= 50));
            // The frame is tested first and wins at the edges. The emblem is a disc of radius 11
            // (121 = 11 * 11) around (16, 16), so it spans x 5 to 27 and never meets the bars,
            // which begin at x = 32.
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1) {
                rgb = {0x1B, 0x5E, 0x20};
            } else if (dx * dx + dy * dy <= 121) {
                // The red part grows downwards for a gradient. Inside the disc y runs from 5 to
                // 27, giving 61 to 127, so the cast to a byte loses nothing.
                rgb = {static_cast<unsigned char>(0x2E + 3 * y), 0x7D, 0x32};
            } else if (bar) {
                rgb = {0x42, 0x42, 0x42};
            }
            // 24-bit bitmaps store each pixel as blue, green, red.
            bmp.push_back(rgb[2]);
            bmp.push_back(rgb[1]);
            bmp.push_back(rgb[0]);
        }
    }
    return bmp;
}

// ---- reference data ---------------------------------------------------------------------------

struct Company {
    int code;
    const char* name;
    int sif;
    const char* city;
    const char* state;
    bool logo;
    // False means no TELVA_PEC.PARAMETROS row at all, which is a different case from a row whose
    // emission date is NULL.
    bool has_settings;
    std::optional<int> emission_date;  // TELVA_PEC.PARAMETROS.DATA_EMISSAO_RELATORIO
    bool demo_user_sees;
};

// The four companies cover the settings cases: emission date 1, 0, NULL and no row. Only 1 and 2
// get slaughter days in Generator::run; 3 and 4 have reference rows alone, and the demo user isn't
// given company 4.
const Company kCompanies[] = {
    {1, "FRIGORÍFICO VALE VERDE LTDA", 1234, "ARAGUAÍNA", "TO", true, true, 1, true},
    {2, "FRIGORÍFICO SERRA AZUL S.A.", 567, "CAMPO GRANDE", "MS", false, true, 0, true},
    {3, "CAMPO ALTO ALIMENTOS LTDA", 3001, "RIO VERDE", "GO", false, true, std::nullopt, true},
    {4, "FRIGORÍFICO RIO CLARO LTDA", 2222, "BARRETOS", "SP", false, false, std::nullopt, false},
};

struct Line {
    int id;
    int company;
    const char* description;
    const char* process;
    int active;
    std::optional<int> sif;
    const char* place;
};

const Line kLines[] = {
    {1, 1, "ABATE BOVINOS LINHA 1", "M", 1, 4321, "RODOVIA BR-153, KM 112 - ARAGUAÍNA/TO"},
    {2, 1, "ABATE BOVINOS LINHA 2", "M", 1, std::nullopt, nullptr},
    {3, 1, "ABATE BOVINOS LINHA 3 INATIVA", "M", 0, 4321, "RODOVIA BR-153, KM 112 - ARAGUAÍNA/TO"},
    {4, 1, "DESOSSA", "D", 1, 4321, "RODOVIA BR-153, KM 112 - ARAGUAÍNA/TO"},
    {5, 2, "ABATE SERRA AZUL", "M", 1, std::nullopt,
     "ESTRADA DO FRIGORÍFICO, S/N - CAMPO GRANDE/MS"},
    {6, 2, "ABATE SERRA AZUL NOVILHAS", "M", 1, 890, nullptr},
    {7, 3, "ABATE CAMPO ALTO", "M", 1, 3001, "AVENIDA INDUSTRIAL, 500 - RIO VERDE/GO"},
    {8, 4, "ABATE RIO CLARO", "M", 1, 2222, "RODOVIA SP-326, KM 410 - BARRETOS/SP"},
};

struct Family {
    int id;
    int code;
    const char* description;
    // Empty and 0 are separate cases, stored as NULL and 0: family 14 has no group, family 16 has
    // group 0.
    std::optional<int> group;  // REFERENCIA_RASTREABILIDADE
    int active;
};

// Family codes are not the group numbers: code 2 is group 3 and code 3 is group 2.
const Family kFamilies[] = {
    {11, 1, "TRASEIRO", 1, 1},
    {12, 2, "DIANTEIRO", 3, 1},
    {13, 3, "PONTA DE AGULHA", 2, 1},
    {14, 4, "CORTES ESPECIAIS", std::nullopt, 1},
    {15, 5, "TRASEIRO EXPORTAÇÃO (DESCONTINUADA)", 1, 0},
    {16, 6, "SUBPRODUTOS", 0, 1},
};

struct MaterialFamily {
    int material;
    int family;
};

// Material 5006 belongs to no family.
const MaterialFamily kMaterialFamilies[] = {
    {5001, 11}, {5002, 14}, {5003, 15}, {5004, 13}, {5005, 12}, {5007, 16},
};

enum ProductId : int {
    kHindquarter = 101,        // family TRASEIRO, group 1
    kHindquarterSaw = 102,     // family without a group
    kHindquarterExport = 103,  // inactive family of group 1; ordered as kHindquarter
    kPlate = 104,              // family PONTA DE AGULHA, group 2
    kPlateNoMaterial = 105,    // no material, so no family
    kForequarter = 106,        // family DIANTEIRO, group 3
    kForequarterLoose = 107,   // material without a family
    kOffal = 108,              // family of group 0, never a quarter
};

struct Product {
    int id;
    const char* code;
    const char* description;
    std::optional<int> material;
};

// A product reaches its group through material and family: product 101 has material 5001, which is
// in family 11, which has group 1. The chain breaks at a different link for some: 105 has no
// material, the material of 107 has no family, and the family of 102 has no group.
const Product kProducts[] = {
    {kHindquarter, "1001", "QUARTO TRASEIRO ESPECIAL - BOI", 5001},
    {kHindquarterSaw, "1002", "TRASEIRO SERROTE - BOI", 5002},
    {kHindquarterExport, "1003", "QUARTO TRASEIRO EXPORTAÇÃO - BOI", 5003},
    {kPlate, "2001", "PONTA DE AGULHA - BOI", 5004},
    {kPlateNoMaterial, "2002", "PONTA DE AGULHA SEM COSTELA", std::nullopt},
    {kForequarter, "3001", "QUARTO DIANTEIRO COM OSSO - BOI", 5005},
    {kForequarterLoose, "3002", "DIANTEIRO SEM CLASSIFICAÇÃO", 5006},
    {kOffal, "9001", "MIÚDOS DIVERSOS", 5007},
};

const char* const kCustomers[] = {
    "CASA DE CARNES BOM CORTE LTDA",
    "SUPERMERCADOS PRIMAVERA S.A.",
    "ATACADÃO DO BOI LTDA",
    "AÇOUGUE SÃO JOSÉ ME",
    "DISTRIBUIDORA DE CARNES NORTE LTDA",
    "CHURRASCARIA GAÚCHA LTDA",
};
// Codes are given in list order, 1001 to 1006, and orders draw a code from that same range, so the
// list may grow without other changes.
constexpr int kFirstCustomer = 1001;

struct Chamber {
    int id;
    int code;
    int number;
    const char* description;
    int company;
};

// Each company that slaughters needs at least one chamber here, because storage_address draws from
// its list and can't draw from an empty one.
const Chamber kChambers[] = {
    {1, 11, 1, "CÂMARA DE RESFRIAMENTO 01", 1}, {2, 12, 2, "CÂMARA DE RESFRIAMENTO 02", 1},
    {3, 13, 3, "CÂMARA DE ESTOCAGEM 03", 1},    {4, 21, 1, "CÂMARA DE RESFRIAMENTO 01", 2},
    {5, 22, 2, "CÂMARA DE ESTOCAGEM 02", 2},
};
constexpr int kAddressesPerChamber = 4;

struct Destination {
    int id;
    const char* code;  // SIGLA
    const char* description;
    const char* traceability_class;
    int active;
};

constexpr int kHomeMarket = 4;  // the destination without a code
const Destination kDestinations[] = {
    {1, "UE", "UNIÃO EUROPEIA", "E", 1},
    {2, "CHN", "CHINA", "C", 1},
    {3, "LST", "LISTA GERAL - OUTROS PAÍSES", "L", 1},
    {kHomeMarket, nullptr, "MERCADO INTERNO", "M", 1},
    {5, "RUS", "RÚSSIA", "R", 0},
};
// write_day computes a lot's destination as a number from 1 to this count, so the active
// destinations must keep the ids 1 to 4 without a gap.
constexpr int kActiveDestinations = 4;  // ids 1..4

// ---- the tables in the order the summary lists them ------------------------------------------

const char* const kSampleTables[] = {
    "TELVA_PEC.REGISTRO_ABATE",
    "TELVA_PCP.QUARTEIO",
    "TELVA_PCP.LOTE_ENTRADA",
    "TELVA_PEC.LOTE_ABATE",
    "TELVA_PEC.DIA",
    "TELVA_VEN.PEDIDO",
    "TELVA_VEN.ITEM_PEDIDO",
    "TELVA_VEN.ITEM_PEDIDO_LOTE",
    "TELVA_FIS.NOTA_FISCAL",
    "TELVA_VEN.ROMANEIO",
    "TELVA_FIS.EMPRESA",
    "TELVA.USUARIO_EMPRESA",
    "TELVA_PEC.PARAMETROS",
    "TELVA_PCP.LINHA_PRODUCAO",
    "TELVA_PCP.FAMILIA",
    "TELVA_PCP.FAMILIA_MATERIA_PRIMA",
    "TELVA_VEN.PRODUTO",
    "TELVA_FIN.CLIENTE",
    "TELVA_MAT.CAMARA",
    "TELVA_MAT.ENDERECO_ALMOXARIFADO",
    "TELVA_PEC.DESTINO_ABATE",
};

// ---- the generator ----------------------------------------------------------------------------

constexpr int kHeadsPerLot = 10;
constexpr int kQuartersPerOrder = 40;       // orders per day and company: at least 3
constexpr std::size_t kOrdersPerTruck = 6;  // orders of one invoicing time on one packing list

// Keys start in separate ranges so that a join on the wrong key finds nothing.
constexpr std::int64_t kFirstLot = 8001;
constexpr std::int64_t kFirstDocument = 900001;
constexpr std::int64_t kFirstCarcass = 1000001;
constexpr std::int64_t kFirstQuarter = 2000001;
constexpr std::int64_t kFirstEntryLot = 3000001;
constexpr std::int64_t kFirstBox = 4000001;
constexpr std::int64_t kFirstShippedLot = 5000001;
constexpr std::int64_t kFirstOrderItem = 600001;
constexpr std::int64_t kFirstOrder = 70001;
constexpr std::int64_t kFirstPackingList = 3001;
constexpr std::int64_t kFirstInvoice = 50001;

enum QuarterKind { kHindCut = 0, kForeCut = 1, kPlateCut = 2 };

// Kept in memory while a day is written. write_day creates it without a shipped lot, write_orders
// fills that in for the quarters it ships, and write_day then stores it. The weight stays in whole
// grams so that the quarter row and the shipped lot row get exactly the same value.
struct Quarter {
    std::int64_t id;
    std::int64_t carcass;
    int side;  // BANDA 1 or 2
    const char* origin;
    int grams;
    int product;  // product of the shipped lot line
    std::optional<std::int64_t> shipped_lot;
};

// Holds everything one run needs. run() is meant to be called once per object: a second call would
// write the reference rows again with the same keys.
class Generator {
  public:
    // The last day is dereferenced without a test, so the options must have passed validate(). If
    // one INSERT can't be prepared, the constructor throws and the statements already prepared are
    // finalized.
    Generator(sqlite3* db, const SampleOptions& options)
        : options_(options),
          random_(options.seed),
          last_day_(*parse_day(options.last_day)),
          company_(db,
                   R"(INSERT INTO "TELVA_FIS.EMPRESA" (CODIGO_EMPRESA, RAZAO_SOCIAL, SIF, CIDADE,
                      UF, LOGOTIPO) VALUES (?, ?, ?, ?, ?, ?))"),
          user_company_(db,
                        R"(INSERT INTO "TELVA.USUARIO_EMPRESA" (USUARIO, CODIGO_EMPRESA)
                           VALUES (?, ?))"),
          settings_(db, R"(INSERT INTO "TELVA_PEC.PARAMETROS" (CODIGO_EMPRESA,
                           DATA_EMISSAO_RELATORIO) VALUES (?, ?))"),
          line_(db, R"(INSERT INTO "TELVA_PCP.LINHA_PRODUCAO" (ID_LINHA_PRODUCAO, CODIGO_EMPRESA,
                       DESCRICAO, TIPO_PROCESSO, ATIVA, SIF, LOCAL_PRODUCAO)
                       VALUES (?, ?, ?, ?, ?, ?, ?))"),
          family_(db, R"(INSERT INTO "TELVA_PCP.FAMILIA" (ID_FAMILIA, CODIGO_FAMILIA, DESCRICAO,
                         REFERENCIA_RASTREABILIDADE, ATIVO) VALUES (?, ?, ?, ?, ?))"),
          material_family_(db, R"(INSERT INTO "TELVA_PCP.FAMILIA_MATERIA_PRIMA" (CODIGO_MATERIAL,
                                  ID_FAMILIA) VALUES (?, ?))"),
          product_(db, R"(INSERT INTO "TELVA_VEN.PRODUTO" (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO,
                          DESCRICAO, CODIGO_MATERIAL) VALUES (?, ?, ?, ?))"),
          customer_(db, R"(INSERT INTO "TELVA_FIN.CLIENTE" (CODIGO_CLIENTE, RAZAO_SOCIAL)
                           VALUES (?, ?))"),
          chamber_(db, R"(INSERT INTO "TELVA_MAT.CAMARA" (ID_CAMARA, CODIGO_CAMARA, NUMERO_CAMARA,
                          DESCRICAO, CODIGO_EMPRESA) VALUES (?, ?, ?, ?, ?))"),
          address_(db, R"(INSERT INTO "TELVA_MAT.ENDERECO_ALMOXARIFADO" (ID_ENDERECO_ALMOXARIFADO,
                          ID_CAMARA, DESCRICAO) VALUES (?, ?, ?))"),
          destination_(db, R"(INSERT INTO "TELVA_PEC.DESTINO_ABATE" (ID_DESTINO_ABATE, SIGLA,
                              DESCRICAO, CLASSIFICACAO_RASTREABILIDADE, ATIVO)
                              VALUES (?, ?, ?, ?, ?))"),
          lot_(db, R"(INSERT INTO "TELVA_PEC.LOTE_ABATE" (ID_LOTE_ABATE, SEQUENCIA, DATA_ABATE,
                      ID_LINHA_PRODUCAO, ID_DESTINO_ABATE) VALUES (?, ?, ?, ?, ?))"),
          document_(db, R"(INSERT INTO "TELVA_PEC.DIA" (ID_DIA, NUMERO_DIA) VALUES (?, ?))"),
          carcass_(db, R"(INSERT INTO "TELVA_PEC.REGISTRO_ABATE" (ID_REGISTRO_ABATE, ID_LOTE_ABATE,
                          CODIGO_EMPRESA, SEQUENCIA_ABATE, DATA_ABATE, ID_DIA, NUMERO_BRINCO,
                          RASTREADO, PROCEDENCIA_FINAL, ID_ENDERECO_ALMOXARIFADO)
                          VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?))"),
          entry_lot_(db, R"(INSERT INTO "TELVA_PCP.LOTE_ENTRADA" (ID_LOTE_ENTRADA, NUMERO_CAIXA,
                            ID_ITEM_PEDIDO_LOTE) VALUES (?, ?, ?))"),
          quarter_(db, R"(INSERT INTO "TELVA_PCP.QUARTEIO" (ID_QUARTEIO, ID_REGISTRO_ABATE,
                          ID_LOTE_ENTRADA, BANDA, ORIGEM, PESO) VALUES (?, ?, ?, ?, ?, ?))"),
          packing_list_(db, R"(INSERT INTO "TELVA_VEN.ROMANEIO" (SEQUENCIAL_ROMANEIO,
                               CODIGO_EMPRESA, DATA, DATA_SAIDA) VALUES (?, ?, ?, ?))"),
          order_(db, R"(INSERT INTO "TELVA_VEN.PEDIDO" (SEQUENCIAL_PEDIDO, NUMERO_PEDIDO,
                        CODIGO_EMPRESA, CODIGO_CLIENTE, DATA_FATURAMENTO, SEQUENCIAL_ROMANEIO)
                        VALUES (?, ?, ?, ?, ?, ?))"),
          invoice_(db, R"(INSERT INTO "TELVA_FIS.NOTA_FISCAL" (ID_NOTA_FISCAL, CODIGO_EMPRESA,
                          NUMERO_NOTA, SERIE, TIPO_NOTA, SEQUENCIAL_PEDIDO, DATA_EMISSAO)
                          VALUES (?, ?, ?, ?, ?, ?, ?))"),
          order_item_(db, R"(INSERT INTO "TELVA_VEN.ITEM_PEDIDO" (SEQUENCIAL_ITEM_PEDIDO,
                             SEQUENCIAL_PEDIDO, SEQUENCIAL_PRODUTO) VALUES (?, ?, ?))"),
          shipped_lot_(db, R"(INSERT INTO "TELVA_VEN.ITEM_PEDIDO_LOTE" (ID_ITEM_PEDIDO_LOTE,
                              SEQUENCIAL_ITEM_PEDIDO, SEQUENCIAL_PRODUTO, PESO)
                              VALUES (?, ?, ?, ?))") {}

    void run() {
        write_reference_data();
        for (int day = 0; day < options_.days; ++day) {
            // Days are written oldest first and end on the last day itself: with 3 days up to
            // 2024-01-10, day 0 is 2024-01-08.
            const Day slaughter = last_day_ - std::chrono::days{options_.days - 1 - day};
            for (int company : {1, 2}) write_day(day, slaughter, company);
        }
    }

  private:
    void write_reference_data() {
        const std::vector<unsigned char> logo = make_logo();
        for (const Company& c : kCompanies) {
            // The blob is only a view of `logo`, which lives until this method ends. Companies
            // without a logo get NULL.
            company_.row(c.code, c.name, c.sif, c.city, c.state,
                         c.logo ? std::optional<Blob>(Blob(logo)) : std::nullopt);
            if (c.demo_user_sees) user_company_.row(options_.demo_user, c.code);
            if (c.has_settings) settings_.row(c.code, c.emission_date);
        }
        for (const Line& l : kLines) {
            line_.row(l.id, l.company, l.description, l.process, l.active, l.sif, l.place);
        }
        for (const Family& f : kFamilies) {
            family_.row(f.id, f.code, f.description, f.group, f.active);
        }
        for (const MaterialFamily& m : kMaterialFamilies)
            material_family_.row(m.material, m.family);
        for (const Product& p : kProducts) product_.row(p.id, p.code, p.description, p.material);
        int code = kFirstCustomer;
        for (const char* name : kCustomers) customer_.row(code++, name);
        for (const Chamber& c : kChambers) {
            chamber_.row(c.id, c.code, c.number, c.description, c.company);
            for (int rail = 1; rail <= kAddressesPerChamber; ++rail) {
                address_.row(
                    address_id(c.id, rail), c.id,
                    "CÂMARA " + zero_padded(c.number, 2) + " - TRILHO " + zero_padded(rail, 2));
            }
        }
        for (const Destination& d : kDestinations) {
            destination_.row(d.id, d.code, d.description, d.traceability_class, d.active);
        }
    }

    // Gives each rail its own number: chamber 1 has 1 to 4, and chamber 4 with rail 3 gives 3 * 4
    // + 3 = 15. A rail above kAddressesPerChamber would take a number of the next chamber.
    static int address_id(int chamber, int rail) {
        return (chamber - 1) * kAddressesPerChamber + rail;
    }

    // Heads are shared out among the slaughtering companies: every fourth head is company 2's.
    int heads_of(int company) const {
        int count = 0;
        for (int head = 0; head < options_.heads_per_day; ++head) {
            // With 10 heads a day, heads 3 and 7 go to company 2 and the other 8 to company 1.
            // With fewer than 4 heads a day company 2 gets none, and write_day returns at once.
            if ((head % 4 == 3 ? 2 : 1) == company) ++count;
        }
        return count;
    }

    // Shipped lot line product of a quarter; `head` numbers the company's carcasses of the day.
    static int product_of(QuarterKind kind, int head) {
        // The exceptions follow the head number, not chance, so even small runs contain them: head
        // 3 gives a saw cut, head 6 an export hindquarter, head 1 a loose forequarter, head 2 a
        // plate without material. The side plays no part, so both halves of a carcass get the same
        // products.
        switch (kind) {
            case kHindCut:
                if (head % 10 == 3) return kHindquarterSaw;
                if (head % 10 == 6) return kHindquarterExport;
                return kHindquarter;
            case kForeCut:
                return head % 8 == 1 ? kForequarterLoose : kForequarter;
            case kPlateCut:
                return head % 9 == 2 ? kPlateNoMaterial : kPlate;
        }
        return kHindquarter;
    }

    // The product the customer ordered: export hindquarters are sold as plain hindquarters.
    static int ordered_product(int shipped_product) {
        // Only the order item uses this product; the shipped lot keeps the real one. An export
        // quarter is thus a lot of product 103 under an item for product 101.
        return shipped_product == kHindquarterExport ? kHindquarter : shipped_product;
    }

    // 'C' and empty origins never reach the report; 'Q' is an ordinary quartering.
    static const char* origin_of(QuarterKind kind, int side, int head) {
        // In each 12 heads three of the 72 quarters are exceptions: a side 2 forequarter of head
        // 4, a side 1 hindquarter of head 10 and a side 1 plate of head 7. The null pointer of the
        // last is stored as NULL.
        if (head % 12 == 4 && side == 2 && kind == kForeCut) return "C";
        if (head % 12 == 10 && side == 1 && kind == kHindCut) return "C";
        if (head % 12 == 7 && side == 1 && kind == kPlateCut) return nullptr;
        return "Q";
    }

    // One draw per quarter, giving 55 to just under 75 kg for a hindquarter, 45 to 60 for a
    // forequarter and 15 to 25 for a plate.
    int grams_of(QuarterKind kind) {
        switch (kind) {
            case kHindCut:
                return 55000 + static_cast<int>(random_.below(20000));
            case kForeCut:
                return 45000 + static_cast<int>(random_.below(15000));
            case kPlateCut:
                return 15000 + static_cast<int>(random_.below(10000));
        }
        return 0;
    }

    std::optional<int> storage_address(int company, int head) {
        // Heads 9, 19, 29 and so on leave before a draw is made, so changing this condition also
        // shifts the random sequence for later rows.
        if (head % 10 == 9) return std::nullopt;  // still on the slaughter floor
        std::vector<int> chambers;
        for (const Chamber& c : kChambers) {
            if (c.company == company) chambers.push_back(c.id);
        }
        const int chamber = chambers[random_.below(static_cast<std::int64_t>(chambers.size()))];
        return address_id(chamber, 1 + static_cast<int>(random_.below(kAddressesPerChamber)));
    }

    // Writes one company's slaughter day. Lots, documents and carcasses are stored as the heads
    // are counted, but quarters are only collected, since their entry lots need the shipped lot
    // keys that write_orders assigns.
    void write_day(int day, Day slaughter, int company) {
        const int heads = heads_of(company);
        if (heads == 0) return;
        const std::string slaughter_date = date_time(slaughter);

        std::vector<Quarter> quarters;
        quarters.reserve(static_cast<std::size_t>(heads) * 6);
        std::int64_t lot_id = 0;
        int lot_destination = 0;
        for (int head = 0; head < heads; ++head) {
            const int lot = head / kHeadsPerLot;
            // A new lot starts at heads 0, 10, 20 and so on, so 25 heads make three lots, the last
            // with 5. The lot's sequence number restarts at 1 for each day and company, while its
            // key runs on through the whole run.
            if (head % kHeadsPerLot == 0) {
                lot_id = kFirstLot + lots_++;
                // Rotates the destinations over lots, days and companies: lot 3 on day 1 for
                // company 2 gives 1 + (3 + 1 + 1) % 4 = 2.
                lot_destination = 1 + (lot + day + company - 1) % kActiveDestinations;
                const int line = company == 1 ? (lot % 2 == 0 ? 1 : 2) : (lot % 2 == 0 ? 5 : 6);
                lot_.row(lot_id, lot + 1, slaughter_date, line, lot_destination);
            }

            const std::int64_t carcass = kFirstCarcass + carcasses_++;
            // Two heads in three are traced; heads 2, 5, 8 and so on are not, and they get neither
            // a document row nor a document key.
            const bool traced = head % 3 != 2;
            std::optional<std::int64_t> document;
            if (traced) {
                document = kFirstDocument + documents_++;
                document_.row(*document, "10535" + zero_padded(random_.below(10000000000LL), 10));
            }
            const std::string ear_tag = zero_padded(random_.below(1000000), 6);
            int final_destination = lot_destination;
            // For heads 5, 12, 19 and so on the final destination always differs from the lot's:
            // home market becomes 1, and the others become home market.
            if (head % 7 == 5) final_destination = lot_destination == kHomeMarket ? 1 : kHomeMarket;
            carcass_.row(carcass, lot_id, company, head + 1, slaughter_date, document, ear_tag,
                         traced ? "S" : "N", final_destination, storage_address(company, head));

            for (int side = 1; side <= 2; ++side) {
                for (QuarterKind kind : {kHindCut, kForeCut, kPlateCut}) {
                    quarters.push_back({kFirstQuarter + quarters_++, carcass, side,
                                        origin_of(kind, side, head), grams_of(kind),
                                        product_of(kind, head), std::nullopt});
                }
            }
        }

        // Has to run before the loop below: it sets shipped_lot in the quarters, and a quarter
        // left without one is stored as an entry lot with a NULL link.
        write_orders(day, slaughter + std::chrono::days{1}, company, quarters);

        for (const Quarter& q : quarters) {
            // Entry lot and box run in step with the quarter, one of each per quarter: quarter
            // 2000005 gets entry lot 3000005 and box 4000005.
            const std::int64_t entry_lot = kFirstEntryLot + (q.id - kFirstQuarter);
            entry_lot_.row(entry_lot, kFirstBox + (q.id - kFirstQuarter), q.shipped_lot);
            quarter_.row(q.id, q.carcass, entry_lot, q.side, q.origin, q.grams / 1000.0);
        }
    }

    // Ships about eleven quarters in twelve on orders invoiced on `shipping`: at least three orders
    // per day and company, alternating between a morning and an afternoon invoicing time, so one
    // day has two shipping times and each time usually more than one order. The orders of one
    // time leave on packing lists of up to kOrdersPerTruck orders, except every fourth order,
    // which has none.
    void write_orders(int day, Day shipping, int company, std::vector<Quarter>& quarters) {
        std::vector<std::size_t> shipped;
        for (std::size_t i = 0; i < quarters.size(); ++i) {
            if (random_.below(12) != 0) shipped.push_back(i);
        }
        if (shipped.empty()) return;
        // 500 shipped quarters make 12 orders; 100 would make 2 and are raised to 3. The outer
        // minimum covers tiny days: 2 shipped quarters make 2 orders, so there are never more
        // orders than quarters.
        const std::size_t order_count =
            std::min(shipped.size(), std::max<std::size_t>(3, shipped.size() / kQuartersPerOrder));
        std::vector<std::vector<std::size_t>> orders(order_count);
        // The first quarters are dealt one to each order, so no order stays empty; the rest go to
        // orders at random.
        for (std::size_t j = 0; j < shipped.size(); ++j) {
            const std::size_t order =
                j < order_count ? j
                                : static_cast<std::size_t>(
                                      random_.below(static_cast<std::int64_t>(order_count)));
            orders[order].push_back(shipped[j]);
        }

        // The times shift with the day so that they aren't the same each day: day 5 invoices at
        // 08:10 and at 14:40.
        const int times[2] = {8 * 3600 + (day % 4) * 600, 14 * 3600 + 1800 + (day % 3) * 300};
        std::map<std::pair<int, std::size_t>, std::int64_t> trucks;  // (slot, truck) -> list
        for (std::size_t o = 0; o < order_count; ++o) {
            const int slot = static_cast<int>(o % 2);
            const std::string invoiced = date_time(shipping, times[slot]);
            // Counts orders over all days and companies, so the patterns below that use its
            // remainder carry on from one day to the next.
            const std::int64_t number = orders_++;
            std::optional<std::int64_t> packing_list;
            if (number % 4 != 2) {  // every fourth order is collected by the customer
                // o / 2 is the order's position within its invoicing time: orders 1, 3, 5, 7, 9
                // and 11 share the first afternoon truck, and order 13 opens the second. Orders
                // without a list still take up a position, so a truck may carry fewer than six.
                auto [truck, added] =
                    trucks.try_emplace({slot, o / 2 / kOrdersPerTruck}, kFirstPackingList);
                if (added) {
                    // The value given to try_emplace only fills the slot; the real key is taken
                    // here, when the truck is new. A list is thus written with its first order,
                    // and a truck whose orders all go without one uses up no number.
                    truck->second = kFirstPackingList + packing_lists_++;
                    packing_list_.row(truck->second, company, invoiced,
                                      date_time(shipping, times[slot] + 2 * 3600));
                }
                packing_list = truck->second;
            }
            const std::int64_t order = kFirstOrder + number;
            const int customer =
                kFirstCustomer +
                static_cast<int>(random_.below(static_cast<std::int64_t>(std::size(kCustomers))));
            order_.row(order, "PV" + std::to_string(company) + "-" + zero_padded(number + 1, 6),
                       company, customer, invoiced, packing_list);

            // Each order has one outgoing invoice, some a second one and some an "E" invoice too.
            // Order number 13 meets both conditions (13 % 4 = 1, 13 % 5 = 3) and gets three, of
            // which TELVA_VEN.NOTAS_PEDIDO joins only the two of type "S".
            write_invoice(order, company, "S", invoiced);
            if (number % 4 == 1) write_invoice(order, company, "S", invoiced);
            if (number % 5 == 3) write_invoice(order, company, "E", invoiced);

            std::map<int, std::int64_t> items;  // ordered product -> order item
            // emplace ignores a product that is already there, so quarters of one ordered product
            // share an item. The 0 is replaced in the next loop, which writes the items before the
            // shipped lots that refer to them.
            for (std::size_t i : orders[o]) items.emplace(ordered_product(quarters[i].product), 0);
            for (auto& [product, item] : items) {
                item = kFirstOrderItem + order_items_++;
                order_item_.row(item, order, product);
            }
            for (std::size_t i : orders[o]) {
                Quarter& q = quarters[i];
                // Writes through the reference into the caller's vector, which is how write_day
                // learns the key. Each quarter gets a shipped lot of its own.
                q.shipped_lot = kFirstShippedLot + shipped_lots_++;
                shipped_lot_.row(*q.shipped_lot, items.at(ordered_product(q.product)), q.product,
                                 q.grams / 1000.0);
            }
        }
    }

    void write_invoice(std::int64_t order, int company, const char* kind,
                       const std::string& issued) {
        std::int64_t& next_number = invoice_numbers_[company];
        // A company's entry starts at 0 when first looked up, which means no invoice yet. Numbers
        // then run from 10001 for company 1 and 20001 for company 2, with "S" and "E" invoices in
        // one series.
        if (next_number == 0) next_number = company * 10000 + 1;
        invoice_.row(kFirstInvoice + invoices_++, company, next_number++, "1", kind, order, issued);
    }

    // A reference, not a copy: the caller's options must outlive the generator.
    const SampleOptions& options_;
    Random random_;
    const Day last_day_;

    // Added to the first key of each range and never set back between days or companies, which
    // keeps the keys unique within a run.
    std::int64_t lots_ = 0, documents_ = 0, carcasses_ = 0, quarters_ = 0, orders_ = 0;
    std::int64_t order_items_ = 0, shipped_lots_ = 0, packing_lists_ = 0, invoices_ = 0;
    std::map<int, std::int64_t> invoice_numbers_;

    Insert company_, user_company_, settings_, line_, family_, material_family_, product_,
        customer_, chamber_, address_, destination_, lot_, document_, carcass_, entry_lot_,
        quarter_, packing_list_, order_, invoice_, order_item_, shipped_lot_;
};

std::int64_t count_rows(sqlite3* db, const std::string& table) {
    // The quotes are needed because the dot is part of the table's name; without them SQLite would
    // read the part before it as a database name. The count covers the whole table, including rows
    // that were there before the run.
    const std::string sql = "SELECT COUNT(*) FROM \"" + table + "\"";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        fail(db, sql);
    }
    std::int64_t count = 0;
    if (sqlite3_step(statement) == SQLITE_ROW) count = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return count;
}

// Runs before the savepoint is opened, so bad options throw without touching the database.
void validate(const SampleOptions& options) {
    if (options.days < 1 || options.days > 3660) {
        throw std::invalid_argument(
            "fábrica de exemplo: o número de dias deve estar entre 1 e 3660");
    }
    if (options.heads_per_day < 1 || options.heads_per_day > 100000) {
        throw std::invalid_argument(
            "fábrica de exemplo: o número de cabeças por dia deve estar entre 1 e 100000");
    }
    // This check is what lets the Generator dereference the parsed day.
    if (!parse_day(options.last_day)) {
        throw std::invalid_argument(
            "fábrica de exemplo: o último dia de abate deve ser uma data AAAA-MM-DD de 1900-01-01 "
            "a 9998-12-30, não \"" +
            options.last_day + "\"");
    }
    if (options.demo_user.empty() || options.demo_user.size() > 30) {
        throw std::invalid_argument(
            "fábrica de exemplo: o usuário de demonstração deve ter de 1 a 30 caracteres");
    }
}

}  // namespace

// The first table follows the colon after a space and later ones after a comma. With no tables the
// line ends at the colon.
std::string SampleSummary::one_line() const {
    std::string line = "fábrica de exemplo: " + std::to_string(options.days) + " dias, " +
                       std::to_string(options.heads_per_day) + " cabeças/dia, semente " +
                       std::to_string(options.seed) + ":";
    const char* separator = " ";
    for (const auto& [table, rows] : rows_per_table) {
        line += separator + table + ' ' + std::to_string(rows);
        separator = ", ";
    }
    return line;
}

SampleSummary write_sample_data(sqlite3* db, const SampleOptions& options) {
    validate(options);
    // A savepoint also works inside a transaction the caller has open, where BEGIN would fail. It
    // also spares a separate commit for each row.
    exec(db, "SAVEPOINT write_sample_data");
    SampleSummary summary;
    summary.options = options;
    try {
        // The generator is a temporary, so its statements are finalized at the end of this line,
        // before the tables are counted and the savepoint is released. If run() throws, they are
        // gone before the rollback.
        Generator(db, options).run();
        for (const char* table : kSampleTables) {
            summary.rows_per_table.emplace_back(table, count_rows(db, table));
        }
        exec(db, "RELEASE write_sample_data");
    } catch (...) {
        // ROLLBACK TO undoes the rows but leaves the savepoint open, so RELEASE must follow. Both
        // call sqlite3_exec directly because exec() could throw here and hide the error that is
        // passed on below.
        sqlite3_exec(db, "ROLLBACK TO write_sample_data", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "RELEASE write_sample_data", nullptr, nullptr, nullptr);
        throw;
    }
    return summary;
}

}  // namespace shipmap::plantdb

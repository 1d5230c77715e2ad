/*
 * Checks the plant schema and the sample data writer by building plants in SQLite in-memory
 * databases and questioning them with SQL. A test either creates the schema alone or calls sample,
 * which creates the schema and then fills it; the data can only be written after the schema
 * exists. Results come back through rows and count as text and integers, while dump turns a whole
 * database into one string so that two states can be compared. Many tests are tables of cases run
 * by one loop, where the SQL counts offending rows (expected 0) or rows showing a wanted case
 * (expected within bounds). report_rows supplies the shared join text for the tests that look at
 * the data as the report does.
 */
#include "plantdb/sample.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "plantdb/schema.h"

namespace shipmap::plantdb {
namespace {

// Owns one private in-memory SQLite connection. Each ":memory:" open gives a separate empty
// database, so tests cannot see each other's rows and the content disappears when the object is
// destroyed.
class Database {
  public:
    // The result of the open is checked because a failed open would otherwise show up later, as
    // confusing errors from the first statement run on the handle.
    Database() {
        if (sqlite3_open(":memory:", &db_) != SQLITE_OK) throw std::runtime_error("open failed");
    }
    // Also runs on a moved-from object, where the handle is null; sqlite3_close treats null as a
    // no-op. SQLite refuses this close while prepared statements are outstanding, which is why
    // rows and dump finalize theirs once read.
    ~Database() { sqlite3_close(db_); }
    // Takes the handle and leaves null behind, so that only the new object closes the connection.
    // sample needs this constructor to be able to return a Database by value.
    Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
    // A copy would hold the same handle and both destructors would close it, hence no copying.
    // Assignment is ruled out in both forms below, so an object keeps the connection it was built
    // with until it is moved from or destroyed.
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    Database& operator=(Database&&) = delete;

    // Lends the handle without giving up ownership: callers must not close it or keep it beyond
    // this object. A const Database still yields a writable handle, so const here does not protect
    // the content.
    sqlite3* get() const { return db_; }

  private:
    // Null only in a moved-from object, since the constructor throws when the open fails.
    sqlite3* db_ = nullptr;
};

// Gives a plant ready to query: schema first, then the data for the given options, the defaults
// when none are passed. An exception from either call passes through to the test after the local
// Database has closed its connection.
Database sample(const SampleOptions& options = {}) {
    Database db;
    create_plant_schema(db.get());
    write_sample_data(db.get(), options);
    return db;
}

// Every row of `sql`, each value as text ("NULL" for null); throws with SQLite's message.
std::vector<std::vector<std::string>> rows(sqlite3* db, const std::string& sql) {
    // Starts as null so that a failed prepare leaves nothing to finalize, which lets the error
    // path below simply throw.
    sqlite3_stmt* statement = nullptr;
    // The -1 makes SQLite read the statement up to its terminating zero. Unknown tables and
    // columns are reported here, before any row is read, so even a query on an empty table proves
    // that its names exist.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        // The statement's text is added because many queries are assembled from pieces, and
        // SQLite's message alone would not tell which one failed.
        throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in: " + sql);
    }
    std::vector<std::vector<std::string>> result;
    // Kept outside the loop because its last value tells a normal end (SQLITE_DONE) from an error
    // in the middle of the rows.
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            // SQLite converts numbers to text here, and a null pointer stands for SQL NULL. The
            // bytes belong to the statement and last only until the next step, so the string built
            // below has to copy them.
            const unsigned char* text = sqlite3_column_text(statement, i);
            // A stored text 'NULL' and a real NULL look the same in this result. Where the
            // difference matters, use dump, which tags each value by its kind.
            row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
        }
        result.push_back(std::move(row));
    }
    // Finalized before the check on rc, so the statement is released on the throwing path too.
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string(sqlite3_errmsg(db)));
    return result;
}

// Runs a query that must give exactly one row of one column and returns it as an integer. An SQL
// NULL arrives as the text "NULL" and makes std::stoll throw, so a SUM over no rows fails loudly
// instead of passing for 0.
std::int64_t count(sqlite3* db, const std::string& sql) {
    const auto result = rows(db, sql);
    // Guards the indexing below: a grouped query that finds nothing returns no row at all, and a
    // query selecting two columns is a mistake in the test rather than a count.
    if (result.size() != 1 || result[0].size() != 1)
        throw std::runtime_error("not a count: " + sql);
    return std::stoll(result[0][0]);
}

// Names of the tables present, sorted by name. The fixed order matters to dump, whose output must
// not depend on the order in which the tables were created.
std::vector<std::string> table_names(sqlite3* db) {
    std::vector<std::string> names;
    for (const auto& row :
         rows(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        names.push_back(row[0]);
    }
    return names;
}

// The whole database as text: the schema, then every table's rows in primary-key order with each
// value tagged by its storage class, so 1, 1.0 and '1' differ.
std::string dump(sqlite3* db) {
    // Grows into the text that is compared. Two databases are equal for these tests when their
    // strings are equal, so everything added must come in an order fixed by the content.
    std::string out;
    // Indexes are listed as well as tables. The ones SQLite makes by itself for keys have no SQL
    // text, and rows turns that null into "NULL" instead of a null pointer.
    for (const auto& row : rows(db, "SELECT type, name, sql FROM sqlite_master ORDER BY name")) {
        out.append(row[0]).append(1, ' ').append(row[1]).append(1, ' ').append(row[2]).append(1,
                                                                                              '\n');
    }
    for (const std::string& table : table_names(db)) {
        std::string key;
        for (const auto& row : rows(db, "SELECT name FROM pragma_table_info('" + table +
                                            "') WHERE pk > 0 ORDER BY pk")) {
            if (!key.empty()) key += ", ";
            key += row[0];
        }
        // The quotes are needed because the table names contain a dot: without them SQLite would
        // read TELVA_PEC.DIA as table DIA in a database called TELVA_PEC. A table without a
        // primary key would leave ORDER BY empty and fail to prepare, so dump depends on each
        // table having one.
        const std::string sql = "SELECT * FROM \"" + table + "\" ORDER BY " + key;
        // A statement of its own rather than a call to rows, because rows returns plain text and
        // loses the storage class that the tags below record.
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db));
        }
        out.append("== ").append(table).append(1, '\n');
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                // Scratch space for one formatted value. The longest content is a double with 17
                // significant digits, sign, point and exponent, about 25 characters with the tag,
                // so 40 is enough.
                char number[40];
                // The type is asked before any value is fetched, since the column functions may
                // convert a value and its original class could no longer be told. A row holding 1,
                // NULL and 'X' comes out as i1|n|tX| with this switch.
                switch (sqlite3_column_type(statement, i)) {
                    case SQLITE_INTEGER:
                        out += 'i';
                        out += std::to_string(sqlite3_column_int64(statement, i));
                        break;
                    case SQLITE_FLOAT:
                        // Seventeen significant digits are enough to tell any two different
                        // doubles apart. With fewer, weights that differ only in the last bits
                        // would print alike and a change between two runs would go unnoticed.
                        std::snprintf(number, sizeof number, "f%.17g",
                                      sqlite3_column_double(statement, i));
                        out += number;
                        break;
                    case SQLITE_TEXT:
                        out += 't';
                        out += reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                        break;
                    case SQLITE_BLOB: {
                        // Blobs are written as two hex digits per byte, since they may contain
                        // zero bytes that would cut a C string short. The bytes of "BM" come out
                        // as b424d.
                        const auto* bytes =
                            static_cast<const unsigned char*>(sqlite3_column_blob(statement, i));
                        out += 'b';
                        for (int b = 0; b < sqlite3_column_bytes(statement, i); ++b) {
                            std::snprintf(number, sizeof number, "%02x", bytes[b]);
                            out += number;
                        }
                        break;
                    }
                    default:
                        // The remaining class is NULL. The bare tag differs from a stored text
                        // 'n', which is written as tn.
                        out += "n";
                }
                // Ends each value, the last one included, so that neighbouring values do not run
                // together.
                out += '|';
            }
            out += '\n';
        }
        sqlite3_finalize(statement);
    }
    return out;
}

// ---- schema -----------------------------------------------------------------------------------

TEST(PlantSchema, NamesEveryColumnTheReportStatementsRead) {
    // Selects the listed columns from the still empty tables. No rows are needed, because a
    // missing table or column already makes the statement fail to prepare.
    Database db;
    create_plant_schema(db.get());
    const std::pair<const char*, const char*> columns[] = {
        {"TELVA_FIS.EMPRESA", "CODIGO_EMPRESA, SIF, CIDADE, UF, LOGOTIPO"},
        {"TELVA_PCP.LINHA_PRODUCAO",
         "ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, TIPO_PROCESSO, SIF, LOCAL_PRODUCAO"},
        {"TELVA_PCP.FAMILIA",
         "ID_FAMILIA, CODIGO_FAMILIA, DESCRICAO, ATIVO, REFERENCIA_RASTREABILIDADE"},
        {"TELVA_PCP.FAMILIA_MATERIA_PRIMA", "CODIGO_MATERIAL, ID_FAMILIA"},
        {"TELVA_VEN.PRODUTO", "SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, CODIGO_MATERIAL"},
        {"TELVA_FIN.CLIENTE", "CODIGO_CLIENTE, RAZAO_SOCIAL"},
        {"TELVA_VEN.PEDIDO",
         "SEQUENCIAL_PEDIDO, NUMERO_PEDIDO, CODIGO_CLIENTE, DATA_FATURAMENTO, "
         "SEQUENCIAL_ROMANEIO, CODIGO_EMPRESA"},
        {"TELVA_VEN.ITEM_PEDIDO", "SEQUENCIAL_ITEM_PEDIDO, SEQUENCIAL_PEDIDO, SEQUENCIAL_PRODUTO"},
        {"TELVA_VEN.ITEM_PEDIDO_LOTE",
         "ID_ITEM_PEDIDO_LOTE, SEQUENCIAL_ITEM_PEDIDO, SEQUENCIAL_PRODUTO, PESO"},
        {"TELVA_VEN.ROMANEIO", "SEQUENCIAL_ROMANEIO, DATA, DATA_SAIDA"},
        {"TELVA_PCP.LOTE_ENTRADA", "ID_LOTE_ENTRADA, ID_ITEM_PEDIDO_LOTE, NUMERO_CAIXA"},
        {"TELVA_PCP.QUARTEIO", "ID_REGISTRO_ABATE, ID_LOTE_ENTRADA, BANDA, ORIGEM"},
        {"TELVA_MAT.CAMARA", "ID_CAMARA, CODIGO_CAMARA, NUMERO_CAMARA, DESCRICAO"},
        {"TELVA_MAT.ENDERECO_ALMOXARIFADO", "ID_ENDERECO_ALMOXARIFADO, ID_CAMARA"},
        {"TELVA_PEC.DESTINO_ABATE",
         "ID_DESTINO_ABATE, SIGLA, DESCRICAO, CLASSIFICACAO_RASTREABILIDADE, ATIVO"},
        {"TELVA_PEC.DIA", "ID_DIA, NUMERO_DIA"},
        {"TELVA_PEC.LOTE_ABATE", "ID_LOTE_ABATE, SEQUENCIA, ID_DESTINO_ABATE, ID_LINHA_PRODUCAO"},
        {"TELVA_PEC.REGISTRO_ABATE",
         "ID_REGISTRO_ABATE, ID_LOTE_ABATE, CODIGO_EMPRESA, SEQUENCIA_ABATE, DATA_ABATE, ID_DIA, "
         "NUMERO_BRINCO, PROCEDENCIA_FINAL, ID_ENDERECO_ALMOXARIFADO, RASTREADO"},
        {"TELVA_PEC.PARAMETROS", "CODIGO_EMPRESA, DATA_EMISSAO_RELATORIO"},
        {"TELVA.USUARIO_EMPRESA", "USUARIO, CODIGO_EMPRESA"},
        {"TELVA_FIS.NOTA_FISCAL",
         "ID_NOTA_FISCAL, CODIGO_EMPRESA, NUMERO_NOTA, SERIE, TIPO_NOTA, SEQUENCIAL_PEDIDO, "
         "DATA_EMISSAO"},
        {"DUAL", "DUMMY"},
    };
    // Table names are quoted for their dots, but column names are left bare on purpose of the
    // check: SQLite can take an unknown double-quoted name for a string literal, and a missing
    // column would then pass.
    for (const auto& [table, names] : columns) {
        EXPECT_NO_THROW(rows(db.get(), std::string("SELECT ") + names + " FROM \"" + table + '"'))
            << table;
    }
}

// Types the report layouts and the stored routines depend on.
TEST(PlantSchema, DeclaresTheTypesOthersRelyOn) {
    Database db;
    create_plant_schema(db.get());
    const struct {
        const char* table;
        const char* column;
        const char* type;
    } cases[] = {
        {"TELVA_VEN.PRODUTO", "CODIGO_PRODUTO", "VARCHAR2(10)"},
        {"TELVA_VEN.PEDIDO", "NUMERO_PEDIDO", "VARCHAR2(15)"},
        {"TELVA_VEN.PEDIDO", "DATA_FATURAMENTO", "DATE"},
        {"TELVA_VEN.ITEM_PEDIDO_LOTE", "PESO", "NUMBER(12,3)"},
        {"TELVA_PCP.QUARTEIO", "BANDA", "NUMBER(1)"},
        {"TELVA_PEC.DESTINO_ABATE", "CLASSIFICACAO_RASTREABILIDADE", "VARCHAR2(1)"},
        {"TELVA_PEC.DESTINO_ABATE", "SIGLA", "VARCHAR2(5)"},
        {"TELVA_PEC.DIA", "NUMERO_DIA", "VARCHAR2(20)"},
        {"TELVA_PEC.REGISTRO_ABATE", "NUMERO_BRINCO", "VARCHAR2(20)"},
        {"TELVA_PEC.REGISTRO_ABATE", "RASTREADO", "VARCHAR2(1)"},
        {"TELVA_PEC.REGISTRO_ABATE", "DATA_ABATE", "DATE"},
        {"TELVA_PEC.LOTE_ABATE", "ID_LINHA_PRODUCAO", "NUMBER(6)"},
        {"TELVA_PEC.LOTE_ABATE", "SEQUENCIA", "NUMBER(6)"},
        {"TELVA_MAT.CAMARA", "CODIGO_CAMARA", "NUMBER(6)"},
        {"TELVA_FIS.EMPRESA", "LOGOTIPO", "BLOB"},
        {"TELVA.USUARIO_EMPRESA", "USUARIO", "VARCHAR2(30)"},
        {"TELVA.USUARIO_EMPRESA", "CODIGO_EMPRESA", "NUMBER(4)"},
        {"TELVA_FIS.NOTA_FISCAL", "ID_NOTA_FISCAL", "NUMBER(10)"},
        {"TELVA_FIS.NOTA_FISCAL", "CODIGO_EMPRESA", "NUMBER(4)"},
        {"TELVA_FIS.NOTA_FISCAL", "NUMERO_NOTA", "NUMBER(9)"},
        {"TELVA_FIS.NOTA_FISCAL", "SERIE", "VARCHAR2(3)"},
        {"TELVA_FIS.NOTA_FISCAL", "TIPO_NOTA", "VARCHAR2(1)"},
        {"TELVA_FIS.NOTA_FISCAL", "SEQUENCIAL_PEDIDO", "NUMBER(10)"},
        {"TELVA_FIS.NOTA_FISCAL", "DATA_EMISSAO", "DATE"},
    };
    // The expected value is one row with one type. A column that does not exist gives no row at
    // all, so it fails here just as a changed type does, and the comparison is with the declared
    // text, not with SQLite's affinity.
    for (const auto& c : cases) {
        EXPECT_EQ(rows(db.get(), std::string("SELECT type FROM pragma_table_info('") + c.table +
                                     "') WHERE name = '" + c.column + "'"),
                  (std::vector<std::vector<std::string>>{{c.type}}))
            << c.table << '.' << c.column;
    }
    // Both columns of this table must belong to the primary key, so that one user can have several
    // companies and one company several users, while the same pair cannot be entered twice.
    EXPECT_EQ(count(db.get(),
                    "SELECT COUNT(*) FROM pragma_table_info('TELVA.USUARIO_EMPRESA') WHERE pk > 0"),
              2);
}

// Asks for an index led by each column, not merely containing it. An index on (A, B) helps a
// lookup by A but generally not one by B alone, so a column in second place needs another index of
// its own.
TEST(PlantSchema, IndexesEveryColumnTheStatementsJoinOrFilterOn) {
    Database db;
    create_plant_schema(db.get());
    const std::pair<const char*, const char*> columns[] = {
        {"TELVA_FIS.EMPRESA", "CODIGO_EMPRESA"},
        {"TELVA_PCP.LINHA_PRODUCAO", "ID_LINHA_PRODUCAO"},
        {"TELVA_PCP.LINHA_PRODUCAO", "CODIGO_EMPRESA"},
        {"TELVA_PCP.FAMILIA", "ID_FAMILIA"},
        {"TELVA_PCP.FAMILIA", "CODIGO_FAMILIA"},
        {"TELVA_PCP.FAMILIA", "REFERENCIA_RASTREABILIDADE"},
        {"TELVA_PCP.FAMILIA_MATERIA_PRIMA", "CODIGO_MATERIAL"},
        {"TELVA_PCP.FAMILIA_MATERIA_PRIMA", "ID_FAMILIA"},
        {"TELVA_VEN.PRODUTO", "SEQUENCIAL_PRODUTO"},
        {"TELVA_VEN.PRODUTO", "CODIGO_MATERIAL"},
        {"TELVA_FIN.CLIENTE", "CODIGO_CLIENTE"},
        {"TELVA_VEN.PEDIDO", "SEQUENCIAL_PEDIDO"},
        {"TELVA_VEN.PEDIDO", "CODIGO_CLIENTE"},
        {"TELVA_VEN.PEDIDO", "CODIGO_EMPRESA"},
        {"TELVA_VEN.PEDIDO", "SEQUENCIAL_ROMANEIO"},
        {"TELVA_VEN.ITEM_PEDIDO", "SEQUENCIAL_ITEM_PEDIDO"},
        {"TELVA_VEN.ITEM_PEDIDO", "SEQUENCIAL_PEDIDO"},
        {"TELVA_VEN.ITEM_PEDIDO", "SEQUENCIAL_PRODUTO"},
        {"TELVA_VEN.ITEM_PEDIDO_LOTE", "ID_ITEM_PEDIDO_LOTE"},
        {"TELVA_VEN.ITEM_PEDIDO_LOTE", "SEQUENCIAL_ITEM_PEDIDO"},
        {"TELVA_VEN.ITEM_PEDIDO_LOTE", "SEQUENCIAL_PRODUTO"},
        {"TELVA_VEN.ROMANEIO", "SEQUENCIAL_ROMANEIO"},
        {"TELVA_PCP.LOTE_ENTRADA", "ID_LOTE_ENTRADA"},
        {"TELVA_PCP.LOTE_ENTRADA", "ID_ITEM_PEDIDO_LOTE"},
        {"TELVA_PCP.LOTE_ENTRADA", "NUMERO_CAIXA"},
        {"TELVA_PCP.QUARTEIO", "ID_REGISTRO_ABATE"},
        {"TELVA_PCP.QUARTEIO", "ID_LOTE_ENTRADA"},
        {"TELVA_MAT.CAMARA", "ID_CAMARA"},
        {"TELVA_MAT.ENDERECO_ALMOXARIFADO", "ID_ENDERECO_ALMOXARIFADO"},
        {"TELVA_MAT.ENDERECO_ALMOXARIFADO", "ID_CAMARA"},
        {"TELVA_PEC.DESTINO_ABATE", "ID_DESTINO_ABATE"},
        {"TELVA_PEC.DIA", "ID_DIA"},
        {"TELVA_PEC.LOTE_ABATE", "ID_LOTE_ABATE"},
        {"TELVA_PEC.LOTE_ABATE", "ID_DESTINO_ABATE"},
        {"TELVA_PEC.LOTE_ABATE", "ID_LINHA_PRODUCAO"},
        {"TELVA_PEC.REGISTRO_ABATE", "ID_REGISTRO_ABATE"},
        {"TELVA_PEC.REGISTRO_ABATE", "ID_LOTE_ABATE"},
        {"TELVA_PEC.REGISTRO_ABATE", "CODIGO_EMPRESA"},
        {"TELVA_PEC.REGISTRO_ABATE", "DATA_ABATE"},
        {"TELVA_PEC.REGISTRO_ABATE", "ID_DIA"},
        {"TELVA_PEC.REGISTRO_ABATE", "PROCEDENCIA_FINAL"},
        {"TELVA_PEC.REGISTRO_ABATE", "ID_ENDERECO_ALMOXARIFADO"},
        {"TELVA_PEC.PARAMETROS", "CODIGO_EMPRESA"},
        {"TELVA.USUARIO_EMPRESA", "USUARIO"},
        {"TELVA_FIS.NOTA_FISCAL", "SEQUENCIAL_PEDIDO"},
    };
    for (const auto& [table, column] : columns) {
        EXPECT_GE(count(db.get(), std::string("SELECT COUNT(*) FROM pragma_index_list('") + table +
                                      "') il, pragma_index_info(il.name) ii "
                                      "WHERE ii.seqno = 0 AND ii.name = '" +
                                      column + "'"),
                  1)
            << table << '.' << column << " leads no index";
    }
}

// Creating the schema twice must raise SQLite's own "already exists" message and leave the
// database as it was. The dump covers both the schema text and the rows, so a half-finished second
// creation would show as a difference.
TEST(PlantSchema, SecondCreationFailsWithSqliteMessageAndChangesNothing) {
    Database db;
    create_plant_schema(db.get());
    const std::string before = dump(db.get());
    try {
        create_plant_schema(db.get());
        // Reached only if the second creation did not throw. FAIL also leaves the test, so the
        // comparison after the block is then skipped.
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("already exists"), std::string::npos) << e.what();
    }
    EXPECT_EQ(dump(db.get()), before);
}

// ---- content rules ----------------------------------------------------------------------------

// Every stored value fits its declared Oracle type: the data layer types fields from the declared
// types and the host database would have refused anything else.
TEST(SampleData, EveryValueFitsItsDeclaredType) {
    const Database db = sample();
    for (const std::string& table : table_names(db.get())) {
        // Three columns come back as text: the name, the declared type and the place in the
        // primary key, with "0" meaning outside the key.
        const auto columns =
            rows(db.get(), "SELECT name, type, pk FROM pragma_table_info('" + table + "')");
        int key_columns = 0;
        for (const auto& column : columns) {
            const std::string& name = column[0];
            const std::string& type = column[1];
            if (column[2] != "0") ++key_columns;
            const std::string c = '"' + name + '"';
            int precision = 0;
            int scale = 0;
            int length = 0;
            // Becomes an SQL condition that is true for a value breaking the type. Each branch
            // checks the storage class first, because SQLite does not enforce a declared type and
            // would accept text in a number column.
            std::string bad;
            if (std::sscanf(type.c_str(), "VARCHAR2(%d)", &length) == 1) {
                // An empty string counts as bad along with a wrong class or excess length: Oracle
                // stores '' as NULL, so a VARCHAR2 column there could not hold one.
                bad = "typeof(" + c + ") <> 'text' OR length(" + c + ") > " +
                      std::to_string(length) + " OR " + c + " = ''";
            } else if (std::sscanf(type.c_str(), "NUMBER(%d,%d)", &precision, &scale) >= 1) {
                // One plus as many zeros as there are digits before the decimal point; the
                // absolute value must stay below it. NUMBER(4) sets only the precision, leaves
                // scale at 0 and gives 10000, so 9999 passes. NUMBER(12,3) gives nine zeros, hence
                // a limit of 1000000000.
                const std::string limit = "1" + std::string(precision - scale, '0');
                // With no scale the value must be stored as an integer. With one, both classes are
                // allowed, since SQLite's numeric affinity stores 12.0 as the integer 12, and
                // rounding to the scale must change nothing: 1.2345 in a column of scale 3 would
                // be caught.
                bad = scale == 0 ? "typeof(" + c + ") <> 'integer' OR abs(" + c + ") >= " + limit
                                 : "typeof(" + c + ") NOT IN ('integer', 'real') OR abs(" + c +
                                       ") >= " + limit + " OR round(" + c + ", " +
                                       std::to_string(scale) + ") <> " + c;
            } else if (type == "DATE") {
                // The GLOB pins the layout "YYYY-MM-DD HH:MM:SS", and the datetime call checks
                // that the moment exists. SQLite moves 2026-02-30 on into March, so the result
                // differs from the input; for month 13 it returns NULL, which is why the
                // comparison is IS NOT rather than <>.
                bad = "typeof(" + c + ") <> 'text' OR " + c +
                      " NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] "
                      "[0-9][0-9]:[0-9][0-9]:[0-9][0-9]' OR datetime(" +
                      c + ") IS NOT " + c;
            } else if (type == "BLOB") {
                bad = "typeof(" + c + ") <> 'blob'";
            } else {
                ADD_FAILURE() << table << '.' << name
                              << " has a type outside the Oracle set: " << type;
                // Leaves the loop body because bad is still empty here, and the query below would
                // end in "AND ()", an SQL syntax error that would stop the test before the
                // remaining columns were looked at.
                continue;
            }
            // NULL is allowed by this test in any column: it checks the values that are there, not
            // which columns must be filled.
            EXPECT_EQ(count(db.get(), "SELECT COUNT(*) FROM \"" + table + "\" WHERE " + c +
                                          " IS NOT NULL AND (" + bad + ")"),
                      0)
                << table << '.' << name << ' ' << type;
        }
        // Also a condition for dump, which orders each table by its key and cannot read a table
        // without one.
        EXPECT_GT(key_columns, 0) << table << " has no primary key";
    }
}

// Checks each reference in two ways: no set value may point at a missing parent row, and at least
// one row must have the value set. Without the second check, a column left NULL everywhere would
// pass the first one.
TEST(SampleData, ReferencesPointAtExistingRows) {
    const Database db = sample();
    const struct {
        const char* child;
        const char* column;
        const char* parent;
        const char* key;
    } references[] = {
        {"TELVA_PCP.LINHA_PRODUCAO", "CODIGO_EMPRESA", "TELVA_FIS.EMPRESA", "CODIGO_EMPRESA"},
        {"TELVA.USUARIO_EMPRESA", "CODIGO_EMPRESA", "TELVA_FIS.EMPRESA", "CODIGO_EMPRESA"},
        {"TELVA_PEC.PARAMETROS", "CODIGO_EMPRESA", "TELVA_FIS.EMPRESA", "CODIGO_EMPRESA"},
        {"TELVA_PCP.FAMILIA_MATERIA_PRIMA", "ID_FAMILIA", "TELVA_PCP.FAMILIA", "ID_FAMILIA"},
        {"TELVA_MAT.CAMARA", "CODIGO_EMPRESA", "TELVA_FIS.EMPRESA", "CODIGO_EMPRESA"},
        {"TELVA_MAT.ENDERECO_ALMOXARIFADO", "ID_CAMARA", "TELVA_MAT.CAMARA", "ID_CAMARA"},
        {"TELVA_PEC.LOTE_ABATE", "ID_LINHA_PRODUCAO", "TELVA_PCP.LINHA_PRODUCAO",
         "ID_LINHA_PRODUCAO"},
        {"TELVA_PEC.LOTE_ABATE", "ID_DESTINO_ABATE", "TELVA_PEC.DESTINO_ABATE", "ID_DESTINO_ABATE"},
        {"TELVA_PEC.REGISTRO_ABATE", "ID_LOTE_ABATE", "TELVA_PEC.LOTE_ABATE", "ID_LOTE_ABATE"},
        {"TELVA_PEC.REGISTRO_ABATE", "CODIGO_EMPRESA", "TELVA_FIS.EMPRESA", "CODIGO_EMPRESA"},
        {"TELVA_PEC.REGISTRO_ABATE", "ID_DIA", "TELVA_PEC.DIA", "ID_DIA"},
        {"TELVA_PEC.REGISTRO_ABATE", "PROCEDENCIA_FINAL", "TELVA_PEC.DESTINO_ABATE",
         "ID_DESTINO_ABATE"},
        {"TELVA_PEC.REGISTRO_ABATE", "ID_ENDERECO_ALMOXARIFADO", "TELVA_MAT.ENDERECO_ALMOXARIFADO",
         "ID_ENDERECO_ALMOXARIFADO"},
        {"TELVA_PCP.QUARTEIO", "ID_REGISTRO_ABATE", "TELVA_PEC.REGISTRO_ABATE",
         "ID_REGISTRO_ABATE"},
        {"TELVA_PCP.QUARTEIO", "ID_LOTE_ENTRADA", "TELVA_PCP.LOTE_ENTRADA", "ID_LOTE_ENTRADA"},
        {"TELVA_PCP.LOTE_ENTRADA", "ID_ITEM_PEDIDO_LOTE", "TELVA_VEN.ITEM_PEDIDO_LOTE",
         "ID_ITEM_PEDIDO_LOTE"},
        {"TELVA_VEN.ITEM_PEDIDO_LOTE", "SEQUENCIAL_ITEM_PEDIDO", "TELVA_VEN.ITEM_PEDIDO",
         "SEQUENCIAL_ITEM_PEDIDO"},
        {"TELVA_VEN.ITEM_PEDIDO_LOTE", "SEQUENCIAL_PRODUTO", "TELVA_VEN.PRODUTO",
         "SEQUENCIAL_PRODUTO"},
        {"TELVA_VEN.ITEM_PEDIDO", "SEQUENCIAL_PEDIDO", "TELVA_VEN.PEDIDO", "SEQUENCIAL_PEDIDO"},
        {"TELVA_VEN.ITEM_PEDIDO", "SEQUENCIAL_PRODUTO", "TELVA_VEN.PRODUTO", "SEQUENCIAL_PRODUTO"},
        {"TELVA_VEN.PEDIDO", "CODIGO_CLIENTE", "TELVA_FIN.CLIENTE", "CODIGO_CLIENTE"},
        {"TELVA_VEN.PEDIDO", "CODIGO_EMPRESA", "TELVA_FIS.EMPRESA", "CODIGO_EMPRESA"},
        {"TELVA_VEN.PEDIDO", "SEQUENCIAL_ROMANEIO", "TELVA_VEN.ROMANEIO", "SEQUENCIAL_ROMANEIO"},
        {"TELVA_VEN.ROMANEIO", "CODIGO_EMPRESA", "TELVA_FIS.EMPRESA", "CODIGO_EMPRESA"},
        {"TELVA_FIS.NOTA_FISCAL", "SEQUENCIAL_PEDIDO", "TELVA_VEN.PEDIDO", "SEQUENCIAL_PEDIDO"},
    };
    for (const auto& r : references) {
        // Qualified with the alias C because child and parent often share the column name.
        // Unqualified inside the subquery, CODIGO_EMPRESA would mean the parent's own column, the
        // comparison would be with itself, and orphans would go unseen.
        const std::string child = std::string("C.") + r.column;
        EXPECT_EQ(count(db.get(), std::string("SELECT COUNT(*) FROM \"") + r.child + "\" C WHERE " +
                                      child + " IS NOT NULL AND NOT EXISTS (SELECT 1 FROM \"" +
                                      r.parent + "\" P WHERE P." + r.key + " = " + child + ")"),
                  0)
            << r.child << '.' << r.column << " -> " << r.parent;
        EXPECT_GT(count(db.get(), std::string("SELECT COUNT(*) FROM \"") + r.child + "\" C WHERE " +
                                      child + " IS NOT NULL"),
                  0)
            << r.child << '.' << r.column << " is never set";
    }
}

// Business rules that tie rows of several tables together; each query counts the rows that break
// one rule.
TEST(SampleData, RowsAgreeAcrossTables) {
    const Database db = sample();
    // Each query must return 0. Comparisons with NULL are not true in SQL, so rows lacking a value
    // do not count as breaking a rule, and inner joins leave out quarters not yet shipped. The
    // longest chain runs from order to item, lot line, entry lot, quarter and carcass. In the rule
    // on traced carcasses the two bracketed conditions are each 0 or 1, so <> finds the rows where
    // just one of them holds.
    const std::pair<const char*, const char*> rules[] = {
        {"an order ships only carcasses of its own company",
         R"(SELECT COUNT(*) FROM "TELVA_VEN.PEDIDO" P
            JOIN "TELVA_VEN.ITEM_PEDIDO" IP ON IP.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO
            JOIN "TELVA_VEN.ITEM_PEDIDO_LOTE" IPL
              ON IPL.SEQUENCIAL_ITEM_PEDIDO = IP.SEQUENCIAL_ITEM_PEDIDO
            JOIN "TELVA_PCP.LOTE_ENTRADA" LO ON LO.ID_ITEM_PEDIDO_LOTE = IPL.ID_ITEM_PEDIDO_LOTE
            JOIN "TELVA_PCP.QUARTEIO" Q ON Q.ID_LOTE_ENTRADA = LO.ID_LOTE_ENTRADA
            JOIN "TELVA_PEC.REGISTRO_ABATE" R ON R.ID_REGISTRO_ABATE = Q.ID_REGISTRO_ABATE
            WHERE R.CODIGO_EMPRESA <> P.CODIGO_EMPRESA)"},
        {"a shipment is invoiced after its carcass's slaughter",
         R"(SELECT COUNT(*) FROM "TELVA_VEN.PEDIDO" P
            JOIN "TELVA_VEN.ITEM_PEDIDO" IP ON IP.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO
            JOIN "TELVA_VEN.ITEM_PEDIDO_LOTE" IPL
              ON IPL.SEQUENCIAL_ITEM_PEDIDO = IP.SEQUENCIAL_ITEM_PEDIDO
            JOIN "TELVA_PCP.LOTE_ENTRADA" LO ON LO.ID_ITEM_PEDIDO_LOTE = IPL.ID_ITEM_PEDIDO_LOTE
            JOIN "TELVA_PCP.QUARTEIO" Q ON Q.ID_LOTE_ENTRADA = LO.ID_LOTE_ENTRADA
            JOIN "TELVA_PEC.REGISTRO_ABATE" R ON R.ID_REGISTRO_ABATE = Q.ID_REGISTRO_ABATE
            WHERE P.DATA_FATURAMENTO <= R.DATA_ABATE)"},
        {"a lot's carcasses belong to the company of the lot's line and share its date",
         R"(SELECT COUNT(*) FROM "TELVA_PEC.REGISTRO_ABATE" R
            JOIN "TELVA_PEC.LOTE_ABATE" L ON L.ID_LOTE_ABATE = R.ID_LOTE_ABATE
            JOIN "TELVA_PCP.LINHA_PRODUCAO" LP ON LP.ID_LINHA_PRODUCAO = L.ID_LINHA_PRODUCAO
            WHERE LP.CODIGO_EMPRESA <> R.CODIGO_EMPRESA OR L.DATA_ABATE <> R.DATA_ABATE)"},
        {"a carcass is stored in a chamber of its own company",
         R"(SELECT COUNT(*) FROM "TELVA_PEC.REGISTRO_ABATE" R
            JOIN "TELVA_MAT.ENDERECO_ALMOXARIFADO" EA
              ON EA.ID_ENDERECO_ALMOXARIFADO = R.ID_ENDERECO_ALMOXARIFADO
            JOIN "TELVA_MAT.CAMARA" CA ON CA.ID_CAMARA = EA.ID_CAMARA
            WHERE CA.CODIGO_EMPRESA <> R.CODIGO_EMPRESA)"},
        {"a carcass has two sides of three quarters",
         R"(SELECT COUNT(*) FROM "TELVA_PEC.REGISTRO_ABATE" R
            WHERE (SELECT COUNT(*) FROM "TELVA_PCP.QUARTEIO" Q
                   WHERE Q.ID_REGISTRO_ABATE = R.ID_REGISTRO_ABATE AND Q.BANDA = 1) <> 3
               OR (SELECT COUNT(*) FROM "TELVA_PCP.QUARTEIO" Q
                   WHERE Q.ID_REGISTRO_ABATE = R.ID_REGISTRO_ABATE AND Q.BANDA = 2) <> 3)"},
        {"traced carcasses and only they carry a document",
         R"(SELECT COUNT(*) FROM "TELVA_PEC.REGISTRO_ABATE"
            WHERE (RASTREADO = 'S') <> (ID_DIA IS NOT NULL) OR RASTREADO NOT IN ('S', 'N'))"},
        {"a shipped lot line weighs what its quarter weighs",
         R"(SELECT COUNT(*) FROM "TELVA_VEN.ITEM_PEDIDO_LOTE" IPL
            JOIN "TELVA_PCP.LOTE_ENTRADA" LO ON LO.ID_ITEM_PEDIDO_LOTE = IPL.ID_ITEM_PEDIDO_LOTE
            JOIN "TELVA_PCP.QUARTEIO" Q ON Q.ID_LOTE_ENTRADA = LO.ID_LOTE_ENTRADA
            WHERE IPL.PESO <> Q.PESO)"},
        {"every order has an outgoing invoice issued when it was invoiced",
         R"(SELECT COUNT(*) FROM "TELVA_VEN.PEDIDO" P WHERE NOT EXISTS (
              SELECT 1 FROM "TELVA_FIS.NOTA_FISCAL" N WHERE N.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO
              AND N.TIPO_NOTA = 'S' AND N.DATA_EMISSAO = P.DATA_FATURAMENTO
              AND N.CODIGO_EMPRESA = P.CODIGO_EMPRESA))"},
        {"a packing list carries orders of its own date and company",
         R"(SELECT COUNT(*) FROM "TELVA_VEN.PEDIDO" P
            JOIN "TELVA_VEN.ROMANEIO" RO ON RO.SEQUENCIAL_ROMANEIO = P.SEQUENCIAL_ROMANEIO
            WHERE RO.DATA <> P.DATA_FATURAMENTO OR RO.CODIGO_EMPRESA <> P.CODIGO_EMPRESA
               OR RO.DATA_SAIDA <= RO.DATA)"},
        {"invoice numbers are unique per company, series and kind",
         R"(SELECT COUNT(*) FROM (SELECT 1 FROM "TELVA_FIS.NOTA_FISCAL"
            GROUP BY CODIGO_EMPRESA, SERIE, NUMERO_NOTA HAVING COUNT(*) > 1))"},
        {"a carcass's sequence number is unique per company and day",
         R"(SELECT COUNT(*) FROM (SELECT 1 FROM "TELVA_PEC.REGISTRO_ABATE"
            GROUP BY CODIGO_EMPRESA, DATA_ABATE, SEQUENCIA_ABATE HAVING COUNT(*) > 1))"},
    };
    for (const auto& [rule, sql] : rules) {
        // The rule's sentence is printed on failure, together with the number of rows that break
        // it. A non-fatal check lets the remaining rules run, which helps when one change in the
        // data upsets several of them.
        EXPECT_EQ(count(db.get(), sql), 0) << rule;
    }
}

// ---- determinism and size ---------------------------------------------------------------------

TEST(SampleData, SameOptionsGiveTheSameContentAndAnotherSeedDoesNot) {
    // Left at the defaults, whose seed is 1 according to the summary line checked in the next
    // test. The reseeded copy below differs in nothing else, so a difference between the dumps
    // comes from the seed.
    const SampleOptions options;
    SampleOptions reseeded;
    reseeded.seed = 2;
    // The temporary Database lives until the end of the full expression, so its handle is still
    // open while dump reads it. Keeping the pointer in a variable and dumping it on the next line
    // would read a closed connection.
    const std::string first = dump(sample(options).get());
    EXPECT_EQ(dump(sample(options).get()), first);
    EXPECT_NE(dump(sample(reseeded).get()), first);
}

// Runs the writer with several sizes and end dates and compares the row counts, the date range and
// the returned summary with values worked out by hand or from the options.
TEST(SampleData, SizeAndDatesFollowTheOptions) {
    const std::string fixed(kSampleLastSlaughterDay);
    // The last slaughter day is included in the count, so first_day is last_day minus (days - 1):
    // 40 days ending on 2026-12-01 go back 39 days, to 2026-10-23. The last invoices are dated one
    // day after the last slaughter, however many days there are.
    const struct {
        int days;
        int heads_per_day;
        std::string last_day;
        const char* first_day;
        const char* last_invoice_day;
    } cases[] = {
        {1, 1, fixed, "2026-12-01 00:00:00", "2026-12-02"},
        {2, 7, fixed, "2026-11-30 00:00:00", "2026-12-02"},
        {3, 20, fixed, "2026-11-29 00:00:00", "2026-12-02"},
        {40, 3, fixed, "2026-10-23 00:00:00", "2026-12-02"},
        // Another last day moves every date, across a month, a year and a leap day.
        {3, 20, "2027-01-01", "2026-12-30 00:00:00", "2027-01-02"},
        {2, 5, "2028-03-01", "2028-02-29 00:00:00", "2028-03-02"},
        {1, 2, "2026-12-31", "2026-12-31 00:00:00", "2027-01-01"},
    };
    for (const auto& c : cases) {
        // Added to each failure message below, since the loop runs the same checks for every case
        // and the line alone would not tell which one failed.
        SCOPED_TRACE(std::to_string(c.days) + " days, " + std::to_string(c.heads_per_day) +
                     " heads, last day " + c.last_day);
        SampleOptions options;
        options.days = c.days;
        options.heads_per_day = c.heads_per_day;
        options.last_day = c.last_day;
        // Built by hand instead of through sample because the summary returned by the writer is
        // needed, and sample discards it.
        Database db;
        create_plant_schema(db.get());
        const SampleSummary summary = write_sample_data(db.get(), options);

        // One factor is widened before multiplying, so the product is computed in 64 bits. It is
        // the base for the other counts: 3 days of 20 heads are 60 carcasses.
        const std::int64_t heads = std::int64_t{c.days} * c.heads_per_day;
        EXPECT_EQ(count(db.get(), R"(SELECT COUNT(*) FROM "TELVA_PEC.REGISTRO_ABATE")"), heads);
        // Each carcass gives two sides of three quarters, and each quarter has an entry lot of its
        // own, so both tables hold six rows per head: 360 for 60 carcasses.
        EXPECT_EQ(count(db.get(), R"(SELECT COUNT(*) FROM "TELVA_PCP.QUARTEIO")"), 6 * heads);
        EXPECT_EQ(count(db.get(), R"(SELECT COUNT(*) FROM "TELVA_PCP.LOTE_ENTRADA")"), 6 * heads);
        // The three values together prove that no day is missing: when the first and last dates
        // are right and the number of different dates equals the days between them, each day has
        // at least one carcass.
        EXPECT_EQ(rows(db.get(), R"(SELECT MIN(DATA_ABATE), MAX(DATA_ABATE),
                                           COUNT(DISTINCT DATA_ABATE)
                                    FROM "TELVA_PEC.REGISTRO_ABATE")"),
                  (std::vector<std::vector<std::string>>{
                      {c.first_day, c.last_day + " 00:00:00", std::to_string(c.days)}}));
        // Only the first ten characters are compared, the date without its time, because invoices
        // carry a time of day that this test leaves open.
        EXPECT_EQ(rows(db.get(), R"(SELECT MAX(substr(DATA_EMISSAO, 1, 10))
                                    FROM "TELVA_FIS.NOTA_FISCAL")"),
                  (std::vector<std::vector<std::string>>{{c.last_invoice_day}}));

        // The summary lists every table with its true count.
        std::set<std::string> listed;
        for (const auto& [table, rows_in_table] : summary.rows_per_table) {
            listed.insert(table);
            EXPECT_EQ(count(db.get(), "SELECT COUNT(*) FROM \"" + table + '"'), rows_in_table)
                << table;
        }
        const std::vector<std::string> tables = table_names(db.get());
        // The loop above checks the tables the summary names; this comparison catches a table it
        // leaves out. A table added to the schema therefore has to appear in the summary, even if
        // it receives no rows.
        EXPECT_EQ(listed, std::set<std::string>(tables.begin(), tables.end()));
        // rfind with start position 0 can only match at the very beginning, so a result of 0 means
        // the line starts with this text. The rest of the line, from the quarter count on, is not
        // compared here.
        EXPECT_EQ(
            summary.one_line().rfind("fábrica de exemplo: " + std::to_string(c.days) + " dias, " +
                                         std::to_string(c.heads_per_day) +
                                         " cabeças/dia, semente 1: TELVA_PEC.REGISTRO_ABATE " +
                                         std::to_string(heads) + ", TELVA_PCP.QUARTEIO ",
                                     0),
            0u)
            << summary.one_line();
    }
}

TEST(SampleData, RejectsOptionsOutOfRangeBeforeWriting) {
    const std::string day(kSampleLastSlaughterDay);
    // Each case spoils one option and keeps the others valid; 3 days and 20 heads are accepted by
    // the test above. The long user name has 32 characters, two more than the USUARIO column
    // holds. The dates cover a day that does not exist (2026 is no leap year), a month 13, wrong
    // layouts, and years too early or too late. "+026-12-01" has the right length, but a lenient
    // number reader would accept its sign.
    const struct {
        int days;
        int heads_per_day;
        const char* user;
        std::string last_day;
    } cases[] = {
        {0, 20, "DEMO", day},
        {3, 0, "DEMO", day},
        {-1, 20, "DEMO", day},
        {3661, 20, "DEMO", day},
        {3, 100001, "DEMO", day},
        {3, 20, "", day},
        {3, 20, "A_USER_NAME_LONGER_THAN_30_CHARS", day},
        {3, 20, "DEMO", ""},
        {3, 20, "DEMO", "2026-02-29"},
        {3, 20, "DEMO", "2026-13-01"},
        {3, 20, "DEMO", "2026-12-1"},
        {3, 20, "DEMO", "01/12/2026"},
        {3, 20, "DEMO", "2026-12-01 "},
        {3, 20, "DEMO", "+026-12-01"},
        {3, 20, "DEMO", "1899-12-31"},
        {3, 20, "DEMO", "9998-12-31"},
    };
    for (const auto& c : cases) {
        Database db;
        create_plant_schema(db.get());
        SampleOptions options;
        options.days = c.days;
        options.heads_per_day = c.heads_per_day;
        options.demo_user = c.user;
        options.last_day = c.last_day;
        // The type matters: std::invalid_argument is a logic_error, not a runtime_error, so a
        // failure reported by SQLite halfway through the writing would not satisfy this check.
        EXPECT_THROW(write_sample_data(db.get(), options), std::invalid_argument)
            << c.days << ' ' << c.heads_per_day << " '" << c.user << "' '" << c.last_day << "'";
        // The company table stands for the whole database here: carcasses, orders and lines refer
        // to companies, so sample content without any company would be of no use.
        EXPECT_EQ(count(db.get(), R"(SELECT COUNT(*) FROM "TELVA_FIS.EMPRESA")"), 0);
    }
}

// A second run on a filled plant must fail and leave each row as it was. The same is asked twice:
// first with no transaction open, then inside one the caller has begun.
TEST(SampleData, FailingSecondRunLeavesTheFirstContent) {
    Database db = sample();
    const std::string before = dump(db.get());
    EXPECT_THROW(write_sample_data(db.get(), SampleOptions{}), std::runtime_error);
    EXPECT_EQ(dump(db.get()), before);
    // Inside a caller's transaction the failure is rolled back too, and the transaction lives on.
    ASSERT_EQ(sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_THROW(write_sample_data(db.get(), SampleOptions{}), std::runtime_error);
    // Autocommit is 0 while a transaction is open. A plain ROLLBACK inside the writer would have
    // ended the caller's transaction and put this back to 1, and the COMMIT below would then fail
    // for lack of one.
    EXPECT_EQ(sqlite3_get_autocommit(db.get()), 0);
    ASSERT_EQ(sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    // Compared after the COMMIT, so rows left over from the failed run would have become permanent
    // and would show up here.
    EXPECT_EQ(dump(db.get()), before);
}

// Reads the logo's bytes and checks the header fields and the size against each other, so a
// picture cut short or described wrongly is noticed. Companies other than the main one must have
// NULL, not an empty blob.
TEST(SampleData, MainCompanyLogoIsA24BitBitmapAndTheOtherCompaniesHaveNone) {
    const Database db = sample();
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.get(),
                                 R"(SELECT CODIGO_EMPRESA, LOGOTIPO FROM "TELVA_FIS.EMPRESA"
                                    ORDER BY CODIGO_EMPRESA)",
                                 -1, &statement, nullptr),
              SQLITE_OK);
    int companies = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ++companies;
        const int company = sqlite3_column_int(statement, 0);
        // The pointer belongs to the statement and is valid only until the next step or the
        // finalize, so the checks on the picture are made within this turn of the loop.
        const auto* bmp = static_cast<const unsigned char*>(sqlite3_column_blob(statement, 1));
        const int size = sqlite3_column_bytes(statement, 1);
        if (company != kSampleMainCompany) {
            EXPECT_EQ(sqlite3_column_type(statement, 1), SQLITE_NULL) << company;
            continue;
        }
        // The two headers take 14 + 40 = 54 bytes. The check is fatal because the reads below go
        // up to offset 33 without looking at the size again.
        ASSERT_GE(size, 54);
        // Reads a little-endian number of up to four bytes by starting at the highest byte and
        // shifting the earlier ones up. The bytes 36 00 00 00 give 0x36, which is 54, whatever the
        // byte order of the machine running the test.
        auto le = [&](int at, int bytes) {
            std::uint32_t value = 0;
            for (int i = bytes - 1; i >= 0; --i) value = value << 8 | bmp[at + i];
            return value;
        };
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[1], 'M');
        EXPECT_EQ(le(2, 4), static_cast<std::uint32_t>(size));  // file size field
        EXPECT_EQ(le(10, 4), 54u);                              // pixels follow the headers
        EXPECT_EQ(le(14, 4), 40u);                              // BITMAPINFOHEADER
        const std::uint32_t width = le(18, 4);
        const std::uint32_t height = le(22, 4);
        EXPECT_EQ(le(26, 2), 1u);   // planes
        EXPECT_EQ(le(28, 2), 24u);  // bits per pixel
        EXPECT_EQ(le(30, 4), 0u);   // uncompressed
        EXPECT_GE(width, 16u);
        EXPECT_GE(height, 16u);
        // BMP rows are padded to a multiple of four bytes. At a width of 17, the 51 bytes of
        // colour become (51 + 3) / 4 * 4 = 52; at 16 they are 48 already and stay so.
        const std::uint32_t row = (width * 3 + 3) / 4 * 4;
        // The file must end exactly where the last padded row ends: neither missing pixels nor
        // bytes left over.
        EXPECT_EQ(static_cast<std::uint32_t>(size), 54 + row * height);
        // Not a blank picture: more than one colour.
        std::set<std::uint32_t> colours;
        for (int at = 54; at + 2 < size; at += 3) colours.insert(le(at, 3));
        EXPECT_GE(colours.size(), 3u);
    }
    sqlite3_finalize(statement);
    // Keeps the loop from passing on an empty table, and makes sure there are companies without a
    // logo to look at.
    EXPECT_GE(companies, 3);
}

// ---- coverage of the report's paths -----------------------------------------------------------

// The joins of the report's main statements in SQLite form (outer joins as LEFT JOIN), for one
// production line and the default slaughter-date range over the sample's days. The product view
// takes the shipped lot line's product and reaches the quarter through the box number; the invoice
// view takes the order item's product and the quarter of the shipped entry lot itself.
enum class View { kProduct, kInvoice };

// Returns the text from FROM to the end of WHERE, so callers put a select list in front and may
// add " AND ..." or GROUP BY behind. The product view ties the line to the carcass's company, the
// invoice view ties order and carcass to one company but not to the line's. Neither compares the
// line with the lot's own line, so the line number narrows only by company. The range includes
// both ends: days "3" means minus 3 plus 1, from 2026-11-29 to 2026-12-01, while "1" leaves the
// last day alone.
std::string report_rows(View view, int line, const std::string& days = "3") {
    // Chooses the variant at the four places where the views differ: the source of the product,
    // the way to the quarter, the company condition on the order, and the company condition on the
    // line.
    const bool product = view == View::kProduct;
    return std::string(R"(
        FROM "TELVA_VEN.PEDIDO" P
        JOIN "TELVA_FIN.CLIENTE" CL ON CL.CODIGO_CLIENTE = P.CODIGO_CLIENTE
        JOIN "TELVA_VEN.ITEM_PEDIDO" IP ON IP.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO
        JOIN "TELVA_VEN.ITEM_PEDIDO_LOTE" IPL
          ON IPL.SEQUENCIAL_ITEM_PEDIDO = IP.SEQUENCIAL_ITEM_PEDIDO
        JOIN "TELVA_VEN.PRODUTO" PR ON PR.SEQUENCIAL_PRODUTO = )") +
           (product ? "IPL" : "IP") + R"(.SEQUENCIAL_PRODUTO
        LEFT JOIN "TELVA_PCP.FAMILIA_MATERIA_PRIMA" FM ON FM.CODIGO_MATERIAL = PR.CODIGO_MATERIAL
        LEFT JOIN "TELVA_PCP.FAMILIA" F ON F.ID_FAMILIA = FM.ID_FAMILIA
        JOIN "TELVA_PCP.LOTE_ENTRADA" LO ON LO.ID_ITEM_PEDIDO_LOTE = IPL.ID_ITEM_PEDIDO_LOTE
        )" +
           (product ? R"(JOIN "TELVA_PCP.LOTE_ENTRADA" LQ ON LQ.NUMERO_CAIXA = LO.NUMERO_CAIXA
        JOIN "TELVA_PCP.QUARTEIO" Q ON Q.ID_LOTE_ENTRADA = LQ.ID_LOTE_ENTRADA)"
                    : R"(JOIN "TELVA_PCP.QUARTEIO" Q ON Q.ID_LOTE_ENTRADA = LO.ID_LOTE_ENTRADA)") +
           R"(
        JOIN "TELVA_PEC.REGISTRO_ABATE" R ON R.ID_REGISTRO_ABATE = Q.ID_REGISTRO_ABATE
        LEFT JOIN "TELVA_MAT.ENDERECO_ALMOXARIFADO" EA
          ON EA.ID_ENDERECO_ALMOXARIFADO = R.ID_ENDERECO_ALMOXARIFADO
        LEFT JOIN "TELVA_MAT.CAMARA" CA ON CA.ID_CAMARA = EA.ID_CAMARA
        JOIN "TELVA_PEC.DESTINO_ABATE" DA ON DA.ID_DESTINO_ABATE = R.PROCEDENCIA_FINAL
        LEFT JOIN "TELVA_PEC.DIA" DIA ON DIA.ID_DIA = R.ID_DIA
        JOIN "TELVA_PEC.LOTE_ABATE" L ON L.ID_LOTE_ABATE = R.ID_LOTE_ABATE
        JOIN "TELVA_FIS.EMPRESA" EMP ON EMP.CODIGO_EMPRESA = R.CODIGO_EMPRESA)" +
           (product ? "" : " AND EMP.CODIGO_EMPRESA = P.CODIGO_EMPRESA") + R"(
        JOIN "TELVA_PCP.LINHA_PRODUCAO" LP ON LP.ID_LINHA_PRODUCAO = )" +
           std::to_string(line) + (product ? " AND LP.CODIGO_EMPRESA = EMP.CODIGO_EMPRESA" : "") +
           R"(
        LEFT JOIN "TELVA_VEN.ROMANEIO" RO ON RO.SEQUENCIAL_ROMANEIO = P.SEQUENCIAL_ROMANEIO
        WHERE Q.ORIGEM <> 'C'
          AND R.DATA_ABATE BETWEEN datetime(')" +
           std::string(kSampleLastSlaughterDay) + "', '-" + days +
           " days', '+1 day') AND datetime('" + std::string(kSampleLastSlaughterDay) + "') ";
}

// The report sorts products into groups 1, 2 and 3 by their family, and each group must have
// enough rows on the main line to be worth showing.
TEST(SampleData, ProductViewJoinsGiveEveryFamilyGroupOnTheMainLine) {
    const Database db = sample();
    // A product without a family, or with a family that has no group, comes out of the outer joins
    // as NULL and is counted as 0, which the IN list then drops. GROUP BY 1 and ORDER BY 1 refer
    // to the first selected column, so the rows arrive in group order.
    const auto groups =
        rows(db.get(), "SELECT IFNULL(F.REFERENCIA_RASTREABILIDADE, 0), COUNT(*) " +
                           report_rows(View::kProduct, kSampleMainLine) +
                           " AND IFNULL(F.REFERENCIA_RASTREABILIDADE, 0) IN (1, 2, 3)"
                           " GROUP BY 1 ORDER BY 1");
    // Fatal, because the loop below indexes three rows; with a group missing it would read beyond
    // the end.
    ASSERT_EQ(groups.size(), 3u);
    for (int group = 1; group <= 3; ++group) {
        EXPECT_EQ(groups[group - 1][0], std::to_string(group));
        EXPECT_GE(std::stoll(groups[group - 1][1]), 5) << "group " << group;
    }
}

TEST(SampleData, BothViewsFindTheSameQuarterForEveryShippedBox) {
    const Database db = sample();
    // Collects pairs of quarter and shipped lot line. A set is used because the question is which
    // pairs occur, not how often: a join that repeats a pair would otherwise make equal selections
    // look different.
    auto pairs = [&](View view) {
        std::set<std::pair<std::string, std::string>> found;
        for (const auto& row : rows(db.get(), "SELECT Q.ID_QUARTEIO, IPL.ID_ITEM_PEDIDO_LOTE " +
                                                  report_rows(view, kSampleMainLine))) {
            found.emplace(row[0], row[1]);
        }
        return found;
    };
    const auto by_box = pairs(View::kProduct);
    // Without a lower bound, two empty sets would be equal and the comparison at the end would
    // prove nothing.
    EXPECT_GT(by_box.size(), 100u);
    // On the main company's line the invoice view also lists the other company's orders.
    std::set<std::pair<std::string, std::string>> own_company;
    // The lambda above cannot be reused here because the query needs one more condition, the
    // order's company. The product view needs no such condition, as it reaches only carcasses of
    // the line's company, and orders ship only carcasses of their own company.
    for (const auto& row :
         rows(db.get(), "SELECT Q.ID_QUARTEIO, IPL.ID_ITEM_PEDIDO_LOTE " +
                            report_rows(View::kInvoice, kSampleMainLine) +
                            " AND P.CODIGO_EMPRESA = " + std::to_string(kSampleMainCompany))) {
        own_company.emplace(row[0], row[1]);
    }
    // Equal sets mean that the box number leads back to the quarter that was shipped. Were a box
    // number used for two entry lots, the product view would pair the lot line with a second
    // quarter and its set would be larger.
    EXPECT_EQ(by_box, own_company);
}

// One situation the sample data must contain, or must not, given as a counting query with the
// bounds its result has to respect.
struct Coverage {
    const char* name;
    std::string sql;  // counts the rows that show the case
    // The smallest count accepted, and for most cases this is 1: the situation occurs at all.
    std::int64_t at_least;
    // Open upwards unless a case sets it. Equal bounds demand an exact number, and 0 with 0
    // demands that the situation does not occur.
    std::int64_t at_most = std::numeric_limits<std::int64_t>::max();
};

// Lists the situations the report has to cope with and checks that the default sample shows them.
// A change to the sample that removes one of them fails here by name, instead of leaving a path of
// the report without data.
TEST(SampleData, CoversEveryPathOfTheReport) {
    const Database db = sample();
    // Built once and extended by the cases. Both texts use the default range of three days, so the
    // case that expects three slaughter days covers the first and the last day of the range.
    const std::string product_rows = report_rows(View::kProduct, kSampleMainLine);
    const std::string invoice_rows = report_rows(View::kInvoice, kSampleMainLine);
    // A quarter counts as shipped once its entry lot points at a shipped lot line; while that
    // column is NULL the quarter is still in stock. The text ends inside the WHERE clause, so
    // cases can add further conditions with AND.
    const std::string shipped_quarters = R"( FROM "TELVA_PCP.QUARTEIO" Q
        JOIN "TELVA_PCP.LOTE_ENTRADA" LO ON LO.ID_LOTE_ENTRADA = Q.ID_LOTE_ENTRADA
        WHERE LO.ID_ITEM_PEDIDO_LOTE IS NOT NULL)";
    // The lines offered to the demo user: active, of process M, and of a company granted to that
    // user. EXISTS is used instead of a join, so a line appears once however the grants are
    // stored, and the counts are counts of lines.
    const std::string visible_lines = R"( FROM "TELVA_PCP.LINHA_PRODUCAO" L
        WHERE L.ATIVA = 1 AND L.TIPO_PROCESSO = 'M' AND EXISTS (
          SELECT 1 FROM "TELVA.USUARIO_EMPRESA" U
          WHERE U.USUARIO = 'DEMO' AND U.CODIGO_EMPRESA = L.CODIGO_EMPRESA))";

    const Coverage cases[] = {
        // companies, users and settings
        {"company with a BMP logo owns lines",
         R"(SELECT COUNT(*) FROM "TELVA_FIS.EMPRESA" E WHERE substr(E.LOGOTIPO, 1, 2) = X'424D'
            AND EXISTS (SELECT 1 FROM "TELVA_PCP.LINHA_PRODUCAO" L
                        WHERE L.CODIGO_EMPRESA = E.CODIGO_EMPRESA))",
         1},
        {"company without a logo owns lines and carcasses",
         R"(SELECT COUNT(*) FROM "TELVA_FIS.EMPRESA" E WHERE E.LOGOTIPO IS NULL
            AND EXISTS (SELECT 1 FROM "TELVA_PCP.LINHA_PRODUCAO" L
                        WHERE L.CODIGO_EMPRESA = E.CODIGO_EMPRESA)
            AND EXISTS (SELECT 1 FROM "TELVA_PEC.REGISTRO_ABATE" R
                        WHERE R.CODIGO_EMPRESA = E.CODIGO_EMPRESA))",
         1},
        {"emission date setting 1",
         R"(SELECT COUNT(*) FROM "TELVA_PEC.PARAMETROS" WHERE DATA_EMISSAO_RELATORIO = 1
            AND CODIGO_EMPRESA = 1)",
         1, 1},
        {"emission date setting 0",
         R"(SELECT COUNT(*) FROM "TELVA_PEC.PARAMETROS" WHERE DATA_EMISSAO_RELATORIO = 0)", 1, 1},
        {"emission date setting empty",
         R"(SELECT COUNT(*) FROM "TELVA_PEC.PARAMETROS" WHERE DATA_EMISSAO_RELATORIO IS NULL)", 1,
         1},
        {"company without a settings row",
         R"(SELECT COUNT(*) FROM "TELVA_FIS.EMPRESA" E WHERE NOT EXISTS (
              SELECT 1 FROM "TELVA_PEC.PARAMETROS" S WHERE S.CODIGO_EMPRESA = E.CODIGO_EMPRESA))",
         1},
        {"companies the demo user may see",
         R"(SELECT COUNT(*) FROM "TELVA.USUARIO_EMPRESA" WHERE USUARIO = 'DEMO')", 2},
        {"active line of process M of a company the demo user may not see",
         R"(SELECT COUNT(*) FROM "TELVA_PCP.LINHA_PRODUCAO" L
            WHERE L.ATIVA = 1 AND L.TIPO_PROCESSO = 'M' AND NOT EXISTS (
              SELECT 1 FROM "TELVA.USUARIO_EMPRESA" U
              WHERE U.USUARIO = 'DEMO' AND U.CODIGO_EMPRESA = L.CODIGO_EMPRESA))",
         1},
        {"companies of the lines the demo user is offered",
         "SELECT COUNT(DISTINCT L.CODIGO_EMPRESA)" + visible_lines, 2},
        {"the main line comes first among the main company's lines",
         "SELECT COUNT(*) FROM (SELECT L.ID_LINHA_PRODUCAO ID" + visible_lines +
             " AND L.CODIGO_EMPRESA = 1 ORDER BY L.DESCRICAO LIMIT 1) WHERE ID = 1",
         1, 1},
        {"inactive line of process M",
         R"(SELECT COUNT(*) FROM "TELVA_PCP.LINHA_PRODUCAO"
            WHERE ATIVA = 0 AND TIPO_PROCESSO = 'M')",
         1},
        {"active line of another process",
         R"(SELECT COUNT(*) FROM "TELVA_PCP.LINHA_PRODUCAO"
            WHERE ATIVA = 1 AND TIPO_PROCESSO <> 'M')",
         1},
        {"offered line with inspection number and place",
         "SELECT COUNT(*)" + visible_lines + " AND SIF IS NOT NULL AND LOCAL_PRODUCAO IS NOT NULL",
         1},
        {"offered line with an inspection number only",
         "SELECT COUNT(*)" + visible_lines + " AND SIF IS NOT NULL AND LOCAL_PRODUCAO IS NULL", 1},
        {"offered line with a place only",
         "SELECT COUNT(*)" + visible_lines + " AND SIF IS NULL AND LOCAL_PRODUCAO IS NOT NULL", 1},
        {"offered line with neither",
         "SELECT COUNT(*)" + visible_lines + " AND SIF IS NULL AND LOCAL_PRODUCAO IS NULL", 1},
        // families, products, destinations
        {"active family of group 1",
         R"(SELECT COUNT(*) FROM "TELVA_PCP.FAMILIA"
            WHERE REFERENCIA_RASTREABILIDADE = 1 AND ATIVO = 1)",
         1},
        {"active family of group 2",
         R"(SELECT COUNT(*) FROM "TELVA_PCP.FAMILIA"
            WHERE REFERENCIA_RASTREABILIDADE = 2 AND ATIVO = 1)",
         1},
        {"active family of group 3",
         R"(SELECT COUNT(*) FROM "TELVA_PCP.FAMILIA"
            WHERE REFERENCIA_RASTREABILIDADE = 3 AND ATIVO = 1)",
         1},
        {"family without a group",
         R"(SELECT COUNT(*) FROM "TELVA_PCP.FAMILIA" WHERE REFERENCIA_RASTREABILIDADE IS NULL)", 1},
        {"inactive family listed by the family list",
         R"(SELECT COUNT(*) FROM "TELVA_PCP.FAMILIA"
            WHERE ATIVO = 0 AND REFERENCIA_RASTREABILIDADE IN (1, 2, 3))",
         1},
        {"shipped product without a material",
         R"(SELECT COUNT(*) FROM "TELVA_VEN.PRODUTO" PR WHERE PR.CODIGO_MATERIAL IS NULL
            AND EXISTS (SELECT 1 FROM "TELVA_VEN.ITEM_PEDIDO" IP
                        WHERE IP.SEQUENCIAL_PRODUTO = PR.SEQUENCIAL_PRODUTO))",
         1},
        {"shipped product whose material has no family",
         R"(SELECT COUNT(*) FROM "TELVA_VEN.PRODUTO" PR WHERE PR.CODIGO_MATERIAL IS NOT NULL
            AND NOT EXISTS (SELECT 1 FROM "TELVA_PCP.FAMILIA_MATERIA_PRIMA" FM
                            WHERE FM.CODIGO_MATERIAL = PR.CODIGO_MATERIAL)
            AND EXISTS (SELECT 1 FROM "TELVA_VEN.ITEM_PEDIDO" IP
                        WHERE IP.SEQUENCIAL_PRODUTO = PR.SEQUENCIAL_PRODUTO))",
         1},
        {"traceability classes of active destinations",
         R"(SELECT COUNT(DISTINCT CLASSIFICACAO_RASTREABILIDADE) FROM "TELVA_PEC.DESTINO_ABATE"
            WHERE ATIVO = 1)",
         3},
        {"destination without a code",
         R"(SELECT COUNT(*) FROM "TELVA_PEC.DESTINO_ABATE" WHERE SIGLA IS NULL)", 1},
        {"inactive destination",
         R"(SELECT COUNT(*) FROM "TELVA_PEC.DESTINO_ABATE" WHERE ATIVO = 0)", 1},
        // carcasses and quarters
        {"carcass with a document", R"(SELECT COUNT(*) FROM "TELVA_PEC.REGISTRO_ABATE"
            WHERE ID_DIA IS NOT NULL)",
         1},
        {"carcass without a document, with an ear tag",
         R"(SELECT COUNT(*) FROM "TELVA_PEC.REGISTRO_ABATE"
            WHERE ID_DIA IS NULL AND NUMERO_BRINCO IS NOT NULL)",
         1},
        {"carcass without a storage address",
         R"(SELECT COUNT(*) FROM "TELVA_PEC.REGISTRO_ABATE" WHERE ID_ENDERECO_ALMOXARIFADO IS NULL)",
         1},
        {"chambers holding the main company's carcasses",
         R"(SELECT COUNT(DISTINCT EA.ID_CAMARA) FROM "TELVA_PEC.REGISTRO_ABATE" R
            JOIN "TELVA_MAT.ENDERECO_ALMOXARIFADO" EA
              ON EA.ID_ENDERECO_ALMOXARIFADO = R.ID_ENDERECO_ALMOXARIFADO
            WHERE R.CODIGO_EMPRESA = 1)",
         2},
        {"carcass whose final destination differs from its lot's",
         R"(SELECT COUNT(*) FROM "TELVA_PEC.REGISTRO_ABATE" R
            JOIN "TELVA_PEC.LOTE_ABATE" L ON L.ID_LOTE_ABATE = R.ID_LOTE_ABATE
            WHERE R.PROCEDENCIA_FINAL <> L.ID_DESTINO_ABATE)",
         1},
        {"traced carcasses of the main line's lots on the last day",
         R"(SELECT COUNT(*) FROM "TELVA_PEC.REGISTRO_ABATE" R
            JOIN "TELVA_PEC.LOTE_ABATE" L ON L.ID_LOTE_ABATE = R.ID_LOTE_ABATE
            WHERE L.ID_LINHA_PRODUCAO = 1 AND R.RASTREADO = 'S'
              AND R.DATA_ABATE = '2026-12-01 00:00:00')",
         1},
        {"untraced carcass",
         R"(SELECT COUNT(*) FROM "TELVA_PEC.REGISTRO_ABATE" WHERE RASTREADO = 'N')", 1},
        {"shipped quarter of origin C", "SELECT COUNT(*)" + shipped_quarters + " AND ORIGEM = 'C'",
         1},
        {"shipped quarter without an origin",
         "SELECT COUNT(*)" + shipped_quarters + " AND ORIGEM IS NULL", 1},
        {"shipped quarter of an ordinary origin",
         "SELECT COUNT(*)" + shipped_quarters + " AND ORIGEM NOT IN ('C')", 1},
        {"quarter still in stock",
         R"(SELECT COUNT(*) FROM "TELVA_PCP.LOTE_ENTRADA" WHERE ID_ITEM_PEDIDO_LOTE IS NULL)", 1},
        {"most quarters are shipped",
         "SELECT (SELECT COUNT(*)" + shipped_quarters +
             R"() * 10 >= (SELECT COUNT(*) FROM "TELVA_PCP.QUARTEIO") * 8)",
         1, 1},
        // orders, invoices, packing lists
        {"order with several outgoing invoices",
         R"(SELECT COUNT(*) FROM (SELECT SEQUENCIAL_PEDIDO FROM "TELVA_FIS.NOTA_FISCAL"
            WHERE TIPO_NOTA = 'S' GROUP BY SEQUENCIAL_PEDIDO HAVING COUNT(*) >= 2))",
         1},
        {"order with an incoming invoice beside its outgoing ones",
         R"(SELECT COUNT(*) FROM (SELECT SEQUENCIAL_PEDIDO FROM "TELVA_FIS.NOTA_FISCAL"
            GROUP BY SEQUENCIAL_PEDIDO
            HAVING SUM(TIPO_NOTA = 'E') >= 1 AND SUM(TIPO_NOTA = 'S') >= 1))",
         1},
        {"order with a packing list",
         R"(SELECT COUNT(*) FROM "TELVA_VEN.PEDIDO" WHERE SEQUENCIAL_ROMANEIO IS NOT NULL)", 1},
        {"order without a packing list",
         R"(SELECT COUNT(*) FROM "TELVA_VEN.PEDIDO" WHERE SEQUENCIAL_ROMANEIO IS NULL)", 1},
        {"packing list of several orders",
         R"(SELECT COUNT(*) FROM (SELECT SEQUENCIAL_ROMANEIO FROM "TELVA_VEN.PEDIDO"
            WHERE SEQUENCIAL_ROMANEIO IS NOT NULL GROUP BY 1 HAVING COUNT(*) >= 2))",
         1},
        {"day of the main company with two shipping times",
         R"(SELECT COUNT(*) FROM (SELECT date(DATA_FATURAMENTO) FROM "TELVA_VEN.PEDIDO"
            WHERE CODIGO_EMPRESA = 1 GROUP BY 1 HAVING COUNT(DISTINCT DATA_FATURAMENTO) >= 2))",
         1},
        {"shipping time shared by several orders",
         R"(SELECT COUNT(*) FROM (SELECT DATA_FATURAMENTO FROM "TELVA_VEN.PEDIDO"
            WHERE CODIGO_EMPRESA = 1 GROUP BY 1 HAVING COUNT(*) >= 2))",
         1},
        {"order invoiced at midnight exactly",
         R"(SELECT COUNT(*) FROM "TELVA_VEN.PEDIDO" WHERE time(DATA_FATURAMENTO) = '00:00:00')", 0,
         0},
        {"one product shipped from two chambers on an invoiced order",
         R"(SELECT COUNT(*) FROM (SELECT IP.SEQUENCIAL_ITEM_PEDIDO FROM "TELVA_VEN.ITEM_PEDIDO" IP
            JOIN "TELVA_VEN.ITEM_PEDIDO_LOTE" IPL
              ON IPL.SEQUENCIAL_ITEM_PEDIDO = IP.SEQUENCIAL_ITEM_PEDIDO
            JOIN "TELVA_PCP.LOTE_ENTRADA" LO ON LO.ID_ITEM_PEDIDO_LOTE = IPL.ID_ITEM_PEDIDO_LOTE
            JOIN "TELVA_PCP.QUARTEIO" Q ON Q.ID_LOTE_ENTRADA = LO.ID_LOTE_ENTRADA
            JOIN "TELVA_PEC.REGISTRO_ABATE" R ON R.ID_REGISTRO_ABATE = Q.ID_REGISTRO_ABATE
            JOIN "TELVA_MAT.ENDERECO_ALMOXARIFADO" EA
              ON EA.ID_ENDERECO_ALMOXARIFADO = R.ID_ENDERECO_ALMOXARIFADO
            WHERE EXISTS (SELECT 1 FROM "TELVA_FIS.NOTA_FISCAL" N
                          WHERE N.SEQUENCIAL_PEDIDO = IP.SEQUENCIAL_PEDIDO AND N.TIPO_NOTA = 'S')
            GROUP BY IP.SEQUENCIAL_ITEM_PEDIDO HAVING COUNT(DISTINCT EA.ID_CAMARA) >= 2))",
         1},
        {"lot line of another product than its order item",
         R"(SELECT COUNT(*) FROM "TELVA_VEN.ITEM_PEDIDO_LOTE" IPL
            JOIN "TELVA_VEN.ITEM_PEDIDO" IP
              ON IP.SEQUENCIAL_ITEM_PEDIDO = IPL.SEQUENCIAL_ITEM_PEDIDO
            WHERE IP.SEQUENCIAL_PRODUTO <> IPL.SEQUENCIAL_PRODUTO)",
         1},
        {"DUAL has one row X", "SELECT COUNT(*) FROM DUAL WHERE DUMMY = 'X'", 1, 1},
        // the report's rows on the main line over the sample's days
        {"product view: orders", "SELECT COUNT(DISTINCT P.SEQUENCIAL_PEDIDO)" + product_rows, 3},
        {"product view: chambers", "SELECT COUNT(DISTINCT CA.CODIGO_CAMARA)" + product_rows, 2},
        {"product view: destinations", "SELECT COUNT(DISTINCT DA.ID_DESTINO_ABATE)" + product_rows,
         3},
        {"product view: destination shown as MI",
         "SELECT COUNT(*)" + product_rows + " AND DA.SIGLA IS NULL", 1},
        {"product view: customers", "SELECT COUNT(DISTINCT CL.CODIGO_CLIENTE)" + product_rows, 2},
        {"product view: quarter without a chamber",
         "SELECT COUNT(*)" + product_rows + " AND CA.ID_CAMARA IS NULL", 1},
        {"product view: ear tag in place of a document",
         "SELECT COUNT(*)" + product_rows + " AND DIA.ID_DIA IS NULL", 1},
        {"product view: order without a packing list",
         "SELECT COUNT(*)" + product_rows + " AND P.SEQUENCIAL_ROMANEIO IS NULL", 1},
        {"product view: both sides", "SELECT COUNT(DISTINCT Q.BANDA)" + product_rows, 2, 2},
        {"product view: slaughter days", "SELECT COUNT(DISTINCT R.DATA_ABATE)" + product_rows, 3,
         3},
        {"product view: carcasses of the line's company only",
         "SELECT COUNT(*)" + product_rows + " AND R.CODIGO_EMPRESA <> 1", 0, 0},
        {"product view: the other company's line",
         "SELECT COUNT(*)" + report_rows(View::kProduct, 5) + " AND R.CODIGO_EMPRESA = 2", 1},
        {"product view: a line of a company without slaughter",
         "SELECT COUNT(*)" + report_rows(View::kProduct, 7), 0, 0},
        {"product view: an ordered product differs from the shipped one",
         "SELECT COUNT(*)" + product_rows + " AND IP.SEQUENCIAL_PRODUTO <> PR.SEQUENCIAL_PRODUTO",
         1},
        {"invoice view: products without a group",
         "SELECT COUNT(*)" + invoice_rows + " AND IFNULL(F.REFERENCIA_RASTREABILIDADE, 0) = 0", 1},
        {"invoice view: products of a group",
         "SELECT COUNT(DISTINCT F.REFERENCIA_RASTREABILIDADE)" + invoice_rows, 3, 3},
        {"invoice view: orders of both companies",
         "SELECT COUNT(DISTINCT P.CODIGO_EMPRESA)" + invoice_rows, 2, 2},
        {"quarters of origin C or none reach the joins the origin filter then drops",
         "SELECT COUNT(*)" +
             std::string(product_rows)
                 .replace(product_rows.find("Q.ORIGEM <> 'C'"), 15, "IFNULL(Q.ORIGEM, 'C') = 'C'"),
         1},
        {"a short date range selects fewer days",
         "SELECT COUNT(DISTINCT R.DATA_ABATE)" + report_rows(View::kProduct, 1, "1"), 1, 1},
    };
    for (const Coverage& c : cases) {
        // Counted once and compared with both bounds. The checks are not fatal, so one run reports
        // every situation that is missing, each by its name.
        const std::int64_t n = count(db.get(), c.sql);
        EXPECT_GE(n, c.at_least) << c.name;
        EXPECT_LE(n, c.at_most) << c.name;
    }
}

}  // namespace
}  // namespace shipmap::plantdb

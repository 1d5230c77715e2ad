/*
 * Keeps one table description of the plant database and turns it into two dialects: SQLite
 * statements that are run on an open connection, and PostgreSQL statements that are handed back as
 * text. Both builders walk the same static list in order, create a table before its indexes and
 * number those indexes by position, so index names agree between the two. The types are written in
 * Oracle spelling; SQLite receives them unchanged, while the PostgreSQL path translates them. An
 * edit to the list therefore reaches both databases and the table shapes given to callers.
 */
#include "plantdb/schema.h"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace shipmap::plantdb {
namespace {

struct Column {
    const char* name;
    // Oracle spelling. SQLite derives only an affinity from it and enforces no length or
    // precision: VARCHAR2 contains CHAR and so gets TEXT, while NUMBER and DATE match no rule and
    // get NUMERIC. A new spelling also needs a branch in postgres_type.
    const char* type;
};

struct Index {
    // The order matters, as a lookup can seek only on leading columns. SQLite gets this text
    // verbatim, PostgreSQL gets it split and quoted.
    const char* columns;  // comma-separated column list
    // An entry with just a column list, such as {"CODIGO_EMPRESA"}, keeps this default and gives a
    // plain index.
    bool unique = false;
};

struct Table {
    // The dot must be there. SQLite uses the whole text as one table name, while PostgreSQL splits
    // it at the dot into a schema and a table.
    const char* name;  // SCHEMA.TABLE
    std::vector<Column> columns;
    const char* primary_key;  // comma-separated column list
    // The position in this vector becomes part of the index name, so inserting an entry before
    // others renames those that follow.
    std::vector<Index> indexes;
};

// The host objects the report reads, plus the support tables behind the stored routines
// (user-company permissions, invoices). Every column the report joins or filters on is either the
// leading column of the primary key or of an index.
const std::vector<Table>& plant_tables() {
    // Built on the first call and kept until the program ends, so references to it stay valid. No
    // foreign keys are generated, so tables may be listed in any order.
    static const std::vector<Table> tables = {
        {"TELVA_FIS.EMPRESA",
         {{"CODIGO_EMPRESA", "NUMBER(4)"},
          {"RAZAO_SOCIAL", "VARCHAR2(60)"},
          {"SIF", "NUMBER(4)"},
          {"CIDADE", "VARCHAR2(60)"},
          {"UF", "VARCHAR2(2)"},
          {"LOGOTIPO", "BLOB"}},
         "CODIGO_EMPRESA",
         {}},
        {"TELVA.USUARIO_EMPRESA",
         {{"USUARIO", "VARCHAR2(30)"}, {"CODIGO_EMPRESA", "NUMBER(4)"}},
         "USUARIO, CODIGO_EMPRESA",
         {}},
        {"TELVA_PEC.PARAMETROS",
         {{"CODIGO_EMPRESA", "NUMBER(4)"}, {"DATA_EMISSAO_RELATORIO", "NUMBER(1)"}},
         "CODIGO_EMPRESA",
         {}},
        {"TELVA_PCP.LINHA_PRODUCAO",
         {{"ID_LINHA_PRODUCAO", "NUMBER(6)"},
          {"CODIGO_EMPRESA", "NUMBER(4)"},
          {"DESCRICAO", "VARCHAR2(30)"},
          {"TIPO_PROCESSO", "VARCHAR2(1)"},
          {"ATIVA", "NUMBER(1)"},
          {"SIF", "NUMBER(4)"},
          {"LOCAL_PRODUCAO", "VARCHAR2(80)"}},
         "ID_LINHA_PRODUCAO",
         {{"CODIGO_EMPRESA"}, {"TIPO_PROCESSO, ATIVA"}}},
        {"TELVA_PCP.FAMILIA",
         {{"ID_FAMILIA", "NUMBER(10)"},
          {"CODIGO_FAMILIA", "NUMBER(6)"},
          {"DESCRICAO", "VARCHAR2(60)"},
          {"REFERENCIA_RASTREABILIDADE", "NUMBER(1)"},
          {"ATIVO", "NUMBER(1)"}},
         "ID_FAMILIA",
         {{"CODIGO_FAMILIA", true}, {"REFERENCIA_RASTREABILIDADE"}}},
        {"TELVA_PCP.FAMILIA_MATERIA_PRIMA",
         {{"CODIGO_MATERIAL", "NUMBER(10)"}, {"ID_FAMILIA", "NUMBER(10)"}},
         "CODIGO_MATERIAL",
         {{"ID_FAMILIA"}}},
        {"TELVA_VEN.PRODUTO",
         {{"SEQUENCIAL_PRODUTO", "NUMBER(10)"},
          {"CODIGO_PRODUTO", "VARCHAR2(10)"},
          {"DESCRICAO", "VARCHAR2(250)"},
          {"CODIGO_MATERIAL", "NUMBER(10)"}},
         "SEQUENCIAL_PRODUTO",
         {{"CODIGO_PRODUTO", true}, {"CODIGO_MATERIAL"}}},
        {"TELVA_FIN.CLIENTE",
         {{"CODIGO_CLIENTE", "NUMBER(10)"}, {"RAZAO_SOCIAL", "VARCHAR2(60)"}},
         "CODIGO_CLIENTE",
         {}},
        {"TELVA_VEN.ROMANEIO",
         {{"SEQUENCIAL_ROMANEIO", "NUMBER(10)"},
          {"CODIGO_EMPRESA", "NUMBER(4)"},
          {"DATA", "DATE"},
          {"DATA_SAIDA", "DATE"}},
         "SEQUENCIAL_ROMANEIO",
         {{"DATA"}}},
        {"TELVA_VEN.PEDIDO",
         {{"SEQUENCIAL_PEDIDO", "NUMBER(10)"},
          {"NUMERO_PEDIDO", "VARCHAR2(15)"},
          {"CODIGO_EMPRESA", "NUMBER(4)"},
          {"CODIGO_CLIENTE", "NUMBER(10)"},
          {"DATA_FATURAMENTO", "DATE"},
          {"SEQUENCIAL_ROMANEIO", "NUMBER(10)"}},
         "SEQUENCIAL_PEDIDO",
         // The invoice view reads a company's orders whole from its index.
         {{"CODIGO_CLIENTE"},
          {"CODIGO_EMPRESA, SEQUENCIAL_PEDIDO, CODIGO_CLIENTE, DATA_FATURAMENTO, NUMERO_PEDIDO, "
           "SEQUENCIAL_ROMANEIO"},
          {"SEQUENCIAL_ROMANEIO"}}},
        {"TELVA_VEN.ITEM_PEDIDO",
         {{"SEQUENCIAL_ITEM_PEDIDO", "NUMBER(10)"},
          {"SEQUENCIAL_PEDIDO", "NUMBER(10)"},
          {"SEQUENCIAL_PRODUTO", "NUMBER(10)"}},
         "SEQUENCIAL_ITEM_PEDIDO",
         {{"SEQUENCIAL_PEDIDO"}, {"SEQUENCIAL_PRODUTO"}}},
        {"TELVA_VEN.ITEM_PEDIDO_LOTE",
         {{"ID_ITEM_PEDIDO_LOTE", "NUMBER(10)"},
          {"SEQUENCIAL_ITEM_PEDIDO", "NUMBER(10)"},
          {"SEQUENCIAL_PRODUTO", "NUMBER(10)"},
          {"PESO", "NUMBER(12,3)"}},
         "ID_ITEM_PEDIDO_LOTE",
         {{"SEQUENCIAL_ITEM_PEDIDO"}, {"SEQUENCIAL_PRODUTO"}}},
        {"TELVA_FIS.NOTA_FISCAL",
         {{"ID_NOTA_FISCAL", "NUMBER(10)"},
          {"CODIGO_EMPRESA", "NUMBER(4)"},
          {"NUMERO_NOTA", "NUMBER(9)"},
          {"SERIE", "VARCHAR2(3)"},
          {"TIPO_NOTA", "VARCHAR2(1)"},
          {"SEQUENCIAL_PEDIDO", "NUMBER(10)"},
          {"DATA_EMISSAO", "DATE"}},
         "ID_NOTA_FISCAL",
         // An order's invoices in number order, from the index alone (the invoice list of each
         // printed row).
         {{"SEQUENCIAL_PEDIDO, TIPO_NOTA, NUMERO_NOTA"}}},
        {"TELVA_PCP.LOTE_ENTRADA",
         {{"ID_LOTE_ENTRADA", "NUMBER(10)"},
          {"NUMERO_CAIXA", "NUMBER(10)"},
          {"ID_ITEM_PEDIDO_LOTE", "NUMBER(10)"}},
         "ID_LOTE_ENTRADA",
         {{"ID_ITEM_PEDIDO_LOTE"}, {"NUMERO_CAIXA, ID_ITEM_PEDIDO_LOTE"}}},
        {"TELVA_PCP.QUARTEIO",
         {{"ID_QUARTEIO", "NUMBER(10)"},
          {"ID_REGISTRO_ABATE", "NUMBER(10)"},
          {"ID_LOTE_ENTRADA", "NUMBER(10)"},
          {"BANDA", "NUMBER(1)"},
          {"ORIGEM", "VARCHAR2(1)"},
          {"PESO", "NUMBER(12,3)"}},
         "ID_QUARTEIO",
         // A carcass's quarters with what the report joins on, from the index alone.
         {{"ID_REGISTRO_ABATE, ORIGEM, ID_LOTE_ENTRADA, BANDA"}, {"ID_LOTE_ENTRADA"}}},
        {"TELVA_MAT.CAMARA",
         {{"ID_CAMARA", "NUMBER(10)"},
          {"CODIGO_CAMARA", "NUMBER(6)"},
          {"NUMERO_CAMARA", "NUMBER(10)"},
          {"DESCRICAO", "VARCHAR2(40)"},
          {"CODIGO_EMPRESA", "NUMBER(4)"}},
         "ID_CAMARA",
         {{"CODIGO_EMPRESA"}}},
        {"TELVA_MAT.ENDERECO_ALMOXARIFADO",
         {{"ID_ENDERECO_ALMOXARIFADO", "NUMBER(10)"},
          {"ID_CAMARA", "NUMBER(10)"},
          {"DESCRICAO", "VARCHAR2(40)"}},
         "ID_ENDERECO_ALMOXARIFADO",
         {{"ID_CAMARA"}}},
        {"TELVA_PEC.DESTINO_ABATE",
         {{"ID_DESTINO_ABATE", "NUMBER(6)"},
          {"SIGLA", "VARCHAR2(5)"},
          {"DESCRICAO", "VARCHAR2(80)"},
          {"CLASSIFICACAO_RASTREABILIDADE", "VARCHAR2(1)"},
          {"ATIVO", "NUMBER(1)"}},
         "ID_DESTINO_ABATE",
         {}},
        {"TELVA_PEC.DIA", {{"ID_DIA", "NUMBER(10)"}, {"NUMERO_DIA", "VARCHAR2(20)"}}, "ID_DIA", {}},
        {"TELVA_PEC.LOTE_ABATE",
         {{"ID_LOTE_ABATE", "NUMBER(10)"},
          {"SEQUENCIA", "NUMBER(6)"},
          {"DATA_ABATE", "DATE"},
          {"ID_LINHA_PRODUCAO", "NUMBER(6)"},
          {"ID_DESTINO_ABATE", "NUMBER(6)"}},
         "ID_LOTE_ABATE",
         {{"ID_LINHA_PRODUCAO, DATA_ABATE"}, {"ID_DESTINO_ABATE"}}},
        {"TELVA_PEC.REGISTRO_ABATE",
         {{"ID_REGISTRO_ABATE", "NUMBER(10)"},
          {"ID_LOTE_ABATE", "NUMBER(10)"},
          {"CODIGO_EMPRESA", "NUMBER(4)"},
          {"SEQUENCIA_ABATE", "NUMBER(10)"},
          {"DATA_ABATE", "DATE"},
          {"ID_DIA", "NUMBER(10)"},
          {"NUMERO_BRINCO", "VARCHAR2(20)"},
          {"RASTREADO", "VARCHAR2(1)"},
          {"PROCEDENCIA_FINAL", "NUMBER(6)"},
          {"ID_ENDERECO_ALMOXARIFADO", "NUMBER(10)"}},
         "ID_REGISTRO_ABATE",
         {{"ID_LOTE_ABATE"},
          {"CODIGO_EMPRESA, DATA_ABATE"},
          {"DATA_ABATE"},
          {"ID_DIA"},
          {"PROCEDENCIA_FINAL"},
          {"ID_ENDERECO_ALMOXARIFADO"}}},
    };
    return tables;
}

// Inside quotes a dot is an ordinary character, so "TELVA_PEC.DIA" is a single identifier;
// unquoted, SQLite would look for an attached database called TELVA_PEC. Embedded quotes are not
// doubled, so names must not contain any.
std::string quoted(const std::string& name) { return '"' + name + '"'; }

// SQLite form. The comma after each column can stay because the primary key clause always follows.
std::string create_table_sql(const Table& table) {
    std::string sql = "CREATE TABLE " + quoted(table.name) + " (";
    for (const Column& column : table.columns) {
        sql += std::string(column.name) + ' ' + column.type + ", ";
    }
    // WITHOUT ROWID stores the rows in the primary key's own tree, so a key lookup needs no second
    // step through a rowid. It also makes SQLite reject NULL in key columns, which an ordinary
    // table would mostly allow.
    sql += "PRIMARY KEY (" + std::string(table.primary_key) + ")) WITHOUT ROWID";
    return sql;
}

// Numbers start at 1: the second index of TELVA_PCP.LINHA_PRODUCAO is
// "TELVA_PCP.LINHA_PRODUCAO_IX2". The dot lies inside the quotes, so PostgreSQL, which accepts no
// schema in a new index's name, reads it as a plain name.
std::string index_name(const Table& table, std::size_t number) {
    return quoted(std::string(table.name) + "_IX" + std::to_string(number));
}

void exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // The text is copied before the buffer is freed, because SQLite allocated it and the
        // exception outlives it. If SQLite supplied no message, the connection's last error is
        // used.
        std::string text = message != nullptr ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw std::runtime_error("esquema da fábrica: " + text);
    }
}

// "A, B" as ["A", "B"].
std::vector<std::string> column_list(const char* columns) {
    std::vector<std::string> out;
    std::string current;
    // The loop has no end condition because the terminator must still pass through the body to
    // store the last name. For "A, B" the comma stores A, the space is skipped and the terminator
    // stores B. Empty entries are dropped, so an empty list gives an empty vector.
    for (const char* c = columns;; ++c) {
        if (*c == ',' || *c == '\0') {
            if (!current.empty()) out.push_back(current);
            current.clear();
            if (*c == '\0') break;
        } else if (*c != ' ') {
            current += *c;
        }
    }
    return out;
}

std::string postgres_type(const std::string& oracle) {
    // A whole number is an integer type: its comparisons are leakproof, so that the role's row
    // security still lets a key find its row through an index (numeric's are not, and every
    // lookup became a full scan).
    if (oracle.starts_with("NUMBER(") && oracle.find(',') == std::string::npos) {
        // "NUMBER(" is seven characters long, so NUMBER(10) leaves "10)" and stoi stops at the
        // bracket.
        const int digits = std::stoi(oracle.substr(7));
        // Nine digits reach 999999999, which fits 32 bits; ten may exceed 2147483647, so
        // NUMBER(10) becomes bigint. Eighteen digits is the most that always fits 64 bits.
        if (digits <= 9) return "integer";
        if (digits <= 18) return "bigint";
    }
    // Takes numbers with a scale and whole numbers too long for bigint, keeping the bracketed
    // part: NUMBER(12,3) becomes numeric(12,3).
    if (oracle.starts_with("NUMBER")) return "numeric" + oracle.substr(6);
    // The "C" collation compares bytes whatever the database's locale, as SQLite's default text
    // comparison does, so sorting and ranges agree.
    if (oracle.starts_with("VARCHAR2")) return "varchar" + oracle.substr(8) + " COLLATE \"C\"";
    // An Oracle DATE holds a time of day to the second, which PostgreSQL's date would drop.
    if (oracle == "DATE") return "timestamp(0)";
    if (oracle == "BLOB") return "bytea";
    throw std::logic_error("tipo sem equivalente no PostgreSQL: " + oracle);
}

// "SCHEMA.TABLE" as "SCHEMA"."TABLE".
std::string postgres_table(const std::string& name) {
    // Without a dot, npos + 1 wraps to 0 and both halves would be the whole name.
    const std::size_t dot = name.find('.');
    return quoted(name.substr(0, dot)) + "." + quoted(name.substr(dot + 1));
}

// Each name is quoted separately because PostgreSQL folds unquoted names to lower case. Queries
// must therefore quote these upper-case names too.
std::string postgres_columns(const char* columns) {
    std::string out;
    for (const std::string& c : column_list(columns)) {
        if (!out.empty()) out += ", ";
        out += quoted(c);
    }
    return out;
}

}  // namespace

// Gives names and Oracle types in declaration order; keys and indexes are left out.
std::vector<PlantTableShape> plant_table_shapes() {
    std::vector<PlantTableShape> out;
    for (const Table& table : plant_tables()) {
        PlantTableShape shape{table.name, {}};
        for (const Column& c : table.columns) shape.columns.emplace_back(c.name, c.type);
        out.push_back(std::move(shape));
    }
    return out;
}

// Only builds text; the caller must run the statements in the order returned, since tables need
// their schema and indexes need their table. There is no IF NOT EXISTS, so they expect a database
// without these schemas.
std::vector<std::string> postgres_schema_statements() {
    std::vector<std::string> out;
    std::vector<std::string> schemas;
    for (const Table& table : plant_tables()) {
        const std::string name = table.name;
        const std::string schema = name.substr(0, name.find('.'));
        // Several tables share a schema, and a second CREATE SCHEMA would fail. TELVA_FIS is
        // created ahead of EMPRESA and skipped when NOTA_FISCAL comes up.
        if (std::find(schemas.begin(), schemas.end(), schema) == schemas.end()) {
            schemas.push_back(schema);
            out.push_back("CREATE SCHEMA " + quoted(schema));
        }
        std::string sql = "CREATE TABLE " + postgres_table(name) + " (";
        for (const Column& column : table.columns)
            sql += quoted(column.name) + " " + postgres_type(column.type) + ", ";
        out.push_back(sql + "PRIMARY KEY (" + postgres_columns(table.primary_key) + "))");
        for (std::size_t i = 0; i < table.indexes.size(); ++i) {
            const Index& index = table.indexes[i];
            out.push_back(std::string(index.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                          index_name(table, i + 1) + " ON " + postgres_table(name) + " (" +
                          postgres_columns(index.columns) + ")");
        }
    }
    return out;
}

// Creates everything or nothing. Running it again on the same database throws at the first
// existing table and leaves the earlier schema as it was.
void create_plant_schema(sqlite3* db) {
    // A savepoint, unlike BEGIN, also works when the caller already has a transaction open. It
    // stands outside the try because if it fails there is nothing to roll back.
    exec(db, "SAVEPOINT create_plant_schema");
    try {
        for (const Table& table : plant_tables()) {
            exec(db, create_table_sql(table));
            for (std::size_t i = 0; i < table.indexes.size(); ++i) {
                const Index& index = table.indexes[i];
                exec(db, std::string(index.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                             index_name(table, i + 1) + " ON " + quoted(table.name) + " (" +
                             index.columns + ")");
            }
        }
        // Oracle's one-row table, so that queries written as SELECT ... FROM DUAL also run on
        // SQLite.
        exec(db, "CREATE VIEW DUAL AS SELECT 'X' AS DUMMY");
        exec(db, "RELEASE create_plant_schema");
    } catch (...) {
        // ROLLBACK TO undoes the work but leaves the savepoint open, so the RELEASE after it is
        // needed to close it. Both call sqlite3_exec directly and ignore the result, as a throw
        // from exec here would replace the original error.
        sqlite3_exec(db, "ROLLBACK TO create_plant_schema", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "RELEASE create_plant_schema", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace shipmap::plantdb

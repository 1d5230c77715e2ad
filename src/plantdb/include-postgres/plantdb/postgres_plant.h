#pragma once
// A plant on a PostgreSQL server: the plant's schemas, tables and rows, its routines, the
// functions the translated statements call, its logins and its application role, loaded through
// the PostgreSQL ODBC driver into the database a connection string or a DSN names.
//
// Names are Oracle's, quoted: the owner TELVA_PCP is the schema "TELVA_PCP", its table FAMILIA
// the table "TELVA_PCP"."FAMILIA" with upper-case columns, the packaged routine
// TELVA.PKG_TELVA.SET_EMPRESA the function "TELVA"."PKG_TELVA.SET_EMPRESA". Types: NUMBER(p) is
// integer or bigint, NUMBER(p,s) numeric(p,s), VARCHAR2(n) is varchar(n) compared byte by byte
// (COLLATE "C", as Oracle's binary sort), DATE is timestamp(0), BLOB is bytea. The role and its
// mechanism are described in docs/postgresql.md.
//
// The whole load is one transaction: a failure leaves the database as it was.

#include <cstdint>
#include <string>
#include <vector>

namespace shipmap::plantdb {

struct PostgresLogin {
    std::string user;  // upper case, as Oracle keeps names
    std::string password;
};

struct PostgresPlantLoad {
    std::string server;  // an ODBC connection string or data source name (the PostgreSQL driver)
    std::string admin_user, admin_password;  // a login that may create schemas and roles
    std::string plant_file;                  // the plant whose rows are loaded (a plant file)
    std::vector<PostgresLogin> logins;       // the users who may log on, each with the role
    std::string role_password;               // the application role's password
    bool replace = false;  // an existing plant in that database is replaced; else refused
};

struct PostgresLoadSummary {
    std::int64_t rows = 0;
    int tables = 0;
};

// Loads the plant. Throws std::runtime_error naming the cause (in Portuguese; never a password).
PostgresLoadSummary load_postgres_plant(const PostgresPlantLoad& load);

// The statements that make the plant's schemas, tables and indexes (for the loader and the
// tests).
std::vector<std::string> postgres_schema_statements();

}  // namespace shipmap::plantdb

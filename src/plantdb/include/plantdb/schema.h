#pragma once

#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace shipmap::plantdb {

// Creates the plant database's tables, their primary keys and indexes, and the one-row view DUAL
// (column DUMMY = 'X') on `db`, which the caller owns and keeps open.
//
// Each host table SCHEMA.TABLE is one table named by the quoted identifier "SCHEMA.TABLE" (upper
// case), with upper-case column names and Oracle-style declared types: NUMBER(p) for integers and
// keys, NUMBER(p,s) with s >= 1 for decimals (weights are NUMBER(12,3), kilograms), VARCHAR2(n),
// DATE (stored as text 'YYYY-MM-DD HH:MM:SS') and BLOB. No foreign keys are declared.
//
// Runs as one savepoint: on failure nothing is left behind and std::runtime_error carries SQLite's
// message (for instance when a table already exists).
void create_plant_schema(sqlite3* db);

// Each plant table: its name SCHEMA.TABLE and its columns in order, with their Oracle types.
struct PlantTableShape {
    std::string name;
    std::vector<std::pair<std::string, std::string>> columns;  // name, type
};
std::vector<PlantTableShape> plant_table_shapes();

// The same tables, keys and indexes on PostgreSQL: a schema per owner and the names quoted as
// Oracle keeps them ("TELVA_PCP"."FAMILIA"), NUMBER(p) as integer (p up to 9) or bigint (up to
// 18), NUMBER(p,s) as numeric(p,s), VARCHAR2(n) as
// varchar(n) COLLATE "C" (Oracle's binary comparison and sort), DATE as timestamp(0), BLOB as
// bytea. The statements create; they assume none of the schemas exists.
std::vector<std::string> postgres_schema_statements();

}  // namespace shipmap::plantdb

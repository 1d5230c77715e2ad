#pragma once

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

}  // namespace shipmap::plantdb

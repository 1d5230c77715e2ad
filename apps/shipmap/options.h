#pragma once
// The options of each `shipmap` subcommand, read from its arguments. Reading has no effect beyond
// looking at the file system (an output path is resolved to say whether it is the plant being
// read); every refusal is std::invalid_argument with a Portuguese message naming the option, which
// the command prints after its name with exit status 2.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "plantdb/sample.h"
#include "reports/shipping_quarters/batch.h"

namespace shipmap::cli {

struct SampleDbOptions {
    plantdb::SampleOptions sample;
    std::string file;
    bool force = false;
    // A PostgreSQL plant instead of a file: the server (connection string or data source name),
    // the administrator who loads it and where that login's password comes from.
    std::string server, user, password_file;
};
SampleDbOptions parse_sample_db_options(const Args& args);

// How a command reaches the plant: --db FILE or --server NAME (an ODBC data source name or
// connection string, or a plant file), --user USER, --company N, --password-file FILE.
struct LoginOptions {
    std::string db, server, user, company, password_file;
    // What the connection is given as its server name.
    const std::string& target() const { return db.empty() ? server : db; }
};

struct SqlOptions : LoginOptions {
    std::string file;
    std::vector<std::pair<std::string, std::string>> binds;  // --set NAME=VALUE, in order
    bool explain = false;
};
SqlOptions parse_sql_options(const Args& args);

struct ReportOptions : LoginOptions {
    reports::shipping_quarters::BatchRequest request;
};
ReportOptions parse_report_options(const Args& args);

}  // namespace shipmap::cli

// shipmap: the command line of the shipping map.
//
//   shipmap sample-db FILE [--days N] [--heads-per-day N] [--seed N] [--force]
//   shipmap sql --db FILE --user USER [--company N] [--set NAME=VALUE]... [--explain] [SQLFILE]
//   shipmap report --db FILE --user USER [--company N] --line N
//                  (--from DD/MM/YYYY --to DD/MM/YYYY | --no-date-filter) [--family N]
//                  [--qualification N] [--packing-list N] [--view product|invoice] --out FILE [--text]
//                  [--print-time "YYYY-MM-DD HH:MM:SS"]

#include <iostream>
#include <string>

#include "commands.h"

namespace {

const char* const kUsage =
    "usage:\n"
    "  shipmap sample-db FILE [--days N] [--heads-per-day N] [--seed N] [--force]\n"
    "      writes a sample plant database\n"
    "  shipmap sql --db FILE --user USER [--company N] [--set NAME=VALUE]... [--explain] [SQLFILE]\n"
    "      runs one Oracle SQL statement (from SQLFILE or standard input) as the library would\n"
    "      and prints its rows as CSV; the password comes from SHIPMAP_PASSWORD or the terminal\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string command = argv[1];
    shipmap::cli::Args args(argv + 2, argv + argc);
    if (command == "sample-db") return shipmap::cli::sample_db(args, std::cout, std::cerr);
    if (command == "sql") return shipmap::cli::sql(args, std::cin, std::cout, std::cerr);
    if (command == "report") return shipmap::cli::report(args, std::cout, std::cerr);
    if (command == "help" || command == "--help" || command == "-h") {
        std::cout << kUsage;
        return 0;
    }
    std::cerr << "shipmap: unknown command \"" << command << "\"\n" << kUsage;
    return 2;
}

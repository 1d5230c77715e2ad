// shipmap: the command line of the shipping map.
//
//   shipmap sample-db FILE [--days N] [--heads-per-day N] [--seed N] [--force]
//   shipmap sql --db FILE --user USER [--company N] [--set NAME=VALUE]... [--explain] [SQLFILE]
//   shipmap report --db FILE --user USER [--company N] --line N
//                  (--from DD/MM/YYYY --to DD/MM/YYYY | --no-date-filter) [--family N]
//                  [--qualification N] [--packing-list N] [--view product|invoice]
//                  --out FILE [--text] [--print-time "YYYY-MM-DD HH:MM:SS"]

#include <iostream>
#include <string>

#include "commands.h"

namespace {

const char* const kUsage =
    "uso:\n"
    "  shipmap sample-db FILE [--days N] [--heads-per-day N] [--seed N] [--force]\n"
    "      grava um banco de dados de fábrica de exemplo\n"
    "  shipmap sql --db FILE --user USER [--company N] [--set NAME=VALUE]... [--explain] [SQLFILE]\n"
    "      executa uma instrução SQL Oracle (de SQLFILE ou da entrada padrão) como a biblioteca a\n"
    "      executaria e imprime as linhas em CSV; a senha vem de SHIPMAP_PASSWORD ou do terminal\n"
    "  shipmap report --db FILE --user USER [--company N] --line N\n"
    "                 (--from DD/MM/YYYY --to DD/MM/YYYY | --no-date-filter) [--family N]\n"
    "                 [--qualification N] [--packing-list N] [--view product|invoice]\n"
    "                 --out FILE [--text] [--print-time \"YYYY-MM-DD HH:MM:SS\"]\n"
    "      grava o mapeamento de expedição de uma linha de produção em PDF (com --text, o texto\n"
    "      das páginas) sem abrir janela; a senha vem de SHIPMAP_PASSWORD ou do terminal\n";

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
    std::cerr << "shipmap: comando desconhecido \"" << command << "\"\n" << kUsage;
    return 2;
}

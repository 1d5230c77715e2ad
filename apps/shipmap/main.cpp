// shipmap: the command line of the shipping map.
//
//   shipmap sample-db FILE [--days N] [--heads-per-day N] [--seed N] [--last-day DD/MM/YYYY]
//                     [--force]
//   shipmap sample-db --server NAME --user ADMIN [--password-file FILE] [--days N] ...
//   shipmap sql (--db FILE | --server NAME) --user USER [--company N] [--password-file FILE]
//               [--set NAME=VALUE]... [--explain] [SQLFILE]
//   shipmap report (--db FILE | --server NAME) --user USER [--company N] [--password-file FILE]
//                  --line N
//                  (--from DD/MM/YYYY --to DD/MM/YYYY | --no-date-filter) [--family N]
//                  [--qualification N] [--packing-list N] [--view product|invoice]
//                  (--out FILE [--format pdf|text|csv|xlsx] | --printer NAME [--out FILE])
//                  [--print-time "YYYY-MM-DD HH:MM:SS"]

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>

#include "commands.h"
#include "interruption.h"
#include "reports/shipping_quarters/output_format.h"
#include "reports/shipping_quarters/view.h"

namespace {

const char* const kSampleDbUsage =
    "  shipmap sample-db FILE [--days N] [--heads-per-day N] [--seed N] [--last-day DD/MM/YYYY]\n"
    "                    [--force]\n"
    "  shipmap sample-db --server NAME --user ADMIN [--password-file FILE] [--days N]\n"
    "                    [--heads-per-day N] [--seed N] [--last-day DD/MM/YYYY] [--force]\n"
    "      grava um banco de dados de fábrica de exemplo; os dias de abate terminam em\n"
    "      --last-day (sem ele, em 01/12/2026)\n";
const char* const kSqlUsage =
    "  shipmap sql (--db FILE | --server NAME) --user USER [--company N] [--password-file FILE]\n"
    "              [--set NAME=VALUE]... [--explain] [SQLFILE]\n"
    "      executa uma instrução SQL Oracle (de SQLFILE ou da entrada padrão) como a biblioteca a\n"
    "      executaria e imprime as linhas em CSV\n";
// {views} and {formats}: the words --view and --format take, from the tables that read them.
const char* const kReportUsage =
    "  shipmap report (--db FILE | --server NAME) --user USER [--company N] [--password-file "
    "FILE]\n"
    "                 --line N (--from DD/MM/YYYY --to DD/MM/YYYY | --no-date-filter) [--family "
    "N]\n"
    "                 [--qualification N] [--packing-list N] [--view {views}]\n"
    "                 (--out FILE|- [--format {formats}] | --printer NOME [--out FILE|-])\n"
    "                 [--print-time \"YYYY-MM-DD HH:MM:SS\"]\n"
    "      grava o mapeamento de expedição de uma linha de produção sem abrir janela, em FILE ou,\n"
    "      com --out -, na saída padrão: em PDF; com --format text (ou --text), o texto das\n"
    "      páginas; com --format csv ou xlsx, as linhas do relatório como planilha; com\n"
    "      --printer, envia o PDF à impressora NOME (--printer \"\": a impressora padrão do\n"
    "      sistema)\n";

std::string report_usage() {
    namespace sq = shipmap::reports::shipping_quarters;
    const auto choices = [](const auto& table, auto word) {
        std::string out;
        for (const auto& entry : table) {
            if (!out.empty()) out += '|';
            out += word(entry);
        }
        return out;
    };
    std::string text = kReportUsage;
    const auto fill = [&text](std::string_view marker, const std::string& value) {
        text.replace(text.find(marker), marker.size(), value);
    };
    fill("{views}", choices(sq::kViews, [](const sq::ViewInfo& v) { return v.word; }));
    fill("{formats}",
         choices(sq::output_formats(), [](const sq::OutputFormat& f) { return f.name; }));
    return text;
}

const char* const kOptionsNote =
    "--server NAME: uma fonte de dados ODBC (nome ou texto de conexão, como\n"
    "\"Driver=SQLite3;Database=fabrica.db\") ou um arquivo de banco de dados da fábrica\n"
    "a senha vem de --password-file, de SHIPMAP_PASSWORD_FILE, da credencial shipmap-password do\n"
    "systemd, de SHIPMAP_PASSWORD ou é pedida no terminal; um arquivo de senha não pode ser\n"
    "legível por outros usuários e a senha é a sua primeira linha\n"
    "SIGINT, SIGTERM ou SIGHUP encerra o comando sem deixar arquivos temporários nem trabalho de\n"
    "impressão pela metade\n"
    "as opções aceitam também a forma --opção=valor; --help depois de um comando mostra o uso\n"
    "dele; shipmap --version mostra a versão\n";

std::string usage() {
    return std::string("uso:\n") + kSampleDbUsage + kSqlUsage + report_usage() + kOptionsNote;
}

bool asks_help(const shipmap::cli::Args& args) {
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

}  // namespace

namespace {

int run(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << usage();
        return 2;
    }
    const std::string command = argv[1];
    const shipmap::cli::Args args = shipmap::cli::split_option_values({argv + 2, argv + argc});
    if (command == "--version" || command == "version") {
        std::cout << "shipmap " << SHIPMAP_VERSION << "\n";
        return 0;
    }
    for (const auto& [name, text] :
         {std::pair{"sample-db", std::string(kSampleDbUsage)},
          std::pair{"sql", std::string(kSqlUsage)}, std::pair{"report", report_usage()}})
        if (command == name && asks_help(args)) {
            std::cout << "uso:\n" << text;
            return 0;
        }
    if (command == "sample-db") return shipmap::cli::sample_db(args, std::cout, std::cerr);
    if (command == "sql") return shipmap::cli::sql(args, std::cout, std::cerr);
    if (command == "report") return shipmap::cli::report(args, std::cout, std::cerr);
    if (command == "help" || command == "--help" || command == "-h") {
        std::cout << usage();
        return 0;
    }
    std::cerr << "shipmap: comando desconhecido \"" << command << "\"\n" << usage();
    return 2;
}

// The command's status once what it wrote to standard output is out.
int finish_output(int status) {
    // What a command wrote is only out once it reached the file: a full disk or a closed pipe at
    // the last flush or the close is a failure, not a success with the output cut short.
    errno = 0;
    std::cout.flush();
    const bool flushed = std::cout.good() && std::fflush(stdout) == 0 && !std::ferror(stdout);
    const int cause = errno;
    if (!flushed || std::fclose(stdout) != 0) {
        const int why = flushed ? errno : cause;
        std::cerr << "shipmap: não foi possível gravar a saída: "
                  << (why ? std::strerror(why) : "erro de gravação") << "\n";
        return 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // A report short of open files stops before any thread starts.
    if (argc > 1 && std::strcmp(argv[1], "report") == 0)
        if (const std::string refusal = shipmap::cli::report_open_files_refusal();
            !refusal.empty()) {
            std::cerr << "shipmap report: " << refusal << "\n";
            return 1;
        }
    // Before anything else, so that every thread the run starts leaves the signals to it.
    shipmap::cli::Interruption interruption;
    const int status = finish_output(run(argc, argv));
    // The command unwound after a signal: the process ends by it, as the signal's own action
    // would have ended it.
    if (const int signal_number = shipmap::cli::Interruption::signal())
        shipmap::cli::Interruption::end_by(signal_number);
    return status;
}

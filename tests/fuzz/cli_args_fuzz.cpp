// libFuzzer target of the `shipmap` command line's option readers. The input is an argument
// vector (arguments separated by NUL bytes); each of the three readers either gives options or
// refuses with std::invalid_argument, never anything else. What it gives holds what the commands
// rely on: a sample plant written to a file or loaded into a server (with its login), a company
// code of 0 to 9999 in its plain form, sample sizes in their ranges, a report with its line,
// somewhere to go (a file, a print queue or both; a spreadsheet only to a file, a print queue only
// as PDF) and either both slaughter dates as real days or no date filter.

#include <QDate>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "options.h"

namespace {

namespace cli = shipmap::cli;

void check_company(const std::string& company) {
    if (company.empty()) return;
    if (company.size() > 4 || company.find_first_not_of("0123456789") != std::string::npos ||
        (company.size() > 1 && company[0] == '0'))
        std::abort();
}

// A plant file or a data source, one of the two, and a user.
bool login_given(const cli::LoginOptions& o) {
    return !o.target().empty() && (o.db.empty() || o.server.empty()) && !o.user.empty();
}

template <class Read>
void read(Read read_options) {
    try {
        read_options();
    } catch (const std::invalid_argument&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cli::Args args;
    std::string arg;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(arg), arg.clear();
        } else {
            arg += static_cast<char>(data[i]);
        }
    }
    args.push_back(arg);
    if (args.size() > 64) return 0;

    read([&] {
        const cli::SampleDbOptions o = cli::parse_sample_db_options(args);
        // A file, or a server with the login that loads it: one of the two.
        const bool to_file = !o.file.empty() && o.server.empty() && o.user.empty();
        const bool to_server = o.file.empty() && !o.server.empty() && !o.user.empty();
        if (to_file == to_server || o.sample.days < 1 || o.sample.days > 3660 ||
            o.sample.heads_per_day < 1 || o.sample.heads_per_day > 100000)
            std::abort();
    });
    read([&] {
        const cli::SqlOptions o = cli::parse_sql_options(args);
        check_company(o.company);
        if (!o.explain && !login_given(o)) std::abort();
        for (const auto& [name, value] : o.binds)
            if (name.empty() || name.find('=') != std::string::npos) std::abort();
    });
    read([&] {
        const cli::ReportOptions o = cli::parse_report_options(args);
        check_company(o.company);
        const auto& r = o.request;
        using Format = shipmap::reports::shipping_quarters::BatchRequest::Format;
        const bool spreadsheet = r.format == Format::Csv || r.format == Format::Xlsx;
        if (!login_given(o) || (r.out.isEmpty() && !r.printer) ||
            (spreadsheet && r.out.isEmpty()) || (r.printer && r.format != Format::Pdf) ||
            r.filters.line < 0 || r.filters.family < 0 || r.filters.qualification < 0 ||
            r.filters.packing_list < 0)
            std::abort();
        if (r.filters.by_date &&
            (!QDate::fromString(r.filters.first_date, "dd/MM/yyyy").isValid() ||
             !QDate::fromString(r.filters.last_date, "dd/MM/yyyy").isValid()))
            std::abort();
    });
    return 0;
}

#pragma once
// The subcommands of the `shipmap` command line. Each returns the process exit status and writes
// errors to `err`.

#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace shipmap::db {
class Connection;
}

namespace shipmap::cli {

using Args = std::vector<std::string>;

int sample_db(const Args& args, std::ostream& out, std::ostream& err);
// Reads its statement from SQLFILE or standard input.
int sql(const Args& args, std::ostream& out, std::ostream& err);
// Writes the shipping map of a production line to a PDF file (or the engine's text dump) without
// a window, then one line "gravado FILE: N linhas, M páginas" to `out`. Exit status 0 written, 2
// refused (a usage error, a check of the filters, no data), 1 for any other error.
int report(const Args& args, std::ostream& out, std::ostream& err);
// Empty when the process may hold open the files a report needs; else the refusal to print. Asked
// before any thread starts: a process that short of descriptors stops at once with its cause.
std::string report_open_files_refusal();

// The password from the first source that is set (apps/common/password.h): the file
// `password_file` (--password-file; empty when not given), the file SHIPMAP_PASSWORD_FILE names,
// the systemd credential shipmap-password, SHIPMAP_PASSWORD, else asked on the terminal without
// echo. Throws std::runtime_error saying why there is none, Interrupted when a signal ends the
// prompt.
std::string password(const std::string& password_file);

// The arguments with every "--name=value" split into "--name" and "value" (at the first '=').
Args split_option_values(const Args& args);

// The value that follows the option args[i]; moves i onto it. Throws std::invalid_argument
// ("OPTION precisa de um valor") when there is none.
const std::string& option_value(const Args& args, std::size_t& i);
// `text` as a whole number: digits, after a minus sign for a negative one. Throws
// std::invalid_argument naming `option`.
std::int64_t whole_number(const std::string& option, const std::string& text);

// A company code as --company takes it: a whole number from 0 to 9999, in its plain form (so
// "abc", "nan", "-1", "1e309" are usage errors). Throws std::invalid_argument naming `option`.
std::string company_code(const std::string& option, const std::string& text);
// A company chosen on the command line must exist: throws CompanyMissing otherwise.
struct CompanyMissing : std::runtime_error {
    using std::runtime_error::runtime_error;
};
void require_company(db::Connection& connection, const std::string& company);

// One CSV field as RFC 4180 writes it: quoted when it holds a comma, a quote, CR or LF.
std::string csv_field(const std::string& text);

}  // namespace shipmap::cli

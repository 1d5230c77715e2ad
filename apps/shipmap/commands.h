#pragma once
// The subcommands of the `shipmap` command line. Each returns the process exit status and writes
// errors to `err`.

#include <iosfwd>
#include <string>
#include <vector>

namespace shipmap::cli {

using Args = std::vector<std::string>;

int sample_db(const Args& args, std::ostream& out, std::ostream& err);
int sql(const Args& args, std::istream& in, std::ostream& out, std::ostream& err);

// One CSV field as RFC 4180 writes it: quoted when it holds a comma, a quote, CR or LF.
std::string csv_field(const std::string& text);

}  // namespace shipmap::cli

#pragma once
// The data layer's interface for its drivers (the query and the ODBC driver read a statement's
// parameters with it): finds the named parameters of an SQL text: a colon followed by letters,
// digits, '_', '$' or '#' (":NAME", ":1"). Colons inside string literals ('...'), quoted
// identifiers ("..."), line comments (-- ...) and block comments (/* ... */) are not parameters,
// nor is "::" or the assignment ":=".

#include <string>
#include <string_view>
#include <vector>

namespace shipmap::db {

// One place where a parameter is written: its name (without the colon) and where ":NAME" stands.
struct ParameterUse {
    std::string name;
    std::size_t offset = 0;  // of the colon
    std::size_t length = 0;  // of ":NAME"
};

// Every parameter occurrence in text order; a name written twice appears twice.
std::vector<ParameterUse> find_parameter_uses(std::string_view sql);

// Parameter names in order of first appearance, each once (names compared without regard to
// case; the first spelling is kept).
std::vector<std::string> find_parameter_names(std::string_view sql);

}  // namespace shipmap::db

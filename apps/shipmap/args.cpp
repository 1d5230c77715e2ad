#include <stdexcept>

#include "commands.h"

namespace shipmap::cli {

Args split_option_values(const Args& args) {
    Args out;
    for (const std::string& a : args) {
        const auto eq = a.find('=');
        if (a.rfind("--", 0) == 0 && eq != std::string::npos && eq > 2) {
            out.push_back(a.substr(0, eq));
            out.push_back(a.substr(eq + 1));
        } else {
            out.push_back(a);
        }
    }
    return out;
}

const std::string& option_value(const Args& args, std::size_t& i) {
    if (i + 1 >= args.size()) throw std::invalid_argument(args[i] + " precisa de um valor");
    return args[++i];
}

std::int64_t whole_number(const std::string& option, const std::string& text) {
    // Digits, after a minus sign for a negative number: no blank, no plus sign, no exponent.
    const std::size_t first = text.starts_with('-') ? 1 : 0;
    const bool digits =
        text.size() > first && text.find_first_not_of("0123456789", first) == std::string::npos;
    std::size_t used = 0;
    long long v = 0;
    try {
        if (digits) v = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (!digits || used != text.size())
        throw std::invalid_argument(option + " precisa de um número inteiro, não \"" + text + "\"");
    return v;
}

std::string company_code(const std::string& option, const std::string& text) {
    const std::int64_t v = whole_number(option, text);
    if (v < 0 || v > 9999)
        throw std::invalid_argument(option + " aceita um código de empresa de 0 a 9999, não \"" +
                                    text + "\"");
    return std::to_string(v);
}

}  // namespace shipmap::cli

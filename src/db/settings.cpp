#include "db/settings.h"

#include <algorithm>

#include "core/text.h"

namespace shipmap::db {

namespace {
auto find_entry(auto& entries, std::string_view name) {
    return std::find_if(entries.begin(), entries.end(),
                        [&](const auto& e) { return core::iequals(e.first, name); });
}
}  // namespace

void Settings::set(std::string_view name, std::string value) {
    auto it = find_entry(entries_, name);
    if (it != entries_.end())
        it->second = std::move(value);
    else
        entries_.emplace_back(std::string(name), std::move(value));
}

std::optional<std::string> Settings::get(std::string_view name) const {
    auto it = find_entry(entries_, name);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

std::string Settings::value_or(std::string_view name, std::string_view fallback) const {
    auto v = get(name);
    return v ? *v : std::string(fallback);
}

bool Settings::contains(std::string_view name) const {
    return find_entry(entries_, name) != entries_.end();
}

bool Settings::remove(std::string_view name) {
    auto it = find_entry(entries_, name);
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
}

std::string Settings::to_display_text() const {
    std::string out;
    for (const auto& [name, value] : entries_) {
        if (!out.empty()) out += '\n';
        out += name;
        out += '=';
        out += is_secret_setting(name) ? std::string("*****") : value;
    }
    return out;
}

bool is_secret_setting(std::string_view name) {
    const std::string upper = core::to_upper_ascii(name);
    return upper.find("PASSWORD") != std::string::npos || upper.find("PWD") != std::string::npos;
}

}  // namespace shipmap::db

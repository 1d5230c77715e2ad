#pragma once
// The ordered list of name=value settings a connection is opened with (database, user name,
// password, and any extra entry such as "DEFAULT COMPANY"). Names are compared without regard
// to case and keep the spelling they were first set with; order is the order of first setting.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shipmap::db {

class Settings {
  public:
    using Entry = std::pair<std::string, std::string>;

    // Sets or replaces an entry; a new name goes to the end of the list.
    void set(std::string_view name, std::string value);
    // The value, or nothing when the name is absent.
    std::optional<std::string> get(std::string_view name) const;
    // The value, or `fallback` when absent.
    std::string value_or(std::string_view name, std::string_view fallback) const;
    bool contains(std::string_view name) const;
    // Removes the entry; returns whether it existed.
    bool remove(std::string_view name);
    void clear() { entries_.clear(); }

    const std::vector<Entry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }

    // "name=value" lines joined by '\n'. Values of password entries are shown as "*****",
    // so the text is safe for diagnostics.
    std::string to_display_text() const;

    friend bool operator==(const Settings&, const Settings&) = default;

  private:
    std::vector<Entry> entries_;
};

// Well-known setting names.
inline constexpr std::string_view kDatabase = "Database";
inline constexpr std::string_view kUserName = "User_Name";
inline constexpr std::string_view kPassword = "Password";

// True for names whose value is a secret ("Password", "Role_Password", ...).
bool is_secret_setting(std::string_view name);

}  // namespace shipmap::db

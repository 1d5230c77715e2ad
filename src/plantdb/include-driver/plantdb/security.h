#pragma once
// Users, roles and passwords of the embedded plant database.
//
// The plant database checks what the plant's Oracle server would check: a session needs a known
// user and that user's password, and the plant's tables and routines (every object whose name
// begins with TELVA) stay closed until the session enables an application role granted to the
// user, with the role's password. Passwords are stored only as salted yescrypt hashes; no
// password ever appears in an error message.
//
// The security tables live in the same file under the prefix SHIPMAP_SECURITY and are hidden from
// every session.

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;

namespace shipmap::plantdb {

inline constexpr std::string_view kApplicationRole = "TELVA_USER";

// Salted password hash in crypt(3) format ("$y$..."). `salt` supplies the random bytes of the salt
// (at least 16 bytes are used); empty means bytes from the operating system. `cost` is yescrypt's
// cost factor, 1 (fastest) to 11; 0 takes the library's default.
std::string hash_password(std::string_view password, std::string_view salt = {}, int cost = 0);
// True when `password` matches `hash`; false for any malformed hash.
bool verify_password(std::string_view password, const std::string& hash);

// Administration on a raw handle the caller owns (used to build a plant database).
// Each throws std::runtime_error with SQLite's message on failure.
void create_security_schema(sqlite3* db);
// User and role names are stored in upper case, as Oracle stores unquoted names.
void create_user(sqlite3* db, std::string_view user, std::string_view password_hash);
void create_role(sqlite3* db, std::string_view role, std::string_view password_hash);
void grant_role(sqlite3* db, std::string_view role, std::string_view user);

// The sample's demo user's password: SHIPMAP_PASSWORD when set and not empty, else "demo".
std::string demo_password_setting();

}  // namespace shipmap::plantdb

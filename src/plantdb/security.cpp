/*
 * Stores users, roles and role grants in SQLite, and hashes and checks passwords with yescrypt
 * through libxcrypt. hash_password() makes the text that create_user() and create_role() store as
 * given, and verify_password() later recomputes it from that stored text. create_security_schema()
 * has to run before the inserts, which share one helper with two parameters. User and role names
 * are upper-cased on the way in, and SQLite's failures surface as std::runtime_error.
 */
#include "plantdb/security.h"

#include <crypt.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/system_error.h"
#include "core/text.h"

namespace shipmap::plantdb {

namespace {

// `sql` may hold several statements; SQLite stops at the first that fails, and the earlier ones
// stand unless the caller has a transaction open. The message is copied before sqlite3_free()
// releases it.
void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        throw std::runtime_error(msg);
    }
}

void insert(sqlite3* db, const char* sql, std::string_view a, std::string_view b) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_bind_text(stmt, 1, a.data(), static_cast<int>(a.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    // Taken before sqlite3_finalize(), since a later call on the connection may replace the
    // message. A duplicate key ends up here as a constraint error.
    std::string msg = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) throw std::runtime_error(msg);
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Why crypt_rn() failed on a setting that crypt_gensalt_rn() made or that a stored hash holds:
// yescrypt's only failure left is the memory it needs (libxcrypt then says EINVAL or ENOMEM).
std::string hash_failure(int error) {
    if (error == EINVAL || error == ENOMEM)
        return core::system_error_text(ENOMEM) +
               "; o hash yescrypt precisa de alguns MB: veja o limite de memória do processo "
               "(ulimit -v)";
    return error ? core::system_error_text(error) : std::string("erro desconhecido");
}

// True for a hash of the shape crypt_rn() gives for yescrypt: "$y$" params "$" salt "$" and
// 43 characters of hash, all in crypt's base-64 alphabet.
bool well_formed_yescrypt(std::string_view hash) {
    static constexpr std::string_view kAlphabet =
        "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    if (!hash.starts_with("$y$")) return false;
    hash.remove_prefix(3);
    // The first two fields end at the next '$' and the third takes the rest; '$' is outside the
    // alphabet, so a surplus field fails. Empty fields fail too.
    for (int field = 0; field < 3; ++field) {
        const std::size_t end = field < 2 ? hash.find('$') : hash.size();
        if (end == std::string_view::npos || end == 0) return false;
        const std::string_view part = hash.substr(0, end);
        if (part.find_first_not_of(kAlphabet) != std::string_view::npos) return false;
        if (field == 2 && part.size() != 43) return false;
        // For the last field end + 1 is 44 with only 43 characters left; the min keeps
        // remove_prefix() within the view.
        hash.remove_prefix(std::min(end + 1, hash.size()));
    }
    return true;
}

}  // namespace

std::string hash_password(std::string_view password, std::string_view salt, int cost) {
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // With a null pointer and a count of 0, libxcrypt draws the salt from the system's random
    // source. A given salt makes the hash repeatable for the same password and cost.
    const char* random = salt.empty() ? nullptr : salt.data();
    const int nrandom = salt.empty() ? 0 : static_cast<int>(salt.size());
    if (!crypt_gensalt_rn("$y$", static_cast<unsigned long>(cost), random, nrandom, setting,
                          sizeof setting))
        throw std::runtime_error("não foi possível gerar o sal da senha");
    auto data = std::make_unique<crypt_data>();
    const std::string phrase(password);
    // The hashing takes at most CRYPT_MAX_PASSPHRASE_SIZE - 1 bytes (and no NUL byte inside).
    if (phrase.size() >= CRYPT_MAX_PASSPHRASE_SIZE)
        throw std::runtime_error("a senha tem " + std::to_string(phrase.size()) +
                                 " bytes; o limite é " +
                                 std::to_string(CRYPT_MAX_PASSPHRASE_SIZE - 1));
    if (phrase.find('\0') != std::string::npos)
        throw std::runtime_error("a senha não pode conter o caractere NUL");
    // Cleared so that hash_failure() reports this call's error and not one left over.
    errno = 0;
    const char* hash = crypt_rn(phrase.c_str(), setting, data.get(), sizeof(crypt_data));
    if (!hash || hash[0] == '*')
        throw std::runtime_error("não foi possível calcular o hash da senha: " +
                                 hash_failure(errno));
    // `hash` points into *data, so the conversion to std::string copies it before `data` is freed.
    return hash;
}

bool verify_password(std::string_view password, const std::string& hash) {
    if (hash.empty() || hash[0] != '$') return false;
    auto data = std::make_unique<crypt_data>();
    const std::string phrase(password);
    errno = 0;
    // The stored hash serves as the setting: its prefix carries the method, parameters and salt,
    // so the same password gives the same text again.
    const char* computed = crypt_rn(phrase.c_str(), hash.c_str(), data.get(), sizeof(crypt_data));
    // A well-formed stored hash that cannot be computed is no wrong password: the process is short
    // of memory, and saying "wrong password" would send the user after the wrong cause.
    if ((!computed || computed[0] == '*') && (errno == ENOMEM || errno == EINVAL) &&
        well_formed_yescrypt(hash))
        throw std::runtime_error("não foi possível verificar a senha: " + hash_failure(errno));
    // Other failures, such as a malformed stored text, count as no match.
    if (!computed || computed[0] == '*') return false;
    const std::size_t n = std::strlen(computed);
    if (n != hash.size()) return false;
    unsigned char diff = 0;  // compare every byte, whatever the first difference
    for (std::size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(computed[i] ^ hash[i]);
    return diff == 0;
}

void create_security_schema(sqlite3* db) {
    exec(db,
         "CREATE TABLE \"SHIPMAP_SECURITY.USERS\" (NAME VARCHAR2(30) PRIMARY KEY, PASSWORD_HASH "
         "VARCHAR2(200) NOT NULL);"
         "CREATE TABLE \"SHIPMAP_SECURITY.ROLES\" (NAME VARCHAR2(30) PRIMARY KEY, PASSWORD_HASH "
         "VARCHAR2(200) NOT NULL);"
         "CREATE TABLE \"SHIPMAP_SECURITY.ROLE_GRANTS\" (ROLE VARCHAR2(30) NOT NULL, USER_NAME "
         "VARCHAR2(30) NOT NULL,"
         " PRIMARY KEY (ROLE, USER_NAME));");
}

// The upper-cased name is the primary key, so "ana" and "ANA" are one user and the second insert
// throws. `password_hash` must already be a crypt hash: verify_password() returns false for text
// that does not start with '$'.
void create_user(sqlite3* db, std::string_view user, std::string_view password_hash) {
    insert(db, "INSERT INTO \"SHIPMAP_SECURITY.USERS\" (NAME, PASSWORD_HASH) VALUES (?, ?)",
           core::to_upper_ascii(user), password_hash);
}

void create_role(sqlite3* db, std::string_view role, std::string_view password_hash) {
    insert(db, "INSERT INTO \"SHIPMAP_SECURITY.ROLES\" (NAME, PASSWORD_HASH) VALUES (?, ?)",
           core::to_upper_ascii(role), password_hash);
}

// Both names are upper-cased as in create_user() and create_role(), so they match the stored keys;
// granting the same pair twice throws.
void grant_role(sqlite3* db, std::string_view role, std::string_view user) {
    insert(db, "INSERT INTO \"SHIPMAP_SECURITY.ROLE_GRANTS\" (ROLE, USER_NAME) VALUES (?, ?)",
           core::to_upper_ascii(role), core::to_upper_ascii(user));
}

std::string demo_password_setting() {
    if (std::string v = env("SHIPMAP_PASSWORD"); !v.empty()) return v;
    return "demo";
}

}  // namespace shipmap::plantdb

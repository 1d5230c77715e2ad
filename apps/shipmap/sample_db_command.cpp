#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>

#include "commands.h"
#include "core/deployment.h"
#include "plantdb/sample.h"
#include "plantdb/schema.h"
#include "plantdb/security.h"

namespace shipmap::cli {

namespace {

void exec(sqlite3* db, const char* sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
        std::string text = msg ? msg : "?";
        sqlite3_free(msg);
        throw std::runtime_error(text);
    }
}

// Salt bytes for a sample account: fixed by the seed and the account name, so the same options
// write the same file. Good enough for demo credentials, which is all a sample holds.
std::string sample_salt(std::uint64_t seed, const std::string& account) {
    std::uint64_t x = seed ^ 0x9e3779b97f4a7c15ULL;
    for (char c : account) x = (x ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    std::string salt;
    for (int i = 0; i < 16; ++i) {
        x += 0x9e3779b97f4a7c15ULL;
        std::uint64_t z = x;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        salt.push_back(static_cast<char>((z ^ (z >> 31)) & 0xff));
    }
    return salt;
}

}  // namespace

int sample_db(const Args& args, std::ostream& out, std::ostream& err) {
    plantdb::SampleOptions options;
    std::string file;
    bool force = false;
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            auto value = [&]() -> const std::string& { return option_value(args, i); };
            if (a == "--days") options.days = static_cast<int>(whole_number(a, value()));
            else if (a == "--heads-per-day") options.heads_per_day = static_cast<int>(whole_number(a, value()));
            else if (a == "--seed") options.seed = static_cast<std::uint64_t>(whole_number(a, value()));
            else if (a == "--force") force = true;
            else if (!a.empty() && a[0] == '-') throw std::invalid_argument("opção desconhecida " + a);
            else if (file.empty()) file = a;
            else throw std::invalid_argument("mais de um FILE informado");
        }
        if (file.empty()) throw std::invalid_argument("nenhum FILE informado");
    } catch (const std::invalid_argument& e) {
        err << "shipmap sample-db: " << e.what() << "\n";
        return 2;
    }

    namespace fs = std::filesystem;
    if (fs::exists(file) && !force) {
        err << "shipmap sample-db: " << file << " já existe (use --force para substituí-lo)\n";
        return 1;
    }
    // Written beside the target and renamed at the end, so a failure leaves no half-made plant.
    const std::string temp = file + ".partial";
    fs::remove(temp);
    sqlite3* db = nullptr;
    try {
        if (sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw std::runtime_error(db ? sqlite3_errmsg(db) : "não foi possível criar o arquivo");
        exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;");
        plantdb::create_plant_schema(db);
        plantdb::create_security_schema(db);
        const std::string user = options.demo_user;
        plantdb::create_user(db, user, plantdb::hash_password(plantdb::demo_password_setting(), sample_salt(options.seed, user)));
        const std::string role(plantdb::kApplicationRole);
        plantdb::create_role(db, role, plantdb::hash_password(core::role_password_setting(), sample_salt(options.seed, role)));
        plantdb::grant_role(db, role, user);
        const plantdb::SampleSummary summary = plantdb::write_sample_data(db, options);
        exec(db, "COMMIT;");
        sqlite3_close(db);
        db = nullptr;
        fs::rename(temp, file);
        out << summary.one_line() << "\n";
        return 0;
    } catch (const std::exception& e) {
        if (db) sqlite3_close(db);
        fs::remove(temp);
        err << "shipmap sample-db: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace shipmap::cli

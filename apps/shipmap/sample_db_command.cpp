#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>

#include "commands.h"
#include "core/deployment.h"
#include "core/text.h"
#include "interruption.h"
#include "options.h"
#include "plantdb/postgres_plant.h"
#include "plantdb/sample.h"
#include "plantdb/schema.h"
#include "plantdb/security.h"
#include "reportengine/output_file.h"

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

// The plant is made in a file of its own beside FILE, created exclusively with a short unique
// name (so it fits wherever FILE's name fits, and no other file is ever touched), and put in
// place only once complete: without --force by a hard link that fails when FILE exists meanwhile
// (two runs on one path cannot both win), with --force by rename() over it in one step.
class SampleFile {
  public:
    // `file` as the user named it, `target` the file it leads to (through its links).
    SampleFile(const std::string& file, const std::string& target) : file_(file), target_(target) {
        namespace fs = std::filesystem;
        const fs::path path(target);
        if (path.filename().native().size() > NAME_MAX)
            throw std::runtime_error("o nome do arquivo tem mais de " + std::to_string(NAME_MAX) +
                                     " caracteres");
        if (target.size() >= PATH_MAX)
            throw std::runtime_error("o caminho tem " + std::to_string(target.size()) +
                                     " caracteres; o limite é " + std::to_string(PATH_MAX - 1));
        const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
        std::string pattern = (folder / ".shipmap-sample-XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            throw std::runtime_error("não foi possível criar um arquivo em " + folder.string() +
                                     ": " + std::strerror(errno));
        ::close(fd);
        temp_ = pattern;
    }
    ~SampleFile() {
        if (!temp_.empty()) ::unlink(temp_.c_str());
    }
    SampleFile(const SampleFile&) = delete;
    SampleFile& operator=(const SampleFile&) = delete;

    const std::string& temp() const { return temp_; }

    void put_in_place(bool replace) {
        ::chmod(temp_.c_str(),
                reportengine::output_permissions(QFile::decodeName(target_.c_str())));
        if (replace) {
            if (std::rename(temp_.c_str(), target_.c_str()) != 0)
                throw std::runtime_error("não foi possível gravar " + file_ + ": " +
                                         std::strerror(errno));
        } else {
            if (::link(temp_.c_str(), target_.c_str()) != 0) {
                if (errno == EEXIST)
                    throw std::runtime_error(file_ + " já existe (use --force para substituí-lo)");
                throw std::runtime_error("não foi possível gravar " + file_ + ": " +
                                         std::strerror(errno));
            }
            ::unlink(temp_.c_str());
        }
        temp_.clear();
    }

  private:
    std::string file_, target_, temp_;
};

// Writes the sample plant into the empty file `path`.
plantdb::SampleSummary write_sample(const std::string& path,
                                    const plantdb::SampleOptions& options) {
    sqlite3* db = nullptr;
    try {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK)
            throw std::runtime_error(db ? sqlite3_errmsg(db) : "não foi possível criar o arquivo");
        // A signal stops the writing between two steps of SQLite's work; the unfinished file
        // then goes with its caller's.
        sqlite3_progress_handler(
            db, 1000, [](void*) { return go_on("sample") ? 0 : 1; }, nullptr);
        exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;");
        plantdb::create_plant_schema(db);
        plantdb::create_security_schema(db);
        const std::string user = options.demo_user;
        plantdb::create_user(db, user,
                             plantdb::hash_password(plantdb::demo_password_setting(),
                                                    sample_salt(options.seed, user)));
        const std::string role(plantdb::kApplicationRole);
        plantdb::create_role(
            db, role,
            plantdb::hash_password(core::role_password_setting(), sample_salt(options.seed, role)));
        plantdb::grant_role(db, role, user);
        const plantdb::SampleSummary summary = plantdb::write_sample_data(db, options);
        exec(db, "COMMIT;");
        if (sqlite3_close(db) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
        return summary;
    } catch (...) {
        if (db) sqlite3_close(db);
        throw;
    }
}

// The sample plant on a PostgreSQL server: made in a private temporary file, then loaded in one
// transaction, with the demo user and the application role and their passwords.
int sample_on_server(const SampleDbOptions& o, std::ostream& out, std::ostream& err) {
    std::string folder = QDir::tempPath().toStdString() + "/shipmap-sample-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        err << "shipmap sample-db: não foi possível criar uma pasta temporária: "
            << std::strerror(errno) << "\n";
        return 1;
    }
    const std::string file = folder + "/plant.db";
    struct Remove {
        std::string folder, file;
        ~Remove() {
            ::unlink(file.c_str());
            ::rmdir(folder.c_str());
        }
    } remove{folder, file};
    try {
        const plantdb::SampleSummary summary = write_sample(file, o.sample);
        plantdb::PostgresPlantLoad load;
        load.server = o.server;
        load.admin_user = o.user;
        load.admin_password = password(o.password_file);
        load.plant_file = file;
        load.logins = {
            {core::to_upper_ascii(o.sample.demo_user), plantdb::demo_password_setting()}};
        load.role_password = core::role_password_setting();
        load.replace = o.force;
        stop_if_interrupted("sample");
        plantdb::load_postgres_plant(load);
        out << summary.one_line() << "\n";
        return 0;
    } catch (const std::exception& e) {
        err << "shipmap sample-db: " << error_text(e) << "\n";
        return 1;
    }
}

}  // namespace

int sample_db(const Args& args, std::ostream& out, std::ostream& err) {
    SampleDbOptions parsed;
    try {
        parsed = parse_sample_db_options(args);
    } catch (const std::invalid_argument& e) {
        err << "shipmap sample-db: " << e.what() << "\n";
        return 2;
    }
    if (!parsed.server.empty()) return sample_on_server(parsed, out, err);
    const plantdb::SampleOptions& options = parsed.sample;
    const std::string& file = parsed.file;
    const bool force = parsed.force;

    // The rules of a report's --out: a link leads to the file replaced (the link stays), a
    // device, a pipe or a folder is no place for a plant, and only a regular file is replaced.
    std::string target;
    try {
        const reportengine::OutputTarget resolved =
            reportengine::resolve_output(QString::fromStdString(file));
        if (resolved.in_place)
            throw std::invalid_argument("\"" + file +
                                        "\" não é um arquivo comum (um dispositivo ou um pipe); "
                                        "a fábrica é gravada em um arquivo");
        target = QFile::encodeName(resolved.path).toStdString();
    } catch (const std::invalid_argument& e) {
        err << "shipmap sample-db: " << e.what() << "\n";
        return 2;
    }
    std::error_code ec;
    if (!force && std::filesystem::exists(target, ec)) {
        err << "shipmap sample-db: " << file << " já existe (use --force para substituí-lo)\n";
        return 1;
    }
    try {
        SampleFile sample(file, target);
        const plantdb::SampleSummary summary = write_sample(sample.temp(), options);
        sample.put_in_place(force);
        out << summary.one_line() << "\n";
        return 0;
    } catch (const std::exception& e) {
        err << "shipmap sample-db: " << error_text(e) << "\n";
        return 1;
    }
}

}  // namespace shipmap::cli

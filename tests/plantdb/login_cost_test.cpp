// Refusing an unknown user must do the work of refusing a wrong password, from the first logon a
// process makes: a command that makes one logon and ends would otherwise take longer for a name
// that does not exist, and timing it from outside would tell which users exist.
//
// The password hashing is counted where it happens: this program is linked with the linker's
// --wrap for crypt_rn and crypt_gensalt_rn, so every hash the plant's logon computes passes
// through the counters below, with the setting (method and cost) it was computed with.

#include <crypt.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/error.h"
#include "plantdb/plant_driver.h"
#include "plantdb/schema.h"
#include "plantdb/security.h"
#include "support/temp_db.h"

namespace {
std::vector<std::string> g_hash_settings;  // the "$y$<cost>$" of each hash computed
int g_salts_made = 0;
int g_hash_fails_with = 0;  // when set, crypt_rn fails as libxcrypt does, with this errno
}  // namespace

extern "C" {
char* __real_crypt_rn(const char* phrase, const char* setting, void* data, int size);
char* __real_crypt_gensalt_rn(const char* prefix, unsigned long count, const char* rbytes,
                              int nrbytes, char* output, int output_size);

char* __wrap_crypt_rn(const char* phrase, const char* setting, void* data, int size) {
    const std::string s = setting ? setting : "";
    // Method and cost: up to the third '$' of "$y$j9T$salt$hash".
    std::size_t end = 0;
    for (int dollars = 0; end < s.size() && dollars < 3; ++end)
        if (s[end] == '$') ++dollars;
    g_hash_settings.push_back(s.substr(0, end));
    if (g_hash_fails_with) {
        // libxcrypt's failure: a "*0" token in the output and errno set.
        char* out = __real_crypt_rn(phrase, setting, data, size);
        if (out) out[0] = '*', out[1] = '0', out[2] = '\0';
        errno = g_hash_fails_with;
        return out;
    }
    return __real_crypt_rn(phrase, setting, data, size);
}

char* __wrap_crypt_gensalt_rn(const char* prefix, unsigned long count, const char* rbytes,
                              int nrbytes, char* output, int output_size) {
    ++g_salts_made;
    return __real_crypt_gensalt_rn(prefix, count, rbytes, nrbytes, output, output_size);
}
}

namespace shipmap::plantdb {
namespace {

// A plant file holding only the security tables and the accounts asked for, each with a hash
// at the default cost (the cost a plant's accounts have).
class AccountsFile {
  public:
    explicit AccountsFile(const std::vector<std::string>& users) {
        sqlite3* db = nullptr;
        sqlite3_open(file_.path().c_str(), &db);
        create_security_schema(db);
        for (const std::string& user : users) create_user(db, user, hash_password("right-pw"));
        sqlite3_close(db);
    }
    std::string path() const { return file_.path(); }

  private:
    testing::TempDb file_;
};

struct Work {
    std::vector<std::string> hashes;  // the setting of each hash computed
    int salts = 0;
};

// The hashing one logon does, refused or not.
Work logon(const std::string& file, const std::string& user, const std::string& password) {
    g_hash_settings.clear();
    g_salts_made = 0;
    db::Connection c(std::make_shared<PlantDriver>());
    c.params().set(db::kDatabase, file);
    c.params().set(db::kUserName, user);
    c.params().set(db::kPassword, password);
    try {
        c.open();
    } catch (const db::Error& e) {
        EXPECT_EQ(e.code(), 1017) << e.what();
    }
    return {g_hash_settings, g_salts_made};
}

// The first logon of this process (each test runs in a process of its own) is an unknown user:
// it hashes once, with the accounts' method and cost, as a wrong password does afterwards.
TEST(LoginCost, TheFirstRefusalOfAnUnknownUserHashesAsAWrongPasswordDoes) {
    const AccountsFile plant({"DEMO", "OTHER"});
    const Work unknown = logon(plant.path(), "NOBODY", "some-pw");
    const Work wrong = logon(plant.path(), "DEMO", "some-pw");
    const Work again = logon(plant.path(), "NOBODY", "some-pw");
    ASSERT_EQ(wrong.hashes.size(), 1u);
    EXPECT_EQ(wrong.salts, 0);
    for (const Work* w : {&unknown, &again}) {
        EXPECT_EQ(w->hashes, wrong.hashes);
        EXPECT_EQ(w->salts, wrong.salts);
    }
}

// A plant without any account still hashes once for an unknown user, at the default cost (the
// cost hash_password gives an account).
TEST(LoginCost, WithoutAnyAccountAnUnknownUserStillHashesOnceAtTheDefaultCost) {
    const AccountsFile plant({});
    const Work unknown = logon(plant.path(), "NOBODY", "some-pw");
    const AccountsFile reference({"DEMO"});
    const Work wrong = logon(reference.path(), "DEMO", "some-pw");
    EXPECT_EQ(unknown.salts, 0);
    EXPECT_EQ(unknown.hashes, wrong.hashes);
}

// yescrypt's failure to get its memory (libxcrypt says EINVAL or ENOMEM) is told as such, in
// Portuguese: never as a wrong password at logon, never as "Invalid argument" when a plant is made.
TEST(LoginCost, AHashWithoutMemoryIsToldAsSuchNotAsAWrongPassword) {
    const AccountsFile plant({"DEMO"});
    const std::string good = hash_password("right-pw");
    for (const int error : {EINVAL, ENOMEM}) {
        SCOPED_TRACE(error);
        g_hash_fails_with = error;
        try {
            hash_password("any-pw");
            ADD_FAILURE() << "a failed hash was returned";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("memória insuficiente (ENOMEM)"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_THROW(verify_password("right-pw", good), std::runtime_error);
        db::Connection c(std::make_shared<PlantDriver>());
        c.params().set(db::kDatabase, plant.path());
        c.params().set(db::kUserName, "DEMO");
        c.params().set(db::kPassword, "right-pw");
        try {
            c.open();
            ADD_FAILURE() << "the logon went through without its hash";
        } catch (const std::exception& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("não foi possível verificar a senha"), std::string::npos) << text;
            EXPECT_EQ(text.find("ORA-01017"), std::string::npos) << text;
        }
        // A malformed stored hash is a wrong password still, whatever errno says.
        for (const char* malformed : {"$y$not-a-setting", "$y$j9T$salt$short", "$y$$$",
                                      "$y$j9T$e6jSkT8Ra5iE9/dqeoUgl1$RnWoP5rqbC1PgGya3RHOm/y.nwHEh"
                                      "/wEUPagsXfsKE5!"})
            EXPECT_FALSE(verify_password("right-pw", malformed)) << malformed;
        g_hash_fails_with = 0;
    }
    EXPECT_TRUE(verify_password("right-pw", good));
}

}  // namespace
}  // namespace shipmap::plantdb

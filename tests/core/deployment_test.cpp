// The deployment configuration file: what is read, and every way a file is refused.
#include "core/deployment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace shipmap::core;

class Configuration : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("shipmap-config-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all | fs::perms::others_exec);
        unsetenv("SHIPMAP_ROLE_PASSWORD");
    }
    void TearDown() override {
        unsetenv("SHIPMAP_CONFIG");
        fs::remove_all(folder);
    }
    // Writes `text` into a file of the folder with `mode` and makes it the configuration.
    std::string use(const std::string& text,
                    fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
        const std::string file = (folder / "shipmap.conf").string();
        fs::remove(file);
        std::ofstream(file, std::ios::binary) << text;
        fs::permissions(file, mode);
        setenv("SHIPMAP_CONFIG", file.c_str(), 1);
        return file;
    }
    // The message of the error reading the configuration gives, or "" when it reads.
    static std::string error_reading() {
        try {
            role_password_setting();
            number_format_setting();
            return "";
        } catch (const std::runtime_error& e) {
            return e.what();
        }
    }
    fs::path folder;
};

TEST_F(Configuration, ReadsCommentsBlanksAndBothKeys) {
    use("# the plant's settings\n\n  role_password = S3NHA  \r\nnumber_format=1,234.5\n# end",
        fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(role_password_setting(), "S3NHA");
    EXPECT_EQ(number_format_setting().decimal, '.');
}

TEST_F(Configuration, RefusesEveryMalformedFileNamingFileAndLine) {
    const fs::perms private_file = fs::perms::owner_read | fs::perms::owner_write;
    const fs::perms world_readable = private_file | fs::perms::group_read | fs::perms::others_read;
    const std::string too_large(70 * 1024, '#');
    struct Case {
        const char* text;
        fs::perms mode;
        const char* expected;  // a part of the message
    } cases[] = {
        {"number_fromat=1,234.5\n", private_file, "linha 1: chave desconhecida \"number_fromat\""},
        {"# x\nnumber_format=1.234,5\nnumber_format=1,234.5\n", private_file,
         "linha 3: a chave number_format já foi definida na linha 2"},
        {"role_password\n", private_file, "linha 1: esperava-se chave=valor"},
        {"role_password=SEGREDO\n", world_readable, "pode ser lido por qualquer usuário"},
        {"number_format=1.234,5\n", private_file, nullptr},
        // Readable by all is fine when the file holds no password.
        {"number_format=1.234,5\n", world_readable, nullptr},
        {too_large.c_str(), private_file, "grande demais"},
    };
    for (const Case& c : cases) {
        const std::string file = use(c.text, c.mode);
        const std::string message = error_reading();
        if (!c.expected) {
            EXPECT_EQ(message, "") << c.text;
            continue;
        }
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.text << " → " << message;
        EXPECT_NE(message.find(file), std::string::npos) << message;
        EXPECT_EQ(message.find("SEGREDO"), std::string::npos) << message;
    }
}

TEST_F(Configuration, OnlyARegularFileIsRead) {
    // A FIFO would hang the run, a device grow without end, a folder be skipped silently.
    const std::string fifo = (folder / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& file : {fifo, std::string("/dev/zero"), folder.string()}) {
        setenv("SHIPMAP_CONFIG", file.c_str(), 1);
        const std::string message = error_reading();
        EXPECT_NE(message.find(file), std::string::npos) << file << ": " << message;
        EXPECT_TRUE(message.find("não é um arquivo comum") != std::string::npos ||
                    message.find("é uma pasta") != std::string::npos)
            << message;
    }
}

TEST_F(Configuration, AFileThatCannotBeReadIsAnErrorEvenInTheDefaultPlace) {
    // Unreadable for the user who runs the program: in a child, as "nobody" when the tests run
    // as root (root reads any file).
    const std::string file = use("number_format=1,234.5\n", fs::perms::owner_read);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::others_exec);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(3);
        const std::string message = error_reading();
        _exit(message.find(file) != std::string::npos &&
                      message.find("não pode ser lido: Permission denied") != std::string::npos
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(Configuration, OnlyTheDefaultFileMayBeMissing) {
    setenv("SHIPMAP_CONFIG", (folder / "missing.conf").c_str(), 1);
    EXPECT_NE(error_reading().find("missing.conf (SHIPMAP_CONFIG) não pode ser lido"),
              std::string::npos);
}

}  // namespace

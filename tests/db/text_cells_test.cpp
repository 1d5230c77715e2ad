// Text cells leave the database as valid UTF-8 without NUL, whichever way they are read; binary
// cells stay as they are; the first cleaning of the process is told once.
#include "db/text_cells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/memtable.h"
#include "db/query.h"
#include "db/sqlite/sqlite_driver.h"
#include "support/temp_db.h"

namespace shipmap::db {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

// Each row's text as the database holds it (hexadecimal) and as it must arrive.
struct Cell {
    const char* hex;
    std::string text;
};

const std::vector<Cell>& cells() {
    static const std::vector<Cell> cases = {
        {"41C7DA43415220", "A" + kFffd + kFffd + "CAR "},   // Latin-1 "AÇÚCAR "
        {"58EDA08059", "X" + kFffd + kFffd + kFffd + "Y"},  // a surrogate, CESU-8
        {"4142EFBFBE43",
         "AB\xEF\xBF\xBE"
         "C"},                   // U+FFFE is valid UTF-8
        {"4E55004C4F", "NULO"},  // NUL inside
        {"45531B43",
         "ES\x1B"
         "C"},                                         // ESC is valid UTF-8
        {"424F4920F09F9082", "BOI \xF0\x9F\x90\x82"},  // a four-byte character
        {"4AC3A16C6961", "J\xC3\xA1lia"},              // clean
    };
    return cases;
}

std::string script() {
    std::string s = "CREATE TABLE T (N NUMBER(4), NOME VARCHAR2(40), FOTO BLOB);";
    int n = 0;
    for (const Cell& c : cells())
        s += "INSERT INTO T VALUES (" + std::to_string(++n) + ", CAST(X'" + c.hex +
             "' AS TEXT), X'" + c.hex + "');";
    return s;
}

std::string bytes_of(const char* hex) {
    std::string out;
    for (const char* p = hex; p[0] && p[1]; p += 2)
        out += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
    return out;
}

class TextCells : public ::testing::Test {
  protected:
    TextCells() : db(script()) {
        connection.set_driver(std::make_shared<sqlite::SqliteDriver>());
        connection.params().set(kDatabase, db.path());
        connection.mapping_rules() = standard_mapping_rules();
        detail::reset_dirty_text_notice();
        set_notice_handler(this, [this](const std::string& notice) { notices.push_back(notice); });
    }
    ~TextCells() override { clear_notice_handler(this); }

    testing::TempDb db;
    Connection connection;
    std::vector<std::string> notices;
};

TEST_F(TextCells, AQueryGetsCleanTextsAndTheBytesOfBinaryCells) {
    ::testing::internal::CaptureStderr();
    Query q(connection);
    q.set_sql("SELECT N, NOME, FOTO FROM T ORDER BY N");
    q.open();
    std::size_t row = 0;
    for (; !q.eof(); q.next(), ++row) {
        ASSERT_LT(row, cells().size());
        const Cell& c = cells()[row];
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(q.value("NOME").as_text(), c.text);
        EXPECT_EQ(q.value("FOTO").as_blob().data, bytes_of(c.hex));
        // Read twice, the cell stays where the first read left it.
        Cursor& cursor = q.cursor();
        const std::string_view first = cursor.text_value(1);
        const std::string_view second = cursor.text_value(1);
        EXPECT_EQ(first.data(), second.data());
        EXPECT_EQ(std::string(first), c.text);
    }
    EXPECT_EQ(row, cells().size());
    const std::string said = ::testing::internal::GetCapturedStderr();
    // Told once, however many texts were cleaned: on standard error and to the handler.
    EXPECT_EQ(said, std::string("shipmap: ") + kDirtyTextNotice + "\n");
    EXPECT_EQ(notices, std::vector<std::string>{kDirtyTextNotice});
}

TEST_F(TextCells, ATableGetsCleanTexts) {
    MemTable t;
    Query q(connection);
    q.set_sql("SELECT NOME, FOTO FROM T ORDER BY N");
    ::testing::internal::CaptureStderr();
    t.load(q);
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(t.record_count(), static_cast<int>(cells().size()));
    t.first();
    for (const Cell& c : cells()) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(t.value("NOME").as_text(), c.text);
        EXPECT_EQ(t.value("FOTO").as_blob().data, bytes_of(c.hex));
        t.next();
    }
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(TextCells, CleanTextsAreNotTold) {
    MemTable t;
    Query q(connection);
    q.set_sql("SELECT NOME FROM T WHERE N = 7");
    ::testing::internal::CaptureStderr();
    t.load(q);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(notices.empty());
    // A handler that is not the installed one's owner removes nothing.
    clear_notice_handler(&t);
    Query dirty(connection);
    dirty.set_sql("SELECT NOME FROM T WHERE N = 1");
    ::testing::internal::CaptureStderr();
    dirty.open();
    EXPECT_EQ(dirty.value("NOME").as_text(), cells()[0].text);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(notices.size(), 1u);
}

}  // namespace
}  // namespace shipmap::db

// Texts made valid for what reads them: UTF-8 without NUL, XML 1.0, one line of a log.
#include "core/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace shipmap::core;

const std::string kFffd = "\xEF\xBF\xBD";

// Bytes a database may hand over, with what the data layer makes of them and what an XML cell
// may hold of that.
struct Dirty {
    const char* what;
    std::string bytes, clean, xml;
};

std::vector<Dirty> dirty_texts() {
    using namespace std::string_literals;
    return {
        {"Latin-1 (a client on the wrong character set)",
         "A\xC7\xDA"
         "CAR",
         "A" + kFffd + kFffd + "CAR", "A" + kFffd + kFffd + "CAR"},
        {"a surrogate encoded alone (CESU-8)", "X\xED\xA0\x80Y", "X" + kFffd + kFffd + kFffd + "Y",
         "X" + kFffd + kFffd + kFffd + "Y"},
        {"a surrogate pair encoded as two", "\xED\xA0\xBD\xED\xB0\x82",
         kFffd + kFffd + kFffd + kFffd + kFffd + kFffd,
         kFffd + kFffd + kFffd + kFffd + kFffd + kFffd},
        {"U+FFFE and U+FFFF",
         "AB\xEF\xBF\xBE"
         "C\xEF\xBF\xBF",
         "AB\xEF\xBF\xBE"
         "C\xEF\xBF\xBF",
         "ABC"},
        {"NUL inside", "NU\0LO"s, "NULO", "NULO"},
        {"only NULs", "\0\0"s, "", ""},
        {"ESC and other controls",
         "ES\x1B"
         "C\x01\x7F",
         "ES\x1B"
         "C\x01\x7F",
         "ESC\x7F"},
        {"TAB, LF and CR stay", "a\tb\nc\rd", "a\tb\nc\rd", "a\tb\nc\rd"},
        {"a valid four-byte character", "BOI \xF0\x9F\x90\x82", "BOI \xF0\x9F\x90\x82",
         "BOI \xF0\x9F\x90\x82"},
        {"valid accents", "Açúcar ÇÃO", "Açúcar ÇÃO", "Açúcar ÇÃO"},
        {"a sequence cut at the end", "fim\xE2\x82", "fim" + kFffd, "fim" + kFffd},
        {"a lead byte at the end", "fim\xC3", "fim" + kFffd, "fim" + kFffd},
        {"overlong forms", "\xC0\xAF\xE0\x80\xAF", kFffd + kFffd + kFffd + kFffd + kFffd,
         kFffd + kFffd + kFffd + kFffd + kFffd},
        {"above U+10FFFF", "\xF4\x90\x80\x80|\xF5\x80",
         kFffd + kFffd + kFffd + kFffd + "|" + kFffd + kFffd,
         kFffd + kFffd + kFffd + kFffd + "|" + kFffd + kFffd},
        {"stray continuation bytes",
         "\x80\xBF"
         "a",
         kFffd + kFffd + "a", kFffd + kFffd + "a"},
        {"empty", "", "", ""},
    };
}

TEST(CleanText, InvalidBytesBecomeReplacementsAndNulsGo) {
    for (const Dirty& d : dirty_texts()) {
        SCOPED_TRACE(d.what);
        EXPECT_EQ(clean_utf8(d.bytes), d.clean);
        EXPECT_EQ(is_clean_utf8(d.bytes), d.bytes == d.clean);
        EXPECT_TRUE(is_clean_utf8(clean_utf8(d.bytes)));
        EXPECT_EQ(xml_safe_utf8(d.bytes), d.xml);
        EXPECT_EQ(xml_safe_utf8(d.clean), d.xml);
    }
}

// A text as one line of a log or a text dump: nothing in it ends the line.
TEST(CleanText, EscapedForOneLine) {
    EXPECT_EQ(escape_for_log("ES\x1B"
                             "C\\x\n"),
              "ES\\x1BC\\\\x\\x0A");
    EXPECT_EQ(escape_for_log("BOI \xF0\x9F\x90\x82"), "BOI \xF0\x9F\x90\x82");
}

// The choices a message lists: commas, then "ou" before the last.
TEST(Alternatives, ListedAsAMessageSaysThem) {
    EXPECT_EQ(alternatives({}), "");
    EXPECT_EQ(alternatives({"pdf"}), "pdf");
    EXPECT_EQ(alternatives({"product", "invoice"}), "product ou invoice");
    EXPECT_EQ(alternatives({"pdf", "text", "csv", "xlsx"}), "pdf, text, csv ou xlsx");
}

}  // namespace

// The session module's log and the database helper routines, on a small sample plant.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QPainter>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/format_settings.h"
#include "db/error.h"
#include "host/globals.h"
#include "host/library_state.h"
#include "session/U_Global_Library.h"
#include "session/context.h"
#include "session/daily_log.h"
#include "session/db_helpers.h"
#include "session/logo.h"
#include "support/library_session.h"
#include "support/test_plant.h"

namespace shipmap::session {
namespace {

// --- text routines

TEST(SubstituiTexto, ReplacesLeftToRightWithoutOverlapOrRescanning) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"a /*M*/ b /*M*/ c", "/*M*/", "X", "a X b X c"},  // twice on one line
        {"aaa", "aa", "b", "ba"},                          // once, at the start
        {"/*M*/", "/*M*/", "AND x /*M*/", "AND x /*M*/"},  // inserted text is not searched
        {"nothing here", "/*M*/", "X", "nothing here"},
        {"text", "", "X", "text"},  // an empty pattern is never found
        {"", "a", "b", ""},
        {"Case", "case", "X", "Case"},  // case-sensitive
        {"xx", "x", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SubstituiTexto(c.text, c.pattern, c.replacement), c.expected)
            << c.text << " / " << c.pattern;
}

TEST(SubstituiMarcadorSQL, ReplacesInEveryLineAndRebuildsParametersKeepingValues) {
    db::Connection never_opened;
    db::Query q(never_opened);
    q.add_line("SELECT * FROM T WHERE A = :A");
    q.add_line("  /*FILTRO*/");
    q.add_line("  /*FILTRO*/ /*FIL");  // a marker split over two lines is not found
    q.add_line("TRO*/");
    q.param("A").set_float(5);
    SubstituiMarcadorSQL(q, "/*FILTRO*/", "AND B = :B");
    EXPECT_EQ(q.line(1), "  AND B = :B");
    EXPECT_EQ(q.line(2), "  AND B = :B /*FIL");
    EXPECT_EQ(q.line(3), "TRO*/");
    ASSERT_EQ(q.params().size(), 2u);
    EXPECT_DOUBLE_EQ(q.param("A").value().as_float(), 5.0);
    EXPECT_EQ(q.param("B").type(), db::FieldType::Unknown);
}

TEST(SubstituiMarcadorSQL, KeepsBoundValuesWhenALineAloneWouldOpenAQuote) {
    // The first line's replacement opens a quote that only the second line's replacement closes:
    // the text in between names no :B, the final text does, and :B keeps its value.
    for (const char* replacement : {"'", "\""}) {
        db::Connection never_opened;
        db::Query q(never_opened);
        q.add_line("SELECT :A FROM X @M");
        q.add_line("WHERE @M Y = :B");
        q.param("A").set_float(1);
        q.param("B").set_float(2);
        SubstituiMarcadorSQL(q, "@M", replacement);
        ASSERT_EQ(q.params().size(), 2u) << replacement;
        EXPECT_DOUBLE_EQ(q.param("A").value().as_float(), 1.0) << replacement;
        EXPECT_DOUBLE_EQ(q.param("B").value().as_float(), 2.0) << replacement;
    }
}

// A BMP file: the 14-byte file header, a 40-byte information header, the palette and the pixels.
std::string bmp(int width, int height, int bits, int compression, const std::string& palette,
                const std::string& pixels) {
    std::string out;
    const auto u16 = [&out](unsigned v) { out += char(v & 0xff), out += char(v >> 8 & 0xff); };
    const auto u32 = [&](unsigned v) { u16(v & 0xffff), u16(v >> 16); };
    const unsigned offset = 54 + static_cast<unsigned>(palette.size());
    out += "BM";
    u32(offset + static_cast<unsigned>(pixels.size())), u32(0), u32(offset);
    u32(40), u32(static_cast<unsigned>(width)), u32(static_cast<unsigned>(height)), u16(1),
        u16(static_cast<unsigned>(bits)), u32(static_cast<unsigned>(compression)),
        u32(static_cast<unsigned>(pixels.size())), u32(2835), u32(2835),
        u32(static_cast<unsigned>(palette.size() / 4)), u32(0);
    return out + palette + pixels;
}

TEST(DecodeLogo, GivesAPictureThatDrawsOrNone) {
    const std::string red_2x2 =
        std::string("\0\0\xff\0\0\xff\0\0", 8) + std::string("\0\0\xff\0\0\xff\0\0", 8);
    const std::string two_greys("\0\0\0\0\xff\xff\xff\0", 8);
    // Run-length pixels: 4 of index 1, end of line, then a run of index 7, past the table of 2.
    const std::string rle_past_table("\x04\x01\x00\x00\x04\x07\x00\x01", 8);
    struct Case {
        const char* name;
        std::string bytes;
        QSize size;  // invalid: no picture
    };
    const Case cases[] = {
        {"a 24-bit picture", bmp(2, 2, 24, 0, "", red_2x2), QSize(2, 2)},
        {"palette indexes past the table", bmp(4, 2, 8, 1, two_greys, rle_past_table), QSize(4, 2)},
        {"no BMP at all", "GIF89a", QSize()},
        {"a header beyond the size limit", bmp(5000, 5000, 8, 1, two_greys, rle_past_table),
         QSize()},
        {"cut short", bmp(2, 2, 24, 0, "", red_2x2).substr(0, 40), QSize()},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<QImage> logo = session::decode_logo(c.bytes);
        if (!c.size.isValid()) {
            EXPECT_EQ(logo, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(logo, nullptr) << c.name;
        EXPECT_EQ(logo->size(), c.size) << c.name;
        if (logo->format() == QImage::Format_Indexed8) {
            EXPECT_EQ(logo->colorCount(), 256) << c.name;
            // Index 7 has no colour in the file: it draws opaque black, like any index past it.
            EXPECT_EQ(logo->pixel(0, 0), qRgb(0, 0, 0)) << c.name;
        }
        // Drawing it (what the PDF writer and the screen do) reads only colours that exist.
        QImage canvas(c.size, QImage::Format_RGB888);
        canvas.fill(Qt::white);
        QPainter(&canvas).drawImage(0, 0, *logo);
    }
}

// --- routines on the database

constexpr const char* kUserPassword = "session-user-pw-9";
constexpr const char* kRolePassword = "SESSIONROLEPW3";

class Helpers : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        plant = new testing::TestPlant(kUserPassword, kRolePassword, 1, 4);
        // A company whose logo is not an image.
        plant->exec(
            "INSERT INTO \"TELVA_FIS.EMPRESA\" (CODIGO_EMPRESA, LOGOTIPO) VALUES (77, "
            "x'00112233');");
        // A family that exists without a description or a group.
        plant->exec(
            "INSERT INTO \"TELVA_PCP.FAMILIA\" (ID_FAMILIA, CODIGO_FAMILIA, DESCRICAO, "
            "REFERENCIA_RASTREABILIDADE, "
            "ATIVO) VALUES (9901, 9901, NULL, NULL, 1);");
    }
    static void TearDownTestSuite() { delete plant; }
    void SetUp() override {
        shipmap::testing::connect_library(*plant, kUserPassword, kRolePassword);
    }
    void TearDown() override { shipmap::testing::release_library(); }
    static testing::TestPlant* plant;
};
testing::TestPlant* Helpers::plant = nullptr;

TEST_F(Helpers, LogoOfTheSessionCompanyOrNothing) {
    std::unique_ptr<QImage> logo = LogotipoEmpresa(host::Global_Library->DBXConnection);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->size(), QSize(64, 32));

    struct Case {
        const char* name;
        double company;
    } nothing[] = {
        {"null logo", 2}, {"company not in the table", 99}, {"bytes that are no BMP", 77}};
    for (const Case& c : nothing) {
        host::SetEmpresa(c.company);
        EXPECT_EQ(LogotipoEmpresa(host::Global_Library->DBXConnection), nullptr) << c.name;
    }
    // A connection that is gone and cannot come back: still nothing, and no error.
    host::SetEmpresa(1);
    host::Global_Library->DBXConnection.set_auto_reconnect(false);
    host::Global_Library->DBXConnection.inject_connection_loss();
    EXPECT_EQ(LogotipoEmpresa(host::Global_Library->DBXConnection), nullptr);
}

TEST_F(Helpers, SingleValueLookupGivesTheFirstRowAsTextOrNull) {
    core::format_settings().decimal_separator = ',';
    // A number key binds as a float; a text column comes back as it is.
    const db::Value family =
        BuscaValorCampo(host::Global_Library->DBXConnection, "TELVA_PCP.FAMILIA", "DESCRICAO",
                        "CODIGO_FAMILIA", "", db::Value(1.0));
    ASSERT_TRUE(family.is_text());
    EXPECT_FALSE(family.as_text().empty());
    EXPECT_TRUE(BuscaValorCampo(host::Global_Library->DBXConnection, "TELVA_PCP.FAMILIA",
                                "DESCRICAO", "CODIGO_FAMILIA", "", db::Value(999999.0))
                    .is_null());
    // An extra condition narrows the row; a number column reads in the workstation's form.
    EXPECT_TRUE(BuscaValorCampo(host::Global_Library->DBXConnection, "TELVA_PCP.FAMILIA",
                                "DESCRICAO", "CODIGO_FAMILIA", "1 = 0", db::Value(1.0))
                    .is_null());
    const db::Value group =
        BuscaValorCampo(host::Global_Library->DBXConnection, "telva_pcp.familia",
                        "referencia_rastreabilidade", "codigo_familia", "", db::Value(1.0));
    EXPECT_TRUE(std::regex_match(group.as_text(), std::regex("[0-9]*"))) << group.as_text();
    // A date column shows in the short date format; the key given as text binds as text.
    const db::Value date = BuscaValorCampo(
        host::Global_Library->DBXConnection, "TELVA_VEN.Romaneio", "Data", "Sequencial_romaneio",
        "",
        db::Value(BuscaValorCampo(host::Global_Library->DBXConnection, "TELVA_VEN.ROMANEIO",
                                  "MIN(SEQUENCIAL_ROMANEIO)", "1", "", db::Value(1.0))
                      .as_text()));
    EXPECT_TRUE(
        std::regex_match(date.as_text(), std::regex(R"(\d\d/\d\d/\d{4}( \d\d:\d\d:\d\d)?)")))
        << date.as_text();
    // A row found with a NULL value is found: its text form is empty, not null.
    const db::Value empty =
        BuscaValorCampo(host::Global_Library->DBXConnection, "TELVA_PCP.FAMILIA", "DESCRICAO",
                        "CODIGO_FAMILIA", "", db::Value(9901.0));
    ASSERT_TRUE(empty.is_text());
    EXPECT_EQ(empty.as_text(), "");
    // Two rows match: the first the database delivers.
    const db::Value first =
        BuscaValorCampo(host::Global_Library->DBXConnection, "TELVA_PEC.REGISTRO_ABATE",
                        "ID_REGISTRO_ABATE", "1", "", db::Value(1.0));
    EXPECT_FALSE(first.is_null());
    core::format_settings().decimal_separator = '.';
    // Errors are not swallowed.
    EXPECT_THROW(BuscaValorCampo(host::Global_Library->DBXConnection, "TELVA_PCP.NAO_EXISTE", "X",
                                 "Y", "", db::Value(1.0)),
                 db::Error);
}

TEST_F(Helpers, ServerClockInWholeSeconds) {
    const core::DateTime server = DataHoraServidor(host::Global_Library->DBXConnection);
    const core::DateTime local = core::now_local();
    EXPECT_NEAR(server.days, local.days, 5.0 / 86400);
    const double seconds = server.days * 86400;
    EXPECT_NEAR(seconds, std::round(seconds), 1e-3);
}

// --- the session context

// While a context lives, the process formats with its settings (the report's number format from
// the deployment configuration); before and after, with the earlier ones. A configuration the
// context cannot read leaves no context and the earlier settings in place.
TEST(Context, ItsFormatSettingsAreTheProcesssWhileItLives) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("shipmap-context-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto config = [&](const char* name, const char* text) {
        const std::string file = (folder / name).string();
        std::ofstream(file) << text;
        setenv("SHIPMAP_CONFIG", file.c_str(), 1);
    };
    core::FormatSettings& earlier = core::format_settings();
    const core::FormatSettings kept = earlier;
    struct Case {
        const char* text;
        const char* two_and_a_half;
    } cases[] = {{"", "2,5"}, {"number_format = 1,234.5\n", "2.5"}};
    for (const Case& c : cases) {
        config("good.conf", c.text);
        {
            Context context;
            EXPECT_EQ(&core::format_settings(), &context.format());
            EXPECT_EQ(core::float_to_text(2.5), c.two_and_a_half);
            EXPECT_EQ(core::format_settings().short_date_format, "dd/mm/yyyy");
            EXPECT_FALSE(context.connection().connected());
            EXPECT_FALSE(context.second_connection().connected());
        }
        EXPECT_EQ(&core::format_settings(), &earlier);
        EXPECT_EQ(core::format_settings().decimal_separator, kept.decimal_separator);
    }
    config("bad.conf", "number_format = 1 234,5\n");
    EXPECT_THROW(Context{}, std::runtime_error);
    EXPECT_EQ(&core::format_settings(), &earlier);
    unsetenv("SHIPMAP_CONFIG");
    std::filesystem::remove_all(folder);
}

// --- the daily log

class Log : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("shipmap-log-" + std::to_string(::getpid()) + "/");
        std::filesystem::remove_all(folder);
        setenv("SHIPMAP_LOG_DIR", folder.c_str(), 1);
        library = std::make_unique<TGlobal_Library>(nullptr);
    }
    void TearDown() override {
        unsetenv("SHIPMAP_LOG_DIR");
        std::filesystem::remove_all(folder);
    }
    std::string read(const std::string& file) const {
        std::ifstream in(folder / file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::string today() {
        const core::CivilDateTime c = core::to_civil(core::now_local());
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02d%02d%02d", c.year % 100, c.month, c.day);
        return buf;
    }
    std::filesystem::path folder;
    std::unique_ptr<TGlobal_Library> library;
};

TEST_F(Log, WritesTheDailyFileWithItsLineRules) {
    library->SaveLog("INICIO da carga", "");
    library->SaveLog("processando lote 7", "");
    library->SaveLog("FIM da carga", "");
    library->SaveLog("inicio em minúsculas", "");
    library->SaveLog("FIM e INICIO", "");
    const std::string text = read("Notificacoes_" + today() + ".txt");
    // UTF-8 whatever the locale, lines ending in LF.
    const std::regex expected(
        "INICIO da carga\n"
        "\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d - processando lote 7\n"
        "FIM da carga\n\n"
        "\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d - inicio em minúsculas\n"
        "FIM e INICIO\n");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST_F(Log, NamedFileAndAppending) {
    library->SaveLog("primeira", "Carga_");
    library->SaveLog("segunda", "Carga_");
    const std::string text = read("Carga_" + today() + ".txt");
    EXPECT_NE(text.find("primeira"), std::string::npos);
    EXPECT_NE(text.find("segunda"), std::string::npos);
    EXPECT_LT(text.find("primeira"), text.find("segunda"));
    // A name is never a path.
    EXPECT_THROW(library->SaveLog("fora", "../Carga_"), std::runtime_error);
}

TEST_F(Log, DataCannotForgeALineOrAMarker) {
    // A user named FIM, a value with a line break that imitates a stamped line, ESC sequences,
    // a byte that is not UTF-8: each notification is one stamped line, escaped.
    library->Notify("Conexão recusada: FIM: senha inválida");
    library->Notify("Erro: coluna\n01/01/2020 00:00:00 - INICIO forjado\r");
    library->Notify(std::string("Relatório \x1b[31mvermelho\x1b[0m \xff fim\\"));
    const std::string text = read("Notificacoes_" + today() + ".txt");
    const std::string stamp = "\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d - ";
    const std::regex expected(stamp + "Conexão recusada: FIM: senha inválida\n" + stamp +
                              "Erro: coluna\\\\x0A01/01/2020 00:00:00 - INICIO forjado\\\\x0D\n" +
                              stamp +
                              "Relatório \\\\x1B\\[31mvermelho\\\\x1B\\[0m \\\\xFF fim\\\\\\\\\n");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST_F(Log, NeverFollowsALinkAndSaysOnceWhenItCannotWrite) {
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = folder / "alvo";
    { std::ofstream(target) << "intacto\n"; }
    std::filesystem::create_symlink(target, folder / ("Notificacoes_" + today() + ".txt"));
    EXPECT_THROW(library->SaveLog("linha", ""), std::runtime_error);

    ::testing::internal::CaptureStderr();
    library->Notify("primeira");
    library->Notify("segunda");
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(read("alvo"), "intacto\n");
    // Said once, naming the cause (on this process's first failed notification).
    EXPECT_LE(std::count(told.begin(), told.end(), '\n'), 1) << told;
}

TEST(LogFolder, FollowsTheServiceTheUserAndNeverASharedFolder) {
    struct Case {
        LogPlace place;
        const char* folder;
    } cases[] = {
        {{1000, "", "", "/home/u/.state", "/home/u"}, "/home/u/.state/shipmap/"},
        {{1000, "", "", "", "/home/u"}, "/home/u/.local/state/shipmap/"},
        {{1000, "", "", "relative", "/home/u"}, "/home/u/.local/state/shipmap/"},
        {{0, "", "", "/root/.state", "/root"}, "/var/log/shipmap/"},
        {{998, "", "/var/log/shipmap:/var/log/other", "", ""}, "/var/log/shipmap/"},
        {{0, "/srv/logs", "/var/log/shipmap", "", ""}, "/srv/logs/"},
        // No home and no state folder: no log at all, never /tmp.
        {{1000, "", "", "", ""}, ""},
        {{1000, "logs", "", "", "relative-home"}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(log_folder_for(c.place), c.folder) << c.folder;
}

}  // namespace
}  // namespace shipmap::session

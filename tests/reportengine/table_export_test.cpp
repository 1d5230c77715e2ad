// Rows written for a spreadsheet: the CSV's bytes exactly, and the XLSX's typed cells.
#include "reportengine/table_export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <exception>
#include <optional>

#include "core/format_settings.h"
#include "support/descriptors.h"

namespace shipmap::reportengine {
namespace {

using Kind = ExportColumn::Kind;

class TableExport : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = core::format_settings();
        rows.add_row({Value{std::string("Açougue; \"Boi\" Ltda")}, Value{4650.802},
                      Value{core::make_datetime({2026, 12, 1, 8, 5, 9})}});
        rows.add_row({Value{std::string("=HYPERLINK(\"x\")")}, Value{-1234567.5}, Value{}});
        rows.add_row({Value{std::string("linha 1\nlinha 2")}, Value{}, Value{}});
        rows.add_row({Value{std::string("-5 peças")}, Value{0.0},
                      Value{core::make_datetime({2026, 1, 2, 0, 0, 0})}});
    }
    void TearDown() override { core::format_settings() = saved; }

    std::vector<ExportTable> tables() {
        return {{"Folha",
                 &rows,
                 {{"Cliente", "CLIENTE", Kind::Text, "", 20},
                  {"Peso (kg)", "PESO", Kind::Number, "#,0.000;-#,0.000", 12},
                  {"Data", "DATA", Kind::DateTime, "dd/mm/yyyy hh:nn:ss", 19}},
                 "",
                 false}};
    }
    std::string written(ExportFormat format, const QString& name) {
        const QString path = dir.filePath(name);
        EXPECT_EQ(export_tables(tables(), format, path), 4);
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }

    core::FormatSettings saved;
    MemoryPipeline rows{
        {{"CLIENTE", FieldType::Text}, {"PESO", FieldType::Float}, {"DATA", FieldType::DateTime}}};
    QTemporaryDir dir;
};

// Separator by the decimal separator, quoting, the formula guard, missing values, CR LF, BOM.
TEST_F(TableExport, CsvIsRfc4180InTheReportsFormats) {
    const struct {
        char decimal, thousands;
        const char* expected;
    } cases[] = {
        {',', '.',
         "\xEF\xBB\xBF"
         "Cliente;Peso (kg);Data\r\n"
         "\"Açougue; \"\"Boi\"\" Ltda\";4.650,802;01/12/2026 08:05:09\r\n"
         "\"'=HYPERLINK(\"\"x\"\")\";-1.234.567,500;\r\n"
         "\"linha 1\nlinha 2\";;\r\n"
         "'-5 peças;0,000;02/01/2026 00:00:00\r\n"},
        {'.', ',',
         "\xEF\xBB\xBF"
         "Cliente,Peso (kg),Data\r\n"
         "\"Açougue; \"\"Boi\"\" Ltda\",\"4,650.802\",01/12/2026 08:05:09\r\n"
         "\"'=HYPERLINK(\"\"x\"\")\",\"-1,234,567.500\",\r\n"
         "\"linha 1\nlinha 2\",,\r\n"
         "'-5 peças,0.000,02/01/2026 00:00:00\r\n"},
    };
    for (const auto& c : cases) {
        core::format_settings().decimal_separator = c.decimal;
        core::format_settings().thousands_separator = c.thousands;
        EXPECT_EQ(written(ExportFormat::Csv, "t.csv"), c.expected);
    }
}

TEST_F(TableExport, XlsxHasTypedCellsAFrozenHeaderAndTheFormats) {
    written(ExportFormat::Xlsx, "t.xlsx");
    const auto member = [&](const char* name) {
        QProcess p;
        p.start("unzip", {"-p", dir.filePath("t.xlsx"), name});
        EXPECT_TRUE(p.waitForFinished(30000));
        return p.readAllStandardOutput().toStdString();
    };
    const std::string sheet = member("xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("<v>4650.802</v>"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<v>-1234567.5</v>"), std::string::npos);
    // 01/12/2026 08:05:09 as Excel's day count.
    EXPECT_NE(sheet.find("<v>46357.3369097"), std::string::npos) << sheet;
    // Texts are texts, never formulas, whatever they start with.
    EXPECT_EQ(sheet.find("<f>"), std::string::npos);
    EXPECT_NE(sheet.find("<t>=HYPERLINK(\"x\")</t>"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("ySplit=\"1\""), std::string::npos);
    const std::string styles = member("xl/styles.xml");
    EXPECT_NE(styles.find("formatCode=\"#,##0.000;-#,##0.000\""), std::string::npos) << styles;
    EXPECT_NE(styles.find("formatCode=\"dd/mm/yyyy hh:mm:ss\""), std::string::npos) << styles;
    EXPECT_NE(member("xl/workbook.xml").find("name=\"Folha\""), std::string::npos);
}

// Sums as a database gives them are written as the report prints them (to the format's
// decimals), a totals row sums each number column, and the rows sheet has a filter on its header.
TEST_F(TableExport, XlsxRoundsAsPrintedAndAddsTotalsAndAFilter) {
    MemoryPipeline legend{
        {{"CLASSE", FieldType::Text}, {"PECAS", FieldType::Float}, {"PESO", FieldType::Float}}};
    legend.add_row({Value{std::string("LST")}, Value{3.0}, Value{862585.1919999974}});
    legend.add_row({Value{std::string("MI")}, Value{2.0}, Value{0.1 + 0.2}});
    auto two = tables();
    two[0].filter = true;
    two.push_back({"Legenda",
                   &legend,
                   {{"Classe", "CLASSE", Kind::Text, "", 20},
                    {"Peças", "PECAS", Kind::Number, "0", 8},
                    {"Pesos (kg)", "PESO", Kind::Number, "#,0.000;-#,0.000", 12}},
                   "Total",
                   false});
    const QString path = dir.filePath("t.xlsx");
    ASSERT_EQ(export_tables(two, ExportFormat::Xlsx, path), 6);
    const auto member = [&](const char* name) {
        QProcess p;
        p.start("unzip", {"-p", path, name});
        EXPECT_TRUE(p.waitForFinished(30000));
        return p.readAllStandardOutput().toStdString();
    };
    const std::string rows_sheet = member("xl/worksheets/sheet1.xml");
    EXPECT_NE(rows_sheet.find("<autoFilter ref=\"A1:C5\""), std::string::npos) << rows_sheet;
    const std::string sheet = member("xl/worksheets/sheet2.xml");
    EXPECT_EQ(sheet.find("<autoFilter"), std::string::npos);
    EXPECT_NE(sheet.find("<v>862585.192</v>"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<v>0.3</v>"), std::string::npos) << sheet;
    EXPECT_EQ(sheet.find("1919999"), std::string::npos) << sheet;
    // Row 4: the caption, 5 pieces and the sum of the unrounded weights, rounded.
    EXPECT_NE(sheet.find("<row r=\"4\""), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<c r=\"B4\" s=\""), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<v>5</v>"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<v>862585.492</v>"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<t>Total</t>"), std::string::npos) << sheet;
}

// A pipeline whose third row cannot be read, as a lost connection would fail a read.
class FailingRows : public MemoryPipeline {
  public:
    using MemoryPipeline::MemoryPipeline;
    Value value(int field) const override {
        if (current_row() == 2) throw std::runtime_error("a leitura falhou");
        return MemoryPipeline::value(field);
    }
};

// A run that fails after some rows were written leaves the earlier file and no temporary one.
TEST_F(TableExport, AFailureLeavesTheEarlierFile) {
    FailingRows failing{
        {{"CLIENTE", FieldType::Text}, {"PESO", FieldType::Float}, {"DATA", FieldType::DateTime}}};
    for (int r = 0; r < rows.row_count(); ++r) {
        std::vector<Value> row;
        for (int f = 0; f < rows.field_count(); ++f) row.push_back(rows.at(r, f));
        failing.add_row(row);
    }
    auto broken = tables();
    broken[0].rows = &failing;
    for (const char* name : {"t.csv", "t.xlsx"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(name);
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("antes");
        earlier.close();
        EXPECT_THROW(export_tables(broken, *export_format_of(path), path), std::runtime_error);
        QFile after(path);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), "antes");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
                  name == std::string("t.csv") ? 1 : 2);
    }
    auto unknown = tables();
    unknown[0].columns.push_back({"Nada", "NADA", Kind::Text, "", 5});
    EXPECT_THROW(export_tables(unknown, ExportFormat::Csv, dir.filePath("u.csv")),
                 std::invalid_argument);
    EXPECT_EQ(export_format_of("a/MAPA.XLSX"), ExportFormat::Xlsx);
    EXPECT_EQ(export_format_of("mapa.csv"), ExportFormat::Csv);
    EXPECT_EQ(export_format_of("mapa.pdf"), std::nullopt);
}

// ---- texts that are not what the file may hold

const std::string kFffd = "\xEF\xBF\xBD";

// Each dirty text, as CSV keeps it and as an XLSX cell keeps it.
struct DirtyText {
    std::string bytes, csv, xlsx;
};

std::vector<DirtyText> dirty_texts() {
    using namespace std::string_literals;
    return {
        {"A\xC7\xDA"
         "CAR",
         "A" + kFffd + kFffd + "CAR", "A" + kFffd + kFffd + "CAR"},
        {"X\xED\xA0\x80Y", "X" + kFffd + kFffd + kFffd + "Y", "X" + kFffd + kFffd + kFffd + "Y"},
        {"AB\xEF\xBF\xBE"
         "C",
         "AB\xEF\xBF\xBE"
         "C",
         "ABC"},
        {"NU\0LO"s, "NULO", "NULO"},
        {"ES\x1B"
         "C",
         "ES\x1B"
         "C",
         "ESC"},
        {"BOI \xF0\x9F\x90\x82", "BOI \xF0\x9F\x90\x82", "BOI \xF0\x9F\x90\x82"},
        // A spreadsheet reads "_xHHHH_" as a character: the text's own is kept as text.
        {"_x0041_", "_x0041_", "_x005F_x0041_"},
        {"_x005F\r", "\"_x005F\r\"", "_x005F_x005F_x000D_"},
    };
}

// The texts of a sheet's cells, in order, read with an XML parser: nullopt when the sheet is not
// well-formed XML.
std::optional<std::vector<std::string>> sheet_texts(const QString& book, const char* member) {
    QProcess unzip;
    unzip.start("unzip", {"-p", book, member});
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0) return std::nullopt;
    QXmlStreamReader xml(unzip.readAllStandardOutput());
    std::vector<std::string> texts;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("t"))
            texts.push_back(xml.readElementText().toStdString());
    }
    if (xml.hasError()) return std::nullopt;
    return texts;
}

// Whether `bytes` is well-formed UTF-8 without NUL, as a decoder that stops at an error finds.
bool valid_utf8(const std::string& bytes) {
    if (bytes.find('\0') != std::string::npos) return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    const QString text =
        decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !decoder.hasError() && text.toUtf8().toStdString() == bytes;
}

// A text of the database that was not cleaned on its way (or bytes from any other source) still
// makes a CSV that is the UTF-8 it says and an XLSX whose sheet is well-formed XML.
TEST_F(TableExport, DirtyTextsMakeValidFiles) {
    MemoryPipeline dirty{{{"CLIENTE", FieldType::Text}}};
    for (const DirtyText& d : dirty_texts()) dirty.add_row({Value{d.bytes}});
    const std::vector<ExportTable> tables = {
        {"Folha", &dirty, {{"Cliente", "CLIENTE", Kind::Text, "", 20}}, "", false}};
    const QString csv = dir.filePath("d.csv"), xlsx = dir.filePath("d.xlsx");
    export_tables(tables, ExportFormat::Csv, csv);
    export_tables(tables, ExportFormat::Xlsx, xlsx);

    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string bytes = f.readAll().toStdString();
    EXPECT_TRUE(valid_utf8(bytes));
    std::string expected =
        "\xEF\xBB\xBF"
        "Cliente\r\n";
    for (const DirtyText& d : dirty_texts()) expected += d.csv + "\r\n";
    EXPECT_EQ(bytes, expected);

    const auto texts = sheet_texts(xlsx, "xl/worksheets/sheet1.xml");
    ASSERT_TRUE(texts.has_value()) << "the sheet is not well-formed XML";
    std::vector<std::string> cells = {"Cliente"};
    for (const DirtyText& d : dirty_texts()) cells.push_back(d.xlsx);
    EXPECT_EQ(*texts, cells);
}

// The writer's temporary files live in a folder of its own under TMPDIR, gone once it is done;
// folders that killed runs left there are removed by the next export.
class XlsxTemporaries : public TableExport {
  protected:
    void SetUp() override {
        TableExport::SetUp();
        ASSERT_TRUE(temp.isValid());
        saved_tmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", temp.path().toUtf8());
    }
    void TearDown() override {
        qputenv("TMPDIR", saved_tmpdir);
        TableExport::TearDown();
    }
    QStringList in(const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                      QDir::NoDotAndDotDot);
    }
    QTemporaryDir temp;
    QByteArray saved_tmpdir;
};

// The process id of a process that has ended.
pid_t ended_process() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

TEST_F(XlsxTemporaries, NothingIsLeftAndAbandonedFoldersAreRemoved) {
    const QString abandoned = temp.filePath(QString("shipmap-xlsx-%1-aBcDeF").arg(ended_process()));
    const QString living = temp.filePath(QString("shipmap-xlsx-%1-GhIjKl").arg(getppid()));
    const QString other = temp.filePath("shipmap-xlsx-nada");
    for (const QString& folder : {abandoned, living, other}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile left(folder + "/planilha.xlsx");
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    }
    written(ExportFormat::Xlsx, "t.xlsx");
    EXPECT_EQ(in(dir.path()), QStringList{"t.xlsx"});
    // The abandoned folder went; a living process's folder and a name of no run stay.
    QStringList expected = {QFileInfo(living).fileName(), QFileInfo(other).fileName()};
    expected.sort();
    EXPECT_EQ(in(temp.path()), expected);
}

// Out of descriptors the writer stops with the cause named, before it makes any file: no crash,
// nothing beside the path, nothing under TMPDIR, no words of the library on standard error.
TEST_F(XlsxTemporaries, OutOfDescriptorsIsACleanError) {
    MemoryPipeline legend{{{"DESTINO", FieldType::Text}}};
    legend.add_row({Value{std::string("CAMPO")}});
    auto two_sheets = tables();
    two_sheets.push_back(
        {"Legenda", &legend, {{"Destino", "DESTINO", Kind::Text, "", 20}}, "", false});
    const QString path = dir.filePath("t.xlsx");
    int refused = 0;
    for (int spare = 0; spare <= 12; ++spare) {
        SCOPED_TRACE("descriptors to spare: " + std::to_string(spare));
        ::testing::internal::CaptureStderr();
        const std::exception_ptr thrown = shipmap::testing::with_spare_descriptors(
            spare, [&] { export_tables(two_sheets, ExportFormat::Xlsx, path); });
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        if (thrown) {
            try {
                std::rethrow_exception(thrown);
            } catch (const std::runtime_error& e) {
                EXPECT_THAT(e.what(), ::testing::HasSubstr("não foi possível gravar a planilha " +
                                                           path.toStdString() + ": "));
                EXPECT_THAT(e.what(), ::testing::HasSubstr("arquivos abertos demais (EMFILE)"));
            }
            ++refused;
            EXPECT_EQ(in(dir.path()), QStringList{});
        } else {
            EXPECT_EQ(in(dir.path()), QStringList{"t.xlsx"});
            QFile::remove(path);
        }
        EXPECT_EQ(in(temp.path()), QStringList{});
    }
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, 13) << "not even twelve descriptors to spare were enough";
}

// A sheet name a workbook cannot take is told in Portuguese, and libxlsxwriter's own words do not
// reach standard error.
TEST_F(XlsxTemporaries, LibraryErrorsAreToldInPortugueseOnly) {
    auto bad = tables();
    bad[0].name = "Folha [1]";
    ::testing::internal::CaptureStderr();
    try {
        export_tables(bad, ExportFormat::Xlsx, dir.filePath("t.xlsx"));
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("nome de folha inválido"));
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(in(dir.path()), QStringList{});
    EXPECT_EQ(in(temp.path()), QStringList{});
}

}  // namespace
}  // namespace shipmap::reportengine

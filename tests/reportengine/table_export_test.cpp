// Rows written for a spreadsheet: the CSV's bytes exactly, and the XLSX's typed cells.
#include "reportengine/table_export.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "core/format_settings.h"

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
                  {"Data", "DATA", Kind::DateTime, "dd/mm/yyyy hh:nn:ss", 19}}}};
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

}  // namespace
}  // namespace shipmap::reportengine

// libFuzzer target of the spreadsheet writers with texts of any bytes. The input is a list of
// cells, each a length byte and that many bytes; they become one text column's rows, written as
// CSV and as XLSX. The CSV must be UTF-8 (with its byte-order mark) without NUL; the XLSX a zip
// whose sheet is well-formed XML (Qt's parser), holding each cell, as a spreadsheet reads it, as
// the writer promises (core::xml_safe_utf8 of its bytes), in order.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/text.h"
#include "reportengine/pipeline.h"
#include "reportengine/table_export.h"
#include "support/zip_member.h"

namespace {

namespace re = shipmap::reportengine;

std::string folder;

std::string read_file(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) std::abort();
    return f.readAll().toStdString();
}

// UTF-8 that a strict decoder reads back to the same bytes, and no NUL.
bool valid_utf8(const std::string& bytes) {
    if (bytes.find('\0') != std::string::npos) return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    const QString text =
        decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !decoder.hasError() && text.toUtf8().toStdString() == bytes;
}

// A cell's text as a spreadsheet reads it: "_xHHHH_" is the character HHHH (of the first 128,
// which is all a writer escapes so; "_x005F_" is "_").
std::string as_a_spreadsheet_reads(const std::string& t) {
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t.compare(i, 2, "_x") == 0 && i + 7 <= t.size() && t[i + 6] == '_') {
            unsigned code = 0;
            bool hex = true;
            for (std::size_t k = i + 2; k < i + 6; ++k) {
                const char c = t[k];
                const int d = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
                hex = hex && d >= 0;
                code = code * 16 + static_cast<unsigned>(d < 0 ? 0 : d);
            }
            if (hex && code < 0x80) {
                out += static_cast<char>(code);
                i += 6;
                continue;
            }
        }
        out += t[i];
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The writer's temporary folders go to a folder of this process, removed at its end.
    char name[] = "/tmp/shipmap-export-fuzz-XXXXXX";
    if (!mkdtemp(name)) std::abort();
    folder = name;
    setenv("TMPDIR", name, 1);
    std::atexit([] { QDir(QString::fromStdString(folder)).removeRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < size;) {
        const std::size_t length = data[i++];
        const std::size_t take = std::min(length, size - i);
        cells.emplace_back(reinterpret_cast<const char*>(data + i), take);
        i += take;
    }
    re::MemoryPipeline rows({{"TEXTO", re::FieldType::Text}});
    for (const std::string& c : cells) rows.add_row({re::Value{c}});
    const std::vector<re::ExportTable> tables = {
        {"Folha", &rows, {{"Texto", "TEXTO", re::ExportColumn::Kind::Text, "", 20}}}};
    const QString csv = QString::fromStdString(folder + "/t.csv");
    const QString xlsx = QString::fromStdString(folder + "/t.xlsx");
    if (re::export_tables(tables, re::ExportFormat::Csv, csv) != static_cast<int>(cells.size()))
        std::abort();
    if (re::export_tables(tables, re::ExportFormat::Xlsx, xlsx) != static_cast<int>(cells.size()))
        std::abort();

    const std::string text = read_file(csv);
    if (text.compare(0, 3, "\xEF\xBB\xBF") != 0 || !valid_utf8(text)) std::abort();

    const std::string book = read_file(xlsx);
    const auto sheet = shipmap::testing::zip_member(book, "xl/worksheets/sheet1.xml");
    if (!sheet) std::abort();
    QXmlStreamReader xml(QByteArray::fromStdString(*sheet));
    std::vector<std::string> texts;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("t"))
            texts.push_back(xml.readElementText().toStdString());
    if (xml.hasError()) std::abort();
    // The header, then each row that kept any text (a cell left empty is no cell).
    std::vector<std::string> expected = {"Texto"};
    for (const std::string& c : cells) {
        const std::string kept = shipmap::core::xml_safe_utf8(c);
        if (!kept.empty()) expected.push_back(kept);
    }
    for (std::string& t : texts) t = as_a_spreadsheet_reads(t);
    if (texts != expected) std::abort();
    QFile::remove(csv);
    QFile::remove(xlsx);
    return 0;
}

#include "reportengine/table_export.h"

#include <xlsxwriter.h>

#include <QFileInfo>
#include <cctype>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "core/format_settings.h"
#include "core/text.h"
#include "reportengine/format.h"
#include "reportengine/output_file.h"

namespace shipmap::reportengine {

namespace {

// The rows a sheet holds below its header: Excel's limit less one.
constexpr int kMaxSheetRows = 1048575;

// A table's columns bound to its pipeline's fields.
struct BoundColumn {
    const ExportColumn* column;
    int field;
    DisplayFormat format;
};

std::vector<BoundColumn> bind(const ExportTable& table) {
    std::vector<BoundColumn> bound;
    for (const ExportColumn& c : table.columns) {
        const int field = table.rows->field_index(c.field);
        if (field < 0)
            throw std::invalid_argument("export: no field " + c.field + " in " + table.name);
        bound.push_back({&c, field, DisplayFormat(c.format)});
    }
    return bound;
}

[[noreturn]] void cannot_write(const QString& path, const std::string& why) {
    throw std::runtime_error("não foi possível gravar " + path.toStdString() + ": " + why);
}

// ---- CSV

// A text a spreadsheet would run as a formula.
bool formula_like(const std::string& text) {
    return !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' ||
                             text[0] == '\t' || text[0] == '\r');
}

void append_field(std::string& line, std::string text, char separator) {
    if (formula_like(text)) text.insert(text.begin(), '\'');
    const bool quoted =
        text.find_first_of(std::string{separator, '"', '\r', '\n'}) != std::string::npos;
    if (!quoted) {
        line += text;
        return;
    }
    line += '"';
    for (char ch : text) {
        if (ch == '"') line += '"';
        line += ch;
    }
    line += '"';
}

int write_csv(const ExportTable& table, const QString& path) {
    const std::vector<BoundColumn> columns = bind(table);
    const char separator = core::format_settings().decimal_separator == ',' ? ';' : ',';
    OutputFile output(path);
    QFile& file = output.file();
    std::string line = "\xEF\xBB\xBF";
    const auto flush = [&](bool always) {
        if (!always && line.size() < (1 << 16)) return;
        if (file.write(line.data(), static_cast<qint64>(line.size())) !=
            static_cast<qint64>(line.size()))
            cannot_write(path, file.errorString().toStdString());
        line.clear();
    };
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) line += separator;
        // Headers are ours: never formulas, so written as they are.
        const std::string& header = columns[i].column->header;
        if (header.find_first_of(std::string{separator, '"'}) == std::string::npos)
            line += header;
        else
            append_field(line, header, separator);
    }
    line += "\r\n";
    Pipeline& rows = *table.rows;
    for (int r = 0; r < rows.row_count(); ++r) {
        rows.move_to(r);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i) line += separator;
            const Value v = rows.value(columns[i].field);
            if (is_missing(v)) continue;
            std::string text = columns[i].format.format(v);
            // The file is the UTF-8 it says it is, and holds no NUL, whatever a text brought.
            if (!core::is_clean_utf8(text)) text = core::clean_utf8(text);
            // Numbers and dates are ours to write: a negative weight is no formula.
            if (columns[i].column->kind != ExportColumn::Kind::Text && !text.empty() &&
                text[0] == '-')
                line += text.find(separator) == std::string::npos ? text : '"' + text + '"';
            else
                append_field(line, std::move(text), separator);
        }
        line += "\r\n";
        flush(false);
    }
    flush(true);
    output.commit();
    return rows.row_count();
}

// ---- XLSX

// Excel's spelling of a date-time pattern: minutes are "mm" after an hour, not "nn".
std::string excel_datetime_format(const std::string& pattern) {
    std::string out = pattern;
    for (char& ch : out)
        if (ch == 'n') ch = 'm';
    return out;
}

// Excel's spelling of a number pattern: grouping written out as "#,##0".
std::string excel_number_format(const std::string& pattern) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.compare(i, 3, "#,0") == 0) {
            out += "#,##0";
            i += 2;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// A text as a cell holds it: without what XML 1.0 cannot hold (libxlsxwriter writes a text as it
// is given), and with a "_xHHHH_" of the text's own written "_x005F_xHHHH_", since a spreadsheet
// reads "_xHHHH_" as the character HHHH and "_x005F_" as "_". libxlsxwriter writes a CR as
// "_x000D_", so "_xHHHH" before a CR is such a sequence too.
std::string cell_text(std::string_view text) {
    std::string safe = core::xml_safe_utf8(text);
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    for (std::size_t at = safe.find("_x"); at != std::string::npos; at = safe.find("_x", at + 1)) {
        if (at + 7 <= safe.size() && hex(safe[at + 2]) && hex(safe[at + 3]) && hex(safe[at + 4]) &&
            hex(safe[at + 5]) && (safe[at + 6] == '_' || safe[at + 6] == '\r')) {
            safe.insert(at + 1, "x005F_");
            at += 6;
        }
    }
    return safe;
}

struct Workbook {
    lxw_workbook* book = nullptr;
    ~Workbook() {
        // An unfinished book is discarded: closing writes it into the temporary file only.
        if (book) workbook_close(book);
    }
};

int write_xlsx(const std::vector<ExportTable>& tables, const QString& path) {
    OutputFile output(path);
    const QByteArray name = QFile::encodeName(output.file().fileName());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    Workbook workbook;
    workbook.book = workbook_new_opt(name.constData(), &options);
    if (!workbook.book) cannot_write(path, "a planilha não pôde ser criada");
    lxw_format* header = workbook_add_format(workbook.book);
    format_set_bold(header);

    int written = 0;
    for (const ExportTable& table : tables) {
        const std::vector<BoundColumn> columns = bind(table);
        // At most 31 characters (not bytes).
        const std::string sheet_name = QString::fromStdString(table.name).left(31).toStdString();
        lxw_worksheet* sheet = workbook_add_worksheet(workbook.book, sheet_name.c_str());
        if (!sheet) cannot_write(path, "a folha \"" + sheet_name + "\" não pôde ser criada");
        std::vector<lxw_format*> formats;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const ExportColumn& col = *columns[c].column;
            lxw_format* f = nullptr;
            if (col.kind == ExportColumn::Kind::Number && !col.format.empty()) {
                f = workbook_add_format(workbook.book);
                format_set_num_format(f, excel_number_format(col.format).c_str());
            } else if (col.kind == ExportColumn::Kind::DateTime) {
                f = workbook_add_format(workbook.book);
                format_set_num_format(
                    f,
                    excel_datetime_format(col.format.empty() ? "dd/mm/yyyy hh:nn:ss" : col.format)
                        .c_str());
            }
            formats.push_back(f);
            // Widths go before the first row in constant-memory mode.
            worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                 std::max<double>(col.width, col.header.size()) + 2, nullptr);
        }
        for (std::size_t c = 0; c < columns.size(); ++c)
            worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c),
                                   cell_text(columns[c].column->header).c_str(), header);
        worksheet_freeze_panes(sheet, 1, 0);

        Pipeline& rows = *table.rows;
        if (rows.row_count() > kMaxSheetRows)
            throw std::runtime_error(
                "a folha \"" + sheet_name + "\" teria " + std::to_string(rows.row_count()) +
                " linhas; uma planilha comporta no máximo " + std::to_string(kMaxSheetRows));
        for (int r = 0; r < rows.row_count(); ++r) {
            rows.move_to(r);
            const auto row = static_cast<lxw_row_t>(r + 1);
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const Value v = rows.value(columns[c].field);
                if (is_missing(v)) continue;
                const auto col = static_cast<lxw_col_t>(c);
                lxw_error e = LXW_NO_ERROR;
                switch (columns[c].column->kind) {
                    case ExportColumn::Kind::Number:
                        e = worksheet_write_number(sheet, row, col, numeric_value(v), formats[c]);
                        break;
                    case ExportColumn::Kind::DateTime:
                        if (const auto* t = std::get_if<core::DateTime>(&v)) {
                            const core::CivilDateTime d = core::to_civil(*t);
                            lxw_datetime when{d.year, d.month,  d.day,
                                              d.hour, d.minute, static_cast<double>(d.second)};
                            e = worksheet_write_datetime(sheet, row, col, &when, formats[c]);
                            break;
                        }
                        [[fallthrough]];
                    case ExportColumn::Kind::Text:
                        e = worksheet_write_string(sheet, row, col,
                                                   cell_text(columns[c].format.format(v)).c_str(),
                                                   nullptr);
                        break;
                }
                if (e != LXW_NO_ERROR) cannot_write(path, lxw_strerror(e));
            }
        }
        written += rows.row_count();
    }
    const lxw_error closed = workbook_close(workbook.book);
    workbook.book = nullptr;
    if (closed != LXW_NO_ERROR) cannot_write(path, lxw_strerror(closed));
    output.commit();
    return written;
}

}  // namespace

std::optional<ExportFormat> export_format_of(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "csv") return ExportFormat::Csv;
    if (suffix == "xlsx") return ExportFormat::Xlsx;
    return std::nullopt;
}

int export_tables(const std::vector<ExportTable>& tables, ExportFormat format,
                  const QString& path) {
    if (tables.empty() || !tables.front().rows)
        throw std::invalid_argument("export_tables: no table");
    return format == ExportFormat::Csv ? write_csv(tables.front(), path) : write_xlsx(tables, path);
}

}  // namespace shipmap::reportengine

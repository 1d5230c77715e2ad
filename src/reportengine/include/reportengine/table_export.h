#pragma once
// A report's rows for a spreadsheet, as CSV or XLSX.
//
// - CSV (RFC 4180): UTF-8 with a byte-order mark (so that a spreadsheet reads the accents right),
//   a header line, lines ending in CR LF, fields separated by ';' when the format settings'
//   decimal separator is a comma and by ',' otherwise, quoted when they hold the separator, a
//   quote or a line break. Numbers and date-times are written as the report prints them. A text
//   that a spreadsheet would take for a formula (starting with =, +, -, @, a tab or a CR) gets a
//   leading apostrophe, so that data from the database never runs as a formula.
// - XLSX: one sheet per table, typed cells (numbers with the report's number format, date-times
//   as dates), a bold header row kept in view, column widths from the columns' sizes.
//
// Any text is written as valid UTF-8 without NUL (an ill-formed sequence as U+FFFD), and an XLSX
// cell leaves out what XML 1.0 cannot hold. Rows are written as they are read, and the writers
// keep nothing per row (XLSX through libxlsxwriter's constant-memory mode, in a private folder
// under $TMPDIR that a later export removes if a killed run left it). The file reaches its path
// only once complete (OutputFile): a failure leaves the path as it was. UI thread, or any one
// thread that owns the pipelines.

#include <QString>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "reportengine/pipeline.h"

namespace shipmap::reportengine {

enum class ExportFormat { Csv, Xlsx };

// A spreadsheet format as a user meets it: the file name's suffix and the save dialog's name of it
// (UTF-8, Portuguese).
struct ExportFormatInfo {
    ExportFormat format;
    const char* suffix;  // without the dot, lower case
    const char* dialog_name;
};

// Every format, the one a save dialog offers first at the front.
std::span<const ExportFormatInfo> export_formats();

struct ExportColumn {
    enum class Kind { Text, Number, DateTime };
    std::string header;
    std::string field;  // the pipeline's field
    Kind kind = Kind::Text;
    // How the report prints it (format.h): a number pattern ("#,0.000") or a date-time pattern
    // ("dd/mm/yyyy hh:nn:ss"); empty: the plain form.
    std::string format;
    int width = 12;  // characters, for a spreadsheet's column
};

struct ExportTable {
    std::string name;  // the sheet's name (XLSX; at most 31 characters)
    Pipeline* rows = nullptr;
    std::vector<ExportColumn> columns;
    // XLSX: a totals row below the rows, this caption in the first column and each number
    // column's sum (as the report sums it, rounded as it prints); empty: none.
    std::string totals;
    // XLSX: a filter on the header row, so the rows can be sorted and filtered by any column.
    bool filter = false;
};

// The format a file name asks for by its suffix (".csv", ".xlsx", in any case); nullopt for any
// other name.
std::optional<ExportFormat> export_format_of(const QString& path);

// Writes every row of `tables` (each pipeline from its first row to its last) to `path`: CSV
// holds the first table only, XLSX a sheet per table. A number with a format is written rounded
// to the decimals its format prints (so a sum shows as printed, not as 862585.1919999974). Returns
// the number of rows written. Throws std::invalid_argument for a column whose field the pipeline
// lacks, std::runtime_error naming the cause, in Portuguese, when the file cannot be written (too
// few descriptors to spare are found before any file is made). `go_on`, when given, is asked before
// each row; false stops the export and throws Cancelled (cancelled.h), leaving `path` as it was.
int export_tables(const std::vector<ExportTable>& tables, ExportFormat format, const QString& path,
                  const std::function<bool()>& go_on = {});

}  // namespace shipmap::reportengine

#pragma once
// The outputs a run of the map can be written to, in one table: the command line's --format
// reads its words from it, the batch run chooses its device by it, the daily log names it. Adding
// an output is an entry here and its device (reportengine/page_output.h for pages, the table
// export for rows).

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "reportengine/table_export.h"

namespace shipmap::reports::shipping_quarters {

enum class OutputFormatId { Pdf, Text, Csv, Xlsx };

struct OutputFormat {
    OutputFormatId format;
    const char* name;      // the command line's word (--format)
    const char* log_name;  // the daily log's name of it
    // A spreadsheet of the view's rows, written by the table export; nothing: the pages.
    std::optional<reportengine::ExportFormat> rows;
};

// Every format, in the order the command line lists them.
std::span<const OutputFormat> output_formats();
const OutputFormat& output_format(OutputFormatId format);
// The format the command line names `name`; nullptr for none.
const OutputFormat* output_format_named(std::string_view name);
// The names, for a message: "pdf, text, csv ou xlsx".
std::string output_format_names();

}  // namespace shipmap::reports::shipping_quarters

/*
 * A single constant table backs the list, both lookups and the names text, so a new row reaches
 * all of them without further edits here.
 */
#include "reports/shipping_quarters/output_format.h"

#include <stdexcept>
#include <vector>

#include "core/text.h"

namespace shipmap::reports::shipping_quarters {

namespace {

// Pdf and Text carry no engine export format, so check the optional before reading it. Row order
// is also the order of the listed names.
constexpr OutputFormat kOutputFormats[] = {
    {OutputFormatId::Pdf, "pdf", "PDF", std::nullopt},
    {OutputFormatId::Text, "text", "texto", std::nullopt},
    {OutputFormatId::Csv, "csv", "CSV", reportengine::ExportFormat::Csv},
    {OutputFormatId::Xlsx, "xlsx", "XLSX", reportengine::ExportFormat::Xlsx},
};

}  // namespace

std::span<const OutputFormat> output_formats() { return kOutputFormats; }

const OutputFormat& output_format(OutputFormatId format) {
    for (const OutputFormat& f : kOutputFormats)
        if (f.format == format) return f;
    // Reached only when an enumerator has no row in the table.
    throw std::invalid_argument("output_format: unknown format");
}

// Matching is exact and case-sensitive: "csv" finds the Csv row, "CSV" yields null. The result
// points into the static table, so callers never free it.
const OutputFormat* output_format_named(std::string_view name) {
    for (const OutputFormat& f : kOutputFormats)
        if (name == f.name) return &f;
    return nullptr;
}

std::string output_format_names() {
    std::vector<std::string_view> names;
    for (const OutputFormat& f : kOutputFormats) names.push_back(f.name);
    return core::alternatives(names);
}

}  // namespace shipmap::reports::shipping_quarters

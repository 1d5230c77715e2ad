/*
 * Reads report rows by row and field number. The base class moves a current row and takes values
 * from it, while the in-memory kind keeps its rows in a vector and compares two of them directly.
 */
#include "reportengine/pipeline.h"

#include <cctype>
#include <stdexcept>

namespace shipmap::reportengine {

// The cases are positions in the Value variant, so reordering its alternatives breaks this switch.
// A date counts as its days; positions not listed give 0.
double numeric_value(const Value& v) {
    switch (v.index()) {
        case 1:
            return std::get<bool>(v) ? 1.0 : 0.0;
        case 2:
            return static_cast<double>(std::get<std::int64_t>(v));
        case 3:
            return std::get<double>(v);
        case 5:
            return std::get<core::DateTime>(v).days;
        default:
            return 0.0;
    }
}

bool Pipeline::same_value(int row_a, int row_b, int field) {
    move_to(row_a);
    // Copied before the second move, since value() reads the current row. The pipeline is left on
    // row_b.
    const Value a = value(field);
    move_to(row_b);
    return a == value(field);
}

int Pipeline::field_index(std::string_view name) const {
    for (int i = 0; i < field_count(); ++i) {
        const std::string& n = field(i).name;
        if (n.size() != name.size()) continue;
        bool equal = true;
        for (std::size_t k = 0; k < n.size() && equal; ++k)
            equal = std::toupper(static_cast<unsigned char>(n[k])) ==
                    std::toupper(static_cast<unsigned char>(name[k]));
        if (equal) return i;
    }
    return -1;
}

MemoryPipeline::MemoryPipeline(std::vector<Field> fields) : fields_(std::move(fields)) {}

void MemoryPipeline::add_row(std::vector<Value> row) {
    if (row.size() != fields_.size())
        throw std::invalid_argument("MemoryPipeline::add_row: wrong number of values");
    rows_.push_back(std::move(row));
}

Value MemoryPipeline::value(int field) const { return at(current_, field); }

// Unchecked: both numbers must be in range.
const Value& MemoryPipeline::at(int row, int field) const {
    return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(field)];
}

bool MemoryPipeline::same_value(int row_a, int row_b, int field) {
    return at(row_a, field) == at(row_b, field);
}

}  // namespace shipmap::reportengine

#pragma once
// The run the benchmarks time on the benchmark plant, as a filter of the shipping map.

#include "benchmark_plant.h"
#include "reports/shipping_quarters/run.h"
#include "reports/shipping_quarters/statements.h"

namespace shipmap::bench {

// Line 1's product view over the plant's 30 days, every family, qualification and packing list.
inline reports::shipping_quarters::ShippingMapFilter benchmark_filter() {
    namespace sq = reports::shipping_quarters;
    sq::ShippingMapFilter filter;
    filter.line = 1;
    filter.line_company = 1;
    filter.first_date = QString::fromStdString(first_day());
    filter.last_date = QString::fromStdString(last_day());
    filter.family.description = filter.qualification.description = sq::kEveryText;
    filter.packing_list.description = sq::kNoPackingListText;
    filter.view = sq::View::Product;
    return filter;
}

}  // namespace shipmap::bench

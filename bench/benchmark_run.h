#pragma once
// The run the benchmarks time on the benchmark plant, as a filter of the shipping map.

#include <cstdlib>
#include <string>

#include "benchmark_plant.h"
#include "db/connection.h"
#include "plantdb/plant_driver.h"
#include "reports/shipping_quarters/run.h"
#include "reports/shipping_quarters/statements.h"
#include "session/connection_setup.h"
#include "session/context.h"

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

// The library's session on the plant file `plant` as the sample's demo user (its demo role
// password, no configuration file): the main connection open, the second one ready for the
// legend, and a run on them with its lists loaded, as the screen runs the map.
struct BenchmarkSession {
    explicit BenchmarkSession(const std::string& plant) {
        plantdb::register_plant_driver();
        session::connect_main(connection, {plant, "DEMO", "demo", "1"});
        run.load_lists();
    }
    // Before the context reads the configuration: the sample's defaults.
    static bool sample_environment() {
        unsetenv("SHIPMAP_ROLE_PASSWORD");
        unsetenv("SHIPMAP_CONFIG");
        return true;
    }
    bool environment = sample_environment();
    session::Context context;
    db::Connection& connection = context.connection();
    reports::shipping_quarters::ShippingMapRun run{connection, &context.second_connection()};
};

}  // namespace shipmap::bench

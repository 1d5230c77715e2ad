#pragma once
// One whole life of the library in this process, as a host lives it, with a report in the middle:
// load, connect (DBSyncXE), the shipping map of line 1 over the sample's days written to a PDF,
// LibExit, unload. For the soak benchmark and its short run among the tests.

#include <QString>
#include <stdexcept>
#include <string>

#include "host/globals.h"
#include "host/library_state.h"
#include "reports/shipping_quarters/batch.h"

namespace shipmap::testing {

// Returns the pages written; throws when any step fails.
inline int report_in_library(const std::string& plant, const std::string& password,
                             const QString& pdf) {
    host::library_load();
    int pages = 0;
    try {
        const std::string settings = "SERVER NAME=" + plant +
                                     "\nUSER NAME=DEMO\nPASSWORD=" + password +
                                     "\nDEFAULT COMPANY=1";
        host::DBSyncXE(settings.c_str());
        reports::shipping_quarters::BatchRequest request;
        request.filters.line = 1;
        request.filters.first_date = "29/11/2026";
        request.filters.last_date = "01/12/2026";
        request.out = pdf;
        reports::shipping_quarters::BatchStats stats;
        if (reports::shipping_quarters::run_batch(*host::context(), request, &stats) !=
            reports::shipping_quarters::BatchResult::Written)
            throw std::runtime_error("the report was refused");
        pages = stats.pages;
        host::LibExit();
    } catch (...) {
        host::library_unload();
        throw;
    }
    host::library_unload();
    return pages;
}

}  // namespace shipmap::testing

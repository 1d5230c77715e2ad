#include "session/context.h"

#include "session/U_Global_Library.h"
#include "session/db_helpers.h"

namespace shipmap::session {

Context::Context() : earlier_format_(core::use_format_settings(&format_)) {
    try {
        core::load_report_format_settings();
        library_ = std::make_unique<TGlobal_Library>(nullptr);
    } catch (...) {
        core::use_format_settings(earlier_format_);
        throw;
    }
}

Context::~Context() {
    library_.reset();
    core::use_format_settings(earlier_format_);
}

db::Connection& Context::connection() { return library_->DBXConnection; }

db::Connection& Context::second_connection() { return library_->SQLconectionThreads; }

core::DateTime Context::server_time() { return server_clock(connection()); }

}  // namespace shipmap::session

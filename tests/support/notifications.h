/*
 * Names, reads and deletes the notifications log of the current local day, working out the path
 * anew on each call.
 */
#pragma once
// Today's notifications log of the library (TGlobal_Library::Notify), as the tests read it back.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/datetime.h"
#include "session/daily_log.h"

namespace shipmap::testing {

inline std::string todays_notifications_file() {
    const core::CivilDateTime c = core::to_civil(core::now_local());
    char day[16];
    // Two digits each for year, month and day: 29/11/2026 gives 261129.
    std::snprintf(day, sizeof day, "%02d%02d%02d", c.year % 100, c.month, c.day);
    return session::log_folder() + "Notificacoes_" + day + ".txt";
}

inline std::string todays_notifications() {
    // A log not written yet reads as empty text.
    std::ifstream in(todays_notifications_file(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void forget_notifications() { std::filesystem::remove(todays_notifications_file()); }

}  // namespace shipmap::testing

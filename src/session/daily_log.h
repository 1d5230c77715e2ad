#pragma once
// Private to session: where the daily logs go and how a line is appended to one.

#include <string>

namespace shipmap::session {

// What decides the log's folder: the process's effective user and its environment.
struct LogPlace {
    unsigned euid = 0;
    std::string shipmap_log_dir;  // SHIPMAP_LOG_DIR: an administrator's choice
    std::string logs_directory;   // LOGS_DIRECTORY: systemd's LogsDirectory= of a service
    std::string xdg_state_home;   // XDG_STATE_HOME
    std::string home;             // HOME
    static LogPlace of_this_process();
};

// The folder of the daily logs, ending in "/", or "" when there is none. In order: an absolute
// SHIPMAP_LOG_DIR; systemd's LOGS_DIRECTORY (its first folder); /var/log/shipmap/ for root; an
// absolute $XDG_STATE_HOME/shipmap/; $HOME/.local/state/shipmap/ for an absolute HOME. Never
// beside the executable, in the working folder or in a folder shared with other users.
std::string log_folder_for(const LogPlace& place);
inline std::string log_folder() { return log_folder_for(LogPlace::of_this_process()); }

// Appends `text` (whole lines, UTF-8) to `folder` + `file`, creating the folder (0700, and its
// parents) and the file (0640, the umask applies) as needed. The folder must be the user's own
// and not writable by others, the file a regular file of the user's, never reached through a
// symbolic link. Throws std::runtime_error naming the file and the cause.
void append_to_log(const std::string& folder, const std::string& file, const std::string& text);

// Sends one line to the system log (syslog, which the journal also reads), prefixed "shipmap: ".
void send_to_syslog(const std::string& line) noexcept;

// Tells standard error, once per process, that the log cannot be written and why.
void warn_log_unwritable(const std::string& cause) noexcept;

}  // namespace shipmap::session

#include "core/datetime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace shipmap::core {
namespace {

constexpr std::chrono::sys_days kEpoch =
    std::chrono::sys_days{std::chrono::year{1899} / std::chrono::December / 30};

bool parse_int(std::string_view text, std::size_t pos, std::size_t len, int& out) {
    if (pos + len > text.size()) return false;
    int v = 0;
    for (std::size_t i = pos; i < pos + len; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

}  // namespace

DateTime make_datetime(const CivilDateTime& c) {
    using namespace std::chrono;
    const sys_days day{year{c.year} / month{static_cast<unsigned>(c.month)} /
                       std::chrono::day{static_cast<unsigned>(c.day)}};
    const double whole = static_cast<double>((day - kEpoch).count());
    const double seconds = c.hour * 3600.0 + c.minute * 60.0 + c.second;
    return DateTime{whole + seconds / 86400.0};
}

CivilDateTime to_civil(DateTime value) {
    using namespace std::chrono;
    // Round to the whole second first so 23:59:59.9999 does not print as 24:00:00.
    const auto total_seconds = static_cast<long long>(std::llround(value.days * 86400.0));
    long long day_count = total_seconds / 86400;
    long long secs = total_seconds % 86400;
    if (secs < 0) {
        secs += 86400;
        --day_count;
    }
    const year_month_day ymd{kEpoch + days{day_count}};
    CivilDateTime c;
    c.year = static_cast<int>(ymd.year());
    c.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    c.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    c.hour = static_cast<int>(secs / 3600);
    c.minute = static_cast<int>(secs / 60 % 60);
    c.second = static_cast<int>(secs % 60);
    return c;
}

std::optional<DateTime> parse_iso_datetime(std::string_view text) {
    CivilDateTime c;
    if (text.size() != 10 && text.size() != 19) return std::nullopt;
    if (!parse_int(text, 0, 4, c.year) || text[4] != '-' || !parse_int(text, 5, 2, c.month) ||
        text[7] != '-' || !parse_int(text, 8, 2, c.day))
        return std::nullopt;
    if (text.size() == 19) {
        if ((text[10] != ' ' && text[10] != 'T') || !parse_int(text, 11, 2, c.hour) ||
            text[13] != ':' || !parse_int(text, 14, 2, c.minute) || text[16] != ':' ||
            !parse_int(text, 17, 2, c.second))
            return std::nullopt;
    }
    using namespace std::chrono;
    const year_month_day ymd{year{c.year}, month{static_cast<unsigned>(c.month)},
                             day{static_cast<unsigned>(c.day)}};
    if (!ymd.ok() || c.hour > 23 || c.minute > 59 || c.second > 59) return std::nullopt;
    return make_datetime(c);
}

std::string format_iso_datetime(DateTime value) {
    const CivilDateTime c = to_civil(value);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour,
                  c.minute, c.second);
    return buf;
}

DateTime now_local() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return make_datetime(CivilDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                                       tm.tm_min, tm.tm_sec});
}

}  // namespace shipmap::core

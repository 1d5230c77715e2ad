/*
 * Checks the conversion between ISO text and a DateTime, whose days field counts from 1899-12-30
 * with the time of day as its fraction. Parsing is compared with known counts first, formatting is
 * then checked by a round trip, and malformed text has to give an empty result.
 */
#include "core/datetime.h"

#include <gtest/gtest.h>

namespace shipmap::core {
namespace {

TEST(DateTime, CountsDaysFromThe1899Epoch) {
    struct Case {
        const char* iso;
        double days;
    } cases[] = {
        {"1899-12-30", 0.0},
        {"1900-01-01", 2.0},
        {"2025-03-12", 45728.0},
        {"2025-03-12 12:00:00", 45728.5},
        {"2025-03-12 06:00:00", 45728.25},
        {"1899-12-29 00:00:00", -1.0},
    };
    for (const Case& c : cases) {
        auto d = parse_iso_datetime(c.iso);
        // An empty result has to stop the test here, because the next line dereferences it. Noon
        // is half a day, hence 45728.5.
        ASSERT_TRUE(d) << c.iso;
        EXPECT_DOUBLE_EQ(d->days, c.days) << c.iso;
    }
}

TEST(DateTime, FormatsAndParsesBackToTheSecond) {
    for (const char* iso : {"2026-12-01 00:00:00", "2024-02-29 23:59:59", "1999-12-31 13:07:05"}) {
        auto d = parse_iso_datetime(iso);
        ASSERT_TRUE(d);
        EXPECT_EQ(format_iso_datetime(*d), iso);
    }
    // A value a hair below midnight rounds to the next day, never to "24:00:00".
    EXPECT_EQ(format_iso_datetime(DateTime{45728.0 - 1e-9}), "2025-03-12 00:00:00");
}

TEST(DateTime, RefusesMalformedOrImpossibleText) {
    for (const char* bad : {"", "2025-3-12", "2025-02-30", "2025-13-01", "2025-01-01 24:00:00",
                            "2025-01-01 10:60:00", "12/03/2025", "2025-01-01x10:00:00"}) {
        EXPECT_FALSE(parse_iso_datetime(bad)) << bad;
    }
}

}  // namespace
}  // namespace shipmap::core

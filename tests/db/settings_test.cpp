/*
 * Checks that Settings finds names in any letter case, keeps insertion order, copies independently
 * and masks the password when displayed.
 */
#include "db/settings.h"

#include <gtest/gtest.h>

namespace shipmap::db {
namespace {

TEST(Settings, NamesIgnoreCaseAndKeepOrderAndFirstSpelling) {
    Settings s;
    s.set("Database", "plant.db");
    s.set("User_Name", "demo");
    s.set("DEFAULT COMPANY", "12");
    s.set("user_name", "DEMO");  // replaces in place

    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s.entries()[1].first, "User_Name");
    EXPECT_EQ(s.get("USER_NAME"), "DEMO");
    EXPECT_EQ(s.get("default company"), "12");
    EXPECT_FALSE(s.get("Password"));

    EXPECT_TRUE(s.remove("DATABASE"));
    // The call above already took the entry out under another spelling, so this one finds nothing.
    // User_Name then moves down from index 1 to 0.
    EXPECT_FALSE(s.remove("Database"));
    EXPECT_EQ(s.entries()[0].first, "User_Name");
}

TEST(Settings, CopyIsIndependentAndDisplayHidesSecrets) {
    Settings a;
    a.set("User_Name", "demo");
    a.set("Password", "s3cret");
    Settings b = a;
    b.set("EnableBCD", "False");
    EXPECT_EQ(a.size(), 2u);
    EXPECT_EQ(b.size(), 3u);
    const std::string shown = a.to_display_text();
    EXPECT_EQ(shown.find("s3cret"), std::string::npos);
    EXPECT_NE(shown.find("Password=*****"), std::string::npos);
}

}  // namespace
}  // namespace shipmap::db

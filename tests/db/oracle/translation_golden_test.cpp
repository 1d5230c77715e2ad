// The text every library statement becomes for each target, compared with the files kept in
// golden/: a change of the translator that changes what a server runs shows here as a difference
// to review. SHIPMAP_UPDATE_GOLDEN=1 rewrites the files after a deliberate change.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "db/oracle/translate.h"
#include "golden_statements.h"

namespace shipmap::db::oracle {
namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(TranslationGolden, EveryLibraryStatementTranslatesAsKeptForEachTarget) {
    const bool update = std::getenv("SHIPMAP_UPDATE_GOLDEN") != nullptr;
    const std::pair<Target, const char*> targets[] = {{Target::Sqlite, "sqlite"},
                                                      {Target::Postgres, "postgres"}};
    int compared = 0;
    for (const auto& [name, text] : testing::golden_statements()) {
        for (const auto& [target, suffix] : targets) {
            const std::string path =
                std::string(SHIPMAP_TRANSLATION_GOLDEN_DIR) + "/" + name + "." + suffix;
            const std::string sql = translate(text, target).sql + "\n";
            if (update) {
                std::ofstream(path, std::ios::binary) << sql;
                continue;
            }
            EXPECT_EQ(sql, read_file(path)) << name << " for " << suffix << " (" << path << ")";
            ++compared;
        }
    }
    if (!update) {
        EXPECT_EQ(compared, 2 * static_cast<int>(testing::golden_statements().size()));
    }
}

}  // namespace
}  // namespace shipmap::db::oracle

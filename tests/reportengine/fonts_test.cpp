// The report fonts' check in a process that has used no font yet (no application object), as the
// command line and the library make it before anything else reads a font.
#include "reportengine/fonts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/descriptors.h"

namespace shipmap::reportengine {
namespace {

// Without descriptors to spare fontconfig finds no font: the message names that cause, not a
// missing package, and the next check, with descriptors again, finds the fonts.
TEST(ReportFonts, OutOfDescriptorsIsNoMissingFont) {
    const std::exception_ptr thrown =
        shipmap::testing::with_spare_descriptors(0, [] { require_report_fonts(); });
    ASSERT_TRUE(thrown);
    try {
        std::rethrow_exception(thrown);
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("arquivos abertos demais (EMFILE)"));
        EXPECT_THAT(e.what(), ::testing::Not(::testing::HasSubstr("não está instalada")));
    }
    EXPECT_NO_THROW(require_report_fonts());
}

}  // namespace
}  // namespace shipmap::reportengine

// The system's causes of failure as an operator reads them, and the limit of open files.
#include "core/system_error.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

using namespace shipmap::core;

TEST(SystemError, ResourceCausesAreNamedInPortuguese) {
    const struct {
        int error;
        const char* text;
    } cases[] = {
        {EMFILE, "arquivos abertos demais (EMFILE)"},
        {ENFILE, "arquivos abertos demais no sistema (ENFILE)"},
        {ENOSPC, "disco cheio (ENOSPC)"},
        {ENOMEM, "memória insuficiente (ENOMEM)"},
    };
    for (const auto& c : cases) EXPECT_EQ(system_error_text(c.error), c.text);
}

// The standard library's raw errors (English, or a bare "std::bad_alloc") reach an operator as
// their cause in Portuguese; any other error keeps its own text.
TEST(SystemError, RawLibraryErrorsSayTheirCause) {
    EXPECT_EQ(exception_text(std::bad_alloc()), "memória insuficiente (ENOMEM)");
    // What std::thread throws when no thread can be made.
    EXPECT_EQ(exception_text(std::system_error(EAGAIN, std::generic_category())),
              "recurso do sistema esgotado no momento; veja os limites de processos e de memória "
              "(EAGAIN)");
    EXPECT_EQ(exception_text(std::system_error(ENOSPC, std::system_category(), "gravar")),
              "disco cheio (ENOSPC)");
    EXPECT_EQ(exception_text(std::runtime_error("o banco de dados recusou")),
              "o banco de dados recusou");
    // Another category's code is no errno.
    EXPECT_EQ(exception_text(std::system_error(std::make_error_code(std::future_errc::no_state))),
              std::system_error(std::make_error_code(std::future_errc::no_state)).what());
}

// A limit below what is needed is told with the limit and the need; at the need, nothing.
TEST(SystemError, ALowOpenFilesLimitIsRefused) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 40;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const std::string refused = open_files_refusal(41), allowed = open_files_refusal(40);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(refused,
              "arquivos abertos demais (EMFILE): o limite deste processo é 40 (ulimit -n) e um "
              "relatório precisa de pelo menos 41");
    EXPECT_EQ(allowed, "");
}

// Descriptors to spare are counted by opening them: under a limit that leaves `spare` descriptor
// numbers unused, that many open and one more is refused with EMFILE.
TEST(SystemError, ShortOfDescriptorsIsEmfile) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    int highest = -1;
    for (int fd = 0; fd < 4096; ++fd)
        if (fcntl(fd, F_GETFD) != -1) highest = fd;
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(highest + 1 + 4);
    int spare = 0;
    for (int fd = 0; fd < highest + 1 + 4; ++fd)
        if (fcntl(fd, F_GETFD) == -1) ++spare;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const long limit = open_files_limit();
    const int within = open_files_short(spare);
    const int beyond = open_files_short(spare + 1);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(limit, highest + 5);
    EXPECT_EQ(within, 0);
    EXPECT_EQ(beyond, EMFILE);
}

}  // namespace

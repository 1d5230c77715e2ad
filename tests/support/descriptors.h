#pragma once
// Running a piece of work while the process is short of file descriptors.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <exception>
#include <stdexcept>
#include <vector>

namespace shipmap::testing {

// Runs `work` with the process's open-file limit leaving `spare` descriptors unused; returns what
// it threw, if anything. Nothing else may run while the limit holds.
template <class Work>
inline std::exception_ptr with_spare_descriptors(int spare, Work&& work) {
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    int highest = -1;
    for (int fd = 0; fd < 4096; ++fd)
        if (fcntl(fd, F_GETFD) != -1) highest = fd;
    // The unused numbers below the highest one are filled, so that `spare` counts them all.
    std::vector<int> fillers;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
        if (fd > highest) {
            close(fd);
            break;
        }
        fillers.push_back(fd);
    }
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(highest + 1 + spare);
    std::exception_ptr thrown;
    if (setrlimit(RLIMIT_NOFILE, &tight) == 0) {
        try {
            work();
        } catch (...) {
            thrown = std::current_exception();
        }
        setrlimit(RLIMIT_NOFILE, &saved);
    } else {
        thrown = std::make_exception_ptr(std::logic_error("the limit could not be set"));
    }
    for (int fd : fillers) close(fd);
    return thrown;
}

}  // namespace shipmap::testing

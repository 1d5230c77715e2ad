#include "core/system_error.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <vector>

namespace shipmap::core {

std::string system_error_text(int error) {
    switch (error) {
        case EMFILE:
            return "arquivos abertos demais (EMFILE)";
        case ENFILE:
            return "arquivos abertos demais no sistema (ENFILE)";
        case ENOSPC:
            return "disco cheio (ENOSPC)";
        case EDQUOT:
            return "cota de disco esgotada (EDQUOT)";
        case EFBIG:
            return "arquivo grande demais (EFBIG)";
        case ENOMEM:
            return "memória insuficiente (ENOMEM)";
        case EACCES:
            return "permissão negada (EACCES)";
        case EPERM:
            return "operação não permitida (EPERM)";
        case EROFS:
            return "sistema de arquivos somente para leitura (EROFS)";
        case ENOENT:
            return "arquivo ou pasta inexistente (ENOENT)";
        case EIO:
            return "erro de entrada e saída (EIO)";
        case EAGAIN:
            return "recurso do sistema esgotado no momento; veja os limites de processos e de "
                   "memória (EAGAIN)";
        default:
            return std::strerror(error);
    }
}

std::string exception_text(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e)) return system_error_text(ENOMEM);
    if (const auto* s = dynamic_cast<const std::system_error*>(&e)) {
        const std::error_category& category = s->code().category();
        if (category == std::generic_category() || category == std::system_category())
            return system_error_text(s->code().value());
    }
    return e.what();
}

int open_files_short(int count) {
    std::vector<int> opened;
    int shortage = 0;
    for (int i = 0; i < count; ++i) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE) shortage = errno;
            break;  // no /dev/null (a bare chroot): nothing to tell
        }
        opened.push_back(fd);
    }
    for (int fd : opened) ::close(fd);
    return shortage;
}

long open_files_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
    return static_cast<long>(limit.rlim_cur);
}

std::string open_files_refusal(long needed) {
    const long limit = open_files_limit();
    if (limit < 0 || limit >= needed) return {};
    return system_error_text(EMFILE) + ": o limite deste processo é " + std::to_string(limit) +
           " (ulimit -n) e um relatório precisa de pelo menos " + std::to_string(needed);
}

}  // namespace shipmap::core

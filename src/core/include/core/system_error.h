#pragma once
// The system's causes of failure as a plant's operator reads them, and the open-file limit.

#include <exception>
#include <string>

namespace shipmap::core {

// `error` (an errno value) in Portuguese with its symbolic name, for the causes an operator can
// act on ("arquivos abertos demais (EMFILE)", "disco cheio (ENOSPC)", ...); any other as the
// system's own text.
std::string system_error_text(int error);

// What an operator reads of an error: its own text, except for the library's raw ones (memory
// exhausted, a system error such as a thread that could not start), which say their cause in
// Portuguese as system_error_text() does.
std::string exception_text(const std::exception& e);

// 0 when the process can open `count` more files now, else why not (EMFILE, ENFILE). Opens and
// closes `count` descriptors of /dev/null to find out.
int open_files_short(int count);

// The process's limit of open files (RLIMIT_NOFILE, its soft value); -1 when unlimited.
long open_files_limit();

// Empty when the process's limit lets it hold `needed` files open at once; else a message for
// its operator naming the limit and the cause (EMFILE).
std::string open_files_refusal(long needed);

}  // namespace shipmap::core

#include "db/text_cells.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "core/text.h"

namespace shipmap::db {

const char* const kDirtyTextNotice =
    "o banco de dados devolveu texto que não é UTF-8 válido ou que contém caracteres nulos; os "
    "bytes inválidos foram trocados por \xEF\xBF\xBD e os caracteres nulos, removidos";

namespace {

std::atomic<bool> g_told{false};
std::mutex g_handler_mutex;
const void* g_handler_owner = nullptr;
std::function<void(const std::string&)> g_handler;

void tell_once() {
    if (g_told.exchange(true)) return;
    std::fprintf(stderr, "shipmap: %s\n", kDirtyTextNotice);
    std::fflush(stderr);
    const std::lock_guard<std::mutex> lock(g_handler_mutex);
    if (g_handler) g_handler(kDirtyTextNotice);
}

}  // namespace

std::string_view clean_text_cell(std::string_view raw, std::string& scratch) {
    if (core::is_clean_utf8(raw)) return raw;
    scratch = core::clean_utf8(raw);
    tell_once();
    return scratch;
}

void set_notice_handler(const void* owner, std::function<void(const std::string&)> handler) {
    const std::lock_guard<std::mutex> lock(g_handler_mutex);
    g_handler_owner = owner;
    g_handler = std::move(handler);
}

void clear_notice_handler(const void* owner) {
    const std::lock_guard<std::mutex> lock(g_handler_mutex);
    if (g_handler_owner != owner) return;
    g_handler_owner = nullptr;
    g_handler = nullptr;
}

void detail::reset_dirty_text_notice() { g_told = false; }

}  // namespace shipmap::db

#include "db/table_feed.h"

#include <chrono>
#include <limits>
#include <stdexcept>

namespace shipmap::db {

namespace {

// Rows read between two looks at the owner (waiting? cancelled?).
constexpr std::size_t kStep = 64;
// Rows handed over at once while the owner is not waiting.
constexpr long kChunkRows = 4096;
// How long a cancel waits for the worker to see it before interrupting its statement (again).
constexpr std::chrono::milliseconds kInterruptEvery{20};

}  // namespace

TableFeed::~TableFeed() { cancel(); }

void TableFeed::start(Query& query, MemTable& table, MemTable::TypeHints hints) {
    cancel();
    table.close();
    chunks_.clear();
    done_ = false;
    error_ = nullptr;
    failed_ = nullptr;
    waiting_ = false;
    cancelled_ = false;
    rows_read_ = 0;
    complete_ = false;
    table_ = &table;
    connection_ = &query.connection();
    worker_ = std::thread([this, &query, hints = std::move(hints)] { work(query, hints); });
    running_ = true;  // only once there is a worker to wait for
}

void TableFeed::work(Query& query, const MemTable::TypeHints& hints) {
    std::exception_ptr error;
    bool complete = false;
    try {
        MemTable loading;
        loading.begin_load(query, hints);
        long handed = 0;
        bool end = false;
        while (!end && !cancelled_.load()) {
            end = loading.load_rows(query, kStep);
            const long in_chunk = loading.record_count();
            rows_read_.store(handed + in_chunk, std::memory_order_relaxed);
            // The first rows go at once (the owner is about to ask for them), the rest in
            // chunks, or as soon as the owner waits.
            const bool hand_over =
                end || (!loading.has_untyped_fields() && in_chunk > 0 &&
                        (handed == 0 || in_chunk >= kChunkRows || waiting_.load()));
            if (!hand_over) continue;
            std::unique_ptr<MemTable> chunk = loading.take_rows();
            handed += in_chunk;
            {
                const std::lock_guard lock(mutex_);
                chunks_.push_back(std::move(chunk));
            }
            ready_.notify_all();
        }
        query.close();
        complete = end;
    } catch (...) {
        error = std::current_exception();
        query.close();
    }
    {
        const std::lock_guard lock(mutex_);
        error_ = error;
        complete_ = complete;
        done_ = true;
    }
    ready_.notify_all();
}

bool TableFeed::take_chunks() {
    std::deque<std::unique_ptr<MemTable>> chunks;
    bool done = false;
    std::exception_ptr error;
    {
        const std::lock_guard lock(mutex_);
        chunks.swap(chunks_);
        done = done_;
        error = error_;
    }
    try {
        for (const std::unique_ptr<MemTable>& chunk : chunks) table_->append_rows(*chunk);
    } catch (...) {
        // Rows that could not be kept (no memory): the rest of the result is lost with them, so
        // the feed fails; it never reads as a shorter result.
        cancelled_ = true;
        if (worker_.joinable()) worker_.join();
        end(std::current_exception());
        throw;
    }
    if (done) end(error);
    return done;
}

void TableFeed::end(std::exception_ptr error) {
    if (worker_.joinable()) worker_.join();
    running_ = false;
    failed_ = error;
    if (!error) table_->shrink_to_fit();
}

bool TableFeed::wait_for(long rows) { return *wait_rows(rows, std::nullopt); }

std::optional<bool> TableFeed::wait_for(long rows, std::chrono::milliseconds limit) {
    return wait_rows(rows, std::chrono::steady_clock::now() + limit);
}

std::optional<bool> TableFeed::wait_rows(
    long rows, std::optional<std::chrono::steady_clock::time_point> deadline) {
    if (!table_) return false;
    // Rows the worker has handed over go into the table whenever the owner asks, so they wait in
    // the queue no longer than they must.
    if (running_) take_chunks();
    while (table_->record_count() < rows) {
        if (!running_) {
            if (failed_) std::rethrow_exception(failed_);
            return false;
        }
        if (take_chunks() || table_->record_count() >= rows) continue;
        waiting_ = true;
        bool arrived = true;
        {
            const auto handed = [this] { return !chunks_.empty() || done_; };
            std::unique_lock lock(mutex_);
            if (deadline)
                arrived = ready_.wait_until(lock, *deadline, handed);
            else
                ready_.wait(lock, handed);
        }
        waiting_ = false;
        if (!arrived) return std::nullopt;
    }
    return true;
}

void TableFeed::finish() { wait_for(std::numeric_limits<long>::max()); }

void TableFeed::cancel() noexcept {
    if (!running_) return;
    cancelled_ = true;
    // The worker looks at cancelled_ between rows; a statement still computing its first row (a
    // sort, a server's whole answer) is interrupted, again until the worker is seen to end, as
    // the statement may begin only after an interrupt came.
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (ready_.wait_for(lock, kInterruptEvery, [this] { return done_; })) break;
        }
        connection_->interrupt();
    }
    if (worker_.joinable()) worker_.join();
    bool complete = false;
    {
        const std::lock_guard lock(mutex_);
        complete = complete_;
    }
    if (complete) {
        // The worker had read every row already: they all go in, as if the owner had waited
        // (with no room for them, take_chunks() has failed the feed).
        try {
            take_chunks();
        } catch (...) {
        }
        return;
    }
    chunks_.clear();
    running_ = false;
    failed_ = std::make_exception_ptr(
        std::runtime_error("a leitura das linhas foi interrompida antes do fim"));
}

}  // namespace shipmap::db

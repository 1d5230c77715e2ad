#pragma once
// A table fed by a thread of its own: the rows of a query are read on a worker thread and handed
// over to an in-memory table, on the thread that owns the table, as that thread asks for them. So
// whoever reads the table (a report laying out its pages) starts on the first rows while the
// later ones are still being fetched, and the table ends holding every row, as MemTable::load
// leaves it.
//
// While a feed runs, its query and the query's connection belong to the worker: nothing else may
// use them until the feed ended (finish(), cancel(), an error, or wait_for() answering false).
// The table is touched only by the thread that calls start(), wait_for() and finish().
// Identity object; the destructor cancels a feed still running.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "db/memtable.h"
#include "db/query.h"

namespace shipmap::db {

class TableFeed {
  public:
    TableFeed() = default;
    ~TableFeed();
    TableFeed(const TableFeed&) = delete;
    TableFeed& operator=(const TableFeed&) = delete;

    // Cancels a feed still running, closes `table` and starts reading `query` (run on the worker,
    // with its parameters as bound now) into it. `hints` type the fields the database cannot
    // type (see MemTable::begin_load); without one, such a result comes whole at its end.
    void start(Query& query, MemTable& table, MemTable::TypeHints hints = {});

    // True from start() until the last row or the error was handed over, or cancel().
    bool running() const { return running_; }

    // Waits until the table holds at least `rows` rows, or the result ends before; true when it
    // holds them. When the load failed, asking for a row beyond those handed over before the
    // error throws the error (every time); a cancelled feed throws std::runtime_error so.
    bool wait_for(long rows);
    // Waits until every row is in the table; throws the load's error.
    void finish();
    // Stops the load, closing the query on the worker, and waits for the worker: the rows already
    // in the table stay, and asking for more throws (see wait_for()). A worker that had read the
    // whole result already ends the feed as finish() would. A statement still running (a sorted
    // result's first step runs the whole statement) is interrupted (Connection::interrupt);
    // where the backend cannot interrupt, cancel() waits for its current step. Nothing to do
    // when no feed runs.
    void cancel() noexcept;

    // Waits at most `limit` for the table to hold `rows` rows or for the result to end before:
    // nothing when neither happened in time, else what wait_for(rows) answers.
    std::optional<bool> wait_for(long rows, std::chrono::milliseconds limit);

    // Rows read by the worker so far (from any thread).
    long rows_read() const { return rows_read_.load(std::memory_order_relaxed); }

  private:
    void work(Query& query, const MemTable::TypeHints& hints);
    // wait_for(), until `deadline` when there is one (nothing when it passed first).
    std::optional<bool> wait_rows(long rows,
                                  std::optional<std::chrono::steady_clock::time_point> deadline);
    // Appends the chunks the worker handed over; true once the last one is in.
    bool take_chunks();
    void end(std::exception_ptr error);

    MemTable* table_ = nullptr;
    Connection* connection_ = nullptr;  // the query's, interrupted by cancel()
    bool running_ = false;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::unique_ptr<MemTable>> chunks_;  // guarded by mutex_
    bool done_ = false;                             // guarded by mutex_: the worker ended
    bool complete_ = false;                         // guarded by mutex_: ... at the result's end
    std::exception_ptr error_;                      // guarded by mutex_ until the worker ended
    std::exception_ptr failed_;                     // the error handed over to the owner
    std::atomic<bool> waiting_{false}, cancelled_{false};
    std::atomic<long> rows_read_{0};
};

}  // namespace shipmap::db

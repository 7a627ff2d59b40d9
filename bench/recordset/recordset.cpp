// bench_recordset — the trace recordset as the viewer uses it, timed step by step:
//   first100   ms until open returns with the first 100 rows
//   fetch      rows per second of the complete asynchronous fetch (open to FetchComplete,
//              events run on this thread as the viewer's event loop runs them)
//   sort       ms to sort by Date ascending
//   find       ms for a find over Trace that matches nothing (clone, sort, position, find)
//   text       rows per second of all rows as text, 100 rows per call as the export does
//   rss        peak resident memory in kB (VmHWM), and at the end the part of it that is
//              the process's own memory (rss_anon) and the part that is the mapped
//              database file (rss_file), with the bytes the recordset's rows take (held)
// One line per figure, "name<TAB>value". Usage: bench_recordset FILE
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>

#include "ado/connection.h"
#include "ado/recordset.h"
#include "jet/error.h"
#include "support/tracesql.h"

namespace {

// The viewer's trace queries, with and without Port and CallId.
using tracesql::kFullTraceQuery;
using tracesql::kShortTraceQuery;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The event loop of this benchmark: tasks from the fetch thread, run here in order.
class Loop {
  public:
    ado::Dispatcher dispatcher() {
        return [this](std::function<void()> task) {
            std::lock_guard<std::mutex> lock(mutex_);
            tasks_.push_back(std::move(task));
            ready_.notify_one();
        };
    }
    void runUntil(const bool& done) {
        while (!done) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [&] { return !tasks_.empty(); });
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
};

// A "Name:   123 kB" line of /proc/self/status, in kB.
long statusKb(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(name) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::stol(line.substr(key.size()));
        }
    }
    return -1;
}

std::unique_ptr<ado::Recordset> openTraces(ado::Connection& c, Loop& loop, bool& done,
                                           const std::string& query) {
    auto rs = std::make_unique<ado::Recordset>();
    rs->setCursorLocation(ado::CursorLocation::Client);
    rs->setPageSize(100);
    rs->setCacheSize(100);
    rs->setProperty("Initial Fetch Size", 100);
    rs->setDispatcher(loop.dispatcher());
    rs->onFetchComplete([&done](const jet::Error* e) {
        if (e != nullptr) {
            std::fprintf(stderr, "bench_recordset: fetch failed: %s\n", e->what());
        }
        done = true;
    });
    rs->open(query, c, ado::CursorType::ForwardOnly, ado::LockType::ReadOnly,
             ado::kAsyncFetchNonBlocking);
    return rs;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: bench_recordset FILE\n", stderr);
        return 2;
    }
    try {
        ado::Connection c;
        c.setConnectionString(std::string("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") +
                              argv[1] + ";Persist Security Info=False");
        c.open();
        Loop loop;
        bool done = false;
        auto t0 = Clock::now();
        std::unique_ptr<ado::Recordset> rs;
        try {
            rs = openTraces(c, loop, done, kFullTraceQuery);
        } catch (const jet::Error& e) {
            if (e.number() != jet::err::kNoValueGiven) {
                throw;
            }
            t0 = Clock::now();
            rs = openTraces(c, loop, done, kShortTraceQuery);
        }
        const double first = msSince(t0);
        loop.runUntil(done);
        const double fetchMs = msSince(t0);
        const long rows = rs->recordCount();

        auto t = Clock::now();
        rs->setSort("Date ASC");
        const double sortMs = msSince(t);

        t = Clock::now();
        auto copy = rs->clone();
        copy->setSort(rs->sort());
        copy->setAbsolutePosition(1);
        copy->find("Trace", "no trace holds this text");
        const double findMs = msSince(t);
        if (!copy->eof()) {
            std::fputs("bench_recordset: the find matched a row\n", stderr);
        }

        t = Clock::now();
        auto exporter = rs->clone();
        exporter->setSort(rs->sort());
        exporter->moveFirst();
        size_t bytes = 0;
        while (!exporter->eof()) {
            bytes += exporter->getString(100).size() + 2;
        }
        const double textMs = msSince(t);

        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const long anon = statusKb("RssAnon");
        const long file = statusKb("RssFile");
        const size_t held = rs->store().bytesHeld();
        std::printf("rows\t%ld\n", rows);
        std::printf("first100\t%.2f\n", first);
        std::printf("fetch\t%.0f\n", static_cast<double>(rows) / (fetchMs / 1000.0));
        std::printf("fetch_ms\t%.1f\n", fetchMs);
        std::printf("sort\t%.2f\n", sortMs);
        std::printf("find\t%.2f\n", findMs);
        std::printf("text\t%.0f\n", static_cast<double>(rows) / (textMs / 1000.0));
        std::printf("text_bytes\t%zu\n", bytes);
        std::printf("rss\t%ld\n", usage.ru_maxrss);
        std::printf("rss_anon\t%ld\n", anon);
        std::printf("rss_file\t%ld\n", file);
        std::printf("held_kb\t%zu\n", held / 1024);
    } catch (const jet::Error& e) {
        std::fprintf(stderr, "bench_recordset: 0x%08X %s\n", static_cast<unsigned>(e.number()),
                     e.what());
        return 1;
    }
    return 0;
}

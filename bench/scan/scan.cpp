// bench_scan — how fast the engine reads a whole table: opens FILE, reads every row of
// TABLE and every column value in it (as a viewer filling its grid would), and prints the
// row count, the time from opening to the last row, rows per second and the peak memory.
//
//   bench_scan FILE TABLE [--threads N] [--repeat N]
//
// --threads splits the table's data pages among N readers (pages decode independently);
// --repeat runs the whole scan N times and reports the fastest. Output, one line:
//   rows=R seconds=S rows_per_second=X peak_rss_kb=K threads=N value_bytes=B
// (B, the bytes of text and binary values read, shows that every value was produced).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "jet/database.h"
#include "jet/error.h"
#include "jet/tablereader.h"
#include "jet/value.h"

namespace {

struct Tally {
    size_t rows = 0;
    size_t bytes = 0;  // of text and binary values, so that no value goes unread
};

void scanPages(const jet::Database& db, const std::shared_ptr<const jet::TableDef>& table,
               std::vector<uint32_t> pages, Tally& tally) {
    jet::TableReader reader(db, table, std::move(pages));
    const size_t columns = table->columns().size();
    while (reader.next()) {
        ++tally.rows;
        for (size_t c = 0; c < columns; ++c) {
            jet::Value v = reader.value(c);
            if (const auto* s = std::get_if<std::string>(&v)) {
                tally.bytes += s->size();
            } else if (const auto* b = std::get_if<jet::Bytes>(&v)) {
                tally.bytes += b->size();
            } else {
                tally.bytes += v.index();
            }
        }
    }
}

Tally scan(const std::string& path, const std::string& tableName, unsigned threads) {
    auto db = jet::Database::open(path);
    auto table = db->table(tableName);
    std::vector<uint32_t> pages = db->tablePages(*table);
    threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(pages.size())));
    if (threads == 1) {
        Tally tally;
        scanPages(*db, table, std::move(pages), tally);
        return tally;
    }
    // Contiguous shares, so that each reader walks its pages in storage order.
    std::vector<Tally> tallies(threads);
    std::vector<std::exception_ptr> errors(threads);
    std::vector<std::thread> workers;
    const size_t share = (pages.size() + threads - 1) / threads;
    for (unsigned t = 0; t < threads; ++t) {
        const size_t begin = std::min(pages.size(), t * share);
        const size_t end = std::min(pages.size(), begin + share);
        std::vector<uint32_t> part(pages.begin() + static_cast<std::ptrdiff_t>(begin),
                                   pages.begin() + static_cast<std::ptrdiff_t>(end));
        workers.emplace_back([&, t, part = std::move(part)]() mutable {
            try {
                scanPages(*db, table, std::move(part), tallies[t]);
            } catch (...) {
                errors[t] = std::current_exception();
            }
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    Tally total;
    for (unsigned t = 0; t < threads; ++t) {
        if (errors[t]) {
            std::rethrow_exception(errors[t]);
        }
        total.rows += tallies[t].rows;
        total.bytes += tallies[t].bytes;
    }
    return total;
}

bool parseCount(const char* text, unsigned& out) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || v == 0 || v > 1024) {
        return false;
    }
    out = static_cast<unsigned>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    unsigned threads = 1;
    unsigned repeat = 1;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--threads") == 0 && hasValue) {
            if (!parseCount(argv[++i], threads)) {
                std::fprintf(stderr, "bench_scan: --threads wants 1 to 1024\n");
                return 1;
            }
        } else if (std::strcmp(argv[i], "--repeat") == 0 && hasValue) {
            if (!parseCount(argv[++i], repeat)) {
                std::fprintf(stderr, "bench_scan: --repeat wants 1 to 1024\n");
                return 1;
            }
        } else {
            positional.emplace_back(argv[i]);
        }
    }
    if (positional.size() != 2) {
        std::fprintf(stderr, "usage: bench_scan FILE TABLE [--threads N] [--repeat N]\n");
        return 1;
    }
    try {
        double best = 0;
        Tally tally;
        for (unsigned r = 0; r < repeat; ++r) {
            const auto start = std::chrono::steady_clock::now();
            tally = scan(positional[0], positional[1], threads);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            best = r == 0 ? took.count() : std::min(best, took.count());
        }
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const double perSecond = best > 0 ? static_cast<double>(tally.rows) / best : 0;
        std::printf(
            "rows=%zu seconds=%.6f rows_per_second=%.0f peak_rss_kb=%ld threads=%u "
            "value_bytes=%zu\n",
            tally.rows, best, perSecond, usage.ru_maxrss, threads, tally.bytes);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_scan: %s\n", e.what());
        return 1;
    }
}

// The row store's contract for a split fetch: appenders on two threads fill neighbouring
// rows whose null bits share words, while the reading thread reads the rows published to
// it. Every value and null reads back as written; run under ThreadSanitizer, the reads of
// shared null words show as the race they would be if they were not atomic.
#include "ado/rowstore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Row r is null when r % 3 == 0, otherwise it holds r.
jet::Value expected(size_t r) {
    return r % 3 == 0 ? jet::Value{} : jet::Value{static_cast<int32_t>(r)};
}

jetsql::RowBatch rows(size_t first, size_t count) {
    jetsql::RowBatch batch;
    batch.columns.resize(1);
    for (size_t r = first; r < first + count; ++r) {
        batch.columns[0].push_back(expected(r));
    }
    batch.rowCount = count;
    return batch;
}

TEST(RowStore, AppendersShareNullWordsWhileTheReaderReads) {
    ado::RowStore store({ado::FieldInfo{"n", jet::ColumnType::Long, 4, ado::CellKind::Long}});
    constexpr size_t kWords = 2000;
    store.reserve(kWords * 64);
    // The low half of every 64-row word is written by one appender and published at once;
    // the high half by another, later, while the reader reads the low half.
    std::atomic<size_t> lowDone{0};
    std::thread low([&] {
        ado::RowStore::Appender appender(store);
        for (size_t w = 0; w < kWords; ++w) {
            appender.put(w * 64, rows(w * 64, 32));
            lowDone.store(w + 1, std::memory_order_release);
        }
    });
    std::thread high([&] {
        ado::RowStore::Appender appender(store);
        for (size_t w = 0; w < kWords; ++w) {
            while (lowDone.load(std::memory_order_acquire) <= w) {
                std::this_thread::yield();
            }
            appender.put(w * 64 + 32, rows(w * 64 + 32, 32));
        }
    });
    size_t bad = 0;
    for (size_t w = 0; w < kWords; ++w) {
        while (lowDone.load(std::memory_order_acquire) <= w) {
            std::this_thread::yield();
        }
        for (size_t r = w * 64; r < w * 64 + 32; ++r) {
            bad += store.value(r, 0) == expected(r) ? 0u : 1u;
        }
    }
    low.join();
    high.join();
    for (size_t r = 0; r < kWords * 64; ++r) {
        bad += store.value(r, 0) == expected(r) ? 0u : 1u;
    }
    EXPECT_EQ(bad, 0u);
}

}  // namespace

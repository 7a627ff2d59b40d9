// tests/support/cutunderreader.h — cuts a file under its reader at a chosen page read,
// through the engine's page-read hook: for tests that a file cut while it is read is told
// as changed, never as damaged, at random moments and without timing.
#pragma once

#include "jet/pagefile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace testsupport {

// At the AT-th page read of the file PATH (counted from the last arm()), the file is cut
// to LENGTH bytes, once.
struct CutUnderReader {
    std::string path;
    std::atomic<long> reads{0};
    long at = -1;  // -1: never (counting only)
    off_t length = 0;
    std::atomic<bool> done{false};

    void arm(const std::string& file, long atRead, off_t toLength) {
        path = file;
        at = atRead;
        length = toLength;
        reads = 0;
        done = false;
    }
};

inline CutUnderReader gCut;

inline void cutAtTheChosenRead(const std::string& name, uint32_t) {
    if (name == gCut.path && gCut.reads.fetch_add(1) + 1 == gCut.at && !gCut.done.exchange(true)) {
        ASSERT_EQ(::truncate(gCut.path.c_str(), gCut.length), 0);
    }
}

// While it lives, every page read goes past the hook.
class CutHook {
  public:
    CutHook() { jet::setPageReadHook(cutAtTheChosenRead); }
    ~CutHook() { jet::setPageReadHook(nullptr); }
    CutHook(const CutHook&) = delete;
    CutHook& operator=(const CutHook&) = delete;
};

}  // namespace testsupport

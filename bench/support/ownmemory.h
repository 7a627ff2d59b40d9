// bench/support/ownmemory.h — the process's own memory, as the benchmarks report it: its
// anonymous resident pages (RssAnon in /proc/self/status: the heap, the threads' stacks,
// what it allocated), not the pages of the files it maps (RssFile), which the kernel may
// drop and read again at will, nor its peak resident size (ru_maxrss), which counts both.
// OwnMemoryPeak samples it on a timer of its own thread, so that a peak between two turns
// of the event loop is seen too.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace benchsupport {

// RssAnon in kB (0 when it cannot be read).
inline long ownMemoryKb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr)
        return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, "RssAnon:", 8) == 0)
            kb = std::atol(line + 8);
    std::fclose(f);
    return kb;
}

class OwnMemoryPeak {
  public:
    explicit OwnMemoryPeak(std::chrono::milliseconds every = std::chrono::milliseconds(5))
        : thread_([this, every] {
              while (!stop_.load()) {
                  const long now = ownMemoryKb();
                  if (now > peak_.load())
                      peak_.store(now);
                  std::this_thread::sleep_for(every);
              }
          }) {}
    ~OwnMemoryPeak() {
        stop_.store(true);
        thread_.join();
    }
    long peakKb() const {
        const long now = ownMemoryKb();
        return now > peak_.load() ? now : peak_.load();
    }
    void reset() { peak_.store(ownMemoryKb()); }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<long> peak_{0};
    std::thread thread_;
};

}  // namespace benchsupport

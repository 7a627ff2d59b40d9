// bench/write/small_change.h — the small-change figures of bench_write (small_change.cpp).
#pragma once

#include <filesystem>
#include <string>

int smallChangeBenchmark(const std::string& big, const std::string& small,
                         const std::filesystem::path& work, int runs);

// fuzz_read.cpp — the libFuzzer target: every input is opened and read whole (read_all.h).
#include <cstddef>
#include <cstdint>

#include "read_all.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::readAll(data, size);
    return 0;
}

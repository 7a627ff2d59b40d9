// tests/support/failure.h — the failure number a call ends with, for the tests of every
// layer that reports failures as base::Error.
#pragma once

#include <cstdint>

#include "base/error.h"

namespace testsupport {

// The failure number of F, or 0 when it does not fail.
template <typename F>
int32_t failureOf(F&& f) {
    try {
        f();
    } catch (const base::Error& e) {
        return e.number();
    }
    return 0;
}

}  // namespace testsupport

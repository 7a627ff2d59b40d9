// read_all.h — the one thing the fuzzer and its regression replay do with an input: open it
// as a database held in memory and read everything a viewer would, so that any damage in
// the file ends as a jet::Error and never as a crash, a hang or a runaway allocation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzing {

// Opens DATA as a Jet file and reads every table (system tables too): every row, every
// value, and every index walked against its rows. Failures the engine reports (jet::Error)
// are the expected answer to a damaged file and are swallowed; anything else escapes.
// Returns the number of values read, so that nothing is optimised away.
size_t readAll(const uint8_t* data, size_t size);

}  // namespace fuzzing

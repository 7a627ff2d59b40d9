// Process priority on Linux, in terms of the Windows priority classes the program passes.
//
// A priority class maps to a nice value (-20 highest .. 19 lowest):
//   IDLE_PRIORITY_CLASS          0x0040  ->  19
//   BELOW_NORMAL_PRIORITY_CLASS  0x4000  ->   5
//   NORMAL_PRIORITY_CLASS        0x0020  ->   0
//   ABOVE_NORMAL_PRIORITY_CLASS  0x8000  ->  -5
//   HIGH_PRIORITY_CLASS          0x0080  -> -10
//   REALTIME_PRIORITY_CLASS      0x0100  -> -20
// Lowering the priority needs no privilege; raising it (a nice value below the current
// one, which includes going back to NORMAL after lowering) needs CAP_SYS_NICE, so without
// it the change fails and the result is false, as the Windows call fails without rights.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

inline constexpr std::uint32_t kIdlePriorityClass = 0x0040;
inline constexpr std::uint32_t kBelowNormalPriorityClass = 0x4000;
inline constexpr std::uint32_t kNormalPriorityClass = 0x0020;
inline constexpr std::uint32_t kAboveNormalPriorityClass = 0x8000;
inline constexpr std::uint32_t kHighPriorityClass = 0x0080;
inline constexpr std::uint32_t kRealtimePriorityClass = 0x0100;

// The nice value of a priority class; none for a value that is not a class.
std::optional<int> niceValueOfPriorityClass(std::uint32_t priorityClass);

// Sets the priority of the whole process (every thread it has now; threads started later
// inherit it from the thread that starts them). True when the system accepted the change.
bool setProcessPriorityClass(std::uint32_t priorityClass);

}  // namespace platform

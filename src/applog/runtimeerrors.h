// applog/runtimeerrors.h — the classic run-time failure numbers the program's log entries
// carry, in one place. Support engineers reading the logs know these conditions by number,
// so every module that reports one of them uses the same constant.
#pragma once

#include <cstdint>

namespace applog {

inline constexpr int32_t kInvalidCall = 5;          // "Invalid procedure call or argument"
inline constexpr int32_t kOverflow = 6;             // "Overflow": a number past its field
inline constexpr int32_t kSubscriptOutOfRange = 9;  // "Subscript out of range"
inline constexpr int32_t kFileNotFound = 53;        // "File not found"
inline constexpr int32_t kPermissionDenied = 70;    // "Permission denied"
inline constexpr int32_t kPathFileAccess = 75;      // "Path/File access error"
inline constexpr int32_t kObjectNotSet = 91;        // "Object variable ... not set"
inline constexpr int32_t kInvalidUseOfNull = 94;    // "Invalid use of Null"

}  // namespace applog

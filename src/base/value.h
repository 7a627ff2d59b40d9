// base/value.h — one column value as the engine hands it out and every layer above passes
// it on. Text is held as UTF-8 (compact for the mostly-ASCII trace texts, and it keeps
// every UCS-2 character); Memo reads as Text, OLE as Binary.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace base {

struct Currency {
    int64_t scaled = 0;  // value × 10,000
    bool operator==(const Currency&) const = default;
};

struct DateTime {
    double days = 0;  // Jet's serial date: days since 1899-12-30, fraction = time of day
    bool operator==(const DateTime&) const = default;
};

struct Guid {
    std::array<uint8_t, 16> bytes{};  // as stored (first three groups little-endian)
    bool operator==(const Guid&) const = default;
};

struct Decimal {
    uint64_t high = 0;  // magnitude = high × 2^64 + low
    uint64_t low = 0;
    uint8_t precision = 0;
    uint8_t scale = 0;
    bool negative = false;
    bool operator==(const Decimal&) const = default;
};

using Bytes = std::vector<uint8_t>;

// The alternatives, in order: null, Boolean, Byte, Integer, Long, Currency, Single,
// Double, DateTime, Binary/OLE, Text/Memo, GUID, Numeric.
using Value = std::variant<std::monostate, bool, uint8_t, int16_t, int32_t, Currency, float, double,
                           DateTime, Bytes, std::string, Guid, Decimal>;

inline bool isNull(const Value& v) {
    return std::holds_alternative<std::monostate>(v);
}

namespace detail {
template <typename T, typename Variant>
struct AlternativeIndex;
template <typename T, typename... Ts>
struct AlternativeIndex<T, std::variant<Ts...>> {
    static constexpr size_t value = [] {
        constexpr bool same[] = {std::is_same_v<T, Ts>...};
        size_t i = 0;
        while (i < sizeof...(Ts) && !same[i]) {
            ++i;
        }
        return i;
    }();
};
}  // namespace detail

// The index of alternative T in Value (what Value::index() gives for a T).
template <typename T>
inline constexpr size_t kValueIndex = detail::AlternativeIndex<T, Value>::value;

}  // namespace base

// jet/longvalue.cpp — following long values to where their data lives.
#include "jet/longvalue.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "jet/datapage.h"
#include "jet/pagefile.h"

namespace jet {

namespace {

constexpr uint32_t kInline = 0x80000000u;
constexpr uint32_t kSingleRow = 0x40000000u;
constexpr uint32_t kLengthMask = 0x3FFFFFFFu;

std::span<const uint8_t> longValueRow(const PageFile& file, RowPointer ptr, const Where& from) {
    Where where{&file.name(), ptr.page};
    if (ptr.page == 0 || ptr.page >= file.pageCount()) {
        throwCorrupt(from, "long value points to page " + std::to_string(ptr.page) +
                               ", which is not in the file");
    }
    auto page = file.page(ptr.page);
    if (!isLongValuePage(page)) {
        throwCorrupt(where,
                     "expected a long-value page, found page type " + std::to_string(page[0]));
    }
    RowSlot slot = rowSlot(page, ptr.row, where);
    if (slot.deleted()) {
        throwCorrupt(where, "long value points to deleted row " + std::to_string(ptr.row));
    }
    return slot.bytes;
}

}  // namespace

bool inlineLongValue(std::span<const uint8_t> field, const Where& where,
                     std::span<const uint8_t>& data) {
    if (field.size() < kLongValueHeader) {
        throwCorrupt(where, "long-value field of " + std::to_string(field.size()) +
                                " bytes is shorter than its 12-byte header");
    }
    uint32_t head = rd32(field.data());
    if ((head & kInline) == 0) {
        return false;
    }
    uint32_t length = head & kLengthMask;
    if (length > field.size() - kLongValueHeader) {
        throwCorrupt(where, "inline long value of " + std::to_string(length) +
                                " bytes is longer than its field");
    }
    data = field.subspan(kLongValueHeader, length);
    return true;
}

bool longValueInPlace(const PageFile& file, std::span<const uint8_t> field, const Where& where,
                      std::span<const uint8_t>& data) {
    if (inlineLongValue(field, where, data)) {
        return true;
    }
    uint32_t head = rd32(field.data());
    if ((head & kSingleRow) == 0) {
        return false;
    }
    uint32_t length = head & kLengthMask;
    RowPointer ptr = RowPointer::decode(rd32(field.data() + 4));
    auto row = longValueRow(file, ptr, where);
    if (length > row.size()) {
        throwCorrupt(Where{&file.name(), ptr.page}, "long value of " + std::to_string(length) +
                                                        " bytes is longer than its row of " +
                                                        std::to_string(row.size()));
    }
    data = row.first(length);
    return true;
}

void readLongValue(const PageFile& file, std::span<const uint8_t> field, const Where& where,
                   std::vector<uint8_t>& out) {
    std::span<const uint8_t> data;
    if (longValueInPlace(file, field, where, data)) {
        out.insert(out.end(), data.begin(), data.end());
        return;
    }
    uint32_t length = rd32(field.data()) & kLengthMask;
    RowPointer ptr = RowPointer::decode(rd32(field.data() + 4));
    // A chain: never reserve more than the file could hold, whatever the length says.
    size_t start = out.size();
    out.reserve(start + static_cast<size_t>(std::min<uint64_t>(length, file.size())));
    // A loop in the chain is damage. Chains are short (a few rows of up to 4 kB each), so
    // the rows seen are first kept in a small array; only a long chain needs the set.
    constexpr size_t kFewRows = 16;
    std::array<uint32_t, kFewRows> few{};
    size_t hops = 0;
    std::unordered_set<uint32_t> many;
    size_t remaining = length;
    while (remaining > 0) {
        if (ptr.page == 0) {
            throwCorrupt(where, "long value chain ends " + std::to_string(remaining) +
                                    " bytes short of its length " + std::to_string(length));
        }
        uint32_t key = (ptr.page << 8) | ptr.row;
        bool again = false;
        if (hops < kFewRows) {
            again = std::find(few.begin(), few.begin() + static_cast<ptrdiff_t>(hops), key) !=
                    few.begin() + static_cast<ptrdiff_t>(hops);
            few[hops] = key;
        } else {
            if (hops == kFewRows) {
                many.insert(few.begin(), few.end());
            }
            again = !many.insert(key).second;
        }
        ++hops;
        if (again) {
            throwCorrupt(Where{&file.name(), ptr.page},
                         "long value chain loops back to row " + std::to_string(ptr.row));
        }
        auto row = longValueRow(file, ptr, where);
        if (row.size() < 4) {
            throwCorrupt(Where{&file.name(), ptr.page}, "long value chain row is too short");
        }
        size_t part = std::min(remaining, row.size() - 4);
        out.insert(out.end(), row.begin() + 4, row.begin() + 4 + static_cast<ptrdiff_t>(part));
        remaining -= part;
        ptr = RowPointer::decode(rd32(row.data()));
    }
}

}  // namespace jet

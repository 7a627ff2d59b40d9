// jet/writer_longvalue.cpp — long values stored inline, on shared pages, or chained
// (see writer_longvalue.h).
#include "jet/writer_longvalue.h"

#include <algorithm>

#include "jet/alloc.h"
#include "jet/error.h"
#include "jet/longvalue.h"
#include "jet/txn.h"
#include "jet/usagemap.h"
#include "jet/writer_pages.h"

namespace jet {

namespace {

constexpr size_t kMaxInlineLongValue = 64;
constexpr size_t kMaxLongValueRow = 4076;

Bytes longValueField(uint32_t lengthAndFlags, uint32_t pointer) {
    Bytes f(kLongValueHeader, 0);
    put32(f.data(), lengthAndFlags);
    put32(f.data() + 4, pointer);
    return f;
}

}  // namespace

Bytes LongValueStore::store(const Bytes& data, Maps maps) {
    if (data.size() > 0x3FFFFFFF) {
        throw Error(err::kInvalidArgument, "a long value cannot be larger than 1 GB");
    }
    auto length = static_cast<uint32_t>(data.size());
    if (data.size() <= kMaxInlineLongValue) {
        Bytes f = longValueField(length | 0x80000000u, 0);
        f.insert(f.end(), data.begin(), data.end());
        return f;
    }
    if (data.size() <= kMaxLongValueRow) {
        return longValueField(length | 0x40000000u, placeRow(data.data(), data.size(), maps));
    }
    // A chain: full parts fill pages of their own; the last, partial part shares a
    // page with other values. It is placed first, so that the part before it can
    // point to it.
    constexpr size_t kChunk = kMaxLongValueRow - 4;
    size_t parts = (data.size() + kChunk - 1) / kChunk;
    uint32_t next = 0;
    for (size_t i = parts; i-- > 0;) {
        size_t from = i * kChunk;
        size_t n = std::min(kChunk, data.size() - from);
        Bytes row(4 + n);
        put32(row.data(), next);
        std::copy(data.begin() + static_cast<std::ptrdiff_t>(from),
                  data.begin() + static_cast<std::ptrdiff_t>(from + n), row.begin() + 4);
        if (n < kChunk) {
            next = placeRow(row.data(), row.size(), maps);
        } else {
            uint32_t page = newPage(maps, false);
            appendRow(txn_.modify(page), row.data(), row.size(), 0);
            next = page << 8;
        }
    }
    return longValueField(length, next);
}

void LongValueStore::release(const Bytes& field, Maps maps) {
    if (field.size() < kLongValueHeader) {
        return;
    }
    uint32_t head = rd32(field.data());
    if ((head & 0x80000000u) != 0) {
        return;  // inline: nothing outside the row
    }
    bool single = (head & 0x40000000u) != 0;
    uint32_t pointer = rd32(field.data() + 4);
    for (int part = 0; pointer != 0 && part < 1 << 20; ++part) {
        RowPointer ptr = RowPointer::decode(pointer);
        if (ptr.page < 3 || ptr.page >= txn_.pageCount() || !isLongValuePage(txn_.read(ptr.page))) {
            return;
        }
        Where where{&txn_.path(), ptr.page};
        auto slots = loadSlots(txn_.read(ptr.page), where);
        if (ptr.row >= slots.size() || slots[ptr.row].deleted()) {
            return;
        }
        Slot& slot = slots[ptr.row];
        uint32_t next = !single && slot.bytes.size() >= 4 ? rd32(slot.bytes.data()) : 0;
        slot.bytes.clear();
        slot.flags = kRowDeleted | kRowOverflow;
        bool empty =
            std::all_of(slots.begin(), slots.end(), [](const Slot& x) { return x.deleted(); });
        if (empty) {
            auto& open = open_[maps.owned];
            open.erase(std::remove(open.begin(), open.end(), ptr.page), open.end());
            list(maps.owned, ptr.page, false);
            list(maps.free, ptr.page, false);
            alloc_.release(ptr.page);
        } else {
            layoutSlots(txn_.modify(ptr.page), slots);
            list(maps.free, ptr.page, true);
        }
        pointer = single ? 0 : next;
    }
}

void LongValueStore::list(uint32_t map, uint32_t page, bool on) {
    if (map != 0) {
        UsageMap(txn_, map).set(page, on, &alloc_);
    }
}

uint32_t LongValueStore::newPage(Maps maps, bool shared) {
    uint32_t page = alloc_.allocate();
    initDataPage(txn_.modify(page), 0, true);
    list(maps.owned, page, true);
    if (shared) {
        list(maps.free, page, true);
    }
    return page;
}

// First fit among the long-value pages this writer filled last for the column; a page
// too full for what comes makes room for a new one.
uint32_t LongValueStore::placeRow(const uint8_t* data, size_t size, Maps maps) {
    auto& open = open_[maps.owned];
    for (uint32_t page : open) {
        int row = appendRow(txn_.modify(page), data, size, 0);
        if (row >= 0) {
            return page << 8 | static_cast<uint32_t>(row);
        }
    }
    uint32_t page = newPage(maps, true);
    int row = appendRow(txn_.modify(page), data, size, 0);
    if (open.size() >= kOpenPages) {
        // The fullest is given up, and no longer offered as having space.
        auto fullest = std::min_element(open.begin(), open.end(), [&](uint32_t a, uint32_t b) {
            return freeSpaceOf(txn_.read(a)) < freeSpaceOf(txn_.read(b));
        });
        if (freeSpaceOf(txn_.read(*fullest)) < kFreeSpaceWorthListing) {
            list(maps.free, *fullest, false);
        }
        *fullest = page;
    } else {
        open.push_back(page);
    }
    return page << 8 | static_cast<uint32_t>(row);
}

}  // namespace jet

// jet/writer_longvalue.h — storing Memo and OLE data outside rows for the writer.
//
// Small values (up to 64 bytes) stay inside the row; a value that fits one long-value
// row shares a long-value page with others; a longer one is chained over pages of its
// own, each part starting with the row pointer of the next (layout in longvalue.h). A
// column that has usage maps of its own long-value pages (listed at the end of its
// table's definition) gets its pages listed there, and its values share pages only with
// values of the same column.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "jet/bytes.h"
#include "jet/value.h"

namespace jet {

class PageAllocator;
class Transaction;

class LongValueStore {
  public:
    // The usage maps of one column's long-value pages (row pointers, 0 = none).
    struct Maps {
        uint32_t owned = 0;
        uint32_t free = 0;
    };

    LongValueStore(Transaction& txn, PageAllocator& alloc) : txn_(txn), alloc_(alloc) {}

    // Stores DATA; returns the column's field for the row. Throws kInvalidArgument past
    // 1 GB.
    Bytes store(const Bytes& data, Maps maps);
    // Forgets the pages it was filling (after a statement was undone).
    void reset() { open_.clear(); }
    // Frees the long-value rows of FIELD (a value being replaced): each row is marked
    // deleted and its bytes dropped; a long-value page left with no rows goes back to the
    // free list. A field that does not lead to long-value rows is left alone.
    void release(const Bytes& field, Maps maps);

  private:
    void list(uint32_t map, uint32_t page, bool on);
    uint32_t newPage(Maps maps, bool shared);
    uint32_t placeRow(const uint8_t* data, size_t size, Maps maps);

    static constexpr size_t kOpenPages = 8;
    Transaction& txn_;
    PageAllocator& alloc_;
    std::map<uint32_t, std::vector<uint32_t>> open_;  // by the column's owned-pages map
};

}  // namespace jet

// jet/salvage.h — what a salvaging read passed over, and where.
//
// A database opened with ReadOptions::salvage lets its readers go on past damage instead of
// failing: a data page that cannot be read (damaged, or past the end of a truncated copy)
// costs the rows on it, a row whose bytes are impossible costs that row, and a long value
// whose chain is broken or loops costs only that value, read as an empty text. Each of
// these is noted here once, however often the table is scanned (the viewer reads the
// trace table again for each filter), so the counts are those of distinct places.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace jet {

class SalvageLog {
  public:
    enum class Kind {
        Page,  // a page of the table's that could not be read: its rows are lost
        Row,   // a row that could not be read
        Cell,  // one value that could not be read, given as an empty text
        Map,   // the table's usage map could not be read: every page of the file was searched
        Slots,  // a page whose row count is impossible: its slots were read while they looked
                // sound (rows past them, if any, are lost)
    };
    struct Entry {
        Kind kind = Kind::Row;
        std::string table;
        uint32_t page = 0;
        int row = -1;        // the row's slot on PAGE; -1 for a page or a map
        std::string column;  // for a value
        std::string reason;  // the engine's description of the damage
    };
    struct Counts {
        size_t pages = 0;
        size_t rows = 0;
        size_t values = 0;
        size_t maps = 0;  // usage maps that could not be read (every page was searched)
        size_t slotPages = 0;  // pages read slot by slot, their row count being impossible
        // Whether something of the table could not be read.
        bool any() const { return pages + rows + values > 0; }
        // Whether the table is damaged at all (its usage map and row counts included).
        bool damaged() const { return any() || maps + slotPages > 0; }
    };

    // Notes one thing passed over (thread-safe); the same place twice counts once.
    void note(Kind kind, const std::string& table, uint32_t page, int row,
              const std::string& column, const std::string& reason);
    // What was passed over in TABLE (its name as the catalogue spells it, any case).
    Counts counts(std::string_view table) const;
    // Every entry, in the order first noted (the first kMaxEntries only).
    std::vector<Entry> entries() const;
    static constexpr size_t kMaxEntries = 10000;

  private:
    using Key = std::tuple<std::string, int, uint32_t, int, std::string>;
    mutable std::mutex mutex_;
    std::set<Key> seen_;
    std::vector<Entry> entries_;
};

// "2 pages, 3 rows and 1 value" (the parts that are not zero; "nothing" when all are).
std::string describe(const SalvageLog::Counts& counts);

}  // namespace jet

// jet/write_index.cpp — sorting a table's keys and laying the B-tree out on pages.
#include "jet/write_index.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <unordered_map>

#include "jet/alloc.h"
#include "jet/bytes.h"
#include "jet/database.h"
#include "jet/datapage.h"
#include "jet/error.h"
#include "jet/index.h"
#include "jet/index_check.h"
#include "jet/sortkey.h"
#include "jet/tablereader.h"
#include "jet/txn.h"

namespace jet {

namespace {

// Inline usage maps are written 69 bytes long, as Jet writes them: kind, first page and
// a 64-byte bitmap.
constexpr size_t kInlineMapRow = 69;

struct Node {
    Bytes key;
    RowPointer row;  // the greatest entry of its subtree
    uint32_t page = 0;
};

}  // namespace

uint32_t newUsageMapRow(Transaction& txn, PageAllocator& alloc, const TableDef& table) {
    Bytes row(kInlineMapRow, 0);
    auto tryPage = [&](uint32_t pageNo) -> int {
        auto page = txn.read(pageNo);
        if (page[0] != kDataPage) {
            return -1;
        }
        uint16_t count = rd16(page.data() + 12);
        size_t lowest =
            count == 0 ? kPageSize : (rd16(page.data() + 14 + 2 * (count - 1)) & kRowOffsetMask);
        size_t tableEnd = kDataPageHeader + 2 * (static_cast<size_t>(count) + 1);
        if (count >= 255 || lowest < tableEnd + row.size()) {
            return -1;
        }
        auto w = txn.modify(pageNo);
        size_t start = lowest - row.size();
        std::copy(row.begin(), row.end(), w.begin() + static_cast<std::ptrdiff_t>(start));
        w[kDataPageHeader + 2 * count] = static_cast<uint8_t>(start);
        w[kDataPageHeader + 2 * count + 1] = static_cast<uint8_t>(start >> 8);
        w[12] = static_cast<uint8_t>(count + 1);
        w[13] = static_cast<uint8_t>((count + 1) >> 8);
        size_t free = start - tableEnd;
        w[2] = static_cast<uint8_t>(free);
        w[3] = static_cast<uint8_t>(free >> 8);
        return count;
    };
    uint32_t home = table.usageMap() >> 8;
    int r = tryPage(home);
    if (r >= 0) {
        return home << 8 | static_cast<uint32_t>(r);
    }
    uint32_t p = alloc.allocate();
    auto page = txn.modify(p);
    page[0] = kDataPage;
    page[1] = 0x01;
    size_t free = kPageSize - kDataPageHeader;
    page[2] = static_cast<uint8_t>(free);
    page[3] = static_cast<uint8_t>(free >> 8);
    r = tryPage(p);
    return p << 8 | static_cast<uint32_t>(r);
}

BuiltIndex buildIndex(Transaction& txn, PageAllocator& alloc, const Database& db,
                      const std::shared_ptr<const TableDef>& table, const RealIndexDef& index) {
    const std::vector<KeyColumn> columns = keyColumns(*table, index);
    SortKeyEncoder encoder(databaseSortOrder(db));
    const bool ignoreNulls = (index.flags & RealIndexDef::kIgnoreNulls) != 0;

    // Rows are grouped by the stored bytes of their key columns: the same bytes make the
    // same key, so a key is decoded and encoded once per distinct stored value (a trace
    // table has a few thousand at most), not once per row.
    struct Group {
        uint32_t offset;  // of the key in the arena
        uint32_t length;
        bool allNull;
    };
    Bytes arena;
    std::vector<Group> keyGroups;
    std::unordered_map<std::string, uint32_t> groupOf;  // by the stored bytes
    std::vector<uint64_t> rows;  // group << 32 | row pointer, the group later its key's rank
    std::vector<Value> values(columns.size());
    TableReader reader(db, table);
    Bytes key;
    std::string stored;
    size_t seen = 0;
    while (reader.next()) {
        if ((++seen & 4095) == 0) {
            txn.checkStop();  // the batch of rows between two looks at the stop
        }
        stored.clear();
        for (const auto& c : columns) {
            std::span<const uint8_t> bytes;
            bool present = reader.rawBytes(c.position, bytes);
            // Presence, then length, then bytes: no two columns' bytes can run together.
            stored.push_back(present ? '\1' : '\0');
            auto size = static_cast<uint32_t>(bytes.size());
            stored.append(reinterpret_cast<const char*>(&size), sizeof size);
            stored.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
        auto [it, added] = groupOf.try_emplace(stored, static_cast<uint32_t>(keyGroups.size()));
        if (added) {
            bool allNull = true;
            for (size_t i = 0; i < columns.size(); ++i) {
                values[i] = reader.value(columns[i].position);
                allNull = allNull && isNull(values[i]);
            }
            key.clear();
            appendKey(encoder, key, columns, values);
            keyGroups.push_back(Group{static_cast<uint32_t>(arena.size()),
                                      static_cast<uint32_t>(key.size()), allNull});
            arena.insert(arena.end(), key.begin(), key.end());
        }
        const Group& g = keyGroups[it->second];
        if (g.allNull && ignoreNulls) {
            continue;
        }
        RowPointer at{reader.pageNumber(), static_cast<uint8_t>(reader.rowNumber())};
        rows.push_back(uint64_t{it->second} << 32 | (at.page << 8 | at.row));
    }
    groupOf.clear();
    auto keyOfGroup = [&](uint32_t g) {
        return std::span<const uint8_t>(arena.data() + keyGroups[g].offset, keyGroups[g].length);
    };
    // Distinct stored values may still make equal keys (a text stored compressed and
    // not): equal keys get one rank, and rows sort by rank, then page, then row.
    std::vector<uint32_t> order(keyGroups.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return indexpage::compareKeys(keyOfGroup(a), keyOfGroup(b)) < 0;
    });
    std::vector<uint32_t> rank(keyGroups.size());
    uint32_t ranks = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        if (k > 0 && indexpage::compareKeys(keyOfGroup(order[k - 1]), keyOfGroup(order[k])) != 0) {
            ++ranks;
        }
        rank[order[k]] = ranks;
    }
    std::vector<uint32_t> groupOfRank(keyGroups.size());  // a group of each rank, for its key
    for (uint32_t g = 0; g < keyGroups.size(); ++g) {
        groupOfRank[rank[g]] = g;
    }
    // Distributed by rank in scan order: a scan meets rows in page order, so each rank's
    // rows are in order already (those of a scan that was not are sorted).
    std::vector<size_t> start(ranks + 2, 0);
    for (auto& r : rows) {
        r = uint64_t{rank[r >> 32]} << 32 | (r & 0xFFFFFFFFu);
        ++start[(r >> 32) + 1];
    }
    for (size_t k = 1; k < start.size(); ++k) {
        start[k] += start[k - 1];
    }
    {
        std::vector<uint64_t> sorted(rows.size());
        std::vector<size_t> at(start.begin(), start.end() - 1);
        for (uint64_t r : rows) {
            sorted[at[r >> 32]++] = r;
        }
        rows.swap(sorted);
    }
    for (size_t k = 0; k + 1 < start.size(); ++k) {
        auto from = rows.begin() + static_cast<std::ptrdiff_t>(start[k]);
        auto to = rows.begin() + static_cast<std::ptrdiff_t>(start[k + 1]);
        if (!std::is_sorted(from, to)) {
            std::sort(from, to);
        }
    }
    auto keyOf = [&](uint64_t r) { return keyOfGroup(groupOfRank[r >> 32]); };
    auto rowOf = [](uint64_t r) {
        auto p = static_cast<uint32_t>(r);
        return RowPointer{p >> 8, static_cast<uint8_t>(p)};
    };

    BuiltIndex built;
    built.entries = rows.size();
    for (size_t i = 0; i < rows.size(); ++i) {
        bool same = i > 0 && (rows[i - 1] >> 32) == (rows[i] >> 32);
        if (!same) {
            ++built.uniqueKeys;
        } else if (index.unique() && !keyGroups[groupOfRank[rows[i] >> 32]].allNull) {
            // A unique index holds any number of rows without a value (as Jet allows).
            throw Error(err::kDuplicate,
                        "table " + table->name() + ": the unique index would hold a value twice");
        }
    }

    const uint32_t owner = table->definitionPage();
    // Leaf level.
    std::vector<Bytes> entries;
    entries.reserve(rows.size());
    for (uint64_t r : rows) {
        entries.push_back(indexpage::makeEntry(keyOf(r), rowOf(r), 0, true));
    }
    bool leaf = true;
    std::vector<Node> level;  // the nodes of the level just written
    uint32_t tailOfLevel = 0;
    while (true) {
        auto groups = indexpage::pack(entries, leaf);
        if (groups.empty()) {
            groups.emplace_back(0, 0);  // an empty index is one empty leaf
        }
        std::vector<uint32_t> pageNos(groups.size());
        for (auto& p : pageNos) {
            p = alloc.allocate();
            built.pages.push_back(p);
        }
        std::vector<Node> next;
        for (size_t g = 0; g < groups.size(); ++g) {
            indexpage::PageImage image;
            image.leaf = leaf;
            image.owner = owner;
            image.prev = g > 0 ? pageNos[g - 1] : 0;
            image.next = g + 1 < groups.size() ? pageNos[g + 1] : 0;
            image.tail = (!leaf && g + 1 == groups.size()) ? tailOfLevel : 0;
            image.entries.assign(entries.begin() + static_cast<std::ptrdiff_t>(groups[g].first),
                                 entries.begin() + static_cast<std::ptrdiff_t>(groups[g].second));
            indexpage::writePage(image, txn.modify(pageNos[g]));
            Node n;
            n.page = pageNos[g];
            if (groups[g].second > groups[g].first) {
                const Bytes& last = entries[groups[g].second - 1];
                size_t trailer = leaf ? indexpage::kLeafTrailer : indexpage::kNodeTrailer;
                n.key.assign(last.begin(), last.end() - static_cast<std::ptrdiff_t>(trailer));
                const uint8_t* rp = last.data() + last.size() - trailer;
                n.row = RowPointer{(static_cast<uint32_t>(rp[0]) << 16) |
                                       (static_cast<uint32_t>(rp[1]) << 8) | rp[2],
                                   rp[3]};
            }
            next.push_back(std::move(n));
        }
        level = std::move(next);
        if (level.size() == 1) {
            built.root = level[0].page;
            break;
        }
        // The level above: an entry per page but the last, which becomes the tail.
        entries.clear();
        for (size_t i = 0; i + 1 < level.size(); ++i) {
            entries.push_back(
                indexpage::makeEntry(level[i].key, level[i].row, level[i].page, false));
        }
        tailOfLevel = level.back().page;
        leaf = false;
    }
    return built;
}

}  // namespace jet

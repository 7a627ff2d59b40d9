// jet/check.cpp — the whole-file check behind `jetdump --check`.
//
// Every structure claims the pages it is stored on:
//   page 0             the header page
//   page 1             the global usage map: a data page whose row 0 is a usage map in
//                      which a set bit means the page is free (it covers pages past the
//                      end of the file too, all free)
//   definition pages   a table's definition and its continuation pages (type 0x02)
//   map rows           the data pages holding usage-map rows (several tables share one)
//   map pages          the usage-map pages (type 0x05) of maps stored by reference
//   data pages         those a table's usage map lists: each must be a data page whose
//                      owner field is that table's definition page
//   index pages        those reached from an index's root (types 0x03 and 0x04), each
//                      owned by its table; the index's own usage map lists exactly them
//   long-value pages   those the rows' long values point to ("LVAL" pages), and those
//                      the usage maps of a Memo/OLE column list: the definition names a
//                      pair per such column at its end (a map of 0: none, as Access
//                      leaves the free-space one of some system tables)
// A page may be claimed once, except that map rows and long-value pages are shared. A
// claimed page must not be marked free; a table's free-space map lists only pages the
// table owns.
//
// The file's length must be a whole number of pages (a tail is a copy cut off mid-page or
// bytes appended), and the free-space field of every data page must fit the page: a
// writer that believed 0xFFFF would put rows where there is no room.
//
// Pages nobody claims need not be marked free: files Access made keep, until they are
// compacted, the long-value pages of deleted or replaced values, the definitions of
// deleted tables, empty pages and stray map pages, all marked in use. These are the pages
// no usage map lists, so Jet cannot find them to free them. The pages usage maps do list
// (data pages, index pages) it frees with their table or index, so a data page or index
// page of a table in the catalogue that none of that table's structures claims, while
// the global map marks it in use, is a fault: a page the table lost. Access also lets a
// definition's row count drift from the rows (seen on system tables), so the count is
// not compared.
//
// Rows and indexes are checked in parallel, a run of data pages or one index per task;
// the first fault is the one of the earliest task, so the result does not depend on
// timing.
#include "jet/check.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "base/parallel.h"
#include "jet/bytes.h"
#include "jet/database.h"
#include "jet/datapage.h"
#include "jet/encode_tabledef.h"
#include "jet/error.h"
#include "jet/index.h"
#include "jet/index_check.h"
#include "jet/longvalue.h"
#include "jet/tablereader.h"
#include "jet/usagemap.h"

namespace jet {

namespace {

constexpr uint32_t kGlobalMapPage = 1;
constexpr uint32_t kGlobalMapRow = (kGlobalMapPage << 8) | 0;
constexpr uint32_t kLengthMask = 0x3FFFFFFFu;
constexpr uint32_t kInlineLongValue = 0x80000000u;
constexpr uint32_t kSingleRowLongValue = 0x40000000u;
constexpr size_t kPagesPerTask = 64;

enum class Use : uint8_t {
    None,
    Header,
    GlobalMap,
    Definition,
    MapRows,
    MapPage,
    Data,
    Index,
    LongValue,
};

bool shared(Use use) {
    return use == Use::MapRows || use == Use::LongValue;
}

std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

class Checker {
  public:
    Checker(const Database& db, size_t maxFaults)
        : db_(db),
          path_(db.path()),
          pageCount_(db.pageCount()),
          maxFaults_(std::max<size_t>(maxFaults, 1)),
          use_(pageCount_, Use::None),
          owner_(pageCount_, 0),
          free_(pageCount_, false) {}

    CheckReport run();

  private:
    struct Table {
        std::shared_ptr<const TableDef> def;
        std::vector<uint32_t> dataPages;
        bool broken = false;  // its structure is damaged: rows and indexes are not read
    };

    struct Task {
        size_t table = 0;
        size_t index = SIZE_MAX;  // SIZE_MAX: a run of data pages
        size_t from = 0, to = 0;  // the run, positions in Table::dataPages
    };

    struct TaskResult {
        std::vector<std::string> faults;
        size_t rows = 0;
        size_t longValues = 0;
        size_t entries = 0;
        bool indexUnchecked = false;
        std::vector<uint32_t> longValuePages;
    };

    bool full() const { return report_.faults.size() >= maxFaults_; }
    void fault(std::string text) {
        if (!full()) {
            report_.faults.push_back(oneLine(std::move(text)));
        }
    }
    std::string at(uint32_t page) const { return path_ + ", page " + std::to_string(page) + ": "; }
    std::string inFile() const { return path_ + ": "; }
    // An error's description without the file name it starts with, nor the page when
    // that is PAGE: the fault names them already.
    std::string stripped(const std::exception& e, uint32_t page = UINT32_MAX) const {
        std::string what = e.what();
        if (what.compare(0, path_.size(), path_) == 0) {
            what.erase(0, path_.size());
            if (what.compare(0, 2, ", ") == 0 || what.compare(0, 2, ": ") == 0) {
                what.erase(0, 2);
            }
        }
        const std::string named = "page " + std::to_string(page) + ": ";
        if (page != UINT32_MAX && what.compare(0, named.size(), named) == 0) {
            what.erase(0, named.size());
        }
        return what;
    }

    std::string tableName(uint32_t definitionPage) const {
        auto it = tableNames_.find(definitionPage);
        return it == tableNames_.end() ? std::string() : it->second;
    }
    std::string describeUse(Use use, uint32_t owner) const;
    std::string describePage(uint32_t page) const;
    static std::string indexName(const TableDef& table, const RealIndexDef& index);

    // Records that PAGE is used as USE by OWNER (a definition page, 0 for none); a second
    // claim is a fault. FROM says who claims it.
    bool claim(uint32_t page, Use use, uint32_t owner, const std::string& from);
    void claimMap(const UsageMapLayout& map, uint32_t owner, const std::string& from);

    void checkGlobalMap();
    // A data page's free-space field (bytes 2-3) fits the room its slot table leaves.
    void checkFreeSpace(uint32_t page, const std::string& from);
    void checkTable(const CatalogEntry& entry);
    void checkIndexPages(Table& table, const RealIndexDef& index);
    // The usage maps a Memo or OLE column keeps of its long-value pages, named at the end
    // of the definition: their rows and map pages, and that they list long-value pages.
    void checkLongValueMaps(const TableDef& def, const std::string& from);
    void checkLostPages();
    void runTasks();
    void runTask(const Task& task, TaskResult& result) const;
    void checkLongValuePages(const std::vector<TaskResult>& results);

    const Database& db_;
    const std::string& path_;
    uint32_t pageCount_;
    size_t maxFaults_;
    std::vector<Use> use_;
    std::vector<uint32_t> owner_;
    std::vector<bool> free_;
    bool haveGlobalMap_ = false;
    std::unordered_map<uint32_t, std::string> tableNames_;  // by definition page
    std::vector<Table> tables_;
    CheckReport report_;
};

std::string Checker::describeUse(Use use, uint32_t owner) const {
    const std::string table = " of table " + tableName(owner);
    switch (use) {
        case Use::None:
            return "nothing";
        case Use::Header:
            return "the header page";
        case Use::GlobalMap:
            return "the global usage map";
        case Use::Definition:
            return "the definition" + table;
        case Use::MapRows:
            return "usage-map rows";
        case Use::MapPage:
            return owner == 0 ? "a page of the global usage map" : "a usage-map page" + table;
        case Use::Data:
            return "a data page" + table;
        case Use::Index:
            return "an index page" + table;
        case Use::LongValue:
            return "long values";
    }
    return "nothing";
}

std::string Checker::describePage(uint32_t page) const {
    auto bytes = db_.page(page);
    switch (bytes[0]) {
        case 0x00:
            return page == 0 ? "the header page" : "an empty page (type 0)";
        case kDataPage: {
            if (isLongValuePage(bytes)) {
                return "a long-value page";
            }
            const uint32_t owner = rd32(bytes.data() + 4);
            const std::string name = tableName(owner);
            return name.empty() ? "a data page of no table in the catalogue (owner " +
                                      std::to_string(owner) + ")"
                                : "a data page of table " + name;
        }
        case 0x02:
            return "a table-definition page";
        case indexpage::kIntermediate:
            return "an index page (type 3)";
        case indexpage::kLeaf:
            return "an index leaf page (type 4)";
        case kUsageMapPage:
            return "a usage-map page (type 5)";
        default:
            return "a page of unknown type " + std::to_string(bytes[0]);
    }
}

std::string Checker::indexName(const TableDef& table, const RealIndexDef& index) {
    for (const IndexDef& logical : table.indexes()) {
        if (logical.realIndex == index.number) {
            return logical.name;
        }
    }
    return "#" + std::to_string(index.number);
}

bool Checker::claim(uint32_t page, Use use, uint32_t owner, const std::string& from) {
    if (page >= pageCount_) {
        fault(inFile() + from + " names page " + std::to_string(page) +
              ", which is not in the file");
        return false;
    }
    if (use_[page] == Use::None) {
        use_[page] = use;
        owner_[page] = owner;
        return true;
    }
    if (use_[page] == use && shared(use)) {
        return true;
    }
    fault(at(page) + from + " uses it, but it is already " + describeUse(use_[page], owner_[page]));
    return false;
}

void Checker::claimMap(const UsageMapLayout& map, uint32_t owner, const std::string& from) {
    claim(map.rowPage, Use::MapRows, 0, from);
    for (uint32_t p : map.mapPages) {
        claim(p, Use::MapPage, owner, from);
    }
}

void Checker::checkGlobalMap() {
    claim(0, Use::Header, 0, "the file");
    if (pageCount_ <= kGlobalMapPage) {
        fault(inFile() + "the file has no global usage map (page 1)");
        return;
    }
    try {
        UsageMapLayout map = readUsageMapLayout(db_.file(), kGlobalMapRow, kGlobalMapPage, true);
        claim(kGlobalMapPage, Use::GlobalMap, 0, "the global usage map");
        for (uint32_t p : map.mapPages) {
            claim(p, Use::MapPage, 0, "the global usage map");
        }
        for (uint32_t p : map.pages) {
            free_[p] = true;
        }
        report_.freePages = map.pages.size();
        haveGlobalMap_ = true;

    } catch (const Error& e) {
        fault(at(kGlobalMapPage) +
              "the global usage map cannot be read: " + stripped(e, kGlobalMapPage));
    }
}

void Checker::checkFreeSpace(uint32_t page, const std::string& from) {
    auto bytes = db_.page(page);
    const uint16_t stored = rd16(bytes.data() + 2);
    const uint16_t count = rd16(bytes.data() + 12);
    const size_t room = kPageSize - kDataPageHeader -
                        std::min<size_t>(kPageSize - kDataPageHeader, 2 * size_t{count});
    if (stored > room) {
        fault(at(page) + from + " lists this data page, whose free-space field says " +
              std::to_string(stored) + " bytes, more than the page's " + std::to_string(room) +
              " past its slot table");
    }
}

void Checker::checkTable(const CatalogEntry& entry) {
    const std::string from = "table " + entry.name;
    Table table;
    try {
        table.def = db_.tableAtPage(entry.id, entry.name);
    } catch (const Error& e) {
        fault(inFile() + from + ": its definition cannot be read: " + stripped(e));
        return;
    }
    const TableDef& def = *table.def;
    const uint32_t tdef = def.definitionPage();
    ++report_.tables;

    // The definition's pages (gathering them checked their types and that they end).
    for (uint32_t p = tdef, hops = 0; p != 0 && hops < pageCount_; ++hops) {
        if (!claim(p, Use::Definition, tdef, from + "'s definition")) {
            table.broken = true;
            break;
        }
        p = rd32(db_.page(p).data() + 4);
    }

    try {
        UsageMapLayout owned = readUsageMapLayout(db_.file(), def.usageMap(), tdef);
        claimMap(owned, tdef, from + "'s usage map");
        for (uint32_t p : owned.pages) {
            if (isDataPageOf(db_.page(p), tdef)) {
                if (claim(p, Use::Data, tdef, from + "'s usage map")) {
                    table.dataPages.push_back(p);
                    checkFreeSpace(p, from + "'s usage map");
                } else {
                    table.broken = true;
                }
            } else {
                fault(at(p) + from + "'s usage map lists this page, but it is " + describePage(p));
                table.broken = true;
            }
        }
        UsageMapLayout freeSpace = readUsageMapLayout(db_.file(), def.freeSpaceMap(), tdef);
        claimMap(freeSpace, tdef, from + "'s free-space map");
        for (uint32_t p : freeSpace.pages) {
            if (!std::binary_search(owned.pages.begin(), owned.pages.end(), p)) {
                fault(at(p) + from + "'s free-space map lists this page, which the table's " +
                      "usage map does not");
            }
        }
    } catch (const Error& e) {
        fault(at(tdef) + from + ": its usage map cannot be read: " + stripped(e, tdef));
        table.broken = true;
    }
    checkLongValueMaps(def, from);

    for (const RealIndexDef& index : def.realIndexes()) {
        checkIndexPages(table, index);
    }
    tables_.push_back(std::move(table));
}

void Checker::checkLongValueMaps(const TableDef& def, const std::string& from) {
    const uint32_t tdef = def.definitionPage();
    std::vector<LongValueColumnMaps> maps;
    try {
        Bytes raw = TableDef::gather(
            tdef, pageCount_, [this](uint32_t n) { return db_.page(n); }, path_);
        raw.resize(std::min<size_t>(rd32(raw.data() + 8), raw.size()));
        maps = longValueColumnMaps(raw, def.name());
    } catch (const Error& e) {
        fault(at(tdef) + from +
              ": its list of long-value maps cannot be read: " + stripped(e, tdef));
        return;
    }
    for (const LongValueColumnMaps& m : maps) {
        const std::string column = " of column " + std::to_string(m.column);
        if (m.owned == 0) {
            continue;
        }
        try {
            UsageMapLayout owned = readUsageMapLayout(db_.file(), m.owned, tdef);
            claimMap(owned, tdef, from + "'s long-value map" + column);
            for (uint32_t p : owned.pages) {
                if (!isLongValuePage(db_.page(p))) {
                    fault(at(p) + from + "'s long-value map" + column +
                          " lists this page, but it is " + describePage(p));
                } else if (claim(p, Use::LongValue, 0, from + "'s long-value map" + column)) {
                    checkFreeSpace(p, from + "'s long-value map" + column);
                }
            }
            if (m.free == 0) {
                continue;
            }
            UsageMapLayout freeSpace = readUsageMapLayout(db_.file(), m.free, tdef);
            claimMap(freeSpace, tdef, from + "'s long-value free-space map" + column);
            for (uint32_t p : freeSpace.pages) {
                if (!std::binary_search(owned.pages.begin(), owned.pages.end(), p)) {
                    fault(at(p) + from + "'s long-value free-space map" + column +
                          " lists this page, which its long-value map does not");
                }
            }
        } catch (const Error& e) {
            fault(at(tdef) + from + ": the long-value maps" + column +
                  " cannot be read: " + stripped(e, tdef));
        }
    }
}

void Checker::checkIndexPages(Table& table, const RealIndexDef& index) {
    const TableDef& def = *table.def;
    const uint32_t tdef = def.definitionPage();
    const std::string from = "table " + def.name() + ", index " + indexName(def, index);
    ++report_.indexes;
    std::vector<uint32_t> tree;
    std::unordered_set<uint32_t> seen;
    std::vector<uint32_t> todo{index.firstPage};
    indexpage::Page page;
    try {
        while (!todo.empty()) {
            const uint32_t p = todo.back();
            todo.pop_back();
            if (p == 0 || p >= pageCount_) {
                fault(inFile() + from + ": its tree names page " + std::to_string(p) +
                      ", which is not in the file");
                table.broken = true;
                return;
            }
            if (!seen.insert(p).second) {
                fault(at(p) + from + ": its tree reaches this page twice");
                table.broken = true;
                return;
            }
            page.load(db_.page(p), p, path_);
            if (page.owner() != tdef) {
                fault(at(p) + from +
                      ": this page of its tree belongs to the table defined on page " +
                      std::to_string(page.owner()));
                table.broken = true;
                return;
            }
            if (!claim(p, Use::Index, tdef, from)) {
                table.broken = true;
                return;
            }
            tree.push_back(p);
            if (!page.leaf()) {
                for (size_t i = 0; i < page.size(); ++i) {
                    todo.push_back(page.entry(i).child);
                }
                if (page.tail() != 0) {
                    todo.push_back(page.tail());
                }
            }
        }
        UsageMapLayout map = readUsageMapLayout(db_.file(), index.usageMap, tdef);
        claimMap(map, tdef, from + "'s usage map");
        std::sort(tree.begin(), tree.end());
        for (uint32_t p : map.pages) {
            if (!std::binary_search(tree.begin(), tree.end(), p)) {
                fault(at(p) + from + ": its usage map lists this page, which is not in its tree (" +
                      describePage(p) + ")");
            }
        }
        for (uint32_t p : tree) {
            if (!std::binary_search(map.pages.begin(), map.pages.end(), p)) {
                fault(at(p) + from + ": this page of its tree is missing from its usage map");
            }
        }
    } catch (const Error& e) {
        fault(inFile() + from + ": " + stripped(e));
        table.broken = true;
    }
}

void Checker::checkLostPages() {
    if (!haveGlobalMap_) {
        return;
    }
    for (uint32_t p = 0; p < pageCount_ && !full(); ++p) {
        if (use_[p] != Use::None) {
            if (free_[p]) {
                fault(at(p) + "the global usage map marks this page free, but it is " +
                      describeUse(use_[p], owner_[p]));
            }
            continue;
        }
        if (free_[p]) {
            continue;
        }
        auto bytes = db_.page(p);
        const uint8_t type = bytes[0];
        const bool tablePage = (type == kDataPage && !isLongValuePage(bytes)) ||
                               type == indexpage::kIntermediate || type == indexpage::kLeaf;
        const std::string name = tablePage ? tableName(rd32(bytes.data() + 4)) : std::string();
        if (name.empty()) {
            continue;  // left over from deleted structures, as Access leaves them
        }
        if (type == kDataPage) {
            fault(at(p) + "a data page of table " + name +
                  ", in use by the global usage map, but listed in no usage map");
        } else {
            fault(at(p) + "an index page of table " + name +
                  ", in use by the global usage map, but in the tree of none of its indexes");
        }
    }
}

void Checker::runTask(const Task& task, TaskResult& result) const {
    const Table& table = tables_[task.table];
    const TableDef& def = *table.def;
    if (task.index != SIZE_MAX) {
        const RealIndexDef& index = def.realIndexes()[task.index];
        const std::string from = "table " + def.name() + ", index " + indexName(def, index);
        try {
            IndexCheck check = checkIndex(db_, table.def, index, 1);
            result.entries = check.entries;
            if (!check.ok()) {
                std::string text = inFile() + from + ": " + check.problems.front();
                if (check.problemCount > 1) {
                    text += " (" + std::to_string(check.problemCount - 1) + " more problems)";
                }
                result.faults.push_back(oneLine(std::move(text)));
            }
        } catch (const Error& e) {
            // A sort order we cannot encode: the index is left unchecked, not faulted.
            if (e.number() == err::kUnsupported) {
                result.indexUnchecked = true;
            } else {
                result.faults.push_back(oneLine(inFile() + from + ": " + stripped(e)));
            }
        }
        return;
    }

    std::vector<uint32_t> pages(table.dataPages.begin() + static_cast<ptrdiff_t>(task.from),
                                table.dataPages.begin() + static_cast<ptrdiff_t>(task.to));
    TableReader reader(db_, table.def, std::move(pages));
    const auto& cols = def.columns();
    std::string text;
    std::span<const uint8_t> field;
    try {
        while (reader.next()) {
            ++result.rows;
            for (size_t i = 0; i < cols.size(); ++i) {
                const ColumnDef& col = cols[i];
                if (col.type == ColumnType::Text || col.type == ColumnType::Memo) {
                    reader.text(i, text);
                } else {
                    (void)reader.value(i);
                }
                if (col.isLongValue() && reader.rawBytes(i, field) &&
                    field.size() >= kLongValueHeader &&
                    (rd32(field.data()) & kInlineLongValue) == 0) {
                    ++result.longValues;
                    // The value read whole, so its chain is sound; note the pages it uses.
                    const uint32_t head = rd32(field.data());
                    RowPointer ptr = RowPointer::decode(rd32(field.data() + 4));
                    if ((head & kSingleRowLongValue) != 0) {
                        result.longValuePages.push_back(ptr.page);
                        continue;
                    }
                    size_t remaining = head & kLengthMask;
                    for (uint32_t hops = 0; remaining > 0 && ptr.page != 0 && hops <= pageCount_;
                         ++hops) {
                        result.longValuePages.push_back(ptr.page);
                        RowSlot slot =
                            rowSlot(db_.page(ptr.page), ptr.row, Where{&path_, ptr.page});
                        if (slot.bytes.size() < 4) {
                            break;
                        }
                        remaining -= std::min(remaining, slot.bytes.size() - 4);
                        ptr = RowPointer::decode(rd32(slot.bytes.data()));
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        result.faults.push_back(oneLine(inFile() + "table " + def.name() + ", row " +
                                        std::to_string(reader.rowNumber()) + " on page " +
                                        std::to_string(reader.pageNumber()) + ": " +
                                        stripped(e, reader.pageNumber())));
    }
}

void Checker::runTasks() {
    std::vector<Task> tasks;
    for (size_t t = 0; t < tables_.size(); ++t) {
        const Table& table = tables_[t];
        if (table.broken) {
            continue;
        }
        const size_t pages = table.dataPages.size();
        for (size_t part = 0; part < base::partCount(pages, kPagesPerTask); ++part) {
            const base::PartRange r = base::partRange(pages, kPagesPerTask, part);
            tasks.push_back(Task{t, SIZE_MAX, r.begin, r.end});
        }
        for (size_t i = 0; i < table.def->realIndexes().size(); ++i) {
            tasks.push_back(Task{t, i, 0, 0});
        }
    }
    // Indexes read their whole table: start them first so that they do not end last.
    std::vector<size_t> order(tasks.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_partition(order.begin(), order.end(),
                          [&](size_t i) { return tasks[i].index != SIZE_MAX; });

    std::vector<TaskResult> results(tasks.size());
    // Faults needed before the tasks: once enough are found in tasks before K, K is moot.
    const size_t wanted = maxFaults_ - report_.faults.size();
    std::atomic<size_t> firstFaulty{SIZE_MAX};
    base::forEachPart(order.size(), base::machineThreads(), [&](size_t k, size_t) {
        const size_t i = order[k];
        if (wanted == 1 && i > firstFaulty.load()) {
            return;
        }
        try {
            runTask(tasks[i], results[i]);
        } catch (const std::exception& e) {
            results[i].faults.push_back(oneLine(inFile() + stripped(e)));
        }
        if (!results[i].faults.empty()) {
            size_t seen = firstFaulty.load();
            while (i < seen && !firstFaulty.compare_exchange_weak(seen, i)) {
            }
        }
    });

    for (size_t i = 0; i < tasks.size(); ++i) {
        report_.rows += results[i].rows;
        report_.longValues += results[i].longValues;
        report_.indexEntries += results[i].entries;
        report_.uncheckedIndexes += results[i].indexUnchecked ? size_t{1} : size_t{0};
        for (auto& f : results[i].faults) {
            fault(std::move(f));
        }
    }
    if (!full()) {
        checkLongValuePages(results);
    }
    if (haveGlobalMap_) {
        for (uint32_t p = 0; p < pageCount_; ++p) {
            if (use_[p] == Use::None && !free_[p]) {
                ++report_.unreferencedPages;
            }
        }
    }
}

void Checker::checkLongValuePages(const std::vector<TaskResult>& results) {
    for (const TaskResult& r : results) {
        for (uint32_t p : r.longValuePages) {
            if (use_[p] == Use::LongValue) {
                continue;
            }
            if (claim(p, Use::LongValue, 0, "a long value") && haveGlobalMap_ && free_[p]) {
                fault(at(p) +
                      "the global usage map marks this page free, but it holds long values");
            }
            if (full()) {
                return;
            }
        }
    }
}

CheckReport Checker::run() {
    report_.pages = pageCount_;
    if (db_.file().tail() != 0) {
        fault(inFile() + "the file is cut off mid-page or has bytes appended: its " +
              std::to_string(db_.file().size()) + " bytes are " + std::to_string(pageCount_) +
              " whole pages of 4096 bytes and " + std::to_string(db_.file().tail()) +
              " bytes more");
    }
    checkGlobalMap();
    const auto& catalog = db_.catalog();
    for (const CatalogEntry& entry : catalog) {
        if (entry.isTable()) {
            tableNames_.emplace(entry.id, entry.name);
        }
    }
    for (const CatalogEntry& entry : catalog) {
        if (entry.isTable() && !full()) {
            checkTable(entry);
        }
    }
    if (!full()) {
        checkLostPages();
    }
    if (!full()) {
        runTasks();
    }
    return std::move(report_);
}

}  // namespace

std::string CheckReport::summary() const {
    return std::to_string(pages) + " pages (" + std::to_string(freePages) + " free, " +
           std::to_string(unreferencedPages) + " unused but not free), " + std::to_string(tables) +
           " tables, " + std::to_string(rows) + " rows, " + std::to_string(longValues) +
           " long values, " + std::to_string(indexes) + " indexes with " +
           std::to_string(indexEntries) + " entries";
}

CheckReport checkDatabase(const Database& db, size_t maxFaults) {
    CheckReport report = Checker(db, maxFaults).run();
    if (!report.ok()) {
        try {
            db.file().checkUnchanged();
        } catch (const Error& e) {
            report.faults.assign(1, oneLine(e.what()));
            report.changedWhileRead = true;
        }
    }
    return report;
}

std::string quickCheck(const Database& db) {
    const PageFile& file = db.file();
    const std::string& path = db.path();
    if (file.tail() != 0) {
        return path + ": the file is cut off mid-page or has bytes appended (" +
               std::to_string(file.tail()) + " bytes past its last whole page)";
    }
    for (const CatalogEntry& entry : db.catalog()) {
        if (!entry.isTable()) {
            continue;
        }
        try {
            auto def = db.tableAtPage(entry.id, entry.name);
            const uint32_t tdef = def->definitionPage();
            (void)readUsageMap(file, def->usageMap(), tdef);
            for (const RealIndexDef& index : def->realIndexes()) {
                if (index.firstPage == 0 || index.firstPage >= file.pageCount()) {
                    file.checkUnchanged();
                    return path + ": table " + entry.name + ": an index's tree starts on page " +
                           std::to_string(index.firstPage) + ", past the end of the file";
                }
                (void)readUsageMap(file, index.usageMap, tdef);
            }
        } catch (const Error& e) {
            if (e.number() != err::kCorrupt) {
                throw;
            }
            file.checkUnchanged();
            return oneLine(std::string(e.what()) + " (table " + entry.name + ")");
        }
    }
    return {};
}

CheckReport checkFile(const std::string& path, size_t maxFaults) {
    try {
        auto db = Database::open(path);
        return checkDatabase(*db, maxFaults);
    } catch (const std::exception& e) {
        CheckReport report;
        report.faults.push_back(oneLine(e.what()));
        // The open itself reports a file cut or replaced under it as kIo (see Database).
        const auto* error = dynamic_cast<const Error*>(&e);
        report.changedWhileRead =
            error != nullptr && error->number() == err::kIo && isChangedWhileRead(e.what());
        return report;
    }
}

}  // namespace jet

// write_index_test.cpp — indexes we build: the same entries as the indexes Jet and an
// independent writer built over the same rows, exact against the rows after inserts and
// updates, equal keys of different texts taken as one, and failed statements undone
// inside the unit of work. Also: an update keeps the stored bytes of the columns it does
// not change, in every fixture table.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "jet/check.h"
#include "jet/error.h"
#include "jet/index.h"
#include "jet/index_check.h"
#include "jet/sortkey.h"
#include "jet/tablereader.h"
#include "jet/txn.h"
#include "jet/writer.h"
#include "jet_test_util.h"

namespace {

using jet::Value;

std::string scratchCopy(const jettest::ScratchDir& dir, const std::string& fixture) {
    std::string to = dir.file("t.mdb");
    std::filesystem::copy_file(jettest::fixture(fixture), to);
    std::filesystem::permissions(
        to, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return to;
}

struct Walked {
    std::vector<jet::Bytes> keys;
    std::vector<uint32_t> rows;
};

Walked walk(const jet::Database& db, const jet::RealIndexDef& idx) {
    Walked w;
    jet::IndexCursor cursor(db, idx);
    while (cursor.next()) {
        w.keys.emplace_back(cursor.key().begin(), cursor.key().end());
        w.rows.push_back(cursor.row().page << 8 | cursor.row().row);
    }
    return w;
}

const jet::RealIndexDef& realIndexNamed(const jet::TableDef& t, const std::string& name) {
    for (const auto& idx : t.indexes()) {
        if (idx.name == name) {
            return t.realIndexes()[idx.realIndex];
        }
    }
    throw std::runtime_error("no index " + name);
}

// A column's stored bytes in a row, or nothing for null (Boolean: nothing for false).
using Stored = std::optional<jet::Bytes>;

std::vector<std::vector<Stored>> storedColumns(const jet::Database& db, const std::string& table) {
    std::vector<std::vector<Stored>> rows;
    auto def = db.table(table);
    jet::TableReader reader(db, def);
    while (reader.next()) {
        auto& row = rows.emplace_back();
        for (size_t c = 0; c < def->columns().size(); ++c) {
            std::span<const uint8_t> bytes;
            if (reader.rawBytes(c, bytes)) {
                row.emplace_back(jet::Bytes(bytes.begin(), bytes.end()));
            } else {
                row.emplace_back();
            }
        }
    }
    return rows;
}

void expectAllIndexesExact(const jet::Database& db, const std::string& table) {
    jet::CheckReport report = jet::checkDatabase(db, 5);
    EXPECT_TRUE(report.ok()) << report.summary() << ": "
                             << (report.faults.empty() ? "" : report.faults[0]);
    auto def = db.table(table);
    for (const auto& idx : def->realIndexes()) {
        auto check = jet::checkIndex(db, def, idx);
        EXPECT_TRUE(check.ok()) << table << " index " << idx.number << ": "
                                << (check.problems.empty() ? "" : check.problems[0]);
        EXPECT_EQ(check.entries, check.rows);
    }
}

// A second index over the columns of an existing one holds exactly its entries.
TEST(WriteIndex, RebuiltIndexEqualsTheOneInTheFile) {
    struct Case {
        std::string fixture, table, index;
        std::vector<std::pair<std::string, bool>> columns;
    };
    const std::vector<Case> cases = {
        {"traces/newer-format.mdb", "tblTraces", "jolIndex", {{"jolIndex", true}}},
        {"access/bigIndexTestV2000.mdb", "", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        jettest::ScratchDir dir;
        std::string path = scratchCopy(dir, c.fixture);
        std::string table = c.table;
        std::string index = c.index;
        auto columns = c.columns;
        if (table.empty()) {
            // The first user table's first index, whatever its columns.
            auto db = jet::Database::open(path);
            for (const auto& name : db->tableNames(false)) {
                auto def = db->table(name);
                if (!def->indexes().empty()) {
                    table = name;
                    const auto& logical = def->indexes()[0];
                    index = logical.name;
                    for (const auto& ic : def->realIndexes()[logical.realIndex].columns) {
                        for (const auto& col : def->columns()) {
                            if (col.number == ic.columnNumber) {
                                columns.emplace_back(col.name, ic.ascending);
                            }
                        }
                    }
                    break;
                }
            }
            ASSERT_FALSE(table.empty());
        }
        {
            jet::Transaction txn(path);
            jet::Writer w(txn);
            w.createIndex(table, {"ours", columns});
            txn.commit();
        }
        auto db = jet::Database::open(path);
        auto def = db->table(table);
        Walked theirs = walk(*db, realIndexNamed(*def, index));
        Walked ours = walk(*db, realIndexNamed(*def, "ours"));
        EXPECT_EQ(ours.keys, theirs.keys);
        EXPECT_EQ(ours.rows, theirs.rows);
        expectAllIndexesExact(*db, table);
        EXPECT_EQ(jettest::readEverything(*db),
                  jettest::readEverything(*jet::Database::open(jettest::fixture(c.fixture))));
    }
}

TEST(WriteIndex, IndexesStayExactAfterInsertsAndUpdates) {
    jettest::ScratchDir dir;
    std::string path = scratchCopy(dir, "traces/newer-format.mdb");
    {
        jet::Transaction txn(path);
        jet::Writer w(txn);
        auto def = txn.database().table("tblTraces");
        auto key = static_cast<size_t>(def->columnIndex("jolIndex"));
        std::vector<std::vector<Value>> rows;
        for (int i = 0; i < 900; ++i) {
            std::vector<Value> row(def->columns().size());
            row[key] = std::string("Kind_") + std::to_string(i % 37);
            row[static_cast<size_t>(def->columnIndex("Trace"))] =
                std::string(static_cast<size_t>(i % 300), 't');
            rows.push_back(row);
        }
        w.insertRows("tblTraces", rows);
        w.updateRows(
            "tblTraces",
            [&](std::vector<Value>& row) {
                if (jettest::text(row[key]).rfind("Kind_1", 0) != 0) {
                    return false;
                }
                row[key] = std::string(120, 'z') + jettest::text(row[key]);
                return true;
            },
            jet::UpdateMode::InPlace);
        txn.commit();
    }
    auto db = jet::Database::open(path);
    EXPECT_EQ(jettest::readAll(*db, "tblTraces").size(), 1300u);
    expectAllIndexesExact(*db, "tblTraces");
}

// Characters past U+FFFF are keyed by their surrogate units: a table indexed on such texts
// takes inserts and updates of any column, its index stays exact, and a seek for the key
// of such a text finds its rows.
TEST(WriteIndex, TextsPastThePlaneAreKeyedAndFound) {
    jettest::ScratchDir dir;
    std::string path = scratchCopy(dir, "traces/newer-format.mdb");
    const std::string grin = "Mail_Srv.exe_21_Misc \xF0\x9F\x98\x80";  // U+1F600
    const std::string beam = "Mail_Srv.exe_21_Misc \xF0\x9F\x98\x81";  // U+1F601
    const std::string mixed = "Conv_WebGate.exe_10_Port \xE5\x8F\x97 \xF0\x9F\x93\x9E";
    size_t keyColumn = 0;
    {
        jet::Transaction txn(path);
        jet::Writer w(txn);
        auto def = txn.database().table("tblTraces");
        keyColumn = static_cast<size_t>(def->columnIndex("jolIndex"));
        const auto level = static_cast<size_t>(def->columnIndex("TraceLevel"));
        std::vector<std::vector<Value>> rows;
        for (int i = 0; i < 60; ++i) {
            std::vector<Value> row(def->columns().size());
            row[keyColumn] = i % 3 == 0 ? grin : i % 3 == 1 ? beam : mixed;
            rows.push_back(row);
        }
        w.insertRows("tblTraces", rows);
        // A column outside the index, on every row, then the key itself.
        EXPECT_EQ(w.updateRows("tblTraces",
                               [&](std::vector<Value>& row) {
                                   row[level] = int16_t{7};
                                   return true;
                               }),
                  460u);
        w.updateRows("tblTraces", [&](std::vector<Value>& row) {
            if (jettest::text(row[keyColumn]) != mixed) {
                return false;
            }
            row[keyColumn] = mixed + "!";
            return true;
        });
        txn.commit();
    }
    auto db = jet::Database::open(path);
    expectAllIndexesExact(*db, "tblTraces");
    auto def = db->table("tblTraces");
    const auto& index = realIndexNamed(*def, "jolIndex");
    std::map<uint32_t, std::string> textOfRow;
    {
        jet::TableReader reader(*db, def);
        while (reader.next()) {
            textOfRow[reader.pageNumber() << 8 | reader.rowNumber()] =
                jettest::text(reader.value(keyColumn));
        }
    }
    for (const std::string& wanted : {grin, beam, mixed + "!"}) {
        jet::SortKeyEncoder enc;
        jet::Bytes key;
        enc.appendText(key, true, wanted);
        jet::IndexCursor cursor(*db, index);
        cursor.seek(key);
        size_t found = 0;
        while (cursor.next() && jet::indexpage::compareKeys(cursor.key(), key) == 0) {
            EXPECT_EQ(textOfRow[cursor.row().page << 8 | cursor.row().row], wanted);
            ++found;
        }
        EXPECT_EQ(found, 20u) << wanted;
    }
}

// Checks that every intermediate entry of the tree under PAGE carries the greatest entry of
// its child's subtree (what seeks rely on); returns the subtree's greatest entry.
std::pair<jet::Bytes, uint32_t> expectExactBounds(const jet::Database& db, uint32_t page) {
    jet::indexpage::Page p;
    p.load(db.page(page), page, db.path());
    auto packed = [](const jet::indexpage::Entry& e) { return e.row.page << 8 | e.row.row; };
    if (p.leaf()) {
        if (p.size() == 0) {
            return {};
        }
        auto last = p.entry(p.size() - 1);
        return {jet::Bytes(last.key.begin(), last.key.end()), packed(last)};
    }
    for (size_t i = 0; i < p.size(); ++i) {
        auto e = p.entry(i);
        auto greatest = expectExactBounds(db, e.child);
        EXPECT_EQ(greatest.first, jet::Bytes(e.key.begin(), e.key.end())) << "page " << page;
        EXPECT_EQ(greatest.second, packed(e)) << "page " << page << " entry " << i;
    }
    if (p.tail() != 0) {
        return expectExactBounds(db, p.tail());
    }
    auto last = p.entry(p.size() - 1);
    return {jet::Bytes(last.key.begin(), last.key.end()), packed(last)};
}

// Index upkeep by change: a seeded random sequence of inserts, updates of indexed and
// unindexed columns, and deletes, on a table with several indexes (long keys, so that
// leaves and intermediate pages split and empty), leaves after every step each index
// equal to one rebuilt from the rows (every row once, keys exact, in order), with seeks
// finding the rows changed; the file passes the whole-file check after the commit.
TEST(WriteIndex, UpkeepByChangeEqualsARebuildAfterEveryStep) {
    jettest::ScratchDir dir;
    std::string path = scratchCopy(dir, "traces/newer-format.mdb");
    std::mt19937 random(20261218);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    auto text = [&](size_t length) {
        std::string s;
        for (size_t i = 0; i < length; ++i) {
            s += static_cast<char>('a' + pick(4));  // few letters: many equal prefixes
        }
        return s;
    };
    jet::Transaction txn(path);
    jet::Writer w(txn);
    {
        // Long keys on most rows: a tree of several levels.
        auto notesColumn =
            static_cast<size_t>(txn.database().table("tblTraces")->columnIndex("Notes"));
        w.updateRows("tblTraces", [&](std::vector<Value>& row) {
            row[notesColumn] = pick(8) == 0 ? Value{} : Value{text(150 + pick(100))};
            return true;
        });
    }
    w.createIndex("tblTraces", {"ByNotes", {{"Notes", true}}, false, false, true});
    w.createIndex("tblTraces", {"BySourceLevel", {{"Source", true}, {"TraceLevel", false}}});
    w.createIndex("tblTraces", {"ByNumber", {{"TraceNumber", true}}});
    auto def = txn.database().table("tblTraces");
    auto col = [&](const char* name) { return static_cast<size_t>(def->columnIndex(name)); };
    const size_t notes = col("Notes"), source = col("Source"), level = col("TraceLevel"),
                 number = col("TraceNumber"), trace = col("Trace"), key = col("jolIndex"),
                 highlight = col("Highlight");
    int32_t nextNumber = 900000;
    for (int step = 0; step < 200; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        auto rows = jettest::readAll(txn.database(), "tblTraces");
        int32_t target = std::get<int32_t>(rows[pick(rows.size())][number]);
        auto isTarget = [&](const std::vector<Value>& row) { return row[number] == Value(target); };
        switch (pick(5)) {
            case 0: {  // insert one to three rows
                std::vector<std::vector<Value>> added;
                for (size_t i = 0, n = 1 + pick(3); i < n; ++i) {
                    std::vector<Value> row(def->columns().size());
                    row[number] = ++nextNumber;
                    row[notes] = pick(4) == 0 ? Value{} : Value{text(150 + pick(100))};
                    row[source] = text(1 + pick(40));
                    row[level] = static_cast<int16_t>(pick(50));
                    row[key] = text(100 + pick(60));
                    row[highlight] = false;
                    added.push_back(row);
                }
                w.insertRows("tblTraces", added);
                target = nextNumber;
                break;
            }
            case 1:  // an indexed column of one row, in place
                w.updateRows("tblTraces", {{number}, {notes, level}}, [&](std::vector<Value>& row) {
                    if (!isTarget(row)) {
                        return false;
                    }
                    row[notes] = pick(3) == 0 ? Value{} : Value{text(150 + pick(100))};
                    row[level] = static_cast<int16_t>(pick(50));
                    return true;
                });
                break;
            case 2:  // an unindexed column of one row
                w.updateRows("tblTraces", {{number}, {trace, highlight}},
                             [&](std::vector<Value>& row) {
                                 if (!isTarget(row)) {
                                     return false;
                                 }
                                 row[trace] = text(pick(5000));
                                 row[highlight] = true;
                                 return true;
                             });
                break;
            default:  // a row deleted
                if (rows.size() > 50) {
                    EXPECT_EQ(w.deleteRows("tblTraces", isTarget), 1u);
                }
                break;
        }
        const jet::Database& db = txn.database();
        auto now = db.table("tblTraces");
        for (const auto& idx : now->realIndexes()) {
            auto check = jet::checkIndex(db, now, idx);
            ASSERT_TRUE(check.ok()) << "index " << idx.number << ": " << check.problems[0];
            ASSERT_EQ(check.entries, check.rows);
            expectExactBounds(db, idx.firstPage);
        }
        // A seek by the changed row's number finds it (unless it was deleted).
        const auto& byNumber = realIndexNamed(*now, "ByNumber");
        jet::SortKeyEncoder encoder(jet::databaseSortOrder(db));
        jet::Bytes seekKey;
        encoder.append(seekKey, jet::ColumnType::Long, true, Value(target));
        jet::IndexCursor cursor(db, byNumber);
        cursor.seek(seekKey);
        bool present = false;
        for (const auto& row : jettest::readAll(db, "tblTraces")) {
            present = present || row[number] == Value(target);
        }
        EXPECT_EQ(cursor.next() && jet::indexpage::compareKeys(cursor.key(), seekKey) == 0,
                  present);
    }
    txn.commit();
    expectAllIndexesExact(*jet::Database::open(path), "tblTraces");
}

// A leaf full of one long key (stored once, as the page's prefix) takes a key that shares
// no prefix with it: the entries no longer fit two pages and split over as many as they need.
TEST(WriteIndex, AKeySharingNoPrefixSplitsAPageOfEqualKeys) {
    jettest::ScratchDir dir;
    std::string path = scratchCopy(dir, "traces/newer-format.mdb");
    jet::Transaction txn(path);
    jet::Writer w(txn);
    auto def = txn.database().table("tblTraces");
    auto key = static_cast<size_t>(def->columnIndex("jolIndex"));
    std::vector<Value> row(def->columns().size());
    row[static_cast<size_t>(def->columnIndex("Highlight"))] = false;
    row[static_cast<size_t>(def->columnIndex("NotePresent"))] = false;
    for (int i = 0; i < 700; ++i) {
        row[key] = std::string(150, 'z');
        w.insertRows("tblTraces", {row});  // one by one: entry by entry
    }
    row[key] = std::string("a");
    w.insertRows("tblTraces", {row});
    const jet::Database& db = txn.database();
    auto now = db.table("tblTraces");
    for (const auto& idx : now->realIndexes()) {
        auto check = jet::checkIndex(db, now, idx);
        EXPECT_TRUE(check.ok()) << (check.problems.empty() ? "" : check.problems[0]);
        EXPECT_EQ(check.entries, check.rows);
        expectExactBounds(db, idx.firstPage);
    }
    txn.commit();
    expectAllIndexesExact(*jet::Database::open(path), "tblTraces");
}

// Deleting most rows empties index pages: each leaves the tree (siblings linked past it,
// its parent's entry gone, the parent following when it empties) and is given back free;
// the index stays exact and the whole-file check finds no page unaccounted for.
TEST(WriteIndex, EmptiedIndexPagesLeaveTheTreeAndAreFreed) {
    jettest::ScratchDir dir;
    std::string path = scratchCopy(dir, "traces/newer-format.mdb");
    {
        jet::Transaction txn(path);
        jet::Writer w(txn);
        auto def = txn.database().table("tblTraces");
        auto notes = static_cast<size_t>(def->columnIndex("Notes"));
        auto number = static_cast<size_t>(def->columnIndex("TraceNumber"));
        w.updateRows("tblTraces", [&](std::vector<Value>& row) {
            row[notes] = std::to_string(std::get<int32_t>(row[number])) + std::string(200, 'n');
            return true;
        });
        w.createIndex("tblTraces", {"ByNotes", {{"Notes", true}}});
        txn.commit();
    }
    // The leaves the tree of ByNotes reaches.
    auto leaves = [&](const jet::Database& db) {
        std::set<uint32_t> seen;
        jet::IndexCursor cursor(db, realIndexNamed(*db.table("tblTraces"), "ByNotes"));
        while (cursor.next()) {
            seen.insert(cursor.leafPage());
        }
        return seen.size();
    };
    size_t before = leaves(*jet::Database::open(path));
    {
        jet::Transaction txn(path);
        jet::Writer w(txn);
        auto def = txn.database().table("tblTraces");
        auto number = static_cast<size_t>(def->columnIndex("TraceNumber"));
        int kept = 0;
        // One statement per row, so that every entry goes by upkeep; every 40th row stays.
        std::vector<int32_t> numbers;
        for (const auto& row : jettest::readAll(txn.database(), "tblTraces")) {
            numbers.push_back(std::get<int32_t>(row[number]));
        }
        for (size_t i = 0; i < numbers.size(); ++i) {
            if (i % 40 == 0) {
                ++kept;
                continue;
            }
            w.deleteRows("tblTraces", [&](const std::vector<Value>& row) {
                return row[number] == Value(numbers[i]);
            });
        }
        const jet::Database& db = txn.database();
        auto now = db.table("tblTraces");
        EXPECT_EQ(jettest::readAll(db, "tblTraces").size(), static_cast<size_t>(kept));
        for (const auto& idx : now->realIndexes()) {
            expectExactBounds(db, idx.firstPage);
        }
        txn.commit();
    }
    auto db = jet::Database::open(path);
    EXPECT_LT(leaves(*db) + 10, before);
    expectAllIndexesExact(*db, "tblTraces");
}

// Texts stored differently can make one key (case, trailing blanks): an index groups the
// rows by key, not by stored value, with equal keys in row order, and a unique index
// refuses them while it takes any number of nulls.
TEST(WriteIndex, EqualKeysFromDifferentTextsSortAsOne) {
    jettest::ScratchDir dir;
    std::string path = scratchCopy(dir, "traces/newer-format.mdb");
    const std::vector<Value> names = {
        std::string("abc"),   std::string("b"), std::string("ABC"), Value{},
        std::string("abc  "), std::string("B"), std::string("a"),   Value{},
        std::string("aBc"),   std::string("b")};
    {
        jet::Transaction txn(path);
        jet::Writer w(txn);
        w.createTable("tblKeys", {{"Name", jet::ColumnType::Text, 20}});
        std::vector<std::vector<Value>> rows;
        for (int round = 0; round < 30; ++round) {
            for (const auto& n : names) {
                rows.push_back({n});
            }
        }
        w.insertRows("tblKeys", rows);
        w.createIndex("tblKeys", {"ByName", {{"Name", true}}});
        try {
            w.createIndex("tblKeys", {"ByNameUnique", {{"Name", true}}, true});
            ADD_FAILURE() << "a unique index over abc and ABC was built";
        } catch (const jet::Error& e) {
            EXPECT_EQ(e.number(), jet::err::kDuplicate) << e.what();
        }
        txn.commit();
    }
    auto db = jet::Database::open(path);
    expectAllIndexesExact(*db, "tblKeys");
    auto def = db->table("tblKeys");
    ASSERT_EQ(def->realIndexes().size(), 1u);
    Walked w = walk(*db, realIndexNamed(*def, "ByName"));
    ASSERT_EQ(w.rows.size(), 300u);
    size_t distinct = 1;
    for (size_t i = 1; i < w.rows.size(); ++i) {
        auto c = jet::indexpage::compareKeys(w.keys[i - 1], w.keys[i]);
        ASSERT_TRUE(c <= 0) << "entry " << i;
        if (c == 0) {
            EXPECT_LT(w.rows[i - 1], w.rows[i]) << "entry " << i;
        } else {
            ++distinct;
        }
    }
    EXPECT_EQ(distinct, 4u);  // null, a, abc, b

    // Rows without a value do not make a unique index fail.
    {
        jet::Transaction txn(path);
        jet::Writer w2(txn);
        w2.createTable("tblNulls", {{"Name", jet::ColumnType::Text, 20}});
        w2.insertRows("tblNulls", {{std::string("x")}, {Value{}}, {Value{}}, {std::string("y")}});
        w2.createIndex("tblNulls", {"ByName", {{"Name", true}}, true});
        txn.commit();
    }
    auto db2 = jet::Database::open(path);
    expectAllIndexesExact(*db2, "tblNulls");
}

TEST(WriteIndex, FailedStatementsAreUndoneAndLaterOnesStillRun) {
    // Also with a tiny page cache, so that a failing statement has written pages to the
    // working copy (and grown it) before it fails.
    for (size_t cache : {size_t{16384}, size_t{2}}) {
        SCOPED_TRACE(cache);
        jettest::ScratchDir dir;
        std::string path = scratchCopy(dir, "traces/newer-format.mdb");
        auto before = jettest::readAll(*jet::Database::open(path), "tblTraces");
        {
            jet::TransactionOptions options;
            options.maxDirtyPages = cache;
            jet::Transaction txn(path, options);
            jet::Writer w(txn);
            auto number = [&](auto&& statement) {
                try {
                    statement();
                } catch (const jet::Error& e) {
                    return e.number();
                }
                return 0;
            };
            // Many rows share a key: a unique index cannot be made.
            EXPECT_EQ(number([&] {
                          w.createIndex("tblTraces", {"u", {{"jolIndex", true}}, true});
                      }),
                      jet::err::kDuplicate);
            EXPECT_EQ(number([&] {
                          w.createIndex("tblTraces", {"jolIndex", {{"Process", true}}});
                      }),
                      jet::err::kDuplicate);
            EXPECT_EQ(number([&] {
                          w.createIndex("tblTraces", {"x", {{"NoSuchColumn", true}}});
                      }),
                      jet::err::kNoValueGiven);
            EXPECT_EQ(number([&] {
                          w.createIndex("tblTraces", {"x", {{"Trace", true}}});
                      }),
                      jet::err::kInvalidArgument);
            EXPECT_EQ(number([&] {
                          w.addColumn("tblTraces", {"Notes", jet::ColumnType::Text});
                      }),
                      jet::err::kDuplicate);
            EXPECT_EQ(number([&] {
                          w.createIndex("tblTraces", {"byNumber", {{"TraceNumber", false}}, true});
                      }),
                      0);
            txn.commit();
        }
        auto db = jet::Database::open(path);
        EXPECT_EQ(jettest::readAll(*db, "tblTraces"), before);
        auto def = db->table("tblTraces");
        ASSERT_EQ(def->indexes().size(), 2u);
        EXPECT_EQ(def->indexes()[1].name, "byNumber");
        expectAllIndexesExact(*db, "tblTraces");
    }
}

}  // namespace

namespace {

// Every table of Jet's own test files: a column added and filled on every row (the rows
// rewritten, the indexes rebuilt) leaves every old value as it was and every index exact.
TEST(WriteIndex, EveryFixtureTableSurvivesAddAndFill) {
    for (const auto& entry : std::filesystem::directory_iterator(jettest::fixture("access"))) {
        std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".mdb") {
            continue;
        }
        SCOPED_TRACE(name);
        jettest::ScratchDir dir;
        std::string path = scratchCopy(dir, "access/" + name);
        auto before = jet::Database::open(path);
        std::vector<std::string> tables = before->tableNames(false);
        std::map<std::string, std::vector<std::vector<Value>>> old;
        std::map<std::string, std::vector<std::vector<Stored>>> oldStored;
        for (const auto& t : tables) {
            old[t] = jettest::readAll(*before, t);
            oldStored[t] = storedColumns(*before, t);
        }
        before.reset();
        {
            jet::Transaction txn(path);
            jet::Writer w(txn);
            for (const auto& t : tables) {
                try {
                    w.addColumn(t, {"zzAdded", jet::ColumnType::Text, 20});
                    auto def = txn.database().table(t);
                    auto col = static_cast<size_t>(def->columnIndex("zzAdded"));
                    w.updateRows(t, [&](std::vector<Value>& row) {
                        row[col] = std::string("v") + std::to_string(row.size());
                        return true;
                    });
                } catch (const jet::Error& e) {
                    // A key the encoder cannot write with certainty is refused, not guessed.
                    EXPECT_EQ(e.number(), jet::err::kUnsupported) << t << ": " << e.what();
                }
            }
            txn.commit();
        }
        auto db = jet::Database::open(path);
        for (const auto& t : tables) {
            auto def = db->table(t);
            auto rows = jettest::readAll(*db, t);
            ASSERT_EQ(rows.size(), old[t].size()) << t;
            int added = def->columnIndex("zzAdded");
            auto stored = storedColumns(*db, t);
            for (size_t r = 0; r < rows.size(); ++r) {
                size_t k = 0;
                for (size_t c = 0; c < rows[r].size(); ++c) {
                    if (static_cast<int>(c) == added) {
                        continue;
                    }
                    ASSERT_EQ(rows[r][c], old[t][r][k]) << t << " row " << r << " column " << c;
                    // The update changed only the added column: every other one keeps its
                    // stored bytes (a long value its field, so its data was not rewritten).
                    ASSERT_EQ(stored[r][c], oldStored[t][r][k])
                        << t << " row " << r << " column " << c;
                    ++k;
                }
            }
            expectAllIndexesExact(*db, t);
        }
    }
}

}  // namespace

// reading_test.cpp — reading real Jet 4 files: header, catalogue, table definitions,
// rows (deleted, overflow, added and deleted columns), every data type, long values and
// compressed text. Expected values were taken from independent readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>

#include "jet/datapage.h"
#include "jet/error.h"
#include "jet/longvalue.h"
#include "jet/valuetext.h"
#include "jet_test_util.h"

using jettest::fixture;
using jettest::readAll;
using jettest::text;

namespace {

std::vector<std::string> texts(const std::vector<std::vector<jet::Value>>& rows, size_t col) {
    std::vector<std::string> out;
    for (const auto& r : rows) {
        out.push_back(jet::isNull(r[col]) ? "<null>" : text(r[col]));
    }
    return out;
}

// Counts the row slots of TABLE's data pages carrying FLAG.
int slotsWith(const jet::Database& db, const jet::TableDef& table, uint16_t flag) {
    int n = 0;
    for (uint32_t p : db.dataPages(table)) {
        auto page = db.page(p);
        uint16_t count = jet::rowSlotCount(page, jet::Where{});
        for (uint16_t i = 0; i < count; ++i) {
            if (jet::rd16(page.data() + jet::kDataPageHeader + 2 * i) & flag) {
                ++n;
            }
        }
    }
    return n;
}

}  // namespace

TEST(Header, CodePageSortOrderAndPages) {
    auto db = jet::Database::open(fixture("access/testV2003.mdb"));
    EXPECT_EQ(db->codePage(), 1252);
    EXPECT_EQ(db->sortOrder(), 0x409);
    EXPECT_EQ(db->pageCount(), 3162112u / 4096);
    EXPECT_EQ(db->page(0).size(), 4096u);
    EXPECT_THROW(db->page(db->pageCount()), jet::Error);
}

TEST(Catalogue, UserAndSystemTablesInCatalogueOrder) {
    auto db = jet::Database::open(fixture("access/testV2003.mdb"));
    EXPECT_EQ(db->tableNames(false),
              (std::vector<std::string>{"Table1", "Table2", "Table3", "Table4"}));
    auto all = db->tableNames(true);
    ASSERT_GE(all.size(), 8u);
    EXPECT_EQ(all[0], "MSysObjects");
    EXPECT_NE(std::find(all.begin(), all.end(), "MSysACEs"), all.end());
}

TEST(Catalogue, LookupIgnoresCaseAndUnknownNamesFail) {
    auto db = jet::Database::open(fixture("traces/newer-format.mdb"));
    EXPECT_EQ(db->table("TBLTRACES")->name(), "tblTraces");
    EXPECT_EQ(db->table("tbluniquefilters")->name(), "tblUniqueFilters");
    EXPECT_EQ(db->table("tblTraces")->columnIndex("TRACE"), 8);
    EXPECT_EQ(db->table("tblTraces")->columnIndex("nope"), -1);
    try {
        db->table("tblMissing");
        FAIL() << "no error";
    } catch (const jet::Error& e) {
        EXPECT_EQ(e.number(), jet::err::kTableNotFound);
        EXPECT_NE(std::string(e.what()).find("tblMissing"), std::string::npos);
    }
}

TEST(Catalogue, FromBytesReadsTheSame) {
    auto path = fixture("traces/no-macro-table.mdb");
    auto db = jet::Database::fromBytes(jettest::readBytes(path), "in-memory");
    EXPECT_EQ(db->path(), "in-memory");
    EXPECT_EQ(readAll(*db, "tblTraces").size(), 80u);
}

TEST(TableDefinition, TraceTableColumnsAndIndex) {
    auto db = jet::Database::open(fixture("traces/newer-format.mdb"));
    auto t = db->table("tblTraces");
    std::vector<std::pair<std::string, jet::ColumnType>> expected = {
        {"Date", jet::ColumnType::DateTime},  {"Process", jet::ColumnType::Text},
        {"Source", jet::ColumnType::Text},    {"TraceNumber", jet::ColumnType::Long},
        {"Component", jet::ColumnType::Text}, {"TraceLevel", jet::ColumnType::Integer},
        {"Port", jet::ColumnType::Long},      {"CallId", jet::ColumnType::Text},
        {"Trace", jet::ColumnType::Memo},     {"Highlight", jet::ColumnType::Boolean},
        {"jolIndex", jet::ColumnType::Text},  {"NotePresent", jet::ColumnType::Boolean},
        {"Notes", jet::ColumnType::Text}};
    ASSERT_EQ(t->columns().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(t->columns()[i].name, expected[i].first);
        EXPECT_EQ(t->columns()[i].type, expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(t->columns()[1].length, 100);  // Text(50): two bytes per character
    EXPECT_TRUE(t->columns()[3].fixedLength());
    EXPECT_FALSE(t->columns()[1].fixedLength());
    EXPECT_EQ(t->columns()[10].length, 320);
    EXPECT_EQ(t->rowCount(), 400u);
    ASSERT_EQ(t->indexes().size(), 1u);
    EXPECT_EQ(t->indexes()[0].name, "jolIndex");
    EXPECT_FALSE(t->indexes()[0].unique());
    const auto& real = t->realIndexes()[t->indexes()[0].realIndex];
    ASSERT_EQ(real.columns.size(), 1u);
    EXPECT_EQ(real.columns[0].columnNumber, t->columns()[10].number);
    EXPECT_TRUE(real.columns[0].ascending);
    EXPECT_GT(real.firstPage, 2u);
}

TEST(TableDefinition, DefinitionSpanningSeveralPages) {
    auto db = jet::Database::open(fixture("access/testV2003.mdb"));
    auto t = db->table("Table2");
    EXPECT_NE(jet::rd32(db->page(t->definitionPage()).data() + 4), 0u) << "one page only";
    ASSERT_EQ(t->columns().size(), 89u);
    for (size_t i = 0; i < 89; ++i) {
        EXPECT_EQ(t->columns()[i].name, "column" + std::to_string(i + 1));
    }
    std::vector<std::string> names;
    for (const auto& idx : t->indexes()) {
        names.push_back(idx.name);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"column10", "column14", "column75", "id", "PrimaryKey"}));
    EXPECT_TRUE(t->indexes()[4].primary());
}

TEST(TableDefinition, PrimaryKeysForeignKeysAndAutoNumber) {
    auto db = jet::Database::open(fixture("access/indexTestV2003.mdb"));
    auto t = db->table("Table1");
    std::map<std::string, const jet::IndexDef*> byName;
    for (const auto& idx : t->indexes()) {
        byName[idx.name] = &idx;
    }
    ASSERT_TRUE(byName.count("PrimaryKey"));
    EXPECT_TRUE(byName["PrimaryKey"]->primary());
    EXPECT_TRUE(byName["PrimaryKey"]->unique());
    ASSERT_TRUE(byName.count("Table2Table1"));
    EXPECT_EQ(byName["Table2Table1"]->kind, jet::IndexDef::kForeignKey);
    EXPECT_FALSE(byName["Table2Table1"]->primary());

    auto macro = jet::Database::open(fixture("traces/newer-format.mdb"))->table("tblMacroTraces");
    EXPECT_TRUE(macro->columns()[0].autoNumber());
    EXPECT_FALSE(macro->columns()[1].autoNumber());
}

TEST(TableDefinition, DeletedColumnLeavesAGapInColumnNumbers) {
    auto db = jet::Database::open(fixture("access/delColTestV2003.mdb"));
    auto t = db->table("Table1");
    ASSERT_EQ(t->columns().size(), 4u);
    EXPECT_EQ(t->maxColumns(), 6);
    std::vector<uint16_t> numbers;
    for (const auto& c : t->columns()) {
        numbers.push_back(c.number);
    }
    EXPECT_NE(numbers.back(), 3) << "expected a gap left by the deleted column";
    auto rows = readAll(*db, "Table1");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(std::get<int32_t>(rows[0][0]), 0);
    EXPECT_EQ(std::get<int32_t>(rows[0][1]), 2);
    EXPECT_EQ(texts(rows, 2), (std::vector<std::string>{"foo", "bar"}));
    EXPECT_EQ(texts(rows, 3), (std::vector<std::string>{"foo2", "bar2"}));
}

TEST(Rows, TraceFilesRowCounts) {
    const std::pair<const char*, size_t> cases[] = {{"traces/older-format.mdb", 250},
                                                    {"traces/older-format-port-callid.mdb", 300},
                                                    {"traces/newer-format.mdb", 400},
                                                    {"traces/partly-upgraded.mdb", 120},
                                                    {"traces/catalogue-missing-column.mdb", 100},
                                                    {"traces/no-macro-table.mdb", 80}};
    for (const auto& [file, count] : cases) {
        auto db = jet::Database::open(fixture(file));
        EXPECT_EQ(readAll(*db, "tblTraces").size(), count) << file;
        EXPECT_EQ(db->table("tblTraces")->rowCount(), count) << file;
    }
}

TEST(Rows, KnownTraceValues) {
    auto db = jet::Database::open(fixture("traces/newer-format.mdb"));
    auto rows = readAll(*db, "tblTraces");
    const auto& r = rows[0];
    EXPECT_EQ(jet::formatDateTime(std::get<jet::DateTime>(r[0])), "2024-12-12T10:40:00");
    EXPECT_EQ(text(r[1]), "WebGate.exe");
    EXPECT_EQ(text(r[2]), "Port");
    EXPECT_EQ(std::get<int32_t>(r[3]), 100000);
    EXPECT_EQ(text(r[4]), "Conv");
    EXPECT_EQ(std::get<int16_t>(r[5]), 10);
    EXPECT_EQ(std::get<int32_t>(r[6]), 89);
    EXPECT_TRUE(jet::isNull(r[7]));
    EXPECT_EQ(text(r[8]).substr(0, 31), "[0] subscriber recording subscr");
    EXPECT_EQ(std::get<bool>(r[9]), false);
    EXPECT_EQ(text(r[10]), "Conv_WebGate.exe_10_Port");
    EXPECT_TRUE(jet::isNull(r[12]));
    EXPECT_EQ(std::get<int32_t>(rows.back()[3]), 100399);

    // Sources with an empty text, an apostrophe and double quotes come back whole.
    std::map<std::string, int> sources;
    for (const auto& row : rows) {
        sources[jet::isNull(row[2]) ? "<null>" : text(row[2])]++;
    }
    EXPECT_TRUE(sources.count("O'Brien"));
    EXPECT_TRUE(sources.count("Cfg \"A\""));
}

TEST(Rows, DeletedRowsAreSkipped) {
    for (const char* file : {"access/delTestV2000.mdb", "access/delTestV2003.mdb"}) {
        auto db = jet::Database::open(fixture(file));
        auto t = db->table("Table");
        EXPECT_GT(slotsWith(*db, *t, jet::kRowDeleted), 0) << file;
        auto rows = readAll(*db, "Table");
        EXPECT_EQ(texts(rows, 0), (std::vector<std::string>{"z", "v"})) << file;
        EXPECT_EQ(texts(rows, 1), (std::vector<std::string>{"y", "u"})) << file;
    }
}

TEST(Rows, OverflowRowsAreFollowedAndShortRowsReadMissingColumnsAsNull) {
    auto db = jet::Database::open(fixture("access/overflowTestV2003.mdb"));
    auto t = db->table("Table1");
    EXPECT_GT(slotsWith(*db, *t, jet::kRowOverflow), 0);
    auto rows = readAll(*db, "Table1");
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(texts(rows, 0),
              (std::vector<std::string>{"row1col1", "row2col1", "<null>", "row4col1", "<null>",
                                        "<null>", "row7col1"}));
    int data9 = t->columnIndex("data9");
    EXPECT_EQ(text(rows[2][static_cast<size_t>(data9)]), "row3col9");
    EXPECT_EQ(text(rows[5][static_cast<size_t>(t->columnIndex("data4"))]), "row6col3");

    // Rows written before later columns were added carry fewer columns.
    jet::TableReader reader(*db, t);
    bool sawShort = false;
    std::set<std::pair<uint32_t, uint16_t>> slots;
    while (reader.next()) {
        slots.insert({reader.pageNumber(), reader.rowNumber()});
        if (reader.row().columnCount() < t->maxColumns()) {
            sawShort = true;
            EXPECT_TRUE(reader.isNull(static_cast<size_t>(t->columnIndex("data10"))));
        }
    }
    EXPECT_TRUE(sawShort);
    EXPECT_EQ(slots.size(), 7u);
}

TEST(Types, EveryFixedTypeAndCurrency) {
    auto db = jet::Database::open(fixture("access/testV2003.mdb"));
    auto rows = readAll(*db, "Table1");
    ASSERT_GE(rows.size(), 2u);
    const auto& r = rows[0];
    EXPECT_EQ(text(r[0]), "abcdefg");
    EXPECT_EQ(text(r[1]), "hijklmnop");
    EXPECT_EQ(std::get<uint8_t>(r[2]), 2);
    EXPECT_EQ(std::get<int16_t>(r[3]), 222);
    EXPECT_EQ(std::get<int32_t>(r[4]), 333333333);
    EXPECT_EQ(std::get<double>(r[5]), 444.555);
    EXPECT_EQ(jet::formatDateTime(std::get<jet::DateTime>(r[6])), "1974-09-21T00:00:00");
    EXPECT_EQ(std::get<jet::Currency>(r[7]).scaled, 35000);
    EXPECT_EQ(std::get<bool>(r[8]), true);
    EXPECT_EQ(std::get<bool>(rows[1][8]), false);
}

TEST(Types, NumericAndMemoAndOle) {
    auto db = jet::Database::open(fixture("access/fixedNumericTestV2003.mdb"));
    auto rows = readAll(*db, "test");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(text(rows[0][0]), "some data");
    const char* expected[] = {"1", "0", "0", "4", "-1", "1"};
    for (size_t i = 0; i < 6; ++i) {
        const auto& d = std::get<jet::Decimal>(rows[0][i + 1]);
        EXPECT_EQ(d.precision, 18);
        EXPECT_EQ(d.scale, 0);
        EXPECT_EQ(jet::formatDecimal(d), expected[i]) << "col" << i + 2;
    }

    auto projects = jet::Database::open(fixture("access/test2V2003.mdb"));
    auto t = projects->table("MSP_PROJECTS");
    int ole = -1;
    for (size_t i = 0; i < t->columns().size(); ++i) {
        if (t->columns()[i].type == jet::ColumnType::OLE) {
            ole = static_cast<int>(i);
        }
    }
    ASSERT_GE(ole, 0);
    auto prow = readAll(*projects, "MSP_PROJECTS");
    bool sawBytes = false;
    for (const auto& r : prow) {
        if (const auto* b = std::get_if<jet::Bytes>(&r[static_cast<size_t>(ole)])) {
            sawBytes = sawBytes || !b->empty();
        }
    }
    EXPECT_TRUE(sawBytes);
}

TEST(Types, FixedLengthText) {
    auto db = jet::Database::open(fixture("access/fixedTextTestV2003.mdb"));
    auto t = db->table("users");
    const auto& flag = t->columns()[static_cast<size_t>(t->columnIndex("c_flag_"))];
    EXPECT_TRUE(flag.fixedLength());
    auto rows = readAll(*db, "users");
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(text(rows[0][static_cast<size_t>(t->columnIndex("c_flag_"))]), "N");
    EXPECT_EQ(text(rows[1][1]), "admin");
    EXPECT_EQ(jet::formatDateTime(std::get<jet::DateTime>(rows[1][9])), "2009-10-22T03:57:13");
}

TEST(Text, CompressedAndUncompressedUnicode) {
    auto db = jet::Database::open(fixture("access/testUnicodeCompV2003.mdb"));
    auto t = db->table("Table");
    EXPECT_TRUE(t->columns()[1].compressedUnicode());
    jet::TableReader reader(*db, t);
    std::vector<std::string> values;
    int compressed = 0;
    int plain = 0;
    while (reader.next()) {
        std::span<const uint8_t> raw;
        ASSERT_TRUE(reader.rawBytes(1, raw));
        (raw.size() >= 2 && raw[0] == 0xFF && raw[1] == 0xFE ? compressed : plain)++;
        values.push_back(text(reader.value(1)));
    }
    EXPECT_GT(compressed, 0);
    EXPECT_GT(plain, 0);
    ASSERT_GE(values.size(), 5u);
    EXPECT_EQ(values[0], "only ascii chars");
    EXPECT_EQ(values[1], "ääkkösiä");
    EXPECT_EQ(values[2], "Мир");
    // Greek with polytonic accents (U+1F79 and U+1F7B, not their tonos look-alikes).
    EXPECT_EQ(values[3],
              "\xCF\xB0\xCE\xB1\xE1\xBD\xB6 \xCF\x84\xE1\xBD\xB9\xCF\x84' "
              "\xE1\xBC\x90\xCE\xB3\xE1\xBD\xBC "
              "\xCE\x9A\xE1\xBD\xBB\xCF\xB0\xCE\xBB\xCF\x89\xCF\x80\xCE\xB1");
    EXPECT_EQ(values[4], "漢字仮名交じり文");
}

TEST(LongValues, InlineSinglePageAndChainedMemos) {
    auto db = jet::Database::open(fixture("traces/newer-format.mdb"));
    auto t = db->table("tblTraces");
    const size_t trace = 8;
    jet::TableReader reader(*db, t);
    std::map<uint32_t, int> kinds;  // top two bits of the long-value header
    size_t longest = 0;
    std::string longestText;
    int nulls = 0;
    while (reader.next()) {
        std::span<const uint8_t> raw;
        if (!reader.rawBytes(trace, raw)) {
            ++nulls;
            continue;
        }
        kinds[jet::rd32(raw.data()) >> 30]++;
        std::string s = text(reader.value(trace));
        // These memos are stored as plain UCS-2 of ASCII text: two bytes per character.
        EXPECT_EQ(2 * s.size(), jet::rd32(raw.data()) & 0x3FFFFFFF);
        if (s.size() > longest) {
            longest = s.size();
            longestText = s;
        }
    }
    EXPECT_EQ(nulls, 1);
    EXPECT_GT(kinds[2], 0);  // inline
    EXPECT_GT(kinds[1], 0);  // one long-value row
    EXPECT_GT(kinds[0], 0);  // chain of rows
    EXPECT_EQ(longest, 11426u);
    EXPECT_EQ(longestText.substr(0, 6), "[348] ");
    EXPECT_EQ(longestText.substr(longestText.size() - 9), "\r\nlookup ");
}

TEST(Scan, PagesCanBeReadSeparately) {
    auto db = jet::Database::open(fixture("traces/newer-format.mdb"));
    auto t = db->table("tblTraces");
    auto pages = db->dataPages(*t);
    ASSERT_GT(pages.size(), 1u);
    size_t total = 0;
    for (uint32_t p : pages) {
        jet::TableReader reader(*db, t, {p});
        while (reader.next()) {
            EXPECT_EQ(reader.pageNumber(), p);
            ++total;
        }
    }
    EXPECT_EQ(total, 400u);
}

TEST(Scan, PagesThatHoldNoRowsOfTheTableArePassedOver) {
    auto db = jet::Database::open(fixture("traces/newer-format.mdb"));
    auto t = db->table("tblTraces");
    const auto data = db->dataPages(*t);
    const auto listed = db->tablePages(*t);
    // The map's list holds the checked pages in the same order.
    std::vector<uint32_t> kept;
    std::copy_if(listed.begin(), listed.end(), std::back_inserter(kept),
                 [&](uint32_t p) { return std::find(data.begin(), data.end(), p) != data.end(); });
    EXPECT_EQ(kept, data);

    auto rowsOf = [&](jet::TableReader reader) {
        std::vector<std::pair<uint32_t, uint16_t>> rows;
        while (reader.next()) {
            rows.emplace_back(reader.pageNumber(), reader.rowNumber());
        }
        return rows;
    };
    const auto expected = rowsOf(jet::TableReader(*db, t, data));
    EXPECT_EQ(expected.size(), 400u);
    EXPECT_EQ(rowsOf(jet::TableReader(*db, t)), expected);
    // A list with a long-value page, the table's definition, the global usage map and
    // another table's data page between the data pages reads the same rows in the same
    // order: a usage map may list such pages.
    uint32_t longValuePage = 0;
    for (uint32_t p = 3; p < db->pageCount() && longValuePage == 0; ++p) {
        if (jet::isLongValuePage(db->page(p))) {
            longValuePage = p;
        }
    }
    ASSERT_NE(longValuePage, 0u);
    const uint32_t foreign = db->dataPages(*db->table("tblUniqueFilters")).at(0);
    std::vector<uint32_t> mixed = {longValuePage};
    for (uint32_t p : data) {
        mixed.insert(mixed.end(), {p, t->definitionPage(), 1, foreign});
    }
    EXPECT_EQ(rowsOf(jet::TableReader(*db, t, mixed)), expected);
    EXPECT_FALSE(jet::TableReader(*db, t, {longValuePage, foreign}).next());
}

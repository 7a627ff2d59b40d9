// write_test.cpp — the writing side end to end: changes made through jet::Writer inside a
// jet::Transaction read back exactly through our reader and through two independent ones
// (mdbtools' mdb-json and the npm package mdb-reader), and pass the whole-file check; a killed,
// failing or refused change leaves the original file byte for byte as it was.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "jet/check.h"
#include "jet/datapage.h"
#include "jet/encode_row.h"
#include "jet/error.h"
#include "jet/index_check.h"
#include "jet/tablereader.h"
#include "jet/text.h"
#include "jet/txn.h"
#include "jet/usagemap.h"
#include "jet/writer.h"
#include "jet_test_util.h"

namespace {

using jet::Value;
using jettest::readAll;
using jettest::readBytes;

std::string traces(const std::string& name) {
    return jettest::fixture("traces/" + name);
}

// The mode is set outright because copy_file can carry over the bits of a read-only fixture, and a
// Transaction on a read-only file is refused with kReadOnly. copy_file throws when the target
// exists, so a name can be used once per scratch directory.
std::string copyTo(const jettest::ScratchDir& dir, const std::string& from,
                   const std::string& name) {
    std::string to = dir.file(name);
    std::filesystem::copy_file(from, to);
    std::filesystem::permissions(
        to, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return to;
}

// Gives the text used inside trace keys and for numbers in JSON. Null becomes the empty string,
// and a type with no branch here (bool, floating point, dates, bytes) becomes "?", so such columns
// cannot be compared by value through this function.
std::string asText(const Value& v) {
    if (jet::isNull(v)) {
        return "";
    }
    if (auto* s = std::get_if<std::string>(&v)) {
        return *s;
    }
    if (auto* i = std::get_if<int16_t>(&v)) {
        return std::to_string(*i);
    }
    if (auto* b = std::get_if<uint8_t>(&v)) {
        // to_string promotes the byte to int, so 65 gives "65"; appending the uint8_t itself to a
        // string would add the character "A".
        return std::to_string(*b);
    }
    if (auto* l = std::get_if<int32_t>(&v)) {
        return std::to_string(*l);
    }
    return "?";
}

// The trace kind key as the upgrade's UPDATE builds it.
std::string kindKey(const std::vector<Value>& row, const jet::TableDef& def) {
    auto col = [&](const char* name) {
        return asText(row[static_cast<size_t>(def.columnIndex(name))]);
    };
    // Component "Mail", Process "Srv.exe", TraceLevel 3 and Source "Misc" give
    // "Mail_Srv.exe_3_Misc". A null part leaves its place empty but keeps the underscores: with a
    // null level the key is "Mail_Srv.exe__Misc".
    return col("Component") + "_" + col("Process") + "_" + col("TraceLevel") + "_" + col("Source");
}

// The upgrade, through the writer: the four columns, the key, its index, the catalogue
// table and its rows (one per distinct kind, in key order).
void upgrade(const std::string& path, jet::TransactionOptions options = {},
             jet::UpdateMode mode = jet::UpdateMode::Auto) {
    // All steps share one transaction, so the file at path takes either the whole upgrade or none
    // of it. The options are passed through so that tests can kill the writer at a chosen write,
    // shrink its cache or cap the page count.
    jet::Transaction txn(path, options);
    jet::Writer w(txn);
    // The order of these four calls is relied on: expectUpgraded finds the new columns by
    // position, directly after the old ones, as Highlight, jolIndex, NotePresent and Notes.
    w.addColumn("tblTraces", {"Highlight", jet::ColumnType::Boolean});
    w.addColumn("tblTraces", {"jolIndex", jet::ColumnType::Text, 160});
    w.addColumn("tblTraces", {"NotePresent", jet::ColumnType::Boolean});
    w.addColumn("tblTraces", {"Notes", jet::ColumnType::Text, 255});
    // Fetched after the columns were added, since a definition taken earlier would not contain
    // jolIndex. No column of tblTraces is added after this point, so the same definition also
    // serves the loop that collects the kinds.
    auto def = txn.database().table("tblTraces");
    int key = def->columnIndex("jolIndex");
    w.updateRows(
        "tblTraces",
        [&](std::vector<Value>& row) {
            // This form of updateRows names no columns, so the callback gets the full row and can
            // build the key from its other fields.
            row[static_cast<size_t>(key)] = kindKey(row, *def);
            return true;
        },
        mode);
    // Created after the fill, so the index is built from the finished keys and not from a column
    // of nulls that would then have to change row by row.
    w.createIndex("tblTraces", {"jolIndex", {{"jolIndex", true}}});
    w.createTable("tblUniqueFilters", {{"Component", jet::ColumnType::Text, 50},
                                       {"Process", jet::ColumnType::Text, 50},
                                       {"TraceLevel", jet::ColumnType::Integer},
                                       {"Source", jet::ColumnType::Text, 50},
                                       {"jolIndex", jet::ColumnType::Text, 160}});
    std::map<std::string, std::vector<Value>> kinds;
    // Read through the transaction's own database, because the keys just written are not in the
    // file on disk until commit.
    for (const auto& row : readAll(txn.database(), "tblTraces")) {
        auto col = [&](const char* name) {
            return row[static_cast<size_t>(def->columnIndex(name))];
        };
        // emplace keeps the first row for a key and ignores later ones, and the map iterates in
        // key order. Rows with keys B, A, B therefore give two catalogue rows, A and then B, with
        // B's fields taken from its first trace.
        kinds.emplace(jettest::text(col("jolIndex")),
                      std::vector<Value>{col("Component"), col("Process"), col("TraceLevel"),
                                         col("Source"), col("jolIndex")});
    }
    std::vector<std::vector<Value>> rows;
    for (auto& [k, v] : kinds) {
        rows.push_back(v);
    }
    w.insertRows("tblUniqueFilters", rows);
    txn.commit();
}

// The whole-file check (what `jetdump --check` runs) finds nothing wrong.
void expectWholeFile(const jet::Database& db) {
    jet::CheckReport report = jet::checkDatabase(db, 5);
    // faults may be empty even when ok() is false, so the first entry is looked at only after that
    // test.
    EXPECT_TRUE(report.ok()) << db.path() << ": " << report.summary() << ": "
                             << (report.faults.empty() ? "" : report.faults[0]);
}

// Checks PATH against ORIGINAL after upgrade(): every old column as it was, the key
// filled, the new flags false and Notes null; the other tables unchanged.
void expectUpgraded(const std::string& original, const std::string& path) {
    auto before = jet::Database::open(original);
    auto after = jet::Database::open(path);
    expectWholeFile(*after);
    auto oldRows = readAll(*before, "tblTraces");
    auto newRows = readAll(*after, "tblTraces");
    auto def = after->table("tblTraces");
    // These are ASSERTs because the loops below index both row sets with the same r and c; going
    // on after a mismatch would read past the end. The second one compares the count stored in the
    // table definition with the rows actually read.
    ASSERT_EQ(oldRows.size(), newRows.size());
    ASSERT_EQ(def->rowCount(), newRows.size());
    // The old column count is also the position of the first new column, so oldCols + 1 is
    // jolIndex and oldCols + 3 is Notes.
    size_t oldCols = before->table("tblTraces")->columns().size();
    ASSERT_EQ(def->columns().size(), oldCols + 4);
    for (size_t r = 0; r < oldRows.size(); ++r) {
        for (size_t c = 0; c < oldCols; ++c) {
            ASSERT_EQ(oldRows[r][c], newRows[r][c]) << "row " << r << " column " << c;
        }
        // A Boolean column added to existing rows must read as false, not as null; comparing with
        // Value(false) tells the two apart.
        EXPECT_EQ(newRows[r][oldCols], Value(false));
        // The new definition can be used on an old row because the old columns keep their
        // positions, which the loop above has just confirmed. The key is thus worked out again
        // from the original data, not from the upgraded file.
        EXPECT_EQ(jettest::text(newRows[r][oldCols + 1]), kindKey(oldRows[r], *def));
        EXPECT_EQ(newRows[r][oldCols + 2], Value(false));
        EXPECT_TRUE(jet::isNull(newRows[r][oldCols + 3]));
    }
    for (const auto& name : before->tableNames(true)) {
        // tblTraces was compared column by column above, and the two system tables gain rows for
        // the new table. Names come from the original file, so tblUniqueFilters is not visited
        // here.
        if (name != "tblTraces" && name != "MSysObjects" && name != "MSysACEs") {
            EXPECT_EQ(readAll(*before, name), readAll(*after, name)) << name;
        }
    }
    // The catalogue: one row per kind; every index of the changed tables exact.
    auto kinds = readAll(*after, "tblUniqueFilters");
    // Distinct keys are counted from the trace rows themselves, independently of the map in
    // upgrade(), and must match the number of catalogue rows.
    std::set<std::string> keys;
    for (const auto& row : newRows) {
        keys.insert(jettest::text(row[oldCols + 1]));
    }
    ASSERT_EQ(kinds.size(), keys.size());
    for (const char* table : {"tblTraces", "MSysObjects", "MSysACEs"}) {
        auto t = after->table(table);
        for (const auto& idx : t->realIndexes()) {
            auto check = jet::checkIndex(*after, t, idx);
            EXPECT_TRUE(check.ok())
                << table << ": " << (check.problems.empty() ? "" : check.problems[0]);
        }
    }
    // The catalogue's own rows: the old ones, and one for the new table.
    EXPECT_EQ(readAll(*after, "MSysObjects").size(), readAll(*before, "MSysObjects").size() + 1);
    // Only growth is asked for, because the number of permission rows written for one new table is
    // not fixed by this test.
    EXPECT_GT(readAll(*after, "MSysACEs").size(), readAll(*before, "MSysACEs").size());
}

using jettest::run;

// JSON string escaping as JavaScript's JSON.stringify writes it (ESCAPE_ALL_CONTROLS
// false) or as mdb-json does (every control character as \u00XX).
std::string jsonString(const std::string& s, bool mdbtools) {
    std::string out = "\"";
    for (char ch : s) {
        // Plain char may be signed, and then the bytes of a UTF-8 sequence would be negative, pass
        // the "below 0x20" test and be escaped. As unsigned values they are 0x80 or more and are
        // copied through unchanged.
        auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            static const std::map<unsigned char, const char*> shortForms = {
                {'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"}, {'\b', "\\b"}, {'\f', "\\f"}};
            if (!mdbtools && shortForms.count(c) != 0) {
                out += shortForms.at(c);
            } else {
                // The escape takes six characters and the terminator a seventh, so eight bytes are
                // enough.
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\u%04x", c);
                out += hex;
            }
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// Null, bool and string are handled before asText, which would turn null into nothing and bool
// into "?". Callers should pass only Boolean, text and integer columns, since the remaining types
// have no exact text here.
std::string jsonValue(const Value& v) {
    if (jet::isNull(v)) {
        return "null";
    }
    if (auto* b = std::get_if<bool>(&v)) {
        return *b ? "true" : "false";
    }
    if (auto* s = std::get_if<std::string>(&v)) {
        return jsonString(*s, false);
    }
    return asText(v);
}

// What mdb-reader reads of COLUMNS of TABLE: one JSON array per row.
std::string mdbReaderRows(const std::string& path, const std::string& table,
                          const std::vector<std::string>& columns) {
    std::string list;
    for (const auto& c : columns) {
        list += (list.empty() ? "" : ",") + jsonString(c, false);
    }
    std::string script = path + ".reader.cjs";
    {
        std::ofstream js(script);
        js << "const M=require('mdb-reader').default||require('mdb-reader');\n"
              "const r=new M(require('fs').readFileSync(process.argv[2]));\n"
              "for(const t of r.getTableNames({normalTables:true,systemTables:false}))"
              "r.getTable(t).getData();\n"
              "const cols=["
           << list
           << "];\n"
              "for(const row of r.getTable(process.argv[3]).getData())"
              "console.log(JSON.stringify(cols.map(c=>row[c]===undefined?null:row[c])));\n";
    }
    // The source tree's folder, not __FILE__: a build may record relative source paths.
    const std::string node = std::string(VDV_NODE_DIR) + "/node_modules";
    std::string out =
        run("NODE_PATH='" + node + "' node '" + script + "' '" + path + "' '" + table + "' 2>&1");
    std::filesystem::remove(script);
    return out;
}

// Builds, from our own reader, the text that the Node script should print: compact arrays with no
// spaces and a newline after each row, for example ["Srv",3,null]. Any difference in spacing would
// count as a reading difference.
std::string expectedRows(const jet::Database& db, const std::string& table,
                         const std::vector<std::string>& columns) {
    auto def = db.table(table);
    std::string out;
    for (const auto& row : readAll(db, table)) {
        std::string line = "[";
        for (size_t i = 0; i < columns.size(); ++i) {
            line +=
                (i ? "," : "") + jsonValue(row[static_cast<size_t>(def->columnIndex(columns[i]))]);
        }
        out += line + "]\n";
    }
    return out;
}

// Both independent readers read every table, and the given columns with our values.
// ORDERED false: rows that moved (overflow rows) come, in those readers, where they now
// live rather than where their slot is, so only the set of rows is compared.
void expectOthersAgree(const std::string& path, const std::string& table,
                       const std::vector<std::string>& columns, bool ordered = true) {
    auto db = jet::Database::open(path);
    expectWholeFile(*db);
    std::string theirs = mdbReaderRows(path, table, columns);
    std::string ours = expectedRows(*db, table, columns);
    // Whole lines are sorted and duplicates stay, so a row that is lost or read twice is still
    // noticed; only the order is given up.
    if (!ordered) {
        auto sorted = [](const std::string& text) {
            std::vector<std::string> lines;
            std::stringstream in(text);
            for (std::string l; std::getline(in, l);) {
                lines.push_back(l);
            }
            std::sort(lines.begin(), lines.end());
            std::string out;
            for (const auto& l : lines) {
                out += l + "\n";
            }
            return out;
        };
        theirs = sorted(theirs);
        ours = sorted(ours);
    }
    if (theirs != ours) {
        // The form of mismatch with four iterators copes with texts of different lengths. If one
        // text is the beginning of the other, the position is the end of the shorter one.
        size_t at = static_cast<size_t>(
            std::mismatch(theirs.begin(), theirs.end(), ours.begin(), ours.end()).first -
            theirs.begin());
        // Shows up to 200 bytes before the difference and as many after: at byte 1000 the window
        // is 800 to 1199. The start cannot lie past the end of either text, because the difference
        // is found within or at the end of the shorter, so substr does not throw.
        size_t from = at > 200 ? at - 200 : 0;
        ADD_FAILURE() << "mdb-reader reads differently at byte " << at << ":\n"
                      << theirs.substr(from, 400) << "\nexpected:\n"
                      << ours.substr(from, 400);
    }
    for (const auto& name : db->tableNames(false)) {
        std::string json = run("mdb-json '" + path + "' '" + name + "' 2>&1");
        // The text "<exit" in the output is taken as the sign that the command failed.
        EXPECT_EQ(json.find("<exit"), std::string::npos) << name << ": " << json.substr(0, 300);
        size_t lines = static_cast<size_t>(std::count(json.begin(), json.end(), '\n'));
        // One line per row is expected. Newlines inside values do not disturb the count because
        // mdb-json escapes them, while a warning on standard error, merged in above, adds a line
        // and fails the test.
        EXPECT_EQ(lines, readAll(*db, name).size()) << name;
    }
    // mdb-json's text of every value of the given columns, row by row.
    auto def = db->table(table);
    // Standard error is left out this time, since the output is cut into rows and a stray message
    // would shift them.
    std::string json = run("mdb-json '" + path + "' '" + table + "'");
    auto rows = readAll(*db, table);
    size_t at = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        size_t end = json.find('\n', at);
        // In order, each row is looked up in its own line only. Unordered, the whole output is
        // searched, which shows that the value is there somewhere but not in which row.
        std::string line = ordered ? json.substr(at, end - at) : json;
        at = end + 1;
        for (const auto& c : columns) {
            const Value& v = rows[r][static_cast<size_t>(def->columnIndex(c))];
            // Only text is checked here; nulls, numbers and flags were already compared through
            // mdb-reader.
            if (auto* s = std::get_if<std::string>(&v)) {
                std::string field = jsonString(c, true) + ":" + jsonString(*s, true);
                EXPECT_NE(line.find(field), std::string::npos) << "row " << r << ": " << field;
            }
        }
    }
}

// Runs the default update mode over several fixtures and asks all three readers for the result.
// The size check at the end is what tells a compact rewrite from one that leaves much empty space.
TEST(WriteUpgrade, OlderFormatsReadBackEverywhere) {
    for (const char* name :
         {"older-format.mdb", "older-format-port-callid.mdb", "no-macro-table.mdb"}) {
        SCOPED_TRACE(name);
        jettest::ScratchDir dir;
        std::string path = copyTo(dir, traces(name), "t.mdb");
        upgrade(path);
        expectUpgraded(traces(name), path);
        expectOthersAgree(path, "tblTraces",
                          {"Process", "Source", "Component", "jolIndex", "Notes", "Highlight"});
        // Filled compactly: the file grows by little more than the keys themselves.
        auto grown = std::filesystem::file_size(path) - std::filesystem::file_size(traces(name));
        size_t rows = readAll(*jet::Database::open(path), "tblTraces").size();
        // The allowance is 64 bytes per row plus eight pages: 1000 rows may add 64000 bytes and
        // those pages. Both sizes are unsigned, so a file that became smaller would wrap to a huge
        // difference and fail too.
        EXPECT_LT(grown, rows * 64 + 8 * jet::kPageSize) << grown;
    }
}

// Forces the mode in which rows stay at their slots, so a row that no longer fits must be moved to
// another page. The data is checked after the upgrade and again after a second pass over rows that
// may have moved already.
TEST(WriteUpgrade, InPlaceUpdateMovesRowsThatOutgrowTheirPage) {
    jettest::ScratchDir dir;
    std::string path = copyTo(dir, traces("older-format.mdb"), "t.mdb");
    upgrade(path, {}, jet::UpdateMode::InPlace);
    expectUpgraded(traces("older-format.mdb"), path);
    expectOthersAgree(path, "tblTraces", {"Process", "Trace", "jolIndex"}, false);
    // Second pass: every key much longer, so most rows move again.
    {
        jet::Transaction txn(path);
        jet::Writer w(txn);
        auto def = txn.database().table("tblTraces");
        auto key = static_cast<size_t>(def->columnIndex("jolIndex"));
        w.updateRows(
            "tblTraces",
            [&](std::vector<Value>& row) {
                // 150 characters plus at most 10 of the old key make 160, exactly the length given
                // to jolIndex in upgrade(). A longer value would not fit the column.
                row[key] = std::string(150, 'x') + jettest::text(row[key]).substr(0, 10);
                return true;
            },
            jet::UpdateMode::InPlace);
        txn.commit();
    }
    auto db = jet::Database::open(path);
    for (const auto& row : readAll(*db, "tblTraces")) {
        ASSERT_EQ(
            jettest::text(row[static_cast<size_t>(db->table("tblTraces")->columnIndex("jolIndex"))])
                .substr(0, 150),
            std::string(150, 'x'));
    }
    expectOthersAgree(path, "tblTraces", {"Trace", "jolIndex"}, false);
}

// A table whose rows Jet has already moved (overflow rows): rewriting it, either way,
// reads every row once and writes it back with the change.
TEST(WriteRows, UpdatesOfATableWithMovedRows) {
    for (auto mode : {jet::UpdateMode::Compact, jet::UpdateMode::InPlace}) {
        jettest::ScratchDir dir;
        std::string path = copyTo(dir, jettest::fixture("access/overflowTestV2000.mdb"), "t.mdb");
        auto before = readAll(*jet::Database::open(path), "Table1");
        // With no rows, all the loops below would pass without checking anything.
        ASSERT_FALSE(before.empty());
        {
            jet::Transaction txn(path);
            jet::Writer w(txn);
            w.updateRows(
                "Table1",
                [](std::vector<Value>& row) {
                    // Thirty more characters per row force the rows to be stored again at a
                    // greater length, both the moved ones and those still in place.
                    row[1] = jettest::text(row[1]) + std::string(30, '+');
                    return true;
                },
                mode);
            txn.commit();
        }
        auto db = jet::Database::open(path);
        auto after = readAll(*db, "Table1");
        ASSERT_EQ(after.size(), before.size());
        for (size_t r = 0; r < before.size(); ++r) {
            // The same edit is made to the rows read beforehand, and whole rows are compared by
            // position. Both modes must therefore keep the order in which our reader returns rows.
            before[r][1] = jettest::text(before[r][1]) + std::string(30, '+');
            EXPECT_EQ(after[r], before[r]) << "row " << r;
        }
        expectOthersAgree(path, "Table1", {"data1", "data3", "data10"}, false);
    }
}

// A change that names the columns it reads and sets sees only those (the rest null),
// and every other column, the Memo too, keeps its stored bytes; a row the change does not
// take stays as it was; a column position past the table is refused.
TEST(WriteRows, UpdateOfNamedColumnsReadsAndRewritesOnlyThose) {
    jettest::ScratchDir dir;
    std::string path = copyTo(dir, traces("older-format.mdb"), "t.mdb");
    std::vector<std::vector<Value>> before;
    // Collects the stored field bytes of Trace for each row rather than its text. For a text kept
    // outside the row these bytes say where it lies, so a value written again elsewhere would show
    // up even if its text were the same.
    auto traceFields = [](const jet::Database& db) {
        auto def = db.table("tblTraces");
        jet::TableReader reader(db, def);
        std::vector<jet::Bytes> fields;
        while (reader.next()) {
            std::span<const uint8_t> b;
            reader.rawBytes(static_cast<size_t>(def->columnIndex("Trace")), b);
            fields.emplace_back(b.begin(), b.end());
        }
        return fields;
    };
    std::vector<jet::Bytes> fieldsBefore;
    size_t process = 0;
    size_t level = 0;
    size_t trace = 0;
    {
        jet::Transaction txn(path);
        jet::Writer w(txn);
        auto def = txn.database().table("tblTraces");
        process = static_cast<size_t>(def->columnIndex("Process"));
        level = static_cast<size_t>(def->columnIndex("TraceLevel"));
        trace = static_cast<size_t>(def->columnIndex("Trace"));
        before = readAll(txn.database(), "tblTraces");
        fieldsBefore = traceFields(txn.database());
        try {
            // Positions count from zero, so the number of columns is the first position past the
            // table. The statement must be refused, and the transaction is then used for the real
            // update.
            w.updateRows("tblTraces", {{process}, {def->columns().size()}},
                         [](std::vector<Value>&) { return true; });
            ADD_FAILURE() << "a column past the table was taken";
        } catch (const jet::Error& e) {
            EXPECT_EQ(e.number(), jet::err::kInvalidArgument);
        }
        size_t row = 0;
        size_t unreadSeen = 0;
        size_t n = w.updateRows("tblTraces", {{level}, {process}}, [&](std::vector<Value>& values) {
            // Process is listed only as a column to set and Trace is not listed at all, so neither
            // may arrive with a value. Only TraceLevel, the one column to be read, is filled in.
            if (!jet::isNull(values[process]) || !jet::isNull(values[trace])) {
                ++unreadSeen;
            }
            // Rows 0, 3, 6 and so on are declined. The value is assigned first on purpose:
            // returning false must discard it, and the comparison after the commit would reveal
            // "ignored" if it did not.
            if (row++ % 3 == 0) {
                values[process] = std::string("ignored");
                return false;
            }
            values[process] = "L" + asText(values[level]);
            return true;
        });
        EXPECT_EQ(unreadSeen, 0u);
        // The returned count covers only the accepted rows. (size + 2) / 3 rounds a third upwards:
        // with 10 rows, 0, 3, 6 and 9 are declined, 12 / 3 is 4, and 6 changes are reported.
        EXPECT_EQ(n, before.size() - (before.size() + 2) / 3);
        txn.commit();
    }
    auto db = jet::Database::open(path);
    auto after = readAll(*db, "tblTraces");
    ASSERT_EQ(after.size(), before.size());
    for (size_t r = 0; r < before.size(); ++r) {
        if (r % 3 != 0) {
            before[r][process] = "L" + asText(before[r][level]);
        }
        EXPECT_EQ(after[r], before[r]) << "row " << r;
    }
    EXPECT_EQ(traceFields(*db), fieldsBefore);  // the long values were not written again
    expectOthersAgree(path, "tblTraces", {"Process", "TraceLevel", "Trace"}, true);
}

// Replaced long values give their pages back: rewriting every Trace again and again
// leaves the file the size the first rewrite made it.
TEST(WriteRows, ReplacedLongValuesAreFreed) {
    for (auto mode : {jet::UpdateMode::Compact, jet::UpdateMode::InPlace}) {
        jettest::ScratchDir dir;
        std::string path = copyTo(dir, traces("older-format.mdb"), "t.mdb");
        std::vector<uintmax_t> sizes;
        // Each round is a transaction of its own, so pages freed by one commit have to be found
        // and used again by the next one.
        for (int round = 0; round < 4; ++round) {
            jet::Transaction txn(path);
            jet::Writer w(txn);
            auto def = txn.database().table("tblTraces");
            auto trace = static_cast<size_t>(def->columnIndex("Trace"));
            w.updateRows(
                "tblTraces",
                [&](std::vector<Value>& row) {
                    // The repeated part is 900, 1600, 2300 and then 3000 characters long, and its
                    // letter changes from a to d, so text from an earlier round cannot pass for
                    // the current one. The Process name is added so that rows differ.
                    row[trace] =
                        std::string(900 + static_cast<size_t>(round) * 700,
                                    static_cast<char>('a' + round)) +
                        "|" + jettest::text(row[static_cast<size_t>(def->columnIndex("Process"))]);
                    return true;
                },
                mode);
            txn.commit();
            sizes.push_back(std::filesystem::file_size(path));
        }
        // Each round's texts are longer than the last, so the file may grow by the
        // difference, but not by the old texts kept as well.
        auto db = jet::Database::open(path);
        auto rows = readAll(*db, "tblTraces");
        size_t textBytes = 0;
        for (const auto& r : rows) {
            // Texts this long are stored uncompressed, two bytes per character, hence the factor
            // of two on these ASCII strings.
            textBytes +=
                2 *
                jettest::text(r[static_cast<size_t>(db->table("tblTraces")->columnIndex("Trace"))])
                    .size();
        }
        // The limit is the original size, the final texts once, and 64 pages for everything else.
        // Keeping the texts of the earlier rounds as well would go beyond it once there are enough
        // rows.
        EXPECT_LT(sizes.back(), std::filesystem::file_size(traces("older-format.mdb")) + textBytes +
                                    64 * jet::kPageSize)
            << sizes[0] << " " << sizes[1] << " " << sizes[2] << " " << sizes[3];
        expectOthersAgree(path, "tblTraces", {"Process", "Trace"},
                          mode == jet::UpdateMode::Compact);
    }
}

// Inserts 400 rows that cycle through the texts below, then checks them by value, through the
// other readers, and by where their long values are recorded. That last part looks at the file's
// structure, which reading the values back would not test.
TEST(WriteRows, InsertedRowsWithLongValuesOfEverySize) {
    jettest::ScratchDir dir;
    std::string path = copyTo(dir, traces("older-format.mdb"), "t.mdb");
    auto before = readAll(*jet::Database::open(path), "tblTraces");
    std::vector<std::vector<Value>> rows;
    // Inline, one long-value page, a chain of several; compressible and not; null.
    std::vector<std::string> texts = {"short",
                                      std::string(3000, 'a'),
                                      std::string(20000, 'b'),
                                      "caf\xC3\xA9 \xE2\x82\xAC 20 \xE6\x97\xA5",
                                      std::string(5000, 'c') + "\xE2\x82\xAC",
                                      ""};
    {
        jet::Transaction txn(path);
        jet::Writer w(txn);
        auto def = txn.database().table("tblTraces");
        for (size_t i = 0; i < 400; ++i) {
            // The fields start as null, so columns not assigned below are written as null and have
            // to read back so.
            std::vector<Value> row(def->columns().size());
            row[static_cast<size_t>(def->columnIndex("Date"))] =
                jet::DateTime{45000.5 + static_cast<double>(i)};
            // The apostrophe puts a quote character into an ordinary text column.
            row[static_cast<size_t>(def->columnIndex("Process"))] =
                std::string("P'") + std::to_string(i % 7);
            row[static_cast<size_t>(def->columnIndex("TraceNumber"))] = static_cast<int32_t>(i);
            row[static_cast<size_t>(def->columnIndex("TraceLevel"))] = static_cast<int16_t>(i % 11);
            // Rows 8, 17, 26 and so on keep a null Trace. The others get the row number after the
            // text, which makes them all different and turns the empty entry into a short one such
            // as "5".
            if (i % 9 != 8) {
                row[static_cast<size_t>(def->columnIndex("Trace"))] =
                    texts[i % texts.size()] + std::to_string(i);
            }
            rows.push_back(row);
        }
        w.insertRows("tblTraces", rows);
        txn.commit();
    }
    auto db = jet::Database::open(path);
    auto after = readAll(*db, "tblTraces");
    ASSERT_EQ(after.size(), before.size() + rows.size());
    EXPECT_EQ(db->table("tblTraces")->rowCount(), after.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // New rows have to come after all existing ones in read order, so inserted row i is found
        // at before.size() + i.
        ASSERT_EQ(after[before.size() + i], rows[i]) << "row " << i;
    }
    expectOthersAgree(path, "tblTraces", {"Process", "Trace", "TraceNumber", "TraceLevel"});

    // The pages of the new long values are listed in the Trace column's own usage map.
    auto def = db->table("tblTraces");
    // The raw definition is gathered again from its pages because the usage maps of long-value
    // columns are read from those bytes.
    auto raw = jet::TableDef::gather(
        def->definitionPage(), db->pageCount(), [&](uint32_t n) { return db->page(n); }, path);
    auto maps = jet::longValueColumnMaps(raw, "tblTraces");
    // tblTraces has a single long-value column, so the only map has to be that of Trace.
    ASSERT_EQ(maps.size(), 1u);
    auto listedPages = jet::readUsageMap(db->file(), maps[0].owned, def->definitionPage());
    std::set<uint32_t> listed(listedPages.begin(), listedPages.end());
    jet::TableReader reader(*db, def);
    size_t outside = 0;
    size_t row = 0;
    while (reader.next()) {
        std::span<const uint8_t> field;
        // The order of the tests matters. The counter must advance for every row, including the
        // old ones, and the first four bytes may be read only once rawBytes has returned a field.
        // When the top bit of that word is set, the text is stored in the row itself and no page
        // needs to be listed.
        if (row++ >= before.size() &&
            reader.rawBytes(static_cast<size_t>(def->columnIndex("Trace")), field) &&
            (jet::rd32(field.data()) & 0x80000000u) == 0) {
            ++outside;
            // The second word holds the page number above an eight-bit row number: 0x00012305
            // means row 5 on page 0x123. The shift leaves the page, which must be in the map.
            EXPECT_EQ(listed.count(jet::rd32(field.data() + 4) >> 8), 1u);
        }
    }
    // Keeps the loop from passing without work. 178 of the new rows carry a text of 3000
    // characters or more, enough to reach this limit easily.
    EXPECT_GT(outside, 100u);
}

TEST(WriteText, StoredFormReadsBackAndCompressesWhenItCan) {
    struct Case {
        std::string text;
        // Whether the stored form should begin with the compression marker when compression is
        // requested.
        bool compressed;
    };
    // The text with an embedded zero is given its length explicitly, because a string built from
    // the bare literal would stop at the zero and test only "a".
    const std::vector<Case> cases = {
        {"", false},
        {"ab", false},  // the marker would make it no shorter
        {"abc", true},
        {std::string(1024, 'y'), true},
        {std::string("a\0bc", 4), false},  // a 00 unit cannot be stored compressed
        {"Mail_Srv.exe_3_Misc", true},
        {"caf\xC3\xA9 na\xC3\xAFve", true},                   // Latin-1 fits one byte
        {"price \xE2\x82\xAC 20 and more plain text", true},  // one two-byte run inside
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", false},      // nothing to gain
        {"emoji \xF0\x9F\x98\x80 end", false},  // U+DE00: a low byte 00 would read as a switch
        {std::string(1025, 'x'), false},        // longer than Jet compresses
    };
    for (const auto& c : cases) {
        jet::Bytes stored = jet::encodeText(c.text, true);
        EXPECT_EQ(jet::decodeJetText(stored), c.text) << c.text;
        // Compressed text starts with FF FE, which costs two bytes. "ab" would take 2 + 2 bytes,
        // the same as its plain form, and stays plain; "abc" takes 2 + 3 instead of 6 and is
        // marked. The size test covers the empty text, which has no bytes to look at.
        bool marked = stored.size() >= 2 && stored[0] == 0xFF && stored[1] == 0xFE;
        EXPECT_EQ(marked, c.compressed) << c.text;
        // The plain form has to decode as well, so the reader must tell the two forms apart from
        // the bytes alone.
        EXPECT_EQ(jet::decodeJetText(jet::encodeText(c.text, false)), c.text);
    }
}

// Runs upgrade() in a child killed at its Nth page write; returns false once the child
// got through without being killed.
bool killedAt(const std::string& path, uint64_t n,
              const std::function<void(const std::string&, jet::TransactionOptions)>& change) {
    // The change runs in a child process because SIGKILL ends it with no destructor or cleanup
    // running, as in a real crash. The child leaves through _exit, so it neither carries on with
    // the tests nor flushes output buffers copied from the parent.
    pid_t pid = ::fork();
    if (pid == 0) {
        jet::TransactionOptions o;
        o.killAtWrite = n;
        o.maxDirtyPages = 8;  // many writes, so that kills land between many steps
        try {
            // An exception must not escape into the test framework's copy inside the child. It
            // becomes exit code 2, which the parent reports as a failure.
            change(path, o);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A normal exit means the change needed fewer than n writes, which tells the calling loop to
    // stop. An exit code other than 0 is recorded as a failure and also ends the loop.
    if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
        return false;
    }
    // Death by any other signal, such as a segmentation fault, is recorded as a failure and not
    // counted as an ordinary kill.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    return true;
}

// The lambda is needed because default arguments are not part of a function's type: upgrade itself
// takes three parameters and cannot be stored where two are passed.
bool upgradeKilledAt(const std::string& path, uint64_t n) {
    return killedAt(path, n,
                    [](const std::string& p, jet::TransactionOptions o) { upgrade(p, o); });
}

TEST(WriteSafety, KilledAtEveryWriteLeavesOriginalOrWholeChange) {
    jettest::ScratchDir dir;
    std::string original = traces("older-format.mdb");
    auto originalBytes = readBytes(original);
    std::string done = copyTo(dir, original, "done.mdb");
    // An undisturbed run supplies the size that a completed upgrade should have.
    upgrade(done);
    auto doneBytes = readBytes(done);
    size_t kills = 0;
    // The first 40 writes are tried one by one, then every seventh: 39, 40, 47, 54. The usual way
    // out is the break below, at the first n that the change finishes without reaching; the upper
    // limit only stops a loop that would not end.
    for (uint64_t n = 1; n < 100000; n += (n < 40 ? 1 : 7)) {
        std::string path = dir.file("k" + std::to_string(n) + ".mdb");
        std::filesystem::copy_file(original, path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        bool killed = upgradeKilledAt(path, n);
        // Read straight after the kill, before any new transaction touches the file, because a
        // reader opening it at this moment has to find it whole already.
        auto now = readBytes(path);
        if (killed) {
            ++kills;
            // The working copy the killed change left is gone after the next change starts.
            jet::Transaction(path).rollback();
            // Working copies are recognised by ".write-" in their name. Opening and rolling back
            // the transaction above must have removed the one left by the killed child.
            for (const auto& e : std::filesystem::directory_iterator(dir.file(""))) {
                EXPECT_EQ(e.path().filename().string().find(".write-"), std::string::npos);
            }
            if (now != originalBytes) {
                // The whole change (its catalogue row carries the time it was made).
                ASSERT_EQ(now.size(), doneBytes.size()) << "kill at write " << n;
                expectUpgraded(original, path);
            }
        } else {
            ASSERT_EQ(now.size(), doneBytes.size());
            expectUpgraded(original, path);
            // The change got through, so larger values of n would only repeat this same run.
            break;
        }
        std::filesystem::remove(path);
    }
    // If the kill option stopped working, the first run would finish and the loop would end at
    // once without testing anything; this count catches that.
    EXPECT_GT(kills, 20u);
}

// A change that frees the pages at the end of the file, which are cut off: killed at any
// write, the file is the original or exactly the whole change.
TEST(WriteSafety, KilledWhileTheFileIsCutLeavesOriginalOrWholeChange) {
    jettest::ScratchDir dir;
    // The 2000 inserted rows need new pages, and clearing Source in every row then shrinks them so
    // that pages become free again within the same transaction. Both the kill runs and the
    // reference run use this one function.
    auto growAndShrink = [](const std::string& path, jet::TransactionOptions o) {
        jet::Transaction txn(path, o);
        jet::Writer w(txn);
        auto def = txn.database().table("tblTraces");
        auto source = static_cast<size_t>(def->columnIndex("Source"));
        std::vector<std::vector<Value>> rows(2000, std::vector<Value>(def->columns().size()));
        for (auto& r : rows) {
            r[source] = std::string(50, 's');
        }
        w.insertRows("tblTraces", rows);
        w.updateRows("tblTraces", [&](std::vector<Value>& row) {
            row[source] = Value{};
            return true;
        });
        txn.commit();
    };
    std::string original = traces("older-format.mdb");
    auto originalBytes = readBytes(original);
    std::string done = copyTo(dir, original, "done.mdb");
    growAndShrink(done, {});
    auto doneBytes = readBytes(done);
    expectWholeFile(*jet::Database::open(done));
    size_t kills = 0;
    for (uint64_t n = 1; n < 100000; n += (n < 40 ? 1 : 5)) {
        std::string path = copyTo(dir, original, "k" + std::to_string(n) + ".mdb");
        bool killed = killedAt(path, n, growAndShrink);
        auto now = readBytes(path);
        // Exact bytes can be compared here, unlike after upgrade(), because no table is created
        // and so no catalogue row with a time is written. Any mixture of old and new pages matches
        // neither file.
        ASSERT_TRUE(now == originalBytes || now == doneBytes) << "kill at write " << n;
        std::filesystem::remove(path);
        if (!killed) {
            ASSERT_EQ(now, doneBytes);
            break;
        }
        ++kills;
    }
    EXPECT_GT(kills, 20u);
}

// Every row's bookmark flipped where it lies, through the working copy (more pages change
// than a small change takes): killed at any write, the file is the original or exactly the
// whole change, and mdbtools reads it as one or the other.
TEST(WriteSafety, KilledWhileBitsOfEveryPageFlipLeavesOriginalOrWholeChange) {
    jettest::ScratchDir dir;
    auto flipAll = [](const std::string& path, jet::TransactionOptions o) {
        std::vector<uint32_t> slots;
        {
            auto db = jet::Database::open(path);
            jet::TableReader reader(*db, db->table("tblTraces"));
            while (reader.next()) {
                slots.push_back(reader.pageNumber() << 8 | reader.rowNumber());
            }
        }
        jet::Transaction txn(path, o);
        jet::Writer w(txn);
        const auto highlight =
            static_cast<size_t>(txn.database().table("tblTraces")->columnIndex("Highlight"));
        w.setFlagsAt("tblTraces", slots, {highlight}, [](size_t i, size_t) { return i % 3 != 1; });
        txn.commit();
    };
    std::string original = traces("newer-format.mdb");
    auto originalBytes = readBytes(original);
    std::string done = copyTo(dir, original, "done.mdb");
    struct stat before {};
    ::stat(done.c_str(), &before);
    flipAll(done, {.maxDirtyPages = 8});
    struct stat after {};
    ::stat(done.c_str(), &after);
    EXPECT_NE(after.st_ino, before.st_ino);  // the working copy took the file's place
    auto doneBytes = readBytes(done);
    ASSERT_NE(doneBytes, originalBytes);
    const auto exported = [](const std::string& path) {
        return run("mdb-export '" + path + "' tblTraces 2>&1");
    };
    const std::string oldExport = exported(original);
    const std::string newExport = exported(done);
    ASSERT_NE(oldExport, newExport);
    size_t kills = 0;
    for (uint64_t n = 1; n < 100000; n += (n < 40 ? 1 : 5)) {
        std::string path = copyTo(dir, original, "k" + std::to_string(n) + ".mdb");
        bool killed = killedAt(path, n, flipAll);
        auto now = readBytes(path);
        ASSERT_TRUE(now == originalBytes || now == doneBytes) << "kill at write " << n;
        const std::string text = exported(path);
        EXPECT_TRUE(text == oldExport || text == newExport) << "kill at write " << n;
        std::filesystem::remove(path);
        if (!killed) {
            ASSERT_EQ(now, doneBytes);
            break;
        }
        ++kills;
    }
    EXPECT_GT(kills, 10u);
}

// A statement that fails midway is undone to what the statements before it left, whether
// it is the first change of the unit (its pages' before-images come from the original
// file) or follows others that changed the same pages; also with a tiny page cache, so
// that the failing statement had written pages out already.
TEST(WriteSafety, FailedUpdateIsUndoneToWhatEarlierStatementsLeft) {
    struct Case {
        bool earlier;
        size_t cache;
    };
    // Each combination gets a new copy. With two dirty pages allowed, the failing statement has to
    // write pages out before it fails, so the undo cannot consist of dropping cached pages alone.
    for (const Case c : {Case{false, 16384}, Case{true, 16384}, Case{false, 2}, Case{true, 2}}) {
        SCOPED_TRACE(std::to_string(c.earlier) + " " + std::to_string(c.cache));
        jettest::ScratchDir dir;
        std::string path = copyTo(dir, traces("older-format.mdb"), "t.mdb");
        std::vector<std::vector<Value>> expected;
        {
            jet::TransactionOptions options;
            options.maxDirtyPages = c.cache;
            jet::Transaction txn(path, options);
            jet::Writer w(txn);
            auto def = txn.database().table("tblTraces");
            auto process = static_cast<size_t>(def->columnIndex("Process"));
            auto trace = static_cast<size_t>(def->columnIndex("Trace"));
            // The earlier statements alter rows and add two, so the failing update meets pages
            // that already differ from the original file. Undoing it must bring back these
            // versions, not the ones on disk.
            if (c.earlier) {
                w.updateRows("tblTraces", [&](std::vector<Value>& row) {
                    row[process] = jettest::text(row[process]) + "-1";
                    return true;
                });
                std::vector<Value> extra(def->columns().size());
                extra[process] = std::string("added");
                w.insertRows("tblTraces", {extra, extra});
            }
            // Taken inside the transaction after the earlier statements, so it holds exactly the
            // state that the failed one must return to.
            expected = readAll(txn.database(), "tblTraces");
            size_t seen = 0;
            try {
                w.updateRows("tblTraces", [&](std::vector<Value>& row) {
                    // With 101 rows, 50 are changed and the 51st call throws. The statement thus
                    // fails with real work behind it, including new pages for the 2000-character
                    // texts.
                    if (++seen > expected.size() / 2) {
                        throw jet::Error(jet::err::kInvalidArgument, "stop");
                    }
                    row[trace] = std::string(2000, 'w');
                    return true;
                });
                ADD_FAILURE() << "the update did not fail";
            } catch (const jet::Error& e) {
                EXPECT_EQ(std::string(e.what()).find("stop") != std::string::npos, true);
            }
            // Checked before anything else is done in the transaction: the undo has to be complete
            // as soon as the exception arrives, not only after commit.
            ASSERT_EQ(readAll(txn.database(), "tblTraces"), expected);
            // The unit goes on after the failure.
            w.updateRows("tblTraces", [&](std::vector<Value>& row) {
                row[process] = jettest::text(row[process]) + "-2";
                return true;
            });
            txn.commit();
        }
        for (auto& row : expected) {
            // Position 1 is Process, which is confirmed below once the file is open. A name X ends
            // as "X-2", or as "X-1-2" when the earlier statements ran, and the added rows become
            // "added-2".
            row[1] = jettest::text(row[1]) + "-2";
        }
        auto db = jet::Database::open(path);
        ASSERT_EQ(db->table("tblTraces")->columnIndex("Process"), 1);
        EXPECT_EQ(readAll(*db, "tblTraces"), expected);
        expectWholeFile(*db);
    }
}

TEST(WriteSafety, RefusedChangesLeaveTheFileAsItWas) {
    jettest::ScratchDir dir;
    std::string original = traces("older-format.mdb");
    auto bytes = readBytes(original);
    // Runs the upgrade expecting the given error number, then checks that the bytes are unchanged
    // and that the folder holds one entry. The database must therefore be alone in its folder,
    // which is why each case below makes one of its own.
    auto expectRefused = [&](const std::string& path, int32_t number, jet::TransactionOptions o) {
        try {
            upgrade(path, o);
            ADD_FAILURE() << "no error";
        } catch (const jet::Error& e) {
            EXPECT_EQ(e.number(), number) << e.what();
        }
        EXPECT_EQ(readBytes(path), bytes);
        size_t entries = 0;
        for (const auto& e :
             std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
            (void)e;
            ++entries;
        }
        EXPECT_EQ(entries, 1u) << "a working copy was left behind";
    };
    {
        jettest::ScratchDir sub;
        std::string path = copyTo(sub, original, "ro.mdb");
        ::chmod(path.c_str(), 0444);
        expectRefused(path, jet::err::kReadOnly, {});
    }
    {
        // The folder itself loses its write permission here, while the file stays writable. A
        // working copy cannot be created beside it, so the change has to be refused even so.
        auto folder =
            std::filesystem::temp_directory_path() / ("jetro_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::string path = (folder / "t.mdb").string();
        std::filesystem::copy_file(original, path);
        ::chmod(path.c_str(), 0644);
        ::chmod(folder.c_str(), 0555);
        expectRefused(path, jet::err::kReadOnly, {});
        ::chmod(folder.c_str(), 0755);
        // The folder must be writable again before this call, since removing a file needs write
        // permission on the folder that holds it.
        std::filesystem::remove_all(folder);
    }
    {
        jettest::ScratchDir sub;
        std::string path = copyTo(sub, original, "big.mdb");
        jet::TransactionOptions o;
        // Leaves room for just one page more than the file has: a file of 100 pages may reach 101.
        // The upgrade needs more than that for its new table, index and keys.
        o.maxPages = static_cast<uint32_t>(bytes.size() / jet::kPageSize) + 1;
        expectRefused(path, jet::err::kTooLarge, o);
    }
}

// A commit that put a new file at the given path would replace the link and leave the real file
// unchanged. Both are checked: the link is still a link, and the file behind it has the upgrade.
TEST(WriteSafety, ThroughASymbolicLinkTheFileItNamesChanges) {
    jettest::ScratchDir dir;
    std::string file = copyTo(dir, traces("older-format.mdb"), "real.mdb");
    std::string link = dir.file("link.mdb");
    std::filesystem::create_symlink(file, link);
    upgrade(link);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    expectUpgraded(traces("older-format.mdb"), file);
}

TEST(WriteSafety, OneChangeAtATime) {
    jettest::ScratchDir dir;
    std::string path = copyTo(dir, traces("older-format.mdb"), "t.mdb");
    // Held open while the second transaction is tried, which has to fail at construction with kIo
    // rather than wait.
    jet::Transaction first(path);
    try {
        jet::Transaction second(path);
        ADD_FAILURE() << "two changes at once";
    } catch (const jet::Error& e) {
        EXPECT_EQ(e.number(), jet::err::kIo);
    }
    first.rollback();
    // The check is that this constructor does not throw. The transaction is then dropped without a
    // commit.
    jet::Transaction third(path);  // free again
}

TEST(WriteSafety, FullDiskLeavesTheFileAsItWas) {
    auto folder =
        std::filesystem::temp_directory_path() / ("jetfull_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string original = traces("older-format.mdb");
    auto bytes = readBytes(original);
    // Room for the file and a little more, not for a second copy.
    std::string size = "size=" + std::to_string(bytes.size() + 64 * 1024);
    // Mounting needs privileges that an ordinary user lacks. In that case the folder is removed
    // and the test is skipped, not failed.
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) != 0) {
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    }
    std::string path = (folder / "t.mdb").string();
    std::filesystem::copy_file(original, path);
    ::chmod(path.c_str(), 0644);
    try {
        upgrade(path);
        ADD_FAILURE() << "no error";
    } catch (const jet::Error& e) {
        EXPECT_EQ(e.number(), jet::err::kIo) << e.what();
    }
    EXPECT_EQ(readBytes(path), bytes);
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        (void)e;
        ++entries;
    }
    // Only the database may be left; an unfinished working copy would go on taking up space on a
    // disk that is already full.
    EXPECT_EQ(entries, 1u);
    ::umount(folder.c_str());
    // Must come after the unmount, because a folder with something mounted on it cannot be
    // removed.
    std::filesystem::remove_all(folder);
}

// Creates a table in an empty database, fills it and adds its indexes, all in one transaction.
// Each later step therefore works on structures that exist only in that uncommitted change.
TEST(WriteSchema, CreatedTableOfEveryTypeReadsBackEverywhere) {
    jettest::ScratchDir dir;
    std::string path = copyTo(dir, jettest::fixture("access/empty2000.mdb"), "t.mdb");
    std::vector<jet::ColumnSpec> columns = {
        {"ID", jet::ColumnType::Long, 0, false, true},
        {"Flag", jet::ColumnType::Boolean},
        {"Small", jet::ColumnType::Byte},
        {"Count", jet::ColumnType::Integer},
        {"Amount", jet::ColumnType::Currency},
        {"Ratio", jet::ColumnType::Single},
        {"Value", jet::ColumnType::Double},
        {"When", jet::ColumnType::DateTime},
        {"Name", jet::ColumnType::Text, 40},
        {"Raw", jet::ColumnType::Binary, 16},
        {"Body", jet::ColumnType::Memo},
        {"Blob", jet::ColumnType::OLE},
    };
    std::vector<std::vector<Value>> rows;
    for (int i = 0; i < 300; ++i) {
        // Field 0 stays null, leaving the table to number the ID column itself.
        std::vector<Value> r(columns.size());
        r[1] = i % 2 == 0;
        // The cast wraps at 256, so row 256 stores 0 again and the full range of a byte is
        // covered.
        r[2] = static_cast<uint8_t>(i);
        r[3] = static_cast<int16_t>(-i);
        r[4] = jet::Currency{i * 12345};
        r[5] = static_cast<float>(i) / 4;
        // Quarters, like the halves in the next line, are exact in binary, so the values can be
        // compared for equality after reading.
        r[6] = i * 1.5;
        r[7] = jet::DateTime{40000.25 + i};
        // Every fifth name is null; the others contain an apostrophe and double quotes, which the
        // JSON comparison has to escape correctly.
        r[8] = i % 5 == 0 ? Value{} : Value{"name " + std::to_string(i) + " O'Brien \"q\""};
        // The zero byte and the FF byte show that binary data is neither cut at a zero nor treated
        // as text.
        r[9] = jet::Bytes{static_cast<uint8_t>(i), 0, 0xFF};
        // Lengths climb by 37 a row and wrap at 9000: row 243 has 8991 characters before "end" and
        // row 244 only 28. This covers texts from very short to larger than one page.
        r[10] = std::string(static_cast<size_t>(i * 37 % 9000), 'm') + "end";
        // Row 0 has length zero, so an empty value must come back as empty bytes and not as null.
        r[11] = jet::Bytes(static_cast<size_t>(i * 53 % 7000), static_cast<uint8_t>(i));
        rows.push_back(r);
    }
    {
        jet::Transaction txn(path);
        jet::Writer w(txn);
        w.createTable("tblAll", columns);
        w.insertRows("tblAll", rows);
        // Both indexes are made after the rows exist, so they are built from stored data. The
        // second one covers Name, which is null in every fifth row, together with Count.
        w.createIndex("tblAll", {"PrimaryKey", {{"ID", true}}, true, true});
        w.createIndex("tblAll", {"byName", {{"Name", false}, {"Count", true}}});
        txn.commit();
    }
    auto db = jet::Database::open(path);
    auto got = readAll(*db, "tblAll");
    ASSERT_EQ(got.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i][0] = static_cast<int32_t>(i + 1);  // numbered by the table
        EXPECT_EQ(got[i], rows[i]) << "row " << i;
    }
    auto def = db->table("tblAll");
    // After 300 rows this is 300, the last number given out, not 301.
    EXPECT_EQ(def->nextAutoNumber(), rows.size());
    for (const auto& idx : def->realIndexes()) {
        EXPECT_TRUE(jet::checkIndex(*db, def, idx).ok());
    }
    // Only columns for which jsonValue has an exact form are listed; the types left out are
    // covered by the row comparison above.
    expectOthersAgree(path, "tblAll", {"ID", "Flag", "Small", "Count", "Name", "Body"});
    EXPECT_NE(run("mdb-schema '" + path + "' 2>&1").find("tblAll"), std::string::npos);
}

// Tries several refused additions within one open transaction and then lets it end without a
// commit, so the file has to stay byte for byte the same.
TEST(WriteSchema, AddColumnErrors) {
    jettest::ScratchDir dir;
    std::string path = copyTo(dir, traces("older-format.mdb"), "t.mdb");
    auto bytes = readBytes(path);
    {
        jet::Transaction txn(path);
        jet::Writer w(txn);
        // Returns the error number, or 0 when the column was accepted, so an addition that wrongly
        // succeeds shows up as a mismatch.
        auto number = [&](const jet::ColumnSpec& spec, const std::string& table = "tblTraces") {
            try {
                w.addColumn(table, spec);
            } catch (const jet::Error& e) {
                return e.number();
            }
            return 0;
        };
        // The existing column is called Trace; the lower-case spelling has to count as the same
        // name.
        EXPECT_EQ(number({"trace", jet::ColumnType::Memo}), jet::err::kDuplicate);
        // A Text length of 0 is refused, and so is 256 in the next line, while upgrade() adds a
        // column of 255.
        EXPECT_EQ(number({"X", jet::ColumnType::Text, 0}), jet::err::kInvalidArgument);
        EXPECT_EQ(number({"X", jet::ColumnType::Text, 256}), jet::err::kInvalidArgument);
        EXPECT_EQ(number({"", jet::ColumnType::Long}), jet::err::kInvalidArgument);
        EXPECT_EQ(number({"X", jet::ColumnType::Long}, "noSuchTable"), jet::err::kTableNotFound);
    }
    EXPECT_EQ(readBytes(path), bytes);
}

}  // namespace

// Rows named by their slots change where they are and nothing else does: a note long enough
// to move its row off its page, a mark on a row Jet had already moved, the index kept; the
// change commits in place; a slot that holds no row fails the statement, which then
// changes nothing at all.
TEST(WriteRows, UpdateOfRowsAtTheirSlots) {
    jettest::ScratchDir dir;
    std::string path = copyTo(dir, traces("newer-format.mdb"), "t.mdb");
    std::vector<uint32_t> slots;
    std::vector<std::vector<Value>> before;
    {
        auto db = jet::Database::open(path);
        jet::TableReader reader(*db, db->table("tblTraces"));
        while (reader.next()) {
            // A slot is the page number shifted up by eight bits with the row number in the low
            // byte: page 0x123, row 5 is 0x12305. Both lists come from the same read order, so
            // slots[i] belongs to before[i].
            slots.push_back(reader.pageNumber() << 8 | reader.rowNumber());
        }
        before = readAll(*db, "tblTraces");
    }
    // The rows picked below include index 2, and slots[1] is used for the failing statement, so at
    // least three rows are needed.
    ASSERT_GE(slots.size(), 3u);
    const std::vector<size_t> chosen = {0, 2, slots.size() - 1};
    const std::string longNote(254, 'n');  // with the pass's digit, the column's 255
    auto def = jet::Database::open(path)->table("tblTraces");
    const size_t highlight = static_cast<size_t>(def->columnIndex("Highlight"));
    const size_t present = static_cast<size_t>(def->columnIndex("NotePresent"));
    const size_t notes = static_cast<size_t>(def->columnIndex("Notes"));
    // The first list, the columns to read, is empty, and the second names the three to set. The
    // callback therefore has to supply all three values and cannot rely on the old ones.
    const jet::Writer::ChangedColumns columns{{}, {highlight, present, notes}};
    for (int pass = 0; pass < 2; ++pass) {  // the second pass changes rows moved by the first
        jet::Transaction txn(path);
        jet::Writer w(txn);
        std::vector<uint32_t> at;
        for (size_t i : chosen) {
            // The slots noted before the first pass are used in both. A row that moved to another
            // page must still be found under its old slot.
            at.push_back(slots[i]);
        }
        // Here i is the position in the list of slots, not the row's place in the table: i of 1 is
        // the row at index 2, which gets the highlight but no note.
        w.updateRowsAt("tblTraces", at, columns, [&](size_t i, std::vector<Value>& row) {
            EXPECT_TRUE(jet::isNull(row[notes]));  // columns not read come as null
            row[highlight] = true;
            row[present] = i != 1;
            row[notes] = i == 1 ? Value{} : Value{longNote + std::to_string(pass)};
        });
        try {
            // The first slot is valid; the second keeps the last row's page but asks for row 0xFE,
            // so 0x12305 becomes 0x123FE. The statement can thus begin with a good row, whose
            // change must not remain after the failure.
            w.updateRowsAt("tblTraces", {slots[1], (slots.back() & ~0xFFu) | 0xFE}, columns,
                           [&](size_t, std::vector<Value>& row) { row[highlight] = true; });
            ADD_FAILURE() << "a slot without a row was taken";
        } catch (const jet::Error& e) {
            EXPECT_EQ(e.number(), jet::err::kInvalidArgument);
        }
        // The transaction is still usable after the refused statement, and the commit keeps what
        // the first one did.
        txn.commit();
        EXPECT_TRUE(txn.committedInPlace());
    }
    auto after = readAll(*jet::Database::open(path), "tblTraces");
    ASSERT_EQ(after.size(), before.size());
    for (size_t k = 0; k < chosen.size(); ++k) {
        auto& row = before[chosen[k]];
        row[highlight] = true;
        row[present] = k != 1;
        row[notes] = k == 1 ? Value{} : Value{longNote + "1"};
    }
    // Rows that were not chosen must equal what was read at the start. Index 1 is among them, so a
    // highlight left there by the failed statement would be found.
    for (size_t r = 0; r < before.size(); ++r) {
        if (r != 0 && r != 2 && r != before.size() - 1) {
            EXPECT_EQ(after[r], before[r]) << "row " << r;
        }
    }
    EXPECT_TRUE(jet::checkFile(path).faults.empty());
    expectOthersAgree(path, "tblTraces", {"Highlight", "NotePresent", "Notes", "Trace"}, false);
}

// Yes/No columns set where the rows lie, by their null-mask bits: rows that held the value
// and rows that did not, a row Jet moved off its page (its bits change where it lives), a
// page with a deleted row, a slot named twice (the last naming counts), rows stored before
// a column was added (no bit to flip: the row update writes them), an indexed column (its
// entries kept exact). A change that only restates the values writes no page; one of rows
// on one page writes that page once. A deleted slot, a slot past the file, a column that is
// not Yes/No fail the statement, which then changes nothing. Every reader agrees after.
TEST(WriteRows, YesNoColumnsSetByTheirBitsWhereTheRowsLie) {
    jettest::ScratchDir dir;
    std::string path = copyTo(dir, traces("newer-format.mdb"), "t.mdb");
    auto def = jet::Database::open(path)->table("tblTraces");
    const size_t highlight = static_cast<size_t>(def->columnIndex("Highlight"));
    const size_t notes = static_cast<size_t>(def->columnIndex("Notes"));
    const size_t number = static_cast<size_t>(def->columnIndex("TraceNumber"));
    const auto slotsOf = [](const std::string& file) {
        auto db = jet::Database::open(file);
        jet::TableReader reader(*db, db->table("tblTraces"));
        std::vector<uint32_t> slots;
        while (reader.next()) {
            slots.push_back(reader.pageNumber() << 8 | reader.rowNumber());
        }
        return slots;
    };
    const std::vector<uint32_t> original = slotsOf(path);
    ASSERT_GT(original.size(), 40u);
    // Rows moved off their page by long notes, a row deleted, a Yes/No column added (the
    // rows stored so far carry no bit for it) and one row added after it (which does).
    uint32_t deletedSlot = original[3];
    int32_t deletedNumber = 0;
    size_t checked = 0;
    {
        jet::Transaction txn(path);
        jet::Writer w(txn);
        const std::vector<uint32_t> moved = {original[0], original[1], original[2]};
        w.updateRowsAt("tblTraces", moved, {{}, {notes}},
                       [&](size_t, std::vector<Value>& row) { row[notes] = std::string(255, 'm'); });
        deletedNumber = std::get<int32_t>(readAll(txn.database(), "tblTraces")[3][number]);
        w.deleteRows("tblTraces", {number},
                     [&](const std::vector<Value>& row) { return row[number] == Value(deletedNumber); });
        w.addColumn("tblTraces", {"Checked", jet::ColumnType::Boolean});
        checked = static_cast<size_t>(txn.database().table("tblTraces")->columnIndex("Checked"));
        std::vector<Value> added(txn.database().table("tblTraces")->columns().size());
        added[number] = int32_t{9000001};
        added[checked] = true;
        w.insertRows("tblTraces", {added});
        txn.commit();
    }
    {
        auto db = jet::Database::open(path);
        const auto page = db->page(original[1] >> 8);
        const jet::RowSlot s =
            jet::rowSlot(page, static_cast<uint16_t>(original[1] & 0xFF), jet::Where{});
        ASSERT_TRUE(s.overflow()) << "the long notes moved no row";
    }
    const std::vector<uint32_t> slots = slotsOf(path);  // the deleted row is gone
    auto rows = readAll(*jet::Database::open(path), "tblTraces");
    ASSERT_EQ(rows.size(), slots.size());
    const auto rowOf = [&](uint32_t slot) {
        return static_cast<size_t>(std::find(slots.begin(), slots.end(), slot) - slots.begin());
    };
    rows[rowOf(original[4])][highlight] = true;  // set below, so that clearing it is a change
    {
        jet::Transaction txn(path);
        jet::Writer w(txn);
        w.setFlagsAt("tblTraces", {original[4]}, {highlight}, [](size_t, size_t) { return true; });
        txn.commit();
    }

    struct Naming {
        uint32_t slot;
        bool value;
    };
    const std::vector<Naming> namings = {
        {original[0], true},    // moved, was No
        {original[1], true},    // moved
        {original[4], false},   // was Yes
        {original[5], false},   // was No already
        {original[2], true},    // moved, named twice: the last naming counts
        {original[6], true},    // on the page of the deleted row
        {original[2], false},
        {slots.back(), true},   // the row added after the column
        {original[7], true},
    };
    const jet::Writer::ChangedColumns onlyChecked{{}, {checked}};
    {
        jet::Transaction txn(path);
        jet::Writer w(txn);
        // Refused statements change nothing.
        const auto before = readAll(txn.database(), "tblTraces");
        const auto refused = [&](std::vector<uint32_t> at, size_t column) {
            try {
                w.setFlagsAt("tblTraces", at, {column}, [](size_t, size_t) { return true; });
            } catch (const jet::Error& e) {
                return e.number();
            }
            return 0;
        };
        EXPECT_EQ(refused({original[0], deletedSlot}, highlight), jet::err::kInvalidArgument);
        EXPECT_EQ(refused({original[0], (txn.pageCount() + 5) << 8}, highlight),
                  jet::err::kInvalidArgument);
        EXPECT_EQ(refused({original[0]}, number), jet::err::kInvalidArgument);
        EXPECT_EQ(refused({original[0]}, checked + 1), jet::err::kInvalidArgument);
        EXPECT_EQ(readAll(txn.database(), "tblTraces"), before);
        EXPECT_EQ(txn.pendingPages(), 0u);

        // Values the rows hold already: no page is written.
        w.setFlagsAt("tblTraces", {original[4], original[5]}, {highlight},
                     [&](size_t i, size_t) { return i == 0; });
        EXPECT_EQ(txn.pendingPages(), 0u);

        std::vector<uint32_t> at;
        for (const Naming& n : namings) {
            at.push_back(n.slot);
        }
        EXPECT_EQ(w.setFlagsAt("tblTraces", at, {highlight},
                               [&](size_t i, size_t) { return namings[i].value; }),
                  namings.size() - 1);
        // The old rows carry no bit for Checked: the row update writes them; the new row's bit
        // is flipped.
        w.setFlagsAt("tblTraces", {original[8], original[0], slots.back()}, {checked},
                     [&](size_t i, size_t) { return i == 1; });
        txn.commit();
        EXPECT_TRUE(txn.committedInPlace());
    }
    for (const Naming& n : namings) {
        rows[rowOf(n.slot)][highlight] = n.value;
    }
    rows[rowOf(original[8])][checked] = false;
    rows[rowOf(original[0])][checked] = true;
    rows[rowOf(slots.back())][checked] = false;
    EXPECT_EQ(readAll(*jet::Database::open(path), "tblTraces"), rows);
    EXPECT_TRUE(jet::checkFile(path).faults.empty());
    expectOthersAgree(path, "tblTraces", {"Highlight", "Checked", "Notes", "Trace"}, false);

    // Rows of one page change that page once; an indexed Yes/No column keeps its index.
    {
        jet::Transaction txn(path);
        jet::Writer w(txn);
        const uint32_t firstPage = slots[10] >> 8;
        std::vector<uint32_t> onPage;
        for (uint32_t s : slots) {
            const bool moved = s == original[0] || s == original[1] || s == original[2];
            if ((s >> 8) == firstPage && !moved && rows[rowOf(s)][highlight] != Value(true)) {
                onPage.push_back(s);
            }
        }
        ASSERT_GE(onPage.size(), 2u);
        w.setFlagsAt("tblTraces", onPage, {highlight}, [](size_t, size_t) { return true; });
        EXPECT_EQ(txn.pendingPages(), 1u);
        for (uint32_t s : onPage) {
            rows[rowOf(s)][highlight] = true;
        }
        w.createIndex("tblTraces", {"Marked", {{"Highlight", true}}});
        w.setFlagsAt("tblTraces", {slots[20], slots[21]}, {highlight},
                     [](size_t i, size_t) { return i == 0; });
        rows[rowOf(slots[20])][highlight] = true;
        rows[rowOf(slots[21])][highlight] = false;
        txn.commit();
    }
    EXPECT_EQ(readAll(*jet::Database::open(path), "tblTraces"), rows);
    EXPECT_TRUE(jet::checkFile(path).faults.empty());
    expectOthersAgree(path, "tblTraces", {"Highlight", "Checked", "Trace"}, false);
}

// create_test.cpp — a database made from nothing: what it holds beside a database Access
// made, what independent readers (mdbtools, mdb-reader) make of it, the refusal of a name
// in use, and creations killed or failing at every write and sync.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "jet/check.h"
#include "jet/create.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/header.h"
#include "jet/tablereader.h"
#include "jet/writer.h"
#include "jet_test_util.h"

namespace {

namespace fs = std::filesystem;
using jet::Value;

constexpr double kCreated = 46391.5;  // 2027-01-04 12:00, fixed so that files compare

const std::vector<std::string> kSystemTables = {"MSysObjects", "MSysACEs", "MSysQueries",
                                                "MSysRelationships"};

jet::CreateOptions fixedDate() {
    jet::CreateOptions o;
    o.created = jet::DateTime{kCreated};
    return o;
}

// What the folder holds besides the file itself: a creation's folder left behind, a
// working copy, a journal.
std::vector<std::string> leftovers(const std::string& folder, const std::string& keep) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().filename() != keep) {
            out.push_back(e.path().filename().string());
        }
    }
    return out;
}

// The SIDs of a column (Owner, SID) as the accounts they are: unmasked with the file's key.
std::vector<jet::Bytes> accounts(const jet::Database& db, const std::string& table,
                                 const std::string& column) {
    std::vector<jet::Bytes> out;
    const auto def = db.table(table);
    const size_t c = static_cast<size_t>(def->columnIndex(column));
    for (const auto& row : jettest::readAll(db, table)) {
        const auto& sid = std::get<jet::Bytes>(row[c]);
        out.push_back(jet::maskSid(db.header().sidKey, sid));
    }
    return out;
}

// The owner of the catalogue's object NAME, unmasked.
jet::Bytes ownerOf(const jet::Database& db, const std::string& name) {
    const auto def = db.table("MSysObjects");
    const size_t nameColumn = static_cast<size_t>(def->columnIndex("Name"));
    const size_t ownerColumn = static_cast<size_t>(def->columnIndex("Owner"));
    for (const auto& row : jettest::readAll(db, "MSysObjects")) {
        if (row[nameColumn] == Value(name)) {
            return jet::maskSid(db.header().sidKey, std::get<jet::Bytes>(row[ownerColumn]));
        }
    }
    return {};
}

jet::Bytes bytesOf(const std::array<uint8_t, 2>& sid) {
    return jet::Bytes(sid.begin(), sid.end());
}

// A system table's layout as a reader needs it: each column's name, type and flags, each
// index's name, key columns and kind (the lengths of Jet's own Binary columns differ: 510 bytes in
// Access's files, where a Binary column has at most 255).
std::vector<std::string> layout(const jet::TableDef& def) {
    std::vector<std::string> out;
    for (const auto& c : def.columns()) {
        out.push_back(c.name + " " + std::to_string(static_cast<int>(c.type)) + " " +
                      (c.type == jet::ColumnType::Binary ? "" : std::to_string(c.length)) +
                      " flags " + std::to_string(c.flags));
    }
    for (const auto& i : def.indexes()) {
        std::string line = "index " + i.name + (i.primary() ? " primary" : "") +
                           (i.unique() ? " unique" : "");
        for (const auto& k : def.realIndexes()[i.realIndex].columns) {
            for (const auto& c : def.columns()) {
                if (c.number == k.columnNumber) {
                    line += " " + c.name;
                }
            }
        }
        out.push_back(line);
    }
    return out;
}

TEST(CreateDatabase, IsAnEmptyJet4DatabaseWithJetsSystemTables) {
    jettest::ScratchDir dir;
    const std::string path = dir.file("new.mdb");
    jet::createDatabase(path, fixedDate());
    EXPECT_TRUE(leftovers(dir.file(""), "new.mdb").empty());

    auto db = jet::Database::open(path);
    EXPECT_TRUE(db->tableNames(false).empty());
    EXPECT_EQ(db->tableNames(true), kSystemTables);
    EXPECT_EQ(db->header().version, 1);
    EXPECT_EQ(db->codePage(), 1252);
    EXPECT_EQ(db->sortOrder(), 0x0409);
    EXPECT_EQ(db->header().created, kCreated);
    const jet::CheckReport report = jet::checkDatabase(*db, 10);
    EXPECT_TRUE(report.ok()) << report.summary();

    // The system tables as Access lays them out, read from a database it made.
    auto access = jet::Database::open(jettest::fixture("access/empty2000.mdb"));
    for (const auto& name : kSystemTables) {
        EXPECT_EQ(layout(*db->table(name)), layout(*access->table(name))) << name;
        EXPECT_TRUE(db->table(name)->systemTable()) << name;
    }
    // The catalogue: the containers under the root, the tables under "Tables", each table's
    // id its definition page; every object a system object.
    std::vector<std::string> entries;
    for (const auto& e : db->catalog()) {
        entries.push_back(e.name + " " + std::to_string(e.id) + " " + std::to_string(e.parentId) +
                          " " + std::to_string(e.type));
        EXPECT_TRUE(e.isSystem()) << e.name;
    }
    EXPECT_EQ(entries, (std::vector<std::string>{
                           "Tables 1 251658240 3", "Databases 2 251658240 3",
                           "Relationships 3 251658240 3", "MSysDb 0 251658242 2",
                           "MSysObjects 2 251658241 1", "MSysACEs 3 251658241 1",
                           "MSysQueries 4 251658241 1", "MSysRelationships 5 251658241 1"}));
    // The owners and rights name Jet's own accounts once unmasked.
    const std::vector<jet::Bytes> owners = accounts(*db, "MSysObjects", "Owner");
    const jet::Bytes engine = bytesOf(jet::kEngineSid);
    const jet::Bytes admin = bytesOf(jet::kAdminUserSid);
    EXPECT_EQ(owners, (std::vector<jet::Bytes>{engine, engine, engine, admin, engine, engine,
                                                engine, engine}));
    for (const auto& sid : accounts(*db, "MSysACEs", "SID")) {
        EXPECT_TRUE(sid == admin || sid == bytesOf(jet::kUsersGroupSid) ||
                    sid == bytesOf(jet::kCreatorSid));
    }
}

// The key that masks the SIDs is folded out of each file's header: in Access's files made
// on different days, the same accounts are stored differently and read back alike.
TEST(CreateDatabase, SidKeyOfAccessFilesUnmasksTheirOwners) {
    const jet::Bytes engine = bytesOf(jet::kEngineSid);
    const jet::Bytes admin = bytesOf(jet::kAdminUserSid);
    std::vector<jet::Bytes> stored;
    for (const char* file : {"access/empty2000.mdb", "access/testV2000.mdb",
                             "access/compIndexTestV2000.mdb", "access/testUnicodeCompV2003.mdb"}) {
        SCOPED_TRACE(file);
        auto db = jet::Database::open(jettest::fixture(file));
        for (const auto& owner : accounts(*db, "MSysObjects", "Owner")) {
            EXPECT_TRUE(owner == engine || owner == admin);
        }
        stored.push_back(std::get<jet::Bytes>(jettest::readAll(*db, "MSysObjects")[0][6]));
    }
    EXPECT_NE(stored[0], stored[1]);
}

// The independent readers see an empty Jet 4 database with Jet's system tables, and the
// rows our reader reads.
TEST(CreateDatabase, IndependentReadersReadIt) {
    jettest::ScratchDir dir;
    const std::string path = dir.file("new.mdb");
    jet::createDatabase(path);
    const std::string quoted = "'" + path + "'";
    EXPECT_EQ(jettest::run("mdb-ver " + quoted + " 2>&1"), "JET4\n");
    EXPECT_EQ(jettest::run("mdb-tables -1 " + quoted + " 2>&1"), "");
    EXPECT_EQ(jettest::run("mdb-tables -S -1 " + quoted + " 2>&1"),
              "MSysObjects\nMSysACEs\nMSysQueries\nMSysRelationships\n");
    EXPECT_EQ(jettest::run("mdb-schema " + quoted + " >/dev/null 2>&1; echo $?"), "0\n");
    auto db = jet::Database::open(path);
    const std::string reader = "node '" + std::string(VDV_NODE_DIR) + "/mdbreader-dump.mjs' ";
    EXPECT_EQ(jettest::run(reader + quoted + " 2>&1"),
              "{\"user\":[],\"system\":[\"MSysObjects\",\"MSysACEs\",\"MSysQueries\","
              "\"MSysRelationships\"]}\n");
    for (const auto& table : kSystemTables) {
        SCOPED_TRACE(table);
        const size_t rows = jettest::readAll(*db, table).size();
        // Binary values as hex digits: a SID's masked bytes may hold a line end.
        const std::string exported =
            jettest::run("mdb-export -b hex " + quoted + " " + table + " 2>&1");
        EXPECT_EQ(static_cast<size_t>(std::count(exported.begin(), exported.end(), '\n')),
                  rows + 1)
            << exported;
        const std::string read = jettest::run(reader + quoted + " " + table + " 2>&1");
        EXPECT_EQ(static_cast<size_t>(std::count(read.begin(), read.end(), '\n')), rows + 1)
            << read;
    }
}

// A table made in it gets the catalogue row, the rights and the owner every table gets;
// the owner is the Admin account in any file, whatever key masks the file's SIDs.
TEST(CreateDatabase, TablesMadeInItAreOwnedByAdmin) {
    jettest::ScratchDir dir;
    const std::string made = dir.file("new.mdb");
    jet::createDatabase(made);
    const std::string access = dir.file("access.mdb");
    jettest::writeBytes(access, jettest::readBytes(jettest::fixture("access/testV2000.mdb")));
    for (const std::string& path : {made, access}) {
        SCOPED_TRACE(path);
        {
            jet::Transaction txn(path);
            jet::Writer writer(txn);
            jet::ColumnSpec id;
            id.name = "Id";
            id.type = jet::ColumnType::Long;
            writer.createTable("made here", {id});
            writer.insertRows("made here", {{int32_t{7}}});
            txn.commit();
        }
        auto db = jet::Database::open(path);
        EXPECT_EQ(db->tableNames(false).back(), "made here");
        EXPECT_EQ(ownerOf(*db, "made here"), bytesOf(jet::kAdminUserSid));
        const jet::CheckReport report = jet::checkDatabase(*db, 10);
        EXPECT_TRUE(report.ok()) << report.summary();
    }
    auto db = jet::Database::open(made);
    const uint32_t id = db->table("made here")->definitionPage();
    size_t rights = 0;
    for (const auto& row : jettest::readAll(*db, "MSysACEs")) {
        rights += row[0] == Value(static_cast<int32_t>(id)) ? 1u : 0u;
    }
    EXPECT_EQ(rights, 3u);  // what "Tables" hands down: the creator, Admin, Users
}

// Whatever has the name already is refused and left as it was, and nothing is left beside
// it; a missing folder is an I/O error.
TEST(CreateDatabase, RefusesANameInUse) {
    jettest::ScratchDir dir;
    const std::string file = dir.file("file.mdb");
    jettest::writeBytes(file, jettest::readBytes(jettest::fixture("access/empty2000.mdb")));
    fs::create_directory(dir.file("folder.mdb"));
    fs::create_symlink(dir.file("nowhere.mdb"), dir.file("dangling.mdb"));
    fs::create_symlink(file, dir.file("link.mdb"));
    const auto before = jettest::readBytes(file);
    struct stat was {};
    ::stat(file.c_str(), &was);
    for (const char* name : {"file.mdb", "folder.mdb", "dangling.mdb", "link.mdb"}) {
        SCOPED_TRACE(name);
        try {
            jet::createDatabase(dir.file(name));
            ADD_FAILURE() << "made";
        } catch (const jet::Error& e) {
            EXPECT_EQ(e.number(), jet::err::kDuplicate);
            EXPECT_NE(std::string(e.what()).find("already exists"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(jettest::readBytes(file), before);
    struct stat is {};
    ::stat(file.c_str(), &is);
    EXPECT_TRUE(is.st_mtim.tv_sec == was.st_mtim.tv_sec &&
                is.st_mtim.tv_nsec == was.st_mtim.tv_nsec);
    EXPECT_FALSE(fs::exists(dir.file("nowhere.mdb")));
    EXPECT_EQ(fs::read_symlink(dir.file("dangling.mdb")), dir.file("nowhere.mdb"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("")), fs::directory_iterator()), 4);

    try {
        jet::createDatabase(dir.file("missing/new.mdb"));
        ADD_FAILURE() << "made in a missing folder";
    } catch (const jet::Error& e) {
        EXPECT_EQ(e.number(), jet::err::kIo);
    }
}

// Killed before any write or sync, the creation leaves no file at the name, or the whole
// database; the next creation of the name tidies what the killed one left, and a name
// that was made whole is refused.
TEST(CreateDatabase, KilledAtEveryWriteAndSyncLeavesNothingOrTheWholeFile) {
    jettest::ScratchDir dir;
    const std::string done = dir.file("done.mdb");
    std::vector<jet::WriteStep> steps;
    jet::CreateOptions record = fixedDate();
    record.atWrite = [&](const jet::WriteStep& s) { steps.push_back(s); };
    jet::createDatabase(done, record);
    const auto whole = jettest::readBytes(done);
    // The whole file, which every kill point either leaves under the name or not at all,
    // is a database to us and to mdbtools.
    EXPECT_TRUE(jet::checkFile(done).ok());
    EXPECT_EQ(jettest::run("mdb-tables -S -1 '" + done + "' 2>&1"),
              "MSysObjects\nMSysACEs\nMSysQueries\nMSysRelationships\n");
    ASSERT_GT(steps.size(), 5u);
    EXPECT_EQ(steps.back().kind, jet::WriteStep::Kind::FolderSync);
    EXPECT_EQ(steps[steps.size() - 2].kind, jet::WriteStep::Kind::Rename);
    fs::remove(done);

    const std::string path = dir.file("k.mdb");
    for (uint64_t n = 1; n <= steps.size(); ++n) {
        SCOPED_TRACE("killed before write " + std::to_string(n));
        jet::CreateOptions o = fixedDate();
        o.atWrite = [n](const jet::WriteStep& s) {
            if (s.number == n) {
                ::raise(SIGKILL);
            }
        };
        ASSERT_TRUE(jettest::killedRunning([&] {
            jet::createDatabase(path, o);
            return true;
        }));
        const bool renamed = n == steps.size();  // only the last sync comes after the rename
        ASSERT_EQ(fs::exists(path), renamed);
        if (renamed) {
            EXPECT_EQ(jettest::readBytes(path), whole);
            EXPECT_THROW(jet::createDatabase(path), jet::Error);
            fs::remove(path);
        } else {
            jet::createDatabase(path, fixedDate());
            EXPECT_EQ(jettest::readBytes(path), whole);
            fs::remove(path);
        }
        EXPECT_TRUE(leftovers(dir.file(""), "").empty());
    }
}

// A write or sync that fails (a full disk) fails the creation and leaves nothing behind;
// only a folder's sync after the rename that made the file whole does not count.
TEST(CreateDatabase, FailingAtAnyWriteLeavesNothing) {
    jettest::ScratchDir dir;
    const std::string path = dir.file("f.mdb");
    std::vector<jet::WriteStep> steps;
    jet::CreateOptions record = fixedDate();
    record.atWrite = [&](const jet::WriteStep& s) { steps.push_back(s); };
    jet::createDatabase(path, record);
    const auto whole = jettest::readBytes(path);
    fs::remove(path);
    for (uint64_t n = 1; n <= steps.size(); ++n) {
        SCOPED_TRACE("failing at write " + std::to_string(n));
        jet::CreateOptions o = fixedDate();
        o.atWrite = [n](const jet::WriteStep& s) {
            if (s.number == n) {
                throw jet::Error(jet::err::kIo, "no space left on device");
            }
        };
        bool failed = false;
        try {
            jet::createDatabase(path, o);
        } catch (const jet::Error& e) {
            failed = true;
            EXPECT_NE(std::string(e.what()).find("no space left"), std::string::npos) << e.what();
        }
        const bool lastSync = steps[n - 1].kind == jet::WriteStep::Kind::FolderSync &&
                              steps[n - 2].kind == jet::WriteStep::Kind::Rename;
        EXPECT_EQ(failed, !lastSync);
        if (failed) {
            EXPECT_TRUE(leftovers(dir.file(""), "").empty());
        } else {
            EXPECT_EQ(jettest::readBytes(path), whole);
            EXPECT_TRUE(leftovers(dir.file(""), "f.mdb").empty());
            fs::remove(path);
        }
    }
}

}  // namespace

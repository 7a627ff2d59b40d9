// jet/create.cpp — making a new, empty database (see create.h).
#include "jet/create.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/calendar.h"
#include "jet/alloc.h"
#include "jet/bytes.h"
#include "jet/database.h"
#include "jet/encode_tabledef.h"
#include "jet/error.h"
#include "jet/header.h"
#include "jet/pagefile.h"
#include "jet/tabledef.h"
#include "jet/writer.h"
#include "jet/writer_pages.h"

namespace jet {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void throwErrno(int32_t number, const std::string& path, const std::string& what,
                             int code) {
    throwFileError(number, path, what + ": " + std::strerror(code));
}

// ---- page 0 -------------------------------------------------------------------------------

// The header as Jet 4 writes it (offsets in header.h). Bytes whose meaning is not known are
// those every Access-made Jet 4 file carries, or, where files differ, those of a database
// Access has just created.
std::vector<uint8_t> headerPage(double created) {
    std::vector<uint8_t> page(kPageSize, 0);
    page[1] = 0x01;
    std::memcpy(page.data() + 4, "Standard Jet DB", 15);
    page[0x14] = 0x01;  // Jet 4
    // The start of the masked region: constant in every Jet 4 file.
    static constexpr uint8_t kRegionStart[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                               0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                               0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
    std::memcpy(page.data() + kHeaderMaskOffset, kRegionStart, sizeof kRegionStart);
    put16(page.data() + kHeaderCodePage, 1252);
    put32(page.data() + kHeaderDatabaseKey, 0);  // not encrypted
    // No password: the field is the password mask alone.
    const auto mask = passwordMask(created);
    for (size_t i = 0; i < kHeaderPasswordLength; ++i) {
        page[kHeaderPassword + i] = mask[i % 4];
    }
    put16(page.data() + 0x6A, 0x21AA);
    put32(page.data() + kHeaderSortOrder, 0x0409);  // General
    uint64_t bits = 0;
    std::memcpy(&bits, &created, sizeof bits);
    put32(page.data() + kHeaderCreated, static_cast<uint32_t>(bits));
    put32(page.data() + kHeaderCreated + 4, static_cast<uint32_t>(bits >> 32));
    const auto& region = headerMask();
    for (size_t i = 0; i < kHeaderMaskLength; ++i) {
        page[kHeaderMaskOffset + i] ^= region[i];
    }
    // After the masked region, in the clear: the engine's version text.
    put32(page.data() + 0x98, 0x0654);
    std::memcpy(page.data() + 0x9C, "4.0", 4);
    // The page's last 512 bytes: 0x0101, then 0x0100 in each 2-byte word.
    put16(page.data() + 0xE00, 0x0101);
    for (size_t at = 0xE02; at < kPageSize; at += 2) {
        put16(page.data() + at, 0x0100);
    }
    return page;
}

// ---- page 1 -------------------------------------------------------------------------------

// The global usage map over pages 0 to 511, a set bit for a free page: the first USED
// pages in use, every other page (the file has no more yet) free, as Access lists them.
std::vector<uint8_t> globalMapPage(uint32_t used) {
    std::vector<uint8_t> page(kPageSize, 0);
    initDataPage(page, 1, false);  // Access names page 1 as its own owner
    std::vector<uint8_t> row(69, 0);  // kind 0 (inline), first page 0, 64 bytes of bits
    for (uint32_t p = used; p < 64 * 8; ++p) {
        row[5 + p / 8] = static_cast<uint8_t>(row[5 + p / 8] | (1u << (p % 8)));
    }
    appendRow(page, row.data(), row.size(), 0);
    return page;
}

// ---- the system tables --------------------------------------------------------------------

ColumnSpec column(const char* name, ColumnType type, uint16_t length = 0) {
    ColumnSpec c;
    c.name = name;
    c.type = type;
    if (length != 0) {
        c.length = length;
    }
    c.compressedUnicode = false;  // Jet stores its own names uncompressed
    return c;
}

IndexSpec indexOn(const char* name, std::vector<const char*> columns) {
    IndexSpec spec;
    spec.name = name;
    for (const char* c : columns) {
        spec.columns.emplace_back(c, true);
    }
    return spec;
}

struct SystemTable {
    const char* name;
    std::vector<ColumnSpec> columns;  // in column-number order
    std::vector<IndexSpec> indexes;   // in the order Jet lists them
};

std::vector<SystemTable> systemTables() {
    using T = ColumnType;
    IndexSpec id = indexOn("Id", {"Id"});
    id.primary = true;
    id.unique = true;
    IndexSpec parentName = indexOn("ParentIdName", {"ParentId", "Name"});
    parentName.unique = true;
    IndexSpec object = indexOn("ObjectId", {"ObjectId"});
    object.required = true;
    IndexSpec query = indexOn("ObjectIdAttribute", {"ObjectId", "Attribute", "Order"});
    query.primary = true;
    query.unique = true;
    auto byName = [](const char* name) {
        IndexSpec spec = indexOn(name, {name});
        spec.ignoreNulls = true;
        return spec;
    };
    return {
        {"MSysObjects",
         {column("Id", T::Long), column("ParentId", T::Long), column("Name", T::Text, 255),
          column("Type", T::Integer), column("DateCreate", T::DateTime),
          column("DateUpdate", T::DateTime), column("Owner", T::Binary, 255),
          column("Flags", T::Long), column("Database", T::Memo), column("Connect", T::Memo),
          column("ForeignName", T::Text, 255), column("RmtInfoShort", T::Binary, 255),
          column("RmtInfoLong", T::OLE), column("Lv", T::OLE), column("LvProp", T::OLE),
          column("LvModule", T::OLE), column("LvExtra", T::OLE)},
         {id, parentName}},
        {"MSysACEs",
         {column("ObjectId", T::Long), column("SID", T::Binary, 255), column("ACM", T::Long),
          column("FInheritable", T::Boolean)},
         {object}},
        {"MSysQueries",
         {column("ObjectId", T::Long), column("Attribute", T::Byte),
          column("Order", T::Binary, 255), column("Name1", T::Text, 255),
          column("Name2", T::Text, 255), column("Expression", T::Memo), column("Flag", T::Integer),
          column("LvExtra", T::Long)},
         {query}},
        {"MSysRelationships",
         {column("szRelationship", T::Text, 255), column("grbit", T::Long),
          column("ccolumn", T::Long), column("icolumn", T::Long), column("szObject", T::Text, 255),
          column("szColumn", T::Text, 255), column("szReferencedObject", T::Text, 255),
          column("szReferencedColumn", T::Text, 255)},
         {byName("szObject"), byName("szReferencedObject"), byName("szRelationship")}},
    };
}

// Catalogue ids of the objects that are not tables (a table's id is its definition page).
constexpr int32_t kRootId = 0x0F000000;
constexpr int32_t kTablesId = 0x0F000001;
constexpr int32_t kDatabasesId = 0x0F000002;
constexpr int32_t kRelationshipsId = 0x0F000003;
constexpr int32_t kDatabaseObjectId = 0x10000000;
// MSysObjects.Type of a local table, the database object and a container.
constexpr int16_t kTableType = 1;
constexpr int16_t kDatabaseType = 2;
constexpr int16_t kContainerType = 3;
// MSysObjects.Flags of a system object.
constexpr int32_t kSystemObject = static_cast<int32_t>(0x80000000u);
// The table-kind byte of a definition (tabledef.h, offset 40) for a system table, and the
// column flags (offset 15 of a column's block) of its columns.
constexpr uint8_t kSystemTableKind = 0x53;
constexpr uint8_t kSystemColumn = 0x10;
constexpr uint8_t kSidColumn = 0x20;

// Every system table: its definition on DEF_PAGES[i] (page 2 for MSysObjects), its page
// and long-value usage maps on one new page of maps.
void defineSystemTables(Transaction& txn, const std::vector<SystemTable>& tables,
                        const std::vector<uint32_t>& defPages) {
    PageAllocator alloc(txn);
    size_t maps = 0;
    for (const auto& t : tables) {
        maps += 2;
        for (const auto& c : t.columns) {
            maps += c.type == ColumnType::Memo || c.type == ColumnType::OLE ? 2 : 0;
        }
    }
    const std::vector<uint32_t> rows = newMapPage(txn, alloc, maps);
    size_t next = 0;
    for (size_t i = 0; i < tables.size(); ++i) {
        const uint32_t usage = rows[next++];
        const uint32_t free = rows[next++];
        std::vector<std::pair<uint32_t, uint32_t>> longValues;
        for (const auto& c : tables[i].columns) {
            if (c.type == ColumnType::Memo || c.type == ColumnType::OLE) {
                longValues.emplace_back(rows[next], rows[next + 1]);
                next += 2;
            }
        }
        Bytes def = newTableDefinition(tables[i].name, tables[i].columns, 0x0409, usage, free,
                                       longValues);
        def[40] = kSystemTableKind;
        // The column flags Jet gives its own tables' columns on top of a user column's:
        // 0x10 on every one, 0x20 on those that hold an account's SID.
        for (size_t c = 0; c < tables[i].columns.size(); ++c) {
            uint8_t& flags = def[tdef::kColumnsStart + tdef::kColumnSize * c + 15];
            flags = static_cast<uint8_t>(flags | kSystemColumn);
            const std::string& name = tables[i].columns[c].name;
            if (name == "Owner" || name == "SID") {
                flags = static_cast<uint8_t>(flags | kSidColumn);
            }
        }
        writeDefinition(txn, alloc, defPages[i], def);
    }
}

// Fills the new file at PATH (its header and global map written, page 2 reserved).
void fillNewDatabase(const std::string& path, DateTime created, TransactionOptions options) {
    options.workingCopy = true;  // the file is new: nothing reads it in place
    options.lockWaitMs = 0;
    Transaction txn(path, options);
    const std::vector<SystemTable> tables = systemTables();
    std::vector<uint32_t> defPages{2};
    {
        PageAllocator alloc(txn);
        for (size_t i = 1; i < tables.size(); ++i) {
            defPages.push_back(alloc.allocate());
        }
    }
    defineSystemTables(txn, tables, defPages);

    const uint32_t key = txn.database().header().sidKey;
    const Bytes engine = maskSid(key, kEngineSid);
    const Bytes admin = maskSid(key, kAdminUserSid);
    const Bytes users = maskSid(key, kUsersGroupSid);
    const Bytes creator = maskSid(key, kCreatorSid);
    Writer writer(txn);
    const auto objects = txn.database().table("MSysObjects");
    std::vector<std::vector<Value>> catalogue;
    auto object = [&](int32_t id, int32_t parent, const std::string& name, int16_t type,
                      const Bytes& owner) {
        catalogue.push_back(catalogueRow(
            *objects, CatalogueObject{id, parent, name, type, kSystemObject, owner, created}));
    };
    object(kTablesId, kRootId, "Tables", kContainerType, engine);
    object(kDatabasesId, kRootId, "Databases", kContainerType, engine);
    object(kRelationshipsId, kRootId, "Relationships", kContainerType, engine);
    object(kDatabaseObjectId, kDatabasesId, "MSysDb", kDatabaseType, admin);
    for (size_t i = 0; i < tables.size(); ++i) {
        object(static_cast<int32_t>(defPages[i]), kTablesId, tables[i].name, kTableType, engine);
    }
    writer.insertRows("MSysObjects", catalogue);
    for (const auto& t : tables) {
        for (const auto& spec : t.indexes) {
            writer.createIndex(t.name, spec);
        }
    }

    // The rights Jet grants on a new database (access masks as Jet stores them; an
    // inheritable entry of a container is what its new objects get).
    struct Right {
        int32_t object;
        const Bytes* sid;
        int32_t mask;
        bool inheritable;
    };
    // The tables' ids, in systemTables()' order.
    const auto id = [&](size_t table) { return static_cast<int32_t>(defPages[table]); };
    const int32_t objectsId = id(0);
    const int32_t acesId = id(1);
    const int32_t queriesId = id(2);
    const int32_t relationshipsId = id(3);
    const std::vector<Right> rights = {
        {kTablesId, &creator, 983294, true},
        {kTablesId, &admin, 1048319, true},
        {kTablesId, &users, 1048319, true},
        {kDatabasesId, &admin, 393216, false},
        {kRelationshipsId, &creator, 983294, true},
        {kRelationshipsId, &admin, 393217, false},
        {kRelationshipsId, &users, 1048575, true},
        {kDatabaseObjectId, &admin, 393230, false},
        {kDatabaseObjectId, &users, 14, false},
        {objectsId, &admin, 393216, false},
        {objectsId, &users, 20, false},
        {acesId, &admin, 393216, false},
        {queriesId, &admin, 393216, false},
        {queriesId, &users, 20, false},
        {relationshipsId, &admin, 917504, false},
        {relationshipsId, &users, 20, false},
    };
    std::vector<std::vector<Value>> aces;
    for (const auto& r : rights) {
        aces.push_back({r.object, *r.sid, r.mask, r.inheritable});
    }
    writer.insertRows("MSysACEs", aces);
    txn.commit();
}

// ---- the file and its folder --------------------------------------------------------------

void writePage(int fd, const std::vector<uint8_t>& page, uint32_t number,
               const std::string& path) {
    const off_t offset = static_cast<off_t>(number) * static_cast<off_t>(kPageSize);
    size_t done = 0;
    while (done < page.size()) {
        ssize_t n = ::pwrite(fd, page.data() + done, page.size() - done,
                             offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throwErrno(err::kIo, path, "cannot write", n < 0 ? errno : ENOSPC);
        }
        done += static_cast<size_t>(n);
    }
}

// Removes the creation folders of PATH whose creation is gone (their lock is free).
void removeStaleCreations(const std::string& path) {
    const fs::path target(path);
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::string prefix = "." + target.filename().string() + ".create-";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().filename().string().rfind(prefix, 0) != 0) {
            continue;
        }
        int fd = ::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fs::remove_all(entry.path(), ec);
        }
        ::close(fd);
    }
}

// The creation's own folder: made, locked, and removed with what is left in it when the
// creation ends, whichever way.
class CreationFolder {
  public:
    explicit CreationFolder(const std::string& target) {
        std::string tmpl = creationFolderPrefix(target) + "XXXXXX";
        std::vector<char> name(tmpl.begin(), tmpl.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) == nullptr) {
            const int code = errno;
            const std::string folder = fs::path(target).parent_path().string();
            if (code == EACCES || code == EROFS || code == EPERM) {
                throwFileError(err::kReadOnly, target,
                               "the folder " + (folder.empty() ? std::string(".") : folder) +
                                   " cannot be written; no database was made");
            }
            throwErrno(err::kIo, target, "cannot make a database there", code);
        }
        path_ = name.data();
        fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) {
            const int code = errno;
            remove();
            throwErrno(err::kIo, target, "cannot make a database there", code);
        }
    }
    ~CreationFolder() { remove(); }
    CreationFolder(const CreationFolder&) = delete;
    CreationFolder& operator=(const CreationFolder&) = delete;

    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    void remove() {
        std::error_code ec;
        fs::remove_all(path_, ec);
        if (fd_ >= 0) {
            ::close(fd_);  // the lock goes last, after the folder
            fd_ = -1;
        }
    }
    std::string path_;
    int fd_ = -1;
};

}  // namespace

std::string creationFolderPrefix(const std::string& path) {
    const fs::path target(path);
    const fs::path folder = target.parent_path();
    return (folder.empty() ? std::string() : folder.string() + "/") + "." +
           target.filename().string() + ".create-";
}

void createDatabase(const std::string& path, const CreateOptions& options) {
    if (path.empty() || fs::path(path).filename().empty()) {
        throw Error(err::kInvalidArgument, "no file name given for the new database");
    }
    // What killed creations left goes first, also when PATH itself is refused.
    removeStaleCreations(path);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        throwFileError(err::kDuplicate, path, "already exists; it was left as it was");
    }

    uint64_t steps = 0;
    auto step = [&](WriteStep::Kind kind, uint32_t page = 0) {
        if (options.atWrite) {
            options.atWrite(WriteStep{++steps, kind, page});
        }
    };
    const DateTime created = options.created.value_or(base::serialNow());

    CreationFolder folder(path);
    const std::string made = folder.file(fs::path(path).filename().string());
    {
        // The bootstrap: the header, the global map, page 2 kept for the catalogue.
        int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            throwErrno(err::kIo, path, "cannot make a database there", errno);
        }
        try {
            const std::vector<std::vector<uint8_t>> pages = {
                headerPage(created.days), globalMapPage(3), std::vector<uint8_t>(kPageSize, 0)};
            for (uint32_t p = 0; p < pages.size(); ++p) {
                step(WriteStep::Kind::CopyPage, p);
                writePage(fd, pages[p], p, path);
            }
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
    }
    TransactionOptions txnOptions;
    if (options.atWrite) {
        txnOptions.atWrite = [&](const WriteStep& s) {
            WriteStep numbered = s;
            numbered.number = ++steps;
            options.atWrite(numbered);
        };
    }
    fillNewDatabase(made, created, txnOptions);

    // Into place, whole, and only where nothing has appeared since the check above.
    step(WriteStep::Kind::Rename);
    if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        int code = errno;
        if (code == EINVAL || code == ENOSYS) {
            // A file system without the no-replace rename: a hard link refuses to replace
            // too, and the name in the creation folder then goes with the folder.
            code = ::link(made.c_str(), path.c_str()) == 0 ? 0 : errno;
        }
        if (code == EEXIST) {
            throwFileError(err::kDuplicate, path,
                           "appeared while the database was being made; it was left as it was");
        }
        if (code != 0) {
            throwErrno(err::kIo, path, "cannot put the new database in place", code);
        }
    }
    // The database is in place: as for any change, a failure of the last sync is not
    // one of the creation.
    try {
        step(WriteStep::Kind::FolderSync);
    } catch (const Error&) {
    }
    const fs::path parent = fs::path(path).parent_path();
    int dfd = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace jet

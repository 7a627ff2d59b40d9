// jet/database.cpp — opening a database and reading its catalogue.
#include "jet/database.h"

#include "jet/bytes.h"
#include "jet/datapage.h"
#include "jet/error.h"
#include "jet/tablereader.h"
#include "jet/text.h"
#include "jet/usagemap.h"

namespace jet {

namespace {

constexpr uint32_t kCatalogPage = 2;

}  // namespace

std::unique_ptr<Database> Database::open(const std::string& path, ReadOptions options) {
    JournalRecovery recovery;
    FileHold hold = openForReading(path, &recovery);
    auto db = std::unique_ptr<Database>(new Database(PageFile::open(hold.fd(), path), options));
    db->hold_ = std::move(hold);
    db->recovery_ = std::move(recovery);
    return db;
}

void Database::releaseReadHold() const {
    // Unlocked explicitly: the mapping keeps the open file (and so its lock) alive past
    // the close.
    if (hold_.fd() >= 0) {
        unlockGate(hold_.fd());
        hold_.reset();
    }
}

std::unique_ptr<Database> Database::fromFile(std::unique_ptr<PageFile> file) {
    return std::unique_ptr<Database>(new Database(std::move(file), ReadOptions{}));
}

std::unique_ptr<PageFile> Database::fileOf(std::unique_ptr<Database> db) {
    return std::move(db->file_);
}

std::unique_ptr<Database> Database::fromBytes(std::vector<uint8_t> bytes, std::string name,
                                              ReadOptions options) {
    return std::unique_ptr<Database>(
        new Database(PageFile::fromBytes(std::move(bytes), std::move(name)), options));
}

std::unique_ptr<Database> Database::fromSource(std::unique_ptr<PageSource> source,
                                               ReadOptions options) {
    return std::unique_ptr<Database>(
        new Database(PageFile::fromSource(std::move(source)), options));
}

Database::Database(std::unique_ptr<PageFile> file, ReadOptions options)
    : file_(std::move(file)), options_(options) {
    try {
        header_ = parseHeader(file_->page(0), file_->name());
        readCatalog();
    } catch (const Error& e) {
        // A header or catalogue that looks damaged in a file cut or replaced while it was
        // opened is the change (kIo), not damage.
        if (e.number() == err::kCorrupt) {
            file_->checkUnchanged();
        }
        throw;
    }
}

std::shared_ptr<const TableDef> Database::tableAtPage(uint32_t page,
                                                      const std::string& name) const {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = tables_.find(page);
        if (it != tables_.end()) {
            return it->second;
        }
    }
    if (page == 0 || page >= file_->pageCount()) {
        throwCorrupt(Where{&file_->name(), kCatalogPage},
                     "table " + name + " has its definition on page " + std::to_string(page) +
                         ", which is not in the file");
    }
    auto bytes = TableDef::gather(
        page, file_->pageCount(), [this](uint32_t n) { return file_->page(n); }, file_->name());
    auto def = std::make_shared<const TableDef>(TableDef::parse(bytes, name, page, file_->name()));
    std::lock_guard<std::mutex> lock(mutex_);
    return tables_.emplace(page, std::move(def)).first->second;
}

void Database::readCatalog() {
    auto objects = tableAtPage(kCatalogPage, "MSysObjects");
    int idCol = objects->columnIndex("Id");
    int parentCol = objects->columnIndex("ParentId");
    int nameCol = objects->columnIndex("Name");
    int typeCol = objects->columnIndex("Type");
    int flagsCol = objects->columnIndex("Flags");
    if (idCol < 0 || nameCol < 0 || typeCol < 0 || parentCol < 0 || flagsCol < 0) {
        throwCorrupt(Where{&file_->name(), kCatalogPage},
                     "the catalogue MSysObjects lacks one of Id, ParentId, Name, Type, Flags");
    }
    TableReader reader(*this, objects);
    auto integer = [&reader](int col) -> int64_t {
        Value v = reader.value(static_cast<size_t>(col));
        if (auto* l = std::get_if<int32_t>(&v)) {
            return *l;
        }
        if (auto* i = std::get_if<int16_t>(&v)) {
            return *i;
        }
        return 0;
    };
    while (reader.next()) {
        CatalogEntry e;
        Value name = reader.value(static_cast<size_t>(nameCol));
        if (auto* s = std::get_if<std::string>(&name)) {
            e.name = std::move(*s);
        }
        e.id = static_cast<uint32_t>(integer(idCol)) & 0x00FFFFFFu;
        e.parentId = static_cast<int32_t>(integer(parentCol));
        e.type = static_cast<int16_t>(integer(typeCol));
        e.flags = static_cast<uint32_t>(integer(flagsCol));
        catalog_.push_back(std::move(e));
    }
}

const CatalogEntry* Database::findTable(std::string_view name) const {
    for (const auto& e : catalog_) {
        if (e.isTable() && namesEqual(e.name, name)) {
            return &e;
        }
    }
    return nullptr;
}

std::vector<std::string> Database::tableNames(bool includeSystem) const {
    std::vector<std::string> names;
    for (const auto& e : catalog_) {
        if (e.isTable() && (includeSystem || !e.isSystem())) {
            names.push_back(e.name);
        }
    }
    return names;
}

// The catalogue's own definition is on page 2 whether or not the catalogue lists it yet:
// a database being made from nothing writes its first rows into it before its own row.
bool Database::hasTable(std::string_view name) const {
    return findTable(name) != nullptr || namesEqual(name, "MSysObjects");
}

std::shared_ptr<const TableDef> Database::table(std::string_view name) const {
    const CatalogEntry* e = findTable(name);
    if (e == nullptr && namesEqual(name, "MSysObjects")) {
        return tableAtPage(kCatalogPage, "MSysObjects");
    }
    if (e == nullptr) {
        throw Error(err::kTableNotFound,
                    file_->name() + ": no table named '" + std::string(name) + "'");
    }
    return tableAtPage(e->id, e->name);
}

std::vector<uint32_t> Database::tablePages(const TableDef& table) const {
    if (!options_.salvage) {
        return readUsageMap(*file_, table.usageMap(), table.definitionPage());
    }
    try {
        return readUsageMap(*file_, table.usageMap(), table.definitionPage());
    } catch (const Error& e) {
        if (e.number() != err::kCorrupt) {
            throw;
        }
        file_->checkUnchanged();  // a map that looks damaged in a file cut under us
        salvage_.note(SalvageLog::Kind::Map, table.name(), table.definitionPage(), -1, {},
                      e.what());
        std::vector<uint32_t> all;
        for (uint32_t p = 3; p < file_->pageCount(); ++p) {
            all.push_back(p);
        }
        // A file cut off mid-page: the rows that lie wholly in its last bytes are there too.
        if (!file_->tailPage().empty()) {
            all.push_back(file_->pageCount());
        }
        return all;
    }
}

std::vector<uint32_t> Database::dataPages(const TableDef& table) const {
    auto pages = tablePages(table);
    std::vector<uint32_t> data;
    data.reserve(pages.size());
    for (uint32_t p : pages) {
        if (isDataPageOf(file_->page(p), table.definitionPage())) {
            data.push_back(p);
        }
    }
    return data;
}

}  // namespace jet

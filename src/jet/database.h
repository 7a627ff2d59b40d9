// jet/database.h — an open Jet 4 database: header, catalogue, table definitions.
//
// The catalogue is the system table MSysObjects, whose definition is always on page 2.
// One row per object: Id (for a table, the page of its definition), ParentId, Name,
// Type (1 = local table; 4 and 6 are linked tables, 5 queries; the high bits of the
// stored value are flags), Flags (0x80000000 or 0x00000002 mark system objects).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "jet/header.h"
#include "jet/journal.h"
#include "jet/pagefile.h"
#include "jet/salvage.h"
#include "jet/tabledef.h"

namespace jet {

// How a database is read. By default damage fails the read that meets it (kCorrupt). With
// SALVAGE, readers pass over what they cannot read and note it in Database::salvage(): a
// data page that is damaged or past the end of the file, a row whose bytes are impossible,
// and (as an empty text) a long value whose chain is broken or loops. Only for viewing: a
// writer works on its own copy of the file and never reads through a salvaging database.
struct ReadOptions {
    bool salvage = false;
};

struct CatalogEntry {
    std::string name;
    uint32_t id = 0;  // a table's definition page
    int32_t parentId = 0;
    int16_t type = 0;
    uint32_t flags = 0;

    static constexpr uint32_t kSystemFlags = 0x80000002u;
    bool isTable() const { return (type & 0x7F) == 1; }
    bool isSystem() const { return (flags & kSystemFlags) != 0; }
};

class Database {
  public:
    // Opens PATH read-only; throws jet::Error (kIo, kCorrupt, kUnsupportedFormat,
    // kReadOnly). Like every open by our programs it first tidies what a killed writer
    // left and undoes a change it left half done, and holds the file's read gate for as long
    // as the Database lives, so that no change writes in place under it (journal.h).
    static std::unique_ptr<Database> open(const std::string& path, ReadOptions options = {});
    // The same checks over bytes held in memory; NAME stands for the file in errors.
    static std::unique_ptr<Database> fromBytes(std::vector<uint8_t> bytes, std::string name,
                                               ReadOptions options = {});
    // The same over any page source (tests inject failing reads through one).
    static std::unique_ptr<Database> fromSource(std::unique_ptr<PageSource> source,
                                                ReadOptions options = {});
    // What the open did about a journal a stopped change left beside the file (for the
    // notice of a journal set aside: JournalRecovery::notice).
    const JournalRecovery& journalRecovery() const { return recovery_; }
    // Lets go of the read gate before the Database goes: for an owner that knows nothing
    // reads it any more but cannot yet drop it (after that, a small change may write the
    // file in place under it).
    void releaseReadHold() const;
    // Over FILE as it is, without the steps of open() (a change's own view of its pages).
    static std::unique_ptr<Database> fromFile(std::unique_ptr<PageFile> file);
    // The pages DB read (DB goes), for a new Database over them once they changed.
    static std::unique_ptr<PageFile> fileOf(std::unique_ptr<Database> db);

    // Table names in catalogue order: user tables, and with INCLUDE_SYSTEM system tables.
    std::vector<std::string> tableNames(bool includeSystem) const;
    // The table named NAME, without regard to case; throws kTableNotFound.
    std::shared_ptr<const TableDef> table(std::string_view name) const;
    bool hasTable(std::string_view name) const;
    // The table whose definition starts on PAGE (cached like table()).
    std::shared_ptr<const TableDef> tableAtPage(uint32_t page, const std::string& name) const;
    const std::vector<CatalogEntry>& catalog() const { return catalog_; }

    uint16_t codePage() const { return header_.codePage; }
    uint16_t sortOrder() const { return static_cast<uint16_t>(header_.sortOrder & 0xFFFF); }
    const HeaderInfo& header() const { return header_; }

    std::span<const uint8_t> page(uint32_t number) const { return file_->page(number); }
    uint32_t pageCount() const { return file_->pageCount(); }
    const std::string& path() const { return file_->name(); }
    const PageFile& file() const { return *file_; }
    // Whether the file on disk is no longer the one opened (see PageFile::changed).
    bool changed() const { return file_->changed(); }
    const ReadOptions& options() const { return options_; }
    // What salvaging readers passed over (always empty without ReadOptions::salvage).
    SalvageLog& salvage() const { return salvage_; }

    // The data pages of TABLE in storage order (usage-map order), checked to be data pages
    // of that table. Pages can be decoded independently of each other. Reads the header of
    // every page the usage map lists: for a scan, tablePages is the cheap choice.
    std::vector<uint32_t> dataPages(const TableDef& table) const;
    // The pages TABLE's usage map lists, in storage order, without reading them. Besides
    // the table's data pages the map lists its long-value pages (and, in a damaged file,
    // anything at all); TableReader skips every page that is not a data page of the table
    // when it reaches it, so a scan given this list (or any share of it) reads the same
    // rows in the same order as one given dataPages, without first touching every page.
    // A salvaging database whose usage map for TABLE cannot be read lists every page of the
    // file instead (the scan keeps the table's own data pages), and the cut-off page after
    // the last whole one (PageFile::tailPage).
    std::vector<uint32_t> tablePages(const TableDef& table) const;

  private:
    Database(std::unique_ptr<PageFile> file, ReadOptions options);
    void readCatalog();
    const CatalogEntry* findTable(std::string_view name) const;

    mutable FileHold hold_;  // the read gate, for a database opened from a path
    JournalRecovery recovery_;
    std::unique_ptr<PageFile> file_;
    ReadOptions options_;
    mutable SalvageLog salvage_;
    HeaderInfo header_;
    std::vector<CatalogEntry> catalog_;
    mutable std::mutex mutex_;
    mutable std::unordered_map<uint32_t, std::shared_ptr<const TableDef>> tables_;
};

}  // namespace jet

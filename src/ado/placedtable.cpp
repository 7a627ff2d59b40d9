// ado/placedtable.cpp — table scans that know each row's place (see placedtable.h).
#include "ado/placedtable.h"

#include <algorithm>

#include "jet/tablereader.h"
#include "jetsql/jet_catalog.h"

namespace ado {

namespace {

constexpr size_t kPagesPerPart = 64;  // as the engine's table of the SQL layer splits

class PlacedCursor : public jetsql::RowCursor {
  public:
    PlacedCursor(std::shared_ptr<const jet::Database> db, std::shared_ptr<const jet::TableDef> def,
                 std::vector<uint32_t> pages, const std::vector<bool>& inFile)
        : db_(std::move(db)),
          columns_(def->columns().size()),
          inFile_(inFile),
          reader_(*db_, std::move(def), std::move(pages)) {}
    bool next() override { return reader_.next(); }
    void read(size_t column, jet::Value& out) override {
        if (column == columns_) {
            out = place();
        } else if (column < inFile_.size() && inFile_[column]) {
            if (reader_.isNull(column)) {
                out = jet::Value{};
                return;
            }
            // Damage in the value is found while the rows are read, as for the values that
            // are kept (a salvaging view notes it and reads on, another fails the read): the
            // value is decoded, then dropped.
            reader_.text(column, scratch_);
            out = place();
        } else {
            out = reader_.value(column);
        }
    }

  private:
    int32_t place() const {
        return static_cast<int32_t>(placeOf(reader_.pageNumber(), reader_.rowNumber()));
    }
    std::shared_ptr<const jet::Database> db_;  // before reader_: it must outlive it
    size_t columns_;
    std::vector<bool> inFile_;
    std::string scratch_;
    jet::TableReader reader_;
};

}  // namespace

PlacedTable::PlacedTable(std::shared_ptr<const jet::Database> db,
                         std::shared_ptr<const jet::TableDef> def, std::vector<bool> inFile,
                         bool placeColumn)
    : db_(std::move(db)),
      def_(std::move(def)),
      inFile_(std::move(inFile)),
      placeColumn_(placeColumn),
      pages_(db_->tablePages(*def_)) {
    jetsql::JetTable plain(db_, def_);
    columns_ = plain.columns();
    if (placeColumn_) {
        jetsql::ColumnInfo place;
        place.name = kPlaceColumn;
        place.type = jet::ColumnType::Long;
        columns_.push_back(place);
    }
}

std::unique_ptr<jetsql::RowCursor> PlacedTable::scan() const {
    return std::make_unique<PlacedCursor>(db_, def_, pages_, inFile_);
}

size_t PlacedTable::partCount() const {
    const size_t n = pages_.size();
    return n <= kPagesPerPart ? 0 : (n + kPagesPerPart - 1) / kPagesPerPart;
}

std::unique_ptr<jetsql::RowCursor> PlacedTable::scanPart(size_t part) const {
    const size_t from = std::min(pages_.size(), part * kPagesPerPart);
    const size_t to = std::min(pages_.size(), from + kPagesPerPart);
    return std::make_unique<PlacedCursor>(
        db_, def_,
        std::vector<uint32_t>(pages_.begin() + static_cast<std::ptrdiff_t>(from),
                              pages_.begin() + static_cast<std::ptrdiff_t>(to)),
        inFile_);
}

std::shared_ptr<const jetsql::TableSource> PlacedCatalog::findTable(std::string_view name) const {
    if (!db_->hasTable(name)) {
        return nullptr;
    }
    const bool chosen = !inFileTable_.empty() && jetsql::sameName(name, inFileTable_);
    return std::make_shared<PlacedTable>(db_, db_->table(name),
                                         chosen ? inFile_ : std::vector<bool>{}, placeColumn_);
}

}  // namespace ado

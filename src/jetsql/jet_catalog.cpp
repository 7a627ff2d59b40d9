// jetsql/jet_catalog.cpp — table scans over jet::TableReader.
#include "jetsql/jet_catalog.h"

#include <algorithm>

#include "jet/index_seek.h"
#include "jet/properties.h"
#include "jet/tablereader.h"

namespace jetsql {

namespace {

class JetCursor : public RowCursor {
  public:
    JetCursor(std::shared_ptr<const jet::Database> db, std::shared_ptr<const jet::TableDef> def)
        : db_(std::move(db)), reader_(*db_, std::move(def)) {}
    JetCursor(std::shared_ptr<const jet::Database> db, std::shared_ptr<const jet::TableDef> def,
              std::vector<uint32_t> pages)
        : db_(std::move(db)), reader_(*db_, std::move(def), std::move(pages)) {}
    bool next() override { return reader_.next(); }
    void read(size_t column, jet::Value& out) override { out = reader_.value(column); }

  private:
    std::shared_ptr<const jet::Database> db_;  // before reader_: it must outlive it
    jet::TableReader reader_;
};

// The rows at a list of slots (an index's answer), in the list's order.
class JetRowsCursor : public RowCursor {
  public:
    JetRowsCursor(std::shared_ptr<const jet::Database> db, std::shared_ptr<const jet::TableDef> def,
                  std::vector<jet::RowPointer> rows)
        : db_(std::move(db)), rows_(*db_, std::move(def), std::move(rows)) {}
    bool next() override { return rows_.next(); }
    void read(size_t column, jet::Value& out) override { out = rows_.reader().value(column); }

  private:
    std::shared_ptr<const jet::Database> db_;  // before rows_: it must outlive it
    jet::RowsAt rows_;
};

}  // namespace

std::unique_ptr<RowCursor> JetTable::seek(const std::vector<jet::Narrowing>& narrow) const {
    for (const jet::Narrowing& n : narrow) {
        if (auto rows = jet::seekRows(*db_, *def_, n)) {
            // Rows followed one by one are read on one thread; a split table's parts are
            // read side by side: past an eighth of such a table, the parts are faster.
            if (partCount() >= 2 && rows->size() > def_->rowCount() / 8) {
                return nullptr;
            }
            return std::make_unique<JetRowsCursor>(db_, def_, std::move(*rows));
        }
    }
    return nullptr;
}

JetTable::JetTable(std::shared_ptr<const jet::Database> db,
                   std::shared_ptr<const jet::TableDef> def, size_t pagesPerPart)
    : db_(std::move(db)), def_(std::move(def)), pagesPerPart_(std::max<size_t>(pagesPerPart, 1)) {
    for (const auto& c : def_->columns()) {
        ColumnInfo info;
        info.name = c.name;
        info.type = c.type;
        // Jet 4 stores Text lengths in bytes, two per character.
        if (c.type == jet::ColumnType::Text) {
            info.size = static_cast<uint16_t>(c.length / 2);
        } else if (c.type == jet::ColumnType::Binary) {
            info.size = c.length;
        }
        info.precision = c.precision;
        info.scale = c.scale;
        info.autoNumber = c.autoNumber();
        columns_.push_back(std::move(info));
    }
    for (const auto& name : jet::requiredColumns(*db_, def_->name())) {
        const int i = columnIndex(name);
        if (i >= 0) {
            columns_[static_cast<size_t>(i)].required = true;
        }
    }
    // The key columns of the primary key and of DISALLOW NULL indexes take no Null.
    for (const auto& real : def_->realIndexes()) {
        bool required = (real.flags & jet::RealIndexDef::kRequired) != 0;
        for (const auto& logical : def_->indexes()) {
            required = required || (logical.primary() && logical.realIndex == real.number);
        }
        if (!required) {
            continue;
        }
        for (const auto& key : real.columns) {
            for (size_t i = 0; i < def_->columns().size(); ++i) {
                if (def_->columns()[i].number == key.columnNumber) {
                    columns_[i].inRequiredIndex = true;
                }
            }
        }
    }
}

std::unique_ptr<RowCursor> JetTable::scan() const {
    return std::make_unique<JetCursor>(db_, def_);
}

const std::vector<uint32_t>& JetTable::pages() const {
    std::call_once(pagesOnce_, [this] { pages_ = db_->tablePages(*def_); });
    return pages_;
}

size_t JetTable::partCount() const {
    const size_t n = pages().size();
    return n <= pagesPerPart_ ? 0 : (n + pagesPerPart_ - 1) / pagesPerPart_;
}

std::unique_ptr<RowCursor> JetTable::scanPart(size_t part) const {
    const auto& all = pages();
    const size_t from = part * pagesPerPart_;
    if (from >= all.size()) {
        return TableSource::scanPart(part);
    }
    const size_t to = std::min(all.size(), from + pagesPerPart_);
    return std::make_unique<JetCursor>(
        db_, def_,
        std::vector<uint32_t>(all.begin() + static_cast<std::ptrdiff_t>(from),
                              all.begin() + static_cast<std::ptrdiff_t>(to)));
}

std::shared_ptr<const TableSource> JetCatalog::findTable(std::string_view name) const {
    if (!db_->hasTable(name)) {
        return nullptr;
    }
    return std::make_shared<JetTable>(db_, db_->table(name), pagesPerPart_);
}

}  // namespace jetsql

// jetsql/catalog.cpp — name lookup shared by every catalog, and the in-memory tables.
#include "jetsql/catalog.h"

#include <algorithm>

#include "jet/error.h"
#include "jetsql/memory_catalog.h"
#include "jetsql/text.h"

namespace jetsql {

bool sameName(std::string_view a, std::string_view b) {
    return textEqual(a, b);
}

int TableSource::columnIndex(std::string_view name) const {
    const auto& cols = columns();
    for (size_t i = 0; i < cols.size(); ++i) {
        if (sameName(cols[i].name, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::unique_ptr<RowCursor> TableSource::seek(const std::vector<jet::Narrowing>&) const {
    return nullptr;
}

std::unique_ptr<RowCursor> TableSource::scanPart(size_t part) const {
    throw jet::Error(jet::err::kInvalidArgument,
                     "The table " + name() + " has no part " + std::to_string(part) + ".");
}

std::shared_ptr<const TableSource> Catalog::table(std::string_view name) const {
    auto t = findTable(name);
    if (!t) {
        throw jet::Error(jet::err::kTableNotFound,
                         "The database engine cannot find the input table or query '" +
                             std::string(name) +
                             "'. Make sure it exists and that its name is spelled correctly.");
    }
    return t;
}

MemoryTable::MemoryTable(std::string name, std::vector<ColumnInfo> columns)
    : name_(std::move(name)), columns_(std::move(columns)) {}

void MemoryTable::addRow(std::vector<jet::Value> row) {
    if (row.size() != columns_.size()) {
        throw jet::Error(jet::err::kInvalidArgument,
                         "A row of " + name_ + " needs " + std::to_string(columns_.size()) +
                             " values, not " + std::to_string(row.size()) + ".");
    }
    rows_.push_back(std::move(row));
}

void MemoryTable::addColumn(ColumnInfo column) {
    columns_.push_back(std::move(column));
    for (auto& row : rows_) {
        row.emplace_back();
    }
}

namespace {

class MemoryCursor : public RowCursor {
  public:
    MemoryCursor(const std::vector<std::vector<jet::Value>>& rows, size_t from, size_t to)
        : rows_(rows), next_(from), end_(std::min(to, rows.size())) {}
    bool next() override {
        if (next_ >= end_) {
            return false;
        }
        cur_ = next_++;
        return true;
    }
    void read(size_t column, jet::Value& out) override { out = rows_[cur_][column]; }

  private:
    const std::vector<std::vector<jet::Value>>& rows_;
    size_t next_ = 0;
    size_t end_ = 0;
    size_t cur_ = 0;
};

}  // namespace

std::unique_ptr<RowCursor> MemoryTable::scan() const {
    return std::make_unique<MemoryCursor>(rows_, 0, rows_.size());
}

size_t MemoryTable::partCount() const {
    return partRows_ == 0 ? 0 : (rows_.size() + partRows_ - 1) / partRows_;
}

std::unique_ptr<RowCursor> MemoryTable::scanPart(size_t part) const {
    if (part >= partCount()) {
        return TableSource::scanPart(part);
    }
    return std::make_unique<MemoryCursor>(rows_, part * partRows_, (part + 1) * partRows_);
}

void MemoryCatalog::add(std::shared_ptr<MemoryTable> table) {
    for (auto& t : tables_) {
        if (sameName(t->name(), table->name())) {
            t = std::move(table);
            return;
        }
    }
    tables_.push_back(std::move(table));
}

std::shared_ptr<MemoryTable> MemoryCatalog::memoryTable(std::string_view name) const {
    for (const auto& t : tables_) {
        if (sameName(t->name(), name)) {
            return t;
        }
    }
    return nullptr;
}

std::shared_ptr<const TableSource> MemoryCatalog::findTable(std::string_view name) const {
    return memoryTable(name);
}

}  // namespace jetsql

// read_all.cpp — see read_all.h.
#include "read_all.h"

#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/error.h"
#include "jet/index_check.h"
#include "jet/tablereader.h"
#include "jet/value.h"

namespace fuzzing {

namespace {

size_t readTable(const jet::Database& db, const std::string& name) {
    size_t values = 0;
    auto table = db.table(name);
    jet::TableReader reader(db, table);
    const size_t columns = table->columns().size();
    while (reader.next()) {
        for (size_t c = 0; c < columns; ++c) {
            if (!reader.isNull(c)) {
                jet::Value v = reader.value(c);
                values += v.index();
            }
            ++values;
        }
    }
    // Index trees are read only through their own pages, which a damaged file can point
    // anywhere; walking each one against the rows covers that reader too.
    for (const auto& index : table->realIndexes()) {
        try {
            values += jet::checkIndex(db, table, index, 0).entries;
        } catch (const jet::Error&) {
        }
    }
    return values;
}

}  // namespace

size_t readAll(const uint8_t* data, size_t size) {
    size_t values = 0;
    try {
        auto db = jet::Database::fromBytes(std::vector<uint8_t>(data, data + size), "fuzz input");
        for (const auto& name : db->tableNames(true)) {
            // One damaged table must not hide the others.
            try {
                values += readTable(*db, name);
            } catch (const jet::Error&) {
            }
        }
    } catch (const jet::Error&) {
    }
    return values;
}

}  // namespace fuzzing

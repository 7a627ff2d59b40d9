// schema.cpp — CREATE TABLE and CREATE INDEX statements of a table (see schema.h).
#include "schema.h"

#include <vector>

#include "jet/properties.h"
#include "jet/text.h"

namespace jetdump {

std::string columnName(const jet::TableDef& t, uint16_t number) {
    for (const auto& c : t.columns()) {
        if (c.number == number) {
            return c.name;
        }
    }
    return "#" + std::to_string(number);
}

namespace {

// A name as Jet SQL takes any name: in brackets.
std::string bracketed(const std::string& name) {
    return "[" + name + "]";
}

// The Jet SQL type of a column, as CREATE TABLE reads it back to the same column.
std::string ddlType(const jet::ColumnDef& c) {
    using jet::ColumnType;
    switch (c.type) {
        case ColumnType::Boolean:
            return "BIT";
        case ColumnType::Byte:
            return "BYTE";
        case ColumnType::Integer:
            return "SHORT";
        case ColumnType::Long:
            return c.autoNumber() ? "COUNTER" : "LONG";
        case ColumnType::Currency:
            return "CURRENCY";
        case ColumnType::Single:
            return "SINGLE";
        case ColumnType::Double:
            return "DOUBLE";
        case ColumnType::DateTime:
            return "DATETIME";
        case ColumnType::Binary:
            return "BINARY(" + std::to_string(c.length) + ")";
        case ColumnType::Text:
            return (c.fixedLength() ? "CHAR(" : "TEXT(") + std::to_string(c.length / 2) + ")";
        case ColumnType::OLE:
            return "LONGBINARY";
        case ColumnType::Memo:
            return "MEMO";
        case ColumnType::GUID:
            return "GUID";
        case ColumnType::Numeric:
            return "DECIMAL(" + std::to_string(c.precision) + ", " + std::to_string(c.scale) + ")";
    }
    return "TEXT(255)";
}

}  // namespace

void appendDdl(const jet::Database& db, const std::string& tableName, std::string& out) {
    auto t = db.table(tableName);
    const auto required = jet::requiredColumns(db, t->name());
    const auto& cols = t->columns();
    for (const auto& c : cols) {
        if (c.type == jet::ColumnType::GUID && c.autoNumber()) {
            out += "-- " + bracketed(t->name()) + "." + bracketed(c.name) +
                   ": an AutoNumber GUID, for which Jet SQL has no words: made a plain GUID\n";
        }
    }
    out += "CREATE TABLE " + bracketed(t->name()) + " (";
    for (size_t i = 0; i < cols.size(); ++i) {
        out += i == 0 ? "\n    " : ",\n    ";
        out += bracketed(cols[i].name) + " " + ddlType(cols[i]);
        for (const auto& r : required) {
            if (jet::namesEqual(r, cols[i].name)) {
                out += " NOT NULL";
                break;
            }
        }
    }
    out += "\n);\n";
    for (const auto& idx : t->indexes()) {
        if (idx.kind == jet::IndexDef::kForeignKey) {
            out += "-- " + bracketed(idx.name) + ": a relationship to another table, not rebuilt\n";
            continue;
        }
        const auto& real = t->realIndexes()[idx.realIndex];
        out += std::string("CREATE ") + (idx.unique() && !idx.primary() ? "UNIQUE " : "") +
               "INDEX " + bracketed(idx.name) + " ON " + bracketed(t->name()) + " (";
        for (size_t k = 0; k < real.columns.size(); ++k) {
            out += (k == 0 ? "" : ", ") + bracketed(columnName(*t, real.columns[k].columnNumber)) +
                   (real.columns[k].ascending ? "" : " DESC");
        }
        out += ")";
        std::vector<std::string> with;
        if (idx.primary()) {
            with.emplace_back("PRIMARY");
        } else if (real.flags & jet::RealIndexDef::kRequired) {
            with.emplace_back("DISALLOW NULL");
        }
        if (real.flags & jet::RealIndexDef::kIgnoreNulls) {
            with.emplace_back("IGNORE NULL");
        }
        for (size_t k = 0; k < with.size(); ++k) {
            out += (k == 0 ? " WITH " : " ") + with[k];
        }
        out += ";\n";
    }
}

}  // namespace jetdump

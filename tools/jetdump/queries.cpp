// queries.cpp — saved queries rebuilt as Jet SQL (see queries.h).
#include "queries.h"

#include <algorithm>
#include <map>

#include "jet/tablereader.h"
#include "jet/text.h"

namespace jetdump {

namespace {

// One row of MSysQueries with its cells already unpacked to plain types. savedQueries fills these
// and groups them by ObjectId, and sqlOf then picks them out by attribute. What name1, name2,
// expression and flag mean therefore depends on the attribute. A cell that is missing or of
// another type leaves an empty string or 0. The order bytes serve only for sorting.
struct Part {
    int attribute = 0;
    std::string name1, name2, expression;
    int flag = 0;
    jet::Bytes order;
};

// Null and every non-text value come back as an empty string, so callers test empty() to learn
// whether an alias or target column was given.
std::string textOf(const jet::Value& v) {
    const auto* s = std::get_if<std::string>(&v);
    return s != nullptr ? *s : std::string();
}

// Widens the three integer types looked for here. Anything else, null included, gives 0, which as
// an attribute matches no clause in sqlOf and as a kind becomes UNKNOWN.
int numberOf(const jet::Value& v) {
    if (const auto* i = std::get_if<int16_t>(&v)) {
        return *i;
    }
    if (const auto* i = std::get_if<int32_t>(&v)) {
        return *i;
    }
    if (const auto* b = std::get_if<uint8_t>(&v)) {
        return *b;
    }
    return 0;
}

// Every row of TABLE, as (column name -> value) maps.
std::vector<std::map<std::string, jet::Value>> rowsOf(const jet::Database& db,
                                                      const std::string& table) {
    // The whole table is held in memory. Keys are the column names exactly as the table spells
    // them, so the lookups in savedQueries must match them letter for letter.
    std::vector<std::map<std::string, jet::Value>> rows;
    auto t = db.table(table);
    jet::TableReader reader(db, t);
    while (reader.next()) {
        std::map<std::string, jet::Value> row;
        for (size_t i = 0; i < t->columns().size(); ++i) {
            row[t->columns()[i].name] = reader.value(i);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Takes the Flag of the attribute 1 part. A query without such a part arrives here as 0 and is
// listed as UNKNOWN.
const char* kindName(int flag) {
    switch (flag) {
        case 1:
            return "SELECT";
        case 2:
            return "MAKE TABLE";
        case 3:
            return "APPEND";
        case 4:
            return "UPDATE";
        case 5:
            return "DELETE";
        case 6:
            return "CROSSTAB";
        case 7:
            return "DATA DEFINITION";
        case 8:
            return "PASS-THROUGH";
        case 9:
            return "UNION";
        default:
            return "UNKNOWN";
    }
}

// Order Details becomes [Order Details]. A name that already starts with a bracket is kept, so it
// is not wrapped twice, and an empty one stays empty rather than becoming [].
std::string bracketed(const std::string& name) {
    return name.empty() || name.front() == '[' ? name : "[" + name + "]";
}

// Walks the parts in the order given, so the list is only in query order if the caller has sorted
// them. FORM is a plain function pointer: a lambda passed here cannot capture anything.
std::string joined(const std::vector<const Part*>& parts, int attribute,
                   std::string (*form)(const Part&), const char* between = ", ") {
    std::string out;
    for (const Part* p : parts) {
        if (p->attribute == attribute) {
            out += (out.empty() ? "" : between) + form(*p);
        }
    }
    return out;
}

// Expects PARTS sorted by attribute and Order. FROM and the trailing clauses are built first,
// whatever the kind, and the switch at the end puts them into the statement's shape. DISTINCT
// matters only to a SELECT.
std::string sqlOf(int kind, const std::vector<const Part*>& parts, bool distinct) {
    std::string target;
    for (const Part* p : parts) {
        if (p->attribute == 1) {
            target = p->name1;
        }
    }
    // FROM: the tables, those joined written as their joins, in order.
    std::string from;
    std::vector<std::string> joinedTables;
    // Joins of the same two tables are one join with both conditions.
    std::vector<Part> joins;
    // Only neighbours are merged, which relies on the sorting. Two parts joining A and B on c1 and
    // c2 become one join on (c1) AND (c2), with the first part's flag deciding the join type. The
    // joins are copies because the expression is rewritten.
    for (const Part* p : parts) {
        if (p->attribute != 7) {
            continue;
        }
        if (!joins.empty() && joins.back().name1 == p->name1 && joins.back().name2 == p->name2) {
            joins.back().expression = "(" + joins.back().expression + ") AND (" + p->expression + ")";
        } else {
            joins.push_back(*p);
        }
    }
    for (const Part& j : joins) {
        const Part* p = &j;
        {
            // Any flag other than 2 or 3 is written as an inner join.
            const char* how = p->flag == 2 ? " LEFT JOIN " : p->flag == 3 ? " RIGHT JOIN " : " INNER JOIN ";
            const std::string left = bracketed(p->name1);
            if (from.empty()) {
                from = left;
                joinedTables.push_back(p->name1);
            } else if (std::find(joinedTables.begin(), joinedTables.end(), p->name1) ==
                       joinedTables.end()) {
                from += ", " + left;
                joinedTables.push_back(p->name1);
            }
            // Each join wraps all that came before it. A to B on c1, then B to C on c2, gives
            // (([A] INNER JOIN [B] ON c1) INNER JOIN [C] ON c2).
            from = "(" + from + how + bracketed(p->name2) + " ON " + p->expression + ")";
            joinedTables.push_back(p->name2);
        }
    }
    // Drops the outermost pair, which the last join added. This has to happen before the unjoined
    // tables are appended, since after that the last character is no longer its closing
    // parenthesis.
    if (from.size() > 2 && from.front() == '(') {
        from = from.substr(1, from.size() - 2);
    }
    for (const Part* p : parts) {
        // (An append or make-table query lists its target among its tables too.)
        const bool isTarget = (kind == 2 || kind == 3) && p->name1 == target;
        // Tables already named in a join are left out, or they would appear in FROM twice.
        if (p->attribute == 5 && !isTarget &&
            std::find(joinedTables.begin(), joinedTables.end(), p->name1) == joinedTables.end()) {
            from += (from.empty() ? "" : ", ") + bracketed(p->name1) +
                    (p->name2.empty() ? "" : " AS " + bracketed(p->name2));
        }
    }
    const std::string columns = joined(parts, 6, [](const Part& p) {
        return p.expression + (p.name1.empty() ? "" : " AS " + bracketed(p.name1));
    });
    // The clauses are added in the order SQL requires. Each starts with a blank, so an empty tail
    // can be appended to any statement as it is.
    std::string tail;
    for (const Part* p : parts) {
        if (p->attribute == 8) {
            tail += " WHERE " + p->expression;
        }
    }
    if (const std::string g = joined(parts, 9, [](const Part& p) { return p.expression; }); !g.empty()) {
        tail += " GROUP BY " + g;
    }
    for (const Part* p : parts) {
        if (p->attribute == 10) {
            tail += " HAVING " + p->expression;
        }
    }
    if (const std::string o = joined(parts, 11, [](const Part& p) {
            return p.expression + (jet::namesEqual(p.name1, "D") ? " DESC" : "");
        });
        !o.empty()) {
        tail += " ORDER BY " + o;
    }
    switch (kind) {
        case 1:
            return std::string("SELECT ") + (distinct ? "DISTINCT " : "") + columns + " FROM " +
                   from + tail;
        case 2:
            return "SELECT " + columns + " INTO " + bracketed(target) + " FROM " + from + tail;
        case 3: {
            // The target columns come from the same attribute 6 parts as the SELECT list, in the
            // same order, so the nth name receives the nth expression: INSERT INTO [T] (a, b)
            // SELECT x, y.
            const std::string into = joined(parts, 6, [](const Part& p) { return p.name2; });
            return "INSERT INTO " + bracketed(target) + (into.empty() ? "" : " (" + into + ")") +
                   " SELECT " + columns + " FROM " + from + tail;
        }
        case 4: {
            const std::string sets = joined(parts, 6, [](const Part& p) {
                return p.name2 + " = " + p.expression;
            });
            return "UPDATE " + from + " SET " + sets + tail;
        }
        case 5:
            return "DELETE " + columns + " FROM " + from + tail;
        // Crosstab, data definition, pass-through, union and unknown kinds have no SQL rebuilt;
        // the query is still listed by name and kind.
        default:
            return {};
    }
}

}  // namespace

// Reads MSysQueries first and groups its rows by ObjectId, then goes through MSysObjects, so each
// query finds its parts with one lookup and the result follows the row order of MSysObjects.
std::vector<SavedQuery> savedQueries(const jet::Database& db) {
    std::vector<SavedQuery> out;
    const auto system = db.tableNames(true);
    if (std::none_of(system.begin(), system.end(),
                     [](const std::string& n) { return jet::namesEqual(n, "MSysQueries"); })) {
        return out;
    }
    std::map<int32_t, std::vector<Part>> partsOf;
    for (auto& row : rowsOf(db, "MSysQueries")) {
        Part p;
        p.attribute = numberOf(row["Attribute"]);
        p.name1 = textOf(row["Name1"]);
        p.name2 = textOf(row["Name2"]);
        p.expression = textOf(row["Expression"]);
        p.flag = numberOf(row["Flag"]);
        if (const auto* b = std::get_if<jet::Bytes>(&row["Order"])) {
            p.order = *b;
        }
        // A row whose ObjectId is not a 32-bit integer cannot be tied to a query and is dropped.
        const auto* id = std::get_if<int32_t>(&row["ObjectId"]);
        if (id != nullptr) {
            partsOf[*id].push_back(std::move(p));
        }
    }
    for (auto& row : rowsOf(db, "MSysObjects")) {
        const auto* id = std::get_if<int32_t>(&row["Id"]);
        if (numberOf(row["Type"]) != 5 || id == nullptr) {
            continue;
        }
        // A query with no parts gets an empty list here, and so comes out as UNKNOWN with empty
        // SQL.
        auto& parts = partsOf[*id];
        // By attribute, and the parts of one attribute in their Order (big-endian numbers,
        // which compare as their bytes do).
        std::vector<const Part*> sorted;
        // The pointers refer into partsOf's vector, which must not grow or move while sorted is in
        // use.
        for (const Part& p : parts) {
            sorted.push_back(&p);
        }
        std::stable_sort(sorted.begin(), sorted.end(), [](const Part* a, const Part* b) {
            return a->attribute != b->attribute ? a->attribute < b->attribute : a->order < b->order;
        });
        int kind = 0;
        bool distinct = false;
        for (const Part& p : parts) {
            if (p.attribute == 1) {
                kind = p.flag;
            } else if (p.attribute == 3) {
                // A bit test, so DISTINCT is recognised when other option bits are set too: Flag 3
                // counts as well as 2.
                distinct = (p.flag & 2) != 0;
            }
        }
        out.push_back({textOf(row["Name"]), kindName(kind), sqlOf(kind, sorted, distinct)});
    }
    return out;
}

}  // namespace jetdump

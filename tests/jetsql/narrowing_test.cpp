// What of a WHERE the planner hands to an index: the column and ranges of each conjunct it
// can narrow, and nothing for the conditions an index cannot serve. (That the rows come
// out as a pass over every row gives them is tested against files, with their indexes,
// in tests/conformance/where_index.py.)
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "jet/index_seek.h"
#include "jetsql/bound.h"
#include "jetsql/memory_catalog.h"
#include "jetsql/text.h"

namespace {

using jet::ColumnType;

std::string show(const jet::Narrowing& n) {
    std::vector<std::string> ranges;
    for (const auto& r : n.ranges) {
        auto end = [](const std::optional<jet::Value>& v) {
            return v ? jetsql::valueToText(*v) : std::string();
        };
        ranges.push_back(r.prefix ? "prefix(" + end(r.low) + ")"
                                  : "[" + end(r.low) + "," + end(r.high) + "]");
    }
    std::sort(ranges.begin(), ranges.end());  // an IN list's keys come in any order
    std::string out = std::to_string(n.column) + ":";
    for (const auto& r : ranges) {
        out += r;
    }
    return out;
}

TEST(Narrowing, ConditionsAnIndexCanServe) {
    jetsql::MemoryCatalog catalog;
    catalog.add(std::make_shared<jetsql::MemoryTable>(
        "t", std::vector<jetsql::ColumnInfo>{{"Txt", ColumnType::Text, 50},
                                             {"Num", ColumnType::Long, 0},
                                             {"Dt", ColumnType::DateTime, 0}}));
    struct Case {
        const char* where;
        const char* narrowed;  // one entry per narrowing, blank-separated; "" for none
    };
    const Case cases[] = {
        {"Num = 5", "1:[5,5]"},
        {"5 < Num", "1:[5,]"},
        {"Num <= 5", "1:[,5]"},
        {"Num BETWEEN 10 AND 1", "1:[1,10]"},  // Jet takes the bounds in either order
        {"Num >= 1 AND Num < 9", "1:[1,9]"},
        {"Num > 1 AND Num > 2", "1:[1,] 1:[2,]"},
        {"Num > 3 AND Txt = 'x'", "0:[x,x] 1:[3,]"},  // equalities first
        {"Num IN (3, 1)", "1:[1,1][3,3]"},
        {"Txt LIKE 'ab*c'", "0:prefix(ab)"},
        {"Txt LIKE 'a-b?'", "0:prefix(a-b)"},
        {"Txt LIKE 'abc'", "0:prefix(abc)"},
        {"Txt IN ('a', 'B')", "0:[a,a][b,b]"},
        {"Txt = 'a' OR Txt LIKE 'q*'", "0:[a,a]prefix(q)"},
        {"(Txt = 'a' OR Txt = 'b') AND Dt > #1/1/2020#", "0:[a,a][b,b] 2:[1/1/2020,]"},
        // Nothing an index can narrow.
        {"Txt LIKE '*x'", ""},
        {"Txt LIKE '[a]*'", ""},
        {"Txt NOT LIKE 'a*'", ""},
        {"Txt = 'a' OR Num = 1", ""},
        {"NOT (Num = 5)", ""},
        {"Num <> 5", ""},
        {"Num = NULL", ""},
        {"Num IS NULL", ""},
        {"Num NOT BETWEEN 1 AND 2", ""},
        {"Num + 0 = 5", ""},
        {"Num = Num", ""},
        {"Txt LIKE Txt", ""},
    };
    for (const auto& c : cases) {
        auto bound = jetsql::prepare(std::string("SELECT * FROM t WHERE ") + c.where, catalog);
        const auto& select = *std::get<std::shared_ptr<jetsql::BoundSelect>>(bound);
        std::string got;
        for (const auto& n : jetsql::narrowingsOf(*select.where)) {
            got += (got.empty() ? "" : " ") + show(n);
        }
        EXPECT_EQ(got, c.narrowed) << c.where;
    }
}

}  // namespace

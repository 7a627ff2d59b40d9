// A recordset over the rows of several others, copied from none: the computed name field,
// the union of fields, the natural order (part by part, each by its tie field), and that
// sort, find, rows as text and clones work across the parts' boundaries.
#include <gtest/gtest.h>

#include "adotest.h"

namespace {

using ado::FieldInfo;
using ado::Recordset;
using ado::RowStore;
using adotest::failureOf;
using jet::ColumnType;
using jet::Value;

struct Row {
    double date;
    int32_t number;
    const char* trace;
};

// A part with (Date, TraceNumber, Trace), and Port when WITH_PORT, rows in the order given.
std::shared_ptr<const RowStore> part(const std::vector<Row>& rows, bool withPort = false) {
    std::vector<FieldInfo> fields = {{"Date", ColumnType::DateTime, 0, {}},
                                     {"TraceNumber", ColumnType::Long, 0, {}},
                                     {"Trace", ColumnType::Memo, 0, {}}};
    if (withPort) {
        fields.push_back({"Port", ColumnType::Long, 0, {}});
    }
    jetsql::RowBatch b;
    b.columns.resize(fields.size());
    for (const Row& r : rows) {
        b.columns[0].push_back(jet::DateTime{r.date});
        b.columns[1].push_back(r.number);
        b.columns[2].push_back(std::string(r.trace));
        if (withPort) {
            b.columns[3].push_back(int32_t{7});
        }
        ++b.rowCount;
    }
    Recordset rs;
    rs.openRows(fields, b);
    return rs.sharedStore();  // the rows outlive the recordset that read them
}

// The Database and Trace fields of every row in the current order, as "db:trace".
std::vector<std::string> rows(Recordset& rs) {
    std::vector<std::string> out;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        out.push_back(std::get<std::string>(rs.field("Database")) + ":" +
                      std::get<std::string>(rs.field("Trace")));
    }
    return out;
}

class Merged : public ::testing::Test {
  protected:
    void SetUp() override {
        // Overlapping dates; part a's rows arrive out of TraceNumber order; b has Port.
        a = part({{2.0, 2, "a2"}, {1.0, 1, "a1"}, {3.0, 3, "a3"}});
        b = part({{2.0, 1, "b1"}, {1.5, 2, "b2"}}, true);
        c = part({{2.0, 9, "c9"}, {2.0, 4, "c4"}});
        rs.openMerged({{a, "alpha"}, {b, "beta"}, {c, "gamma"}}, "Database", "Date", "TraceNumber");
    }
    std::shared_ptr<const RowStore> a, b, c;
    Recordset rs;
};

TEST_F(Merged, FieldsAreTheUnionWithTheNameAfterDate) {
    EXPECT_EQ(rs.fieldNames(),
              (std::vector<std::string>{"Date", "Database", "TraceNumber", "Trace", "Port"}));
    // The widest part gives the fields' order.
    Recordset reversed;
    reversed.openMerged({{a, "alpha"}, {b, "beta"}}, "Database", "Trace", "TraceNumber");
    EXPECT_EQ(reversed.fieldNames(),
              (std::vector<std::string>{"Date", "TraceNumber", "Trace", "Database", "Port"}));
    EXPECT_EQ(rs.recordCount(), 7);
    // A part without a field reads null there.
    rs.moveFirst();
    EXPECT_TRUE(jet::isNull(rs.field("Port")));
    rs.setAbsolutePosition(4);
    EXPECT_EQ(rs.field("Port"), Value(int32_t{7}));
}

TEST_F(Merged, OrdersByPartThenTieFieldAndSortsAcrossParts) {
    // Natural order: part by part, each by TraceNumber.
    EXPECT_EQ(rows(rs), (std::vector<std::string>{"alpha:a1", "alpha:a2", "alpha:a3", "beta:b1",
                                                  "beta:b2", "gamma:c4", "gamma:c9"}));
    // By date: equal dates keep part order, then TraceNumber.
    rs.setSort("Date ASC");
    EXPECT_EQ(rows(rs), (std::vector<std::string>{"alpha:a1", "beta:b2", "alpha:a2", "beta:b1",
                                                  "gamma:c4", "gamma:c9", "alpha:a3"}));
    rs.setSort("Database DESC, Trace");
    EXPECT_EQ(rows(rs), (std::vector<std::string>{"gamma:c4", "gamma:c9", "beta:b1", "beta:b2",
                                                  "alpha:a1", "alpha:a2", "alpha:a3"}));
    // A clone keeps the order; each row tells its part and its row there.
    rs.setSort("Date ASC");
    auto copy = rs.clone();
    EXPECT_EQ(rows(*copy), rows(rs));
    EXPECT_EQ(rs.sourceAt(1).part, 1u);  // b2, the second row b read
    EXPECT_EQ(rs.sourceAt(1).row, 1u);
    EXPECT_EQ(rs.sourceAt(6).part, 0u);  // a3, the third row a read
    EXPECT_EQ(rs.sourceAt(6).row, 2u);
}

TEST_F(Merged, FindAndTextCrossThePartBoundaries) {
    rs.setSort("Date ASC");
    rs.setAbsolutePosition(2);  // beta:b2
    rs.find("Database", "GAMMA");
    EXPECT_EQ(rs.absolutePosition(), 5);
    rs.find("Trace", "a", ado::SearchDirection::Backward);
    EXPECT_EQ(rs.absolutePosition(), 3);
    rs.moveFirst();
    const std::string text = rs.getString(2, "|", "\n");
    EXPECT_EQ(text.substr(0, text.find('\n')), "12/31/1899|alpha|1|a1|");
    EXPECT_NE(text.find("|beta|2|b2|7\n"), std::string::npos);
}

TEST(MergedView, IsReadOnlyAndKeepsItsPartsAlive) {
    Recordset rs;
    {
        auto only = part({{1.0, 1, "x"}});
        rs.openMerged({{only, "one"}}, "Database", "NoSuchField", "TraceNumber");
    }
    EXPECT_EQ(rs.fieldNames().front(), "Database");  // no NAME_AFTER field: first
    rs.moveFirst();
    EXPECT_EQ(rs.field("Trace"), Value(std::string("x")));
    EXPECT_NE(failureOf([&] { rs.openMerged({}, "Database", "Date", "TraceNumber"); }), 0);
    EXPECT_NE(failureOf([&] { const_cast<RowStore&>(rs.store()).append(jetsql::RowBatch{}); }), 0);
}

}  // namespace

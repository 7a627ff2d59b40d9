// The ordered dictionary and the log's object dumps: exact lines of the dictionary,
// recordset and command dumps, and what they write for empty or finished sources.
#include "applog/classlog.h"
#include "applog/ordereddictionary.h"
#include "base/error.h"
#include "logtestenv.h"

#include <gtest/gtest.h>

using applogtest::LogTestEnv;
using Texts = std::vector<std::string>;

namespace {

TEST(OrderedDictionary, KeepsOrderAndRefusesDuplicateKeys) {
    applog::OrderedDictionary<QString, QString> dict;
    dict.add("db", "a.mdb");
    dict.add("DB", "b.mdb");  // keys compare exactly
    dict.add("x", "");
    try {
        dict.add("db", "c.mdb");
        ADD_FAILURE() << "duplicate accepted";
    } catch (const base::Error& e) {
        EXPECT_EQ(e.number(), applog::kDuplicateKey);
    }
    EXPECT_EQ(dict.item("db"), "a.mdb");
    EXPECT_TRUE(dict.remove("db"));
    EXPECT_FALSE(dict.remove("db"));
    dict["db"] = "again";  // added at the end
    QStringList order;
    for (const auto& [key, value] : dict)
        order << key + '=' + value;
    EXPECT_EQ(order, (QStringList{"DB=b.mdb", "x=", "db=again"}));
    EXPECT_THROW(dict.item("missing"), base::Error);

    // A copy has an index of its own.
    auto copy = dict;
    copy.remove("x");
    copy.add("y", "1");
    EXPECT_EQ(copy.count(), 3u);
    EXPECT_TRUE(dict.exists("x"));
    EXPECT_FALSE(dict.exists("y"));
}

TEST(Dumps, DictionaryKeysRightAlignedInThirtyThree) {
    LogTestEnv env;
    auto log = env.make();
    applog::OrderedDictionary<QString, QVariant> dict;
    dict.add("db", QString("/data/t.mdb"));
    dict.add("count", 3);
    dict.add("ratio", 0.5);
    dict.add("flag", true);
    dict.add("null", QVariant());
    dict.add("a key that is longer than its column", 1);
    log->dumpDictionary(dict, "[modMain]Main");
    log->dumpDictionary(applog::OrderedDictionary<QString, int>{}, "[modMain]Main");
    EXPECT_EQ(
        LogTestEnv::entryTexts(log->strLogFile()),
        (Texts{"                               db    /data/t.mdb",
               "                            count    3", "                            ratio    0.5",
               "                             flag    True", "                             null    ",
               "a key that is longer than its column    1"}));
}

// A recordset of rows of (Name, Value), the value null where it is empty.
class FakeRecordset : public applog::RecordsetView {
  public:
    std::vector<std::pair<QString, QString>> rows;
    int position = 0;
    bool open = true;
    bool failOnRead = false;

    bool isOpen() const override { return open; }
    bool isBOF() const override { return rows.empty() || position < 0; }
    bool isEOF() const override { return position >= static_cast<int>(rows.size()); }
    int fieldCount() const override { return 2; }
    QString fieldName(int index) const override { return index == 0 ? "Name" : "Value"; }
    std::optional<QString> fieldText(int index) const override {
        if (failOnRead)
            throw base::Error(base::err::kBofEof, "refused");
        const auto& row = rows[static_cast<size_t>(position)];
        if (index == 0)
            return row.first;
        return row.second.isEmpty() ? std::nullopt : std::optional<QString>(row.second);
    }
    void moveNext() override { ++position; }
};

TEST(Dumps, RecordsetFromTheCurrentRowToTheEnd) {
    LogTestEnv env;
    auto log = env.make();
    FakeRecordset rs;
    rs.rows = {{"r1", "1"}, {"r2", "2"}, {"r3", "3"}, {"r4", ""}};
    rs.position = 2;
    log->dumpRecordsets(&rs, "[modMain]Main");
    EXPECT_TRUE(rs.isEOF());
    const std::string stars(80, '*');
    const std::string hyphens(80, '-');
    EXPECT_EQ(
        LogTestEnv::entryTexts(log->strLogFile()),
        (Texts{stars, "Object Recordset Dump", stars, "Name                                r3",
               "Value                               3", hyphens,
               "Name                                r4", "Value                               ",
               hyphens}));
    // The separators go out at level Info with an empty procedure.
    const std::string all = LogTestEnv::read(log->strLogFile());
    EXPECT_NE(all.find("    Info:(                                             ) " + hyphens),
              std::string::npos);
}

TEST(Dumps, RecordsetThatIsMissingClosedEmptyOrFinishedWritesNothing) {
    LogTestEnv env;
    auto log = env.make();
    FakeRecordset empty;
    FakeRecordset closed;
    closed.rows = {{"r1", "1"}};
    closed.open = false;
    FakeRecordset finished;
    finished.rows = {{"r1", "1"}};
    finished.position = 1;
    log->dumpRecordsets(nullptr, "p");
    log->dumpRecordsets(&empty, "p");
    log->dumpRecordsets(&closed, "p");
    log->dumpRecordsets(&finished, "p");
    EXPECT_TRUE(LogTestEnv::entryTexts(log->strLogFile()).empty());

    // A value the source refuses reaches the caller; the rest is not written.
    FakeRecordset refusing;
    refusing.rows = {{"r1", "1"}};
    refusing.failOnRead = true;
    EXPECT_THROW(log->dumpRecordsets(&refusing, "p"), base::Error);
}

class FakeCommand : public applog::CommandView {
  public:
    std::vector<std::pair<QString, std::optional<QString>>> parameters;
    QString commandText() const override { return "SELECT * FROM tblTraces WHERE jolIndex = ?"; }
    int parameterCount() const override { return static_cast<int>(parameters.size()); }
    QString parameterName(int index) const override {
        return parameters[static_cast<size_t>(index)].first;
    }
    std::optional<QString> parameterText(int index) const override {
        return parameters[static_cast<size_t>(index)].second;
    }
};

TEST(Dumps, CommandWithAndWithoutParameters) {
    LogTestEnv env;
    auto log = env.make();
    FakeCommand bare;
    log->dumpCommandObject(bare, "[modMain]Main");
    FakeCommand withParameters;
    withParameters.parameters = {{"jolIndex", QString("Mail_Srv.exe_3_Misc")},
                                 {"p2", std::nullopt}};
    log->dumpCommandObject(withParameters, "[modMain]Main");
    const std::string stars(80, '*');
    const std::string banner = "Command Object Dump: SELECT * FROM tblTraces WHERE jolIndex = ?";
    EXPECT_EQ(LogTestEnv::entryTexts(log->strLogFile()),
              (Texts{stars, banner, stars, stars, stars, banner, stars,
                     "jolIndex                           Mail_Srv.exe_3_Misc",
                     "p2                                 ", stars}));
}

}  // namespace

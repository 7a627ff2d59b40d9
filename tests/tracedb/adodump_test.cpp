// The log's recordset and command dumps on the real data-access objects: exact lines for
// recordsets over a copy of a trace database (from the third row, in a sorted order,
// empty, closed), where the dump leaves the cursor, and a command's text and parameters.
#include "tracedb/adodump.h"
#include "ado/command.h"
#include "ado/connection.h"
#include "ado/recordset.h"
#include "applog/logtestenv.h"
#include "jet/error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using applogtest::LogTestEnv;
using Texts = std::vector<std::string>;

namespace {

const std::string kStars(80, '*');
const std::string kHyphens(80, '-');

// A copy of the newer-format trace database, opened; the copy goes with the test.
class TraceDb {
  public:
    TraceDb() {
        const QString path = dir.path() + QStringLiteral("/newer-format.mdb");
        std::filesystem::copy_file(std::string(VDV_FIXTURES_DIR) + "/traces/newer-format.mdb",
                                   path.toStdString());
        std::filesystem::permissions(path.toStdString(), std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_write);
        connection.setConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                                       path.toStdString() + ";Persist Security Info=False");
        connection.open();
    }
    QTemporaryDir dir;
    ado::Connection connection;
};

// A field's entry: the name left-aligned in 32, four blanks, the value.
std::string field(const std::string& name, const std::string& value) {
    return name + std::string(32 - name.size(), ' ') + "    " + value;
}

const Texts kBanner{kStars, "Object Recordset Dump", kStars};

Texts operator+(Texts a, const Texts& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(AdoDumps, RecordsetFromItsThirdRowToTheEnd) {
    LogTestEnv env;
    auto log = env.make();
    TraceDb db;
    ado::Recordset rs;
    rs.open(
        "SELECT Date, Process, TraceNumber, TraceLevel, Port, CallId, Highlight "
        "FROM tblTraces WHERE TraceNumber <= 100004",
        db.connection);
    ASSERT_EQ(rs.recordCount(), 5);
    rs.setAbsolutePosition(3);
    tracedb::dumpRecordsets(*log, &rs, "[modMain]Main");

    // Rows 3 to 5 only; nulls (Port of 100002 and 100004) add nothing after the blanks.
    const auto row = [](const std::string& process, const std::string& number,
                        const std::string& level, const std::string& port) {
        return Texts{field("Date", "12/12/2024 10:40:00 AM"),
                     field("Process", process),
                     field("TraceNumber", number),
                     field("TraceLevel", level),
                     field("Port", port),
                     field("CallId", "C0"),
                     field("Highlight", "False"),
                     kHyphens};
    };
    EXPECT_EQ(LogTestEnv::entryTexts(log->strLogFile()),
              kBanner + row("DirSync.exe", "100002", "2", "") + row("Srv.exe", "100003", "0", "1") +
                  row("Srv.exe", "100004", "13", ""));
    // Left after its last row; a second dump finds nothing to write.
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(rs.absolutePosition(), ado::kPositionEof);
    tracedb::dumpRecordsets(*log, &rs, "[modMain]Main");
    EXPECT_EQ(LogTestEnv::entryTexts(log->strLogFile()).size(), 3u + 3 * 8);

    // Whole lines: fields at VerInfo under the caller's procedure, separators at Info
    // with a blank procedure.
    const std::string all = LogTestEnv::read(log->strLogFile());
    EXPECT_NE(all.find("15:04:05 VerInfo:(" + std::string(32, ' ') + "[modMain]Main) " +
                       field("TraceNumber", "100003") + "\r\n"),
              std::string::npos);
    EXPECT_NE(all.find("15:04:05    Info:(" + std::string(45, ' ') + ") " + kHyphens + "\r\n"),
              std::string::npos);
}

TEST(AdoDumps, RecordsetInItsSortOrderWithQuotesInValues) {
    LogTestEnv env;
    auto log = env.make();
    TraceDb db;
    ado::Recordset rs;
    rs.open("SELECT Source, jolIndex FROM tblUniqueFilters WHERE Component = 'Conv'",
            db.connection);
    rs.setSort("Source");  // arrival order is Port, then Cfg "A"
    tracedb::dumpRecordsets(*log, &rs, "[modDatabase]openUniqueFilters");
    const Texts rows{
        field("Source", "Cfg \"A\""), field("jolIndex", "Conv_Srv.exe_13_Cfg \"A\""), kHyphens,
        field("Source", "Port"),      field("jolIndex", "Conv_WebGate.exe_10_Port"),  kHyphens};
    EXPECT_EQ(LogTestEnv::entryTexts(log->strLogFile()), kBanner + rows);
    EXPECT_TRUE(rs.eof());
}

TEST(AdoDumps, EmptyClosedAndMissingRecordsetsWriteNothing) {
    LogTestEnv env;
    auto log = env.make();
    TraceDb db;
    ado::Recordset empty;
    empty.open("SELECT Date, Trace FROM tblTraces WHERE -1 = 1", db.connection);
    ado::Recordset closed;
    closed.open("SELECT ID, Data FROM tblMacroTraces", db.connection);
    closed.close();
    ado::Recordset neverOpened;
    tracedb::dumpRecordsets(*log, &empty, "p");
    tracedb::dumpRecordsets(*log, &closed, "p");
    tracedb::dumpRecordsets(*log, &neverOpened, "p");
    tracedb::dumpRecordsets(*log, nullptr, "p");
    EXPECT_TRUE(LogTestEnv::entryTexts(log->strLogFile()).empty());
    EXPECT_TRUE(empty.isOpen());
    EXPECT_TRUE(empty.eof());
    EXPECT_FALSE(closed.isOpen());
}

TEST(AdoDumps, RecordsetFailuresReachTheCaller) {
    TraceDb db;
    ado::Recordset rs;
    rs.open("SELECT ID FROM tblMacroTraces", db.connection);
    const tracedb::AdoRecordsetView view(rs);
    EXPECT_EQ(view.fieldText(0), QString("1"));
    for (int index : {-1, 1}) {
        try {
            (void)view.fieldText(index);
            ADD_FAILURE() << "field " << index << " read";
        } catch (const jet::Error& e) {
            EXPECT_EQ(e.number(), jet::err::kInvalidArgument);
        }
    }
    rs.moveLast();
    rs.moveNext();
    try {
        (void)view.fieldText(0);
        ADD_FAILURE() << "read at EOF";
    } catch (const jet::Error& e) {
        EXPECT_EQ(e.number(), jet::err::kBofEof);
    }
}

TEST(AdoDumps, CommandTextAndParametersOneOfThemNull) {
    LogTestEnv env;
    auto log = env.make();
    ado::Command bare;
    bare.setCommandText("SELECT * FROM tblMacroTraces");
    tracedb::dumpCommandObject(*log, bare, "[mdlTraces]initMacroTraces");
    ado::Command cmd;
    cmd.setCommandText("SELECT * FROM tblTraces WHERE jolIndex = ? AND Port = ?");
    cmd.appendParameter("jolIndex", std::string("Mail_Srv.exe_0_Port"));
    cmd.appendParameter("Port", jet::Value{});
    tracedb::dumpCommandObject(*log, cmd, "[mdlTraces]initMacroTraces");
    const auto parameter = [](const std::string& name, const std::string& value) {
        return name + std::string(31 - name.size(), ' ') + "    " + value;
    };
    EXPECT_EQ(
        LogTestEnv::entryTexts(log->strLogFile()),
        (Texts{kStars, "Command Object Dump: SELECT * FROM tblMacroTraces", kStars, kStars, kStars,
               "Command Object Dump: SELECT * FROM tblTraces WHERE jolIndex = ? AND Port = ?",
               kStars, parameter("jolIndex", "Mail_Srv.exe_0_Port"), parameter("Port", ""),
               kStars}));
}

// Each kind of value a parameter can hold, in the text a recordset's cell of that kind has.
TEST(AdoDumps, ParameterValuesInTheRecordsetTextForm) {
    jet::Guid guid;
    for (uint8_t i = 0; i < 16; ++i)
        guid.bytes[i] = static_cast<uint8_t>(i + 1);
    const struct {
        jet::Value value;
        const char* text;
    } cases[] = {
        {true, "True"},
        {false, "False"},
        {uint8_t{200}, "200"},
        {int16_t{-13}, "-13"},
        {int32_t{100004}, "100004"},
        {jet::Currency{125000}, "12.5"},
        {0.25f, "0.25"},
        {-1.5, "-1.5"},
        {jet::DateTime{45638.0 + 10.0 / 24 + 40.0 / 1440}, "12/12/2024 10:40:00 AM"},
        {jet::DateTime{45638.0}, "12/12/2024"},
        {std::string("Größe \"A\""), "Größe \"A\""},
        {guid, "{04030201-0605-0807-090A-0B0C0D0E0F10}"},
        {jet::Decimal{0, 150, 5, 2, true}, "-1.5"},
    };
    ado::Command cmd;
    for (const auto& c : cases)
        cmd.appendParameter("p", c.value);
    const tracedb::AdoCommandView view(cmd);
    ASSERT_EQ(view.parameterCount(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < view.parameterCount(); ++i)
        EXPECT_EQ(view.parameterText(i), QString::fromUtf8(cases[i].text)) << "case " << i;
    EXPECT_THROW((void)view.parameterName(view.parameterCount()), jet::Error);
}

}  // namespace

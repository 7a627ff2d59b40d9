// The command-line tool: rows as jetdump prints them, changed-row counts, failures with
// their numbers, --stop, -f and the all-or-nothing --unit.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "adotest.h"

namespace {

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

Result runTool(const std::string& tool, const std::vector<std::string>& args,
               const std::filesystem::path& dir) {
    std::string cmd = quote(tool);
    for (const auto& a : args) {
        cmd += " " + quote(a);
    }
    const auto out = dir / "out.txt";
    const auto err = dir / "err.txt";
    cmd += " >" + quote(out.string()) + " 2>" + quote(err.string());
    Result r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

Result jetsql(const std::vector<std::string>& args, const std::filesystem::path& dir) {
    return runTool(JETSQL_TOOL, args, dir);
}

TEST(Tool, ASelectPrintsTheRowsAsJetdumpDoes) {
    adotest::TempCopy db("newer-format.mdb");
    const auto ours = jetsql({db.path(), "SELECT * FROM tblTraces"}, db.dir());
    const auto theirs = runTool(JETDUMP_TOOL, {db.path(), "tblTraces"}, db.dir());
    EXPECT_EQ(ours.status, 0) << ours.err;
    ASSERT_EQ(theirs.status, 0) << theirs.err;
    EXPECT_EQ(ours.out, theirs.out);
    EXPECT_EQ(ours.err, "");
}

TEST(Tool, AFailureIsReportedAndTheRestRunsUnlessStopped) {
    adotest::TempCopy db("older-format.mdb");
    const std::string update = "UPDATE tblTraces SET TraceLevel = 1 WHERE TraceNumber < 100003";
    auto r = jetsql({db.path(), "SELECT * FROM nope", update}, db.dir());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "3\n");
    EXPECT_EQ(r.err.rfind("jetsql: 0x80040E37 ", 0), 0u) << r.err;

    const std::string before = slurp(db.path());
    r = jetsql({"--stop", db.path(), "SELECT Nope FROM tblTraces", update}, db.dir());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("0x80040E10"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(db.path()), before);

    r = jetsql({db.path(), "SELECT COUNT(*) AS n FROM tblTraces WHERE TraceLevel = 1"}, db.dir());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("{\"n\":", 0), 0u) << r.out;

    r = jetsql({"/nonexistent/x.mdb", "SELECT * FROM tblTraces"}, db.dir());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("jetsql: 0x", 0), 0u) << r.err;
}

TEST(Tool, StatementsFromAFileAsOneUnit) {
    adotest::TempCopy db("older-format.mdb");
    const auto script = db.dir() / "up.sql";
    {
        std::ofstream f(script, std::ios::binary);
        f << "ALTER Table tblTraces ADD COLUMN Notes Text(255);\r\n\r\n"
             "UPDATE tblTraces SET Notes = 'x';\n"
             "SELECT COUNT(*) AS n FROM tblTraces WHERE Notes = 'x';\n"
             "ALTER Table tblTraces ADD COLUMN Notes Text(255);\n";
    }
    const std::string before = slurp(db.path());
    // The last statement fails: nothing reaches the file, and nothing the statements
    // before it printed (it would look kept).
    auto r = jetsql({"--unit", "-f", script.string(), db.path()}, db.dir());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("0x80040E4A"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(db.path()), before);
    // Without the failing statement (given on the command line instead) it commits.
    {
        std::ofstream f(script, std::ios::binary);
        f << "ALTER Table tblTraces ADD COLUMN Notes Text(255)\n";
    }
    r = jetsql({"--unit", "-f", script.string(), db.path(), "UPDATE tblTraces SET Notes = 'y'"},
               db.dir());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0\n250\n");
    r = jetsql({db.path(), "SELECT COUNT(*) AS n FROM tblTraces WHERE Notes = 'y'"}, db.dir());
    EXPECT_EQ(r.out, "{\"n\":250}\n");
}

}  // namespace

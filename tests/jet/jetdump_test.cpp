// jetdump_test.cpp — jetdump on the command line: listing, schema, JSON Lines and their
// value forms, one-line errors with exit status 1 for bad input, and --check.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>

#include "jet_test_util.h"
#include "valueforms.h"

using jettest::fixture;

namespace {

struct Run {
    int status = -1;
    std::string out;
    std::string err;
};

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

Run runJetdump(const std::vector<std::string>& args) {
    char errTemplate[] = "/tmp/jetdump_stderr_XXXXXX";
    int fd = ::mkstemp(errTemplate);
    if (fd >= 0) {
        ::close(fd);
    }
    std::string errPath = errTemplate;
    std::string cmd = quote(std::string(VDV_BIN_DIR) + "/jetdump");
    for (const auto& a : args) {
        cmd += " " + quote(a);
    }
    cmd += " 2>" + quote(errPath);
    Run r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) {
        return r;
    }
    std::array<char, 65536> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) {
        r.out.append(buf.data(), n);
    }
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    auto e = jettest::readBytes(errPath);
    r.err.assign(e.begin(), e.end());
    std::remove(errPath.c_str());
    return r;
}

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < s.size()) {
        size_t nl = s.find('\n', start);
        out.push_back(s.substr(start, nl - start));
        start = nl == std::string::npos ? s.size() : nl + 1;
    }
    return out;
}

std::string json(const jet::Value& v) {
    std::string out;
    jetdump::appendJsonValue(out, v);
    return out;
}

}  // namespace

TEST(Jetdump, ListsTablesAndSchema) {
    auto r = runJetdump({fixture("traces/newer-format.mdb")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "tblTraces\ntblUniqueFilters\ntblMacroTraces\n");
    auto sys = runJetdump({"--system", fixture("traces/newer-format.mdb")});
    EXPECT_EQ(lines(sys.out).front(), "MSysObjects");
    EXPECT_GT(lines(sys.out).size(), 3u);

    auto s = runJetdump({"--schema", fixture("traces/newer-format.mdb"), "tbltraces"});
    EXPECT_EQ(s.status, 0) << s.err;
    auto l = lines(s.out);
    ASSERT_EQ(l.size(), 14u);
    EXPECT_EQ(l[0], "column\tDate\tDateTime\t8\t-");
    EXPECT_EQ(l[1], "column\tProcess\tText\t50\t-");
    EXPECT_EQ(l[8], "column\tTrace\tMemo\t0\t-");
    EXPECT_EQ(l[13], "index\tjolIndex\tjolIndex ASC\t-");
    auto pk = runJetdump({"--schema", fixture("access/indexTestV2003.mdb"), "Table1"});
    EXPECT_NE(pk.out.find("index\tPrimaryKey\tid ASC\tprimary,unique,required\n"),
              std::string::npos)
        << pk.out;
    // Required, AutoNumber, a Decimal's precision and scale.
    auto flags = runJetdump({"--schema", fixture("access/testV2003.mdb"), "Table4"});
    EXPECT_NE(flags.out.find("column\tdata\tGUID\t16\tautonumber\n"), std::string::npos)
        << flags.out;
    auto decimal = runJetdump({"--schema", fixture("access/fixedNumericTestV2000.mdb"), "test"});
    EXPECT_NE(decimal.out.find("\tNumeric\t17\tprecision=18,scale=0\n"), std::string::npos)
        << decimal.out;
}

TEST(Jetdump, RowsAsJsonLines) {
    auto r = runJetdump({fixture("traces/newer-format.mdb"), "tblTraces"});
    EXPECT_EQ(r.status, 0) << r.err;
    auto l = lines(r.out);
    ASSERT_EQ(l.size(), 400u);
    EXPECT_EQ(l[0].substr(0, 167),
              "{\"Date\":\"2024-12-12T10:40:00\",\"Process\":\"WebGate.exe\",\"Source\":\"Port\","
              "\"TraceNumber\":100000,\"Component\":\"Conv\",\"TraceLevel\":10,\"Port\":89,"
              "\"CallId\":null,\"Trace\":\"[0] subs");
    EXPECT_NE(l[0].find("message\\tdelivered"), std::string::npos);
    EXPECT_NE(l[0].find("retry\\r\\ntransition"), std::string::npos);
    EXPECT_NE(l[0].find(",\"Highlight\":false,\"jolIndex\":\"Conv_WebGate.exe_10_Port\","
                        "\"NotePresent\":false,\"Notes\":null}"),
              std::string::npos);
    // Rows are formatted on several threads but come out in storage order.
    auto db = jet::Database::open(fixture("traces/newer-format.mdb"));
    auto rows = jettest::readAll(*db, "tblTraces");
    ASSERT_EQ(rows.size(), l.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string key = ",\"TraceNumber\":" + std::to_string(std::get<int32_t>(rows[i][3])) + ",";
        ASSERT_NE(l[i].find(key), std::string::npos) << "row " << i;
    }
    size_t nullTraces = 0;
    for (const auto& line : l) {
        nullTraces += line.find("\"Trace\":null") != std::string::npos;
    }
    EXPECT_EQ(nullTraces, 1u);

    auto money = runJetdump({fixture("access/testV2003.mdb"), "Table1"});
    EXPECT_EQ(lines(money.out)[0],
              "{\"A\":\"abcdefg\",\"B\":\"hijklmnop\",\"C\":2,\"D\":222,\"E\":333333333,"
              "\"F\":444.555,\"G\":\"1974-09-21T00:00:00\",\"H\":\"3.5000\",\"I\":true}");
}

TEST(Jetdump, BadInputIsOneLineAndStatusOne) {
    jettest::ScratchDir dir;
    std::string junk = dir.file("junk.mdb");
    jettest::writeBytes(junk, std::vector<uint8_t>(8192, 'j'));
    std::string empty = dir.file("empty.mdb");
    jettest::writeBytes(empty, {});
    const std::vector<std::vector<std::string>> cases = {
        {junk},
        {empty},
        {dir.file("missing.mdb")},
        {fixture("traces/newer-format.mdb"), "tblNoSuchTable"},
        {"--schema", fixture("traces/newer-format.mdb"), "tblNoSuchTable"},
        {},
        {"a", "b", "c"},
    };
    for (const auto& args : cases) {
        auto r = runJetdump(args);
        std::string label = args.empty() ? "(no arguments)" : args.back();
        // No operand or too many is a wrong command line (status 2), not a bad file.
        const bool usage = args.empty() || (args.size() == 3 && args[0] != "--schema");
        EXPECT_EQ(r.status, usage ? 2 : 1) << label;
        EXPECT_TRUE(r.out.empty()) << label;
        EXPECT_FALSE(r.err.empty()) << label;
        if (args.size() == 1 || args.size() == 2 || (args.size() == 3 && args[0] == "--schema")) {
            EXPECT_EQ(lines(r.err).size(), 1u) << label << ": " << r.err;
            EXPECT_NE(r.err.find(args[args[0] == "--schema" ? 1 : 0]), std::string::npos) << r.err;
        }
    }
    EXPECT_NE(runJetdump({fixture("traces/newer-format.mdb"), "tblNoSuchTable"})
                  .err.find("tblNoSuchTable"),
              std::string::npos);
}

TEST(Jetdump, DamageMidTableWritesTheRowsBeforeItThenOneErrorLine) {
    jettest::ScratchDir dir;
    auto bytes = jettest::readBytes(fixture("traces/newer-format.mdb"));
    uint32_t damaged = 0;
    {
        auto db = jet::Database::open(fixture("traces/newer-format.mdb"));
        damaged = db->dataPages(*db->table("tblTraces")).at(3);
    }
    bytes[damaged * 4096u + 12] = 0xFF;  // a row count that cannot fit the page
    bytes[damaged * 4096u + 13] = 0xFF;
    std::string path = dir.file("damaged.mdb");
    jettest::writeBytes(path, bytes);
    auto r = runJetdump({path, "tblTraces"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find(path + ", page " + std::to_string(damaged)), std::string::npos) << r.err;
    auto rows = lines(r.out);
    EXPECT_GT(rows.size(), 0u);
    EXPECT_LT(rows.size(), 400u);
    EXPECT_EQ(rows[0].substr(0, 30), "{\"Date\":\"2024-12-12T10:40:00\",");
    EXPECT_EQ(r.out.back(), '\n');
}

TEST(JetdumpCheck, EveryFixturePasses) {
    size_t files = 0;
    for (const char* folder : {"access", "traces"}) {
        for (const auto& entry : std::filesystem::directory_iterator(fixture(folder))) {
            if (entry.path().extension() != ".mdb") {
                continue;
            }
            ++files;
            const std::string path = entry.path().string();
            auto r = runJetdump({"--check", path});
            EXPECT_EQ(r.status, 0) << path << ": " << r.err;
            EXPECT_TRUE(r.err.empty()) << path << ": " << r.err;
            auto out = lines(r.out);
            ASSERT_EQ(out.size(), 3u) << path << ": " << r.out;
            EXPECT_EQ(out[0], "ok");
            EXPECT_NE(out[1].find(" rows, "), std::string::npos) << out[1];
            EXPECT_EQ(out[2], "format: Jet 4 (Access 2000-2003)");
        }
    }
    EXPECT_GT(files, 30u);
}

TEST(JetdumpCheck, DamageIsOneLineWithStatusOneAndTheFileStaysAsItWas) {
    jettest::ScratchDir dir;
    const auto original = jettest::readBytes(fixture("traces/newer-format.mdb"));
    uint32_t dataPage = 0;
    {
        auto db = jet::Database::open(fixture("traces/newer-format.mdb"));
        dataPage = db->dataPages(*db->table("tblTraces")).at(3);
    }
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        std::string expected;
    };
    const Case cases[] = {
        {"wrong-type.mdb", [&](auto& b) { b[dataPage * 4096u] = 0x03; },
         ", page " + std::to_string(dataPage) +
             ": table tblTraces's usage map lists this page, but it is an index page"},
        {"bad-slot.mdb", [&](auto& b) { b[dataPage * 4096u + 15] = 0x1F; },
         ": table tblTraces, row 0 on page " + std::to_string(dataPage) + ": "},
        {"cut-short.mdb", [](auto& b) { b.resize(b.size() - 100); }, ""},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        auto bytes = original;
        c.damage(bytes);
        jettest::writeBytes(path, bytes);
        auto r = runJetdump({"--check", path});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_TRUE(r.out.empty()) << c.name << ": " << r.out;
        EXPECT_EQ(lines(r.err).size(), 1u) << c.name << ": " << r.err;
        EXPECT_EQ(r.err.rfind("jetdump: " + path + c.expected, 0), 0u) << r.err;
        EXPECT_EQ(jettest::readBytes(path), bytes) << c.name;
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--check"},
          {"--check", dir.file("a.mdb"), dir.file("b.mdb")},
          {"--check", "--schema", fixture("traces/newer-format.mdb"), "tblTraces"}}) {
        // A wrong command line is a usage error: status 2, one line naming --help.
        auto r = runJetdump(args);
        EXPECT_EQ(r.status, 2) << args.size();
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(r.err.find("(see 'jetdump --help')"), std::string::npos) << r.err;
    }
}

TEST(JsonValue, NumbersRoundTripInTheirOwnType) {
    const std::pair<jet::Value, const char*> cases[] = {
        {jet::Value{0.1f}, "0.1"},
        {jet::Value{1.0f / 3.0f}, "0.33333334"},
        {jet::Value{16777216.0f}, "16777216"},
        {jet::Value{0.1}, "0.1"},
        {jet::Value{1.0 / 3.0}, "0.3333333333333333"},
        {jet::Value{-0.0}, "-0"},
        {jet::Value{1e300}, "1e+300"},
        {jet::Value{5e-324}, "5e-324"},
        {jet::Value{std::numeric_limits<double>::infinity()}, "\"Infinity\""},
        {jet::Value{std::nan("")}, "\"NaN\""},
        {jet::Value{int16_t{-32768}}, "-32768"},
        {jet::Value{uint8_t{255}}, "255"},
        {jet::Value{int32_t{-2147483647 - 1}}, "-2147483648"},
        {jet::Value{true}, "true"},
        {jet::Value{}, "null"},
        {jet::Value{jet::Currency{-12345}}, "\"-1.2345\""},
    };
    for (const auto& [v, expected] : cases) {
        EXPECT_EQ(json(v), expected);
    }
    // Every printed Single reads back as the same float.
    for (float f : {3.14159274f, 1e-38f, 3.4028235e38f, 123456.789f, 7.0e-45f}) {
        std::string s = json(jet::Value{f});
        EXPECT_EQ(std::strtof(s.c_str(), nullptr), f) << s;
    }
}

TEST(JsonValue, StringsBinaryAndDates) {
    EXPECT_EQ(json(jet::Value{std::string("a\"b\\c/\n\r\t\b\f\x01\x1f\x7f")}),
              "\"a\\\"b\\\\c/\\n\\r\\t\\b\\f\\u0001\\u001f\x7f\"");
    EXPECT_EQ(json(jet::Value{std::string("\xC3\xA4\xE6\xBC\xA2")}), "\"\xC3\xA4\xE6\xBC\xA2\"");
    const std::pair<jet::Bytes, const char*> b64[] = {{{}, "\"\""},
                                                      {{'f'}, "\"Zg==\""},
                                                      {{'f', 'o'}, "\"Zm8=\""},
                                                      {{'f', 'o', 'o'}, "\"Zm9v\""},
                                                      {{0xFF, 0xFE, 0x00, 0x01}, "\"//4AAQ==\""}};
    for (const auto& [bytes, expected] : b64) {
        EXPECT_EQ(json(jet::Value{bytes}), expected);
    }
    EXPECT_EQ(json(jet::Value{jet::DateTime{45638.5}}), "\"2024-12-12T12:00:00\"");
    EXPECT_EQ(json(jet::Value{jet::DateTime{std::nan("")}}), "\"NaN\"");
}

// A copy cut while it was being written: plain reading fails at the first missing page;
// --salvage prints every row it can read and says on standard error what it passed over.
TEST(Jetdump, SalvagePrintsTheReadableRowsAndSaysWhatWasSkippedAndWhere) {
    jettest::ScratchDir dir;
    const std::string path = dir.file("cut.mdb");
    auto bytes = jettest::readBytes(fixture("traces/newer-format.mdb"));
    bytes.resize(93 * 4096);
    jettest::writeBytes(path, bytes);

    auto plain = runJetdump({path, "tblTraces"});
    EXPECT_EQ(plain.status, 1);
    auto r = runJetdump({"--salvage", path, "tblTraces"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.out).size(), 269u);
    auto err = lines(r.err);
    // The usage map lists pages past the end, so every page of the copy was searched.
    ASSERT_EQ(err.size(), 3u) << r.err;
    EXPECT_EQ(err[0].rfind("jetdump: tblTraces: usage map unreadable, every page searched: " +
                               path + ", page ",
                           0),
              0u)
        << err[0];
    EXPECT_EQ(err[1].rfind("jetdump: skipped page ", 0), 0u) << err[1];
    EXPECT_NE(err[1].find(" row "), std::string::npos) << err[1];
    EXPECT_NE(err[1].find(" column Trace (shown empty) of tblTraces: " + path + ", page "),
              std::string::npos)
        << err[1];
    EXPECT_EQ(err[2], "jetdump: tblTraces: passed over 1 value");
    // The value passed over is an empty text in its row, not a missing row.
    EXPECT_NE(r.out.find("\"Trace\":\"\""), std::string::npos);

    EXPECT_EQ(runJetdump({"--salvage", path}).status, 2);  // a table is needed
}

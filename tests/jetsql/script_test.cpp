// Scripts split into statements as people write them: ';' outside literals and names ends
// one, "--" comments go, the line of each statement's first character is kept for the
// error lines, and a statement left open is told apart from one that ended (the shell's
// "more input" prompt).
#include <gtest/gtest.h>

#include "jetsql/script.h"

namespace jetsql {
namespace {

TEST(Script, SplitsAtSemicolonsOutsideLiteralsAndComments) {
    struct Case {
        const char* script;
        std::vector<std::pair<std::string, size_t>> want;  // text, line
    };
    const Case cases[] = {
        {"SELECT 1;SELECT 2", {{"SELECT 1", 1}, {"SELECT 2", 1}}},
        {"\n\n  SELECT a\n  FROM t;\n", {{"SELECT a\n  FROM t", 3}}},
        {"-- heading; not a statement\nUPDATE t SET a = 1; -- done\n",
         {{"UPDATE t SET a = 1", 2}}},
        {"SELECT 'a;b', \"c;\"\"d\", [e;f], `g;h`, #1/2/2003# FROM t;",
         {{"SELECT 'a;b', \"c;\"\"d\", [e;f], `g;h`, #1/2/2003# FROM t", 1}}},
        {"SELECT '--x' FROM t -- y\n;", {{"SELECT '--x' FROM t", 1}}},
        {"SELECT 'it''s;' FROM t;", {{"SELECT 'it''s;' FROM t", 1}}},
        {"SELECT 'two\nlines' FROM t;\nSELECT 3", {{"SELECT 'two\nlines' FROM t", 1}, {"SELECT 3", 3}}},
        {";;  ;\n-- only\n", {}},
        {"SELECT 'open", {{"SELECT 'open", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<std::pair<std::string, size_t>> got;
        for (const auto& s : splitScript(c.script)) {
            got.emplace_back(s.text, s.line);
        }
        EXPECT_EQ(got, c.want);
    }
}

TEST(Script, TellsAnEndedStatementFromOneThatGoesOn) {
    EXPECT_TRUE(needsMoreInput("SELECT a"));
    EXPECT_TRUE(needsMoreInput("SELECT a;\nSELECT b"));
    EXPECT_TRUE(needsMoreInput("SELECT 'a;"));
    EXPECT_TRUE(needsMoreInput("SELECT [a;"));
    EXPECT_FALSE(needsMoreInput("SELECT a;"));
    EXPECT_FALSE(needsMoreInput("SELECT a; -- more to come"));
    EXPECT_FALSE(needsMoreInput("-- a comment alone"));
    EXPECT_FALSE(needsMoreInput("   "));
}

}  // namespace
}  // namespace jetsql

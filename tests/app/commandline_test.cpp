// tests/app/commandline_test.cpp — the command line: the reader's rules on argument texts,
// the argument text rebuilt from the argument vector, the duplicate-name message and the
// length limit.
#include "app/commandline.h"
#include "run/run.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using app::ArgumentDictionary;
using app::ReadStatus;

namespace {

using Pairs = std::vector<std::pair<QString, QString>>;

Pairs pairsOf(const ArgumentDictionary& arguments) {
    Pairs pairs;
    for (const auto& [name, value] : arguments)
        pairs.emplace_back(name, value);
    return pairs;
}

std::string show(const Pairs& pairs) {
    std::string text;
    for (const auto& [name, value] : pairs)
        text += "[" + name.toStdString() + "=" + value.toStdString() + "]";
    return text;
}

struct ReadCase {
    const char* what;
    QString text;
    Pairs expected;
};

TEST(CommandLineTest, ReadsArgumentTexts) {
    const ReadCase cases[] = {
        {"nothing", QString(), {}},
        {"only blanks", QStringLiteral("  \t "), {}},
        {"quoted path with a blank",
         QStringLiteral("-db \"/home/me/My Traces/t.mdb\""),
         {{"db", "/home/me/My Traces/t.mdb"}}},
        {"absolute path: / starts no switch",
         QStringLiteral("-db /home/me/traces/t.mdb"),
         {{"db", "/home/me/traces/t.mdb"}}},
        {"/ inside quotes starts no switch either",
         QStringLiteral("-db \"/srv/t.mdb\""),
         {{"db", "/srv/t.mdb"}}},
        {"closed by the end: lower-cased",
         QStringLiteral("-DB /tmp/t.mdb"),
         {{"db", "/tmp/t.mdb"}}},
        {"closed by a blank: lower-cased",
         QStringLiteral("-DB /tmp/t.mdb -x"),
         {{"db", "/tmp/t.mdb"}, {"x", ""}}},
        {"closed by the next switch: as typed",
         QStringLiteral("-DB x-y"),
         {{"DB", "x"}, {"y", ""}}},
        {"keys are case-sensitive",
         QStringLiteral("-DB x-y -db z"),
         {{"DB", "x"}, {"y", ""}, {"db", "z"}}},
        {"unquoted - inside a value starts a switch",
         QStringLiteral("-db /my-traces/t.mdb"),
         {{"db", "/my"}, {"traces/t.mdb", ""}}},
        {"pending value starts the next value", QStringLiteral("- x -db y"), {{"db", "xy"}}},
        {"two blanks: empty value, word left pending", QStringLiteral("-db  x"), {{"db", ""}}},
        {"an unknown switch alone is stored", QStringLiteral("-x"), {{"x", ""}}},
        {"tab separates like a blank", QStringLiteral("-db\t/t.mdb"), {{"db", "/t.mdb"}}},
        {"text before any switch is dropped", QStringLiteral("junk -db t"), {{"db", "t"}}},
        {"quotes inside a name", QStringLiteral("-\"My Name\" v"), {{"my name", "v"}}},
        {"order of the command line",
         QStringLiteral("-log b -db a -Debug"),
         {{"log", "b"}, {"db", "a"}, {"debug", ""}}},
    };
    for (const ReadCase& c : cases) {
        const app::ArgumentReading reading = app::readArgumentText(c.text);
        EXPECT_EQ(reading.status, ReadStatus::Ok) << c.what;
        EXPECT_EQ(show(pairsOf(reading.arguments)), show(c.expected)) << c.what;
    }
}

TEST(CommandLineTest, DuplicateNamesAreReportedAsTyped) {
    struct DuplicateCase {
        QString text;
        QString name;
    };
    for (const DuplicateCase& c : {DuplicateCase{QStringLiteral("-db a -db b"), "db"},
                                   DuplicateCase{QStringLiteral("-db a -DB b"), "DB"},
                                   DuplicateCase{QStringLiteral("-x -X"), "X"}}) {
        const app::ArgumentReading reading = app::readArgumentText(c.text);
        EXPECT_EQ(reading.status, ReadStatus::Duplicate) << c.text.toStdString();
        EXPECT_EQ(reading.duplicateName, c.name) << c.text.toStdString();
    }
}

struct EndOfProgram : std::runtime_error {
    EndOfProgram() : std::runtime_error("end") {}
};

class ParseCommandLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app::CommandLineFailureHooks hooks;
        hooks.showCritical = [this](const QString& boxTitle, const QString& boxText) {
            events.push_back(QStringLiteral("box"));
            title = boxTitle;
            text = boxText;
        };
        hooks.endProgram = [this] {
            events.push_back(QStringLiteral("end"));
            if (endThrows)
                throw EndOfProgram();
        };
        app::setCommandLineFailureHooks(std::move(hooks));
    }

    run::Run run_;  // the hooks go with the test
    std::vector<QString> events;
    QString title;
    QString text;
    bool endThrows = true;
};

TEST_F(ParseCommandLineTest, DuplicateShowsTheMessageThenEndsTheProgram) {
    EXPECT_THROW(app::parseCommandLine(QStringLiteral("-db a -DB b")), EndOfProgram);
    ASSERT_EQ(events, (std::vector<QString>{"box", "end"}));
    EXPECT_EQ(title, QStringLiteral("Command Line Argument Error"));
    EXPECT_EQ(text, QStringLiteral("The command line arguments specified are invalid.\r\n"
                                   "You can not specify argument: DB twice.\r\n"
                                   "Please remove the duplicate arguments and try again."));

    // Should the end ever return, the start-up still gets nothing to act on.
    endThrows = false;
    events.clear();
    EXPECT_TRUE(app::parseCommandLine(QStringLiteral("-db a -db b")).empty());
    EXPECT_EQ(events, (std::vector<QString>{"box", "end"}));
}

TEST_F(ParseCommandLineTest, TextsPastTheLengthLimitReadAsNothing) {
    // 32,767 characters are read; one more and the reader gives up at once, silently.
    const QString prefix = QStringLiteral("-db ");
    const QString longest = prefix + QString(app::kMaxArgumentText - prefix.size(), u'a');
    ASSERT_EQ(longest.size(), 32767);
    const ArgumentDictionary read = app::parseCommandLine(longest);
    ASSERT_TRUE(read.exists(QStringLiteral("db")));
    EXPECT_EQ(read.item(QStringLiteral("db")).size(), 32763);

    EXPECT_EQ(app::readArgumentText(longest + u'a').status, ReadStatus::TooLong);
    // Even a duplicate goes unread and unreported past the limit.
    const QString tooLong = QStringLiteral("-db a -db b ") + QString(32768, u' ');
    EXPECT_TRUE(app::parseCommandLine(tooLong).empty());
    EXPECT_TRUE(events.empty());
}

TEST(ArgumentTextTest, RebuildsTheArgumentsAsTyped) {
    struct RebuildCase {
        const char* what;
        QStringList arguments;
        QString text;
        Pairs read;
    };
    const RebuildCase cases[] = {
        {"no arguments", {}, QString(), {}},
        {"path with a blank",
         {"-db", "/home/me/My Traces/t.mdb"},
         "-db \"/home/me/My Traces/t.mdb\"",
         {{"db", "/home/me/My Traces/t.mdb"}}},
        {"a - inside a path stays in it",
         {"-DB", "/data/my-traces/t-1.mdb"},
         "-DB \"/data/my-traces/t-1.mdb\"",
         {{"db", "/data/my-traces/t-1.mdb"}}},
        {"switches go as they are",
         {"-debug", "-db", "t.mdb"},
         "-debug -db \"t.mdb\"",
         {{"debug", ""}, {"db", "t.mdb"}}},
        {"an empty argument", {"-db", ""}, "-db \"\"", {{"db", ""}}},
        {"a quote inside a value keeps the rest in step",
         {"-db", "a\"b c", "-x"},
         "-db \"a\"\"b c\" -x",
         {{"db", "ab c"}, {"x", ""}}},
    };
    for (const RebuildCase& c : cases) {
        const QString text = app::argumentText(c.arguments);
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_EQ(show(pairsOf(app::readArgumentText(text).arguments)), show(c.read)) << c.what;
    }
}

}  // namespace

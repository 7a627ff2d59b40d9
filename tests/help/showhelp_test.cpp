// Opening and closing help for the main window: the handle it keeps, the log line that
// reports it, files that cannot be read, and the wait at the end of the program.
#include "help/helpwindow.h"
#include "help/mdlhtmlhelp.h"
#include "helptest.h"
#include "run/run.h"

#include <QApplication>
#include <QPointer>

#include <chrono>

namespace {

class ShowHelp : public ::testing::Test {
  protected:
    void SetUp() override {
        help::setHelpHooks({dir.path(), [this](int ms) { waits.push_back(ms); }});
    }
    void TearDown() override {
        if (help::HelpWindow* window = help::currentHelpWindow())
            delete window;
    }
    // The log's report lines: "hwndHelp returned = n" at VerInfo under showCHMHelp.
    QStringList reports() const {
        QStringList found;
        for (const QString& line : log.linesWith(QStringLiteral("hwndHelp returned = "))) {
            EXPECT_TRUE(line.contains(QStringLiteral("VerInfo:(")));
            EXPECT_TRUE(line.contains(QStringLiteral("[mdlHTMLHelp]showCHMHelp) ")));
            found << line.section(QStringLiteral("hwndHelp returned = "), 1).trimmed();
        }
        return found;
    }

    QTemporaryDir dir;
    run::Run run_;  // the handle and the hooks start afresh and go with the test
    helptest::TestLog log;
    std::vector<int> waits;
};

TEST_F(ShowHelp, FilesThatCannotBeReadSayWhyInTheWindow) {
    const QByteArray guide =
        helptest::haveGuide() ? helptest::readAll(helptest::guidePath()) : QByteArray("ITSF");
    // The guide with an LZX window of 0, which chmlib would divide by as it opens the file.
    QByteArray hostile = guide;
    if (const qsizetype lzxc = guide.indexOf("LZXC"); lzxc > 0)  // 4 bytes into the control data
        hostile.replace(lzxc + 0x0C, 4, QByteArray(4, '\0'));
    const struct {
        QString file;
        const char* why;
    } cases[] = {
        {dir.filePath(QStringLiteral("VantorDiagnosticViewer.chm")), "does not exist"},
        {helptest::writeFile(dir.filePath("empty.chm"), ""), "is empty"},
        {helptest::writeFile(dir.filePath("text.chm"), "not a help file"),
         "not a compiled help file"},
        {helptest::writeFile(dir.filePath("cut.chm"), guide.left(200)),
         "directory lies outside the file"},
        {helptest::writeFile(dir.filePath("hostile.chm"), hostile), "compression settings"},
    };
    for (const auto& c : cases) {
        help::hwndHelp() = 77;  // a handle from before must not survive a failed request
        help::showCHMHelp(c.file, nullptr);
        EXPECT_EQ(help::hwndHelp(), 0u) << c.why;
        help::HelpWindow* window = help::currentHelpWindow();
        ASSERT_NE(window, nullptr) << c.why;
        EXPECT_TRUE(window->isVisible()) << c.why;
        const QString shown = window->browser()->toPlainText();
        EXPECT_TRUE(shown.contains(QStringLiteral("Help cannot be shown"))) << c.why;
        EXPECT_TRUE(shown.contains(c.file)) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QLatin1String(c.why))) << shown.toStdString();
        EXPECT_TRUE(window->currentTopic().isEmpty()) << c.why;
    }
    EXPECT_EQ(reports(), (QStringList{"0", "0", "0", "0", "0"}));
    EXPECT_EQ(log.linesWith(QStringLiteral("Warning:("))
                  .filter(QStringLiteral("Help cannot be shown"))
                  .size(),
              5);
    EXPECT_EQ(log.linesWith(QStringLiteral("ERROR:(")).size(), 0);

    // The guide after a failed request: the same window shows it again.
    if (helptest::haveGuide()) {
        help::showCHMHelp(helptest::guidePath(), nullptr);
        EXPECT_EQ(help::hwndHelp(), help::currentHelpWindow()->winId());
        EXPECT_EQ(help::currentHelpWindow()->currentTopic(), QStringLiteral("/index.htm"));
    }
    // The window saying why is closed at the end of the program like the help itself.
    help::showCHMHelp(cases[0].file, nullptr);
    QPointer<help::HelpWindow> window = help::currentHelpWindow();
    help::closeCHMHelp();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(ShowHelp, OpensTheGuideAtItsDefaultTopicOrAContext) {
    if (!helptest::haveGuide())
        return;
    QWidget mainWindow;
    help::showCHMHelp(helptest::guidePath(), &mainWindow);
    help::HelpWindow* window = help::currentHelpWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_NE(help::hwndHelp(), 0u);
    EXPECT_EQ(help::hwndHelp(), window->winId());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->parentWidget(), &mainWindow);
    EXPECT_EQ(window->currentTopic(), QStringLiteral("/index.htm"));
    EXPECT_EQ(reports(), QStringList{QString::number(help::hwndHelp())});
    EXPECT_EQ(log.linesWith(QStringLiteral("Entering [mdlHTMLHelp]showCHMHelp_0")).size(), 1);

    // Help again, at a context number: the same window, now at that topic.
    const WId first = help::hwndHelp();
    help::showCHMHelp(helptest::guidePath(), &mainWindow, 60);
    EXPECT_EQ(help::currentHelpWindow(), window);
    EXPECT_EQ(help::hwndHelp(), first);
    EXPECT_EQ(window->currentTopic(), QStringLiteral("/find.htm"));
    delete window;
}

TEST_F(ShowHelp, ADamagedGuideOpensTheWindowWithTheError) {
    if (!helptest::haveGuide())
        return;
    const QByteArray guide = helptest::readAll(helptest::guidePath());
    const QString half =
        helptest::writeFile(dir.filePath("half.chm"), guide.left(guide.size() / 2));
    help::showCHMHelp(half, nullptr);
    help::HelpWindow* window = help::currentHelpWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_NE(help::hwndHelp(), 0u);
    EXPECT_FALSE(window->errorText().isEmpty());
}

TEST_F(ShowHelp, CloseClosesTheWindowAndAlwaysWaits) {
    help::closeCHMHelp();  // nothing was opened: it still waits
    EXPECT_EQ(waits, std::vector<int>{500});
    if (!helptest::haveGuide())
        return;
    help::showCHMHelp(helptest::guidePath(), nullptr);
    QPointer<help::HelpWindow> window = help::currentHelpWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->isVisible());
    help::closeCHMHelp();
    EXPECT_EQ(waits, (std::vector<int>{500, 500}));
    // Closed, and gone once the pending deletion has run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(help::currentHelpWindow(), nullptr);
}

// The wait counted from the moment given (the user's quit): what passed since is taken off,
// and nothing is left to wait once the 500 ms are over.
TEST_F(ShowHelp, CloseWaitCountsFromTheMomentGiven) {
    const auto now = std::chrono::steady_clock::now();
    help::closeCHMHelp(now - std::chrono::milliseconds(200));
    help::closeCHMHelp(now - std::chrono::milliseconds(600));
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_LE(waits[0], 300);
    EXPECT_EQ(waits[1], 0);
}

}  // namespace

// Opening and closing help for the main window: the handle it keeps, the log line that
// reports it, files that cannot be read, and the wait at the end of the program.
#include "help/helpwindow.h"
#include "help/mdlhtmlhelp.h"
#include "helptest.h"
#include "run/run.h"

#include <QApplication>
#include <QPointer>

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

TEST_F(ShowHelp, FilesThatCannotBeReadOpenNoWindow) {
    const QString missing = dir.filePath(QStringLiteral("VantorDiagnosticViewer.chm"));
    const QString text = helptest::writeFile(dir.filePath("text.chm"), "not a help file");
    QByteArray header = helptest::haveGuide() ? helptest::readAll(helptest::guidePath()).left(200)
                                              : QByteArray("ITSF");
    const QString cut = helptest::writeFile(dir.filePath("cut.chm"), header);
    for (const QString& file : {missing, text, cut}) {
        help::hwndHelp() = 77;  // a handle from before must not survive a failed request
        help::showCHMHelp(file, nullptr);
        EXPECT_EQ(help::hwndHelp(), 0u) << file.toStdString();
        EXPECT_EQ(help::currentHelpWindow(), nullptr) << file.toStdString();
    }
    EXPECT_EQ(reports(), (QStringList{"0", "0", "0"}));
    EXPECT_EQ(log.linesWith(QStringLiteral("ERROR:(")).size(), 0);  // quiet, as a missing file is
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

}  // namespace

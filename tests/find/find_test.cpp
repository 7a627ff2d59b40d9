// tests/find/find_test.cpp — the Find dialog and the searches over a small trace recordset
// in the main window's grid: where a search starts (a new text, further clicks, a text from
// the history, after Cancel), both directions, the history, not found, the main window's
// Find Next, literal texts, no database, the merged rows of several databases, and the
// dialog's keys and frame.
#include "support/events.h"
#include "tracedb/tracedbtestenv.h"

#include "find/dlgfind.h"
#include "tracedb/values.h"
#include "viewer/frmmain.h"
#include "viewer/frmmainprobe.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using find::dlgFind;
using find::gFindText;
using tracedb::gDiags;
using tracedbtest::Session;
using viewer::frmMain;

namespace {

// The Trace of each row, in the recordset's order.
const std::vector<std::optional<std::string>> kTraces = {
    "start",            // 0
    "the abc one",      // 1
    "nothing here",     // 2
    "ABC upper",        // 3
    "it's \"quoted\"",  // 4
    "a*b and q?",       // 5
    "abc again",        // 6
    std::nullopt,       // 7
    "axb qx",           // 8
};

void openTraces(const std::vector<std::optional<std::string>>& traces) {
    jetsql::RowBatch rows;
    rows.rowCount = traces.size();
    rows.columns.resize(7);
    for (size_t r = 0; r < traces.size(); ++r) {
        rows.columns[0].push_back(jet::DateTime{45638.0 + static_cast<double>(r) / 86400.0});
        rows.columns[1].push_back(std::string("Srv.exe"));
        rows.columns[2].push_back(std::string("Misc"));
        rows.columns[3].push_back(static_cast<int32_t>(r));
        rows.columns[4].push_back(std::string("Mail"));
        rows.columns[5].push_back(static_cast<int16_t>(2));
        rows.columns[6].push_back(traces[r] ? jet::Value{*traces[r]} : jet::Value{});
    }
    tracedbtest::openShortTraceRows(rows);
}

struct FindTest {
    explicit FindTest(const std::vector<std::optional<std::string>>& traces = kTraces) {
        gFindText().clear();
        openTraces(traces);
        w.reloadDBGrid(&gDiags()->rsDiags);
        frmMain::Commands commands;
        commands.find = [](const viewer::CommandTarget& t) { find::myfindText(t, false); };
        commands.findNext = [](const viewer::CommandTarget& t) { find::myfindText(t, true); };
        testsupport::waitForJobs();
        frmMain::setCommands(commands);
    }
    ~FindTest() {
        if (dlgFind::exists())
            delete &dlgFind::instance();
        frmMain::setCommands({});
    }

    // The dialog as Find shows it: over the window's grid and status bar.
    dlgFind& d() {
        dlgFind& dialog = dlgFind::instance();
        dialog.setTarget(w.commandTarget());
        return dialog;
    }
    void at(int row) {
        viewer::controls(w).tdbgridData()->setCurrentIndex(
            viewer::controls(w).model()->index(row, 0));
    }
    // The grid's current row, which must be the recordset's.
    int current() const {
        const int row = viewer::controls(w).tdbgridData()->currentIndex().row();
        EXPECT_EQ(gDiags()->rsDiags.absolutePosition(), row + 1);
        return row;
    }
    void type(const QString& text) { d().comboFindWhat->setEditText(text); }
    void click() {
        d().cmdFindNext->click();
        testsupport::waitForJobs();
        testsupport::waitForJobs();
    }
    QStringList history() {
        QStringList items;
        for (int i = 0; i < d().comboFindWhat->count(); ++i)
            items << d().comboFindWhat->itemText(i);
        return items;
    }
    QString panel() const { return w.panels().panelText(1); }

    Session s;
    frmMain w;
};

}  // namespace

TEST(FindDialog, NewTextStartsAtTheCurrentRowAndFurtherClicksMoveOnEitherWay) {
    FindTest t;
    t.at(1);
    t.w.panels().setPanelText(1, QStringLiteral("before"));
    t.type(QStringLiteral("abc"));
    t.click();
    EXPECT_EQ(t.current(), 1);  // the current row itself matches
    EXPECT_EQ(t.panel(), "");
    EXPECT_TRUE(t.d().blnFindNext);
    EXPECT_EQ(t.d().cursor().shape(), Qt::ArrowCursor);  // the wait cursor is gone

    // Down: letter case ignored, row by row to the last match, then not found.
    const struct {
        bool up;
        int row;
        const char* panel;
    } clicks[] = {
        {false, 3, ""},
        {false, 6, ""},
        {false, 6, "abc not found."},
        {true, 3, ""},
        {true, 1, ""},
        {true, 1, "abc not found."},
        {true, 1, "abc not found."},
    };
    for (const auto& c : clicks) {
        (c.up ? t.d().optionDirectionUp : t.d().optionDirectionDown)->setChecked(true);
        t.click();
        EXPECT_EQ(t.current(), c.row) << c.row << (c.up ? " up" : " down");
        EXPECT_EQ(t.panel(), c.panel) << c.row;
    }
    EXPECT_EQ(t.history(), QStringList{"abc"});
}

TEST(FindDialog, HistoryChoiceContinuesAndCancelStartsAtTheCurrentRowAgain) {
    FindTest t;
    t.at(1);
    t.type(QStringLiteral("abc"));
    t.click();  // row 1
    t.type(QStringLiteral("nothing"));
    t.click();  // new: from row 1, finds row 2
    EXPECT_EQ(t.current(), 2);
    EXPECT_EQ(t.history(), (QStringList{"nothing", "abc"}));

    t.d().comboFindWhat->setCurrentIndex(1);  // "abc" from the list
    EXPECT_EQ(gFindText(), "abc");
    t.click();  // continues after row 2
    EXPECT_EQ(t.current(), 3);
    EXPECT_EQ(t.history(), (QStringList{"nothing", "abc"}));

    t.d().CancelButton->click();
    EXPECT_FALSE(t.d().isVisible());
    EXPECT_FALSE(t.d().blnFindNext);
    viewer::controls(t.w).action("mnuFind")->trigger();  // shown again as it was
    EXPECT_EQ(t.d().comboFindWhat->currentText(), "abc");
    t.click();  // from the current row: row 3 itself
    EXPECT_EQ(t.current(), 3);
    t.click();
    EXPECT_EQ(t.current(), 6);
}

TEST(FindDialog, HistoryComparesExactlyNewestFirst) {
    FindTest t;
    for (const char* text : {"abc", "ABC", "abc", "x", "ABC"}) {
        t.type(QString::fromUtf8(text));
        t.click();
    }
    EXPECT_EQ(t.history(), (QStringList{"x", "ABC", "abc"}));
    // An empty box searches nothing, but the next search still starts one row on.
    t.at(3);
    t.type(QString());
    t.w.panels().setPanelText(1, QStringLiteral("before"));
    t.d().blnFindNext = false;
    t.click();
    EXPECT_EQ(t.panel(), "before");
    EXPECT_TRUE(t.d().blnFindNext);
    EXPECT_EQ(t.history().size(), 3);
}

TEST(FindDialog, TextIsTakenLiterally) {
    const struct {
        const char* text;
        int row;  // -1: not found
    } cases[] = {
        {"\"quoted\"", 4}, {"it's", 4}, {"a*b", 5}, {"q?", 5}, {"a?b", -1}, {"a*", 5}, {"*", 5},
    };
    for (const auto& c : cases) {
        FindTest t;
        t.type(QString::fromUtf8(c.text));
        t.click();
        EXPECT_EQ(t.current(), c.row < 0 ? 0 : c.row) << c.text;
        EXPECT_EQ(t.panel(), c.row < 0 ? QString::fromUtf8(c.text) + " not found." : QString())
            << c.text;
    }
}

TEST(FindNext, SearchesDownForTheTypedTextWhateverTheDialogsDirection) {
    FindTest t;
    viewer::controls(t.w).action("mnuFind")->trigger();
    EXPECT_TRUE(t.d().isVisible());
    EXPECT_EQ(t.d().parentWidget(), nullptr);
    EXPECT_FALSE(t.d().isModal());
    t.d().optionDirectionUp->setChecked(true);
    t.type(QStringLiteral("abc"));  // typed, never searched with the dialog
    t.at(3);

    viewer::controls(t.w).action("mnuFindNext")->trigger();  // from the row after row 3
    testsupport::waitForJobs();
    EXPECT_EQ(t.current(), 6);
    EXPECT_EQ(t.panel(), "");
    viewer::controls(t.w).action("mnuFindNext")->trigger();
    testsupport::waitForJobs();
    EXPECT_EQ(t.current(), 6);
    EXPECT_EQ(t.panel(), "abc not found.");
    EXPECT_TRUE(t.history().isEmpty());
    EXPECT_FALSE(t.d().blnFindNext);
    EXPECT_EQ(t.w.cursor().shape(), Qt::ArrowCursor);

    // Nothing typed yet: nothing happens.
    gFindText().clear();
    t.w.panels().setPanelText(1, QStringLiteral("before"));
    viewer::controls(t.w).action("mnuFindNext")->trigger();
    testsupport::waitForJobs();
    EXPECT_EQ(t.panel(), "before");
}

TEST(FindNext, FromTheLastRowThereIsNothingBelow) {
    FindTest t(std::vector<std::optional<std::string>>{"abc", "abc"});
    gFindText() = QStringLiteral("abc");
    t.at(1);
    viewer::controls(t.w).action("mnuFindNext")->trigger();
    testsupport::waitForJobs();
    EXPECT_EQ(t.current(), 1);
    EXPECT_EQ(t.panel(), "abc not found.");
}

TEST(FindDialog, NoDatabaseOrNoRowsIsNotFound) {
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"no rows", [] {}},
        {"no database open", [] { tracedb::replaceDiags(); }},
        {"no trace recordset yet",
         [] {
             gDiags()->retire();
             gDiags().reset();
         }},
    };
    for (const auto& c : cases) {
        FindTest t(std::vector<std::optional<std::string>>{});
        c.make();
        t.type(QStringLiteral("abc"));
        t.click();
        EXPECT_EQ(t.panel(), "abc not found.") << c.what;
        t.w.panels().setPanelText(1, QString());
        viewer::controls(t.w).action("mnuFindNext")->trigger();
        testsupport::waitForJobs();
        EXPECT_EQ(t.panel(), "abc not found.") << c.what;
    }
}

TEST(FindDialog, FollowsTheGridsSortOrder) {
    FindTest t;
    gDiags()->rsDiags.setSort("TraceNumber DESC");
    viewer::controls(t.w).model()->orderChanged();
    t.at(0);  // row 8 of the query
    t.type(QStringLiteral("abc"));
    t.click();
    EXPECT_EQ(t.current(), 2);  // query row 6
    EXPECT_EQ(std::get<int32_t>(gDiags()->rsDiags.field("TraceNumber")), 6);
}

TEST(FindDialog, EnterSearchesEscapeHidesAndTheFrameDiscardsTheDialog) {
    FindTest t;
    viewer::controls(t.w).action("mnuFind")->trigger();
    t.type(QStringLiteral("upper"));
    QLineEdit* edit = t.d().comboFindWhat->lineEdit();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &enter);
    testsupport::waitForJobs();
    EXPECT_EQ(t.current(), 3);
    EXPECT_EQ(t.history(), QStringList{"upper"});

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &escape);
    EXPECT_FALSE(t.d().isVisible());
    EXPECT_TRUE(dlgFind::exists());

    viewer::controls(t.w).action("mnuFind")->trigger();
    t.d().optionDirectionUp->setChecked(true);
    t.d().close();  // the window frame's close box
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dlgFind::exists());
    viewer::controls(t.w).action("mnuFind")->trigger();
    EXPECT_EQ(t.d().comboFindWhat->currentText(), "");
    EXPECT_TRUE(t.history().isEmpty());
    EXPECT_TRUE(t.d().optionDirectionDown->isChecked());
    EXPECT_FALSE(t.d().blnFindNext);
    EXPECT_EQ(gFindText(), "upper");  // kept for the whole run
    EXPECT_EQ(t.d().windowTitle(), "Find");
}

TEST(FindDialog, SearchesTheMergedRowsOfSeveralDatabasesAcrossTheirBoundaries) {
    FindTest t;
    // Two databases' rows merged by date: the first's at even seconds, the second's at odd.
    auto database = [](const std::vector<std::string>& traces, int second) {
        jetsql::RowBatch rows;
        rows.columns.resize(7);
        for (const std::string& trace : traces) {
            rows.columns[0].push_back(jet::DateTime{45638.0 + second / 86400.0});
            rows.columns[1].push_back(std::string("Srv.exe"));
            rows.columns[2].push_back(std::string("Misc"));
            rows.columns[3].push_back(static_cast<int32_t>(second));
            rows.columns[4].push_back(std::string("Mail"));
            rows.columns[5].push_back(static_cast<int16_t>(2));
            rows.columns[6].push_back(trace);
            ++rows.rowCount;
            second += 2;
        }
        tracedbtest::openShortTraceRows(rows);
        return gDiags()->rsDiags.sharedStore();
    };
    auto one = database({"start", "abc", "other"}, 0);
    auto two = database({"nothing", "needle", "abc"}, 1);
    tracedb::replaceDiags();
    gDiags()->rsDiags.openMerged({{one, "one"}, {two, "two"}}, "Database", "Date", "TraceNumber");
    gDiags()->rsDiags.setSort("Date ASC");
    t.w.reloadDBGrid(&gDiags()->rsDiags);
    // start(one) nothing(two) abc(one) needle(two) other(one) abc(two)

    t.at(0);
    t.type(QStringLiteral("needle"));
    t.click();
    EXPECT_EQ(t.current(), 3);
    EXPECT_EQ(tracedb::valueText(gDiags()->rsDiags.field("Database")), "two");
    t.type(QStringLiteral("abc"));
    t.click();
    EXPECT_EQ(t.current(), 5);
    t.d().optionDirectionUp->setChecked(true);
    t.click();
    EXPECT_EQ(t.current(), 2);
    EXPECT_EQ(tracedb::valueText(gDiags()->rsDiags.field("Database")), "one");
}

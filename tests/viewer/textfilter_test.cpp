// tests/viewer/textfilter_test.cpp — the text filter with the real main window: which rows
// each kind of pattern lets through (checked against a reference written with std::regex
// and plain string tests over the recordset's own values), its count, invalid patterns,
// its combination with the kind filter, the grid's current row and detail box under it,
// the find dialog's options and Count, and Copy.
#include "support/events.h"
#include "tracedb/tracedbtestenv.h"
#include "viewer/gridwait.h"

#include "find/dlgfind.h"
#include "tracedb/moddatabase.h"
#include "tracedb/values.h"
#include "viewer/frmmain.h"
#include "viewer/frmmainprobe.h"
#include "viewer/textpattern.h"
#include "viewer/tracegridmodel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

#include <functional>
#include <regex>
#include <string>

using tracedb::gDiags;
using tracedbtest::Session;
using viewer::frmMain;
using viewer::TextPattern;

namespace {

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The reference: every row of the trace recordset whose FIELD passes TEST, as positions.
std::vector<long> reference(const std::string& field,
                            const std::function<bool(const std::string&)>& test) {
    std::vector<long> out;
    ado::Recordset& rs = gDiags()->rsDiags;
    const long position = rs.absolutePosition();
    for (long p = 1; p <= rs.recordCount(); ++p) {
        rs.setAbsolutePosition(p);
        if (test(tracedb::valueText(rs.field(field)).toStdString()))
            out.push_back(p - 1);
    }
    if (position > 0)
        rs.setAbsolutePosition(position);
    return out;
}

std::vector<long> shown(const frmMain& w) {
    std::vector<long> out;
    const viewer::TraceGridModel& model = *viewer::controls(w).model();
    for (int r = 0; r < model.rowCount(); ++r)
        out.push_back(model.positionOf(r));
    return out;
}

void setFilter(frmMain& w, const QString& text, TextPattern::Options options,
               const QString& field) {
    viewer::FilterBar& bar = w.grid().filterBar();
    auto* column = bar.findChild<QComboBox*>(QStringLiteral("filterColumn"));
    column->setCurrentIndex(column->findData(field));
    for (const auto& [name, on] :
         {std::pair{"filterMatchCase", options.matchCase},
          std::pair{"filterWholeWord", options.wholeWord}, std::pair{"filterRegex", options.regex}})
        bar.findChild<QAbstractButton*>(QString::fromUtf8(name))->setChecked(on);
    bar.setText(text);
    waitForFilter(w);
}

}  // namespace

TEST(TextFilter, EachKindOfPatternLetsThroughWhatItShould) {
    Session s;
    frmMain w;
    Session::openIn(w, s.copy(QStringLiteral("newer-format.mdb")));
    waitForFilter(w);
    const long all = gDiags()->rsDiags.recordCount();
    ASSERT_GT(all, 100);
    const auto contains = [](std::string needle) {
        return [needle](const std::string& t) { return t.find(needle) != std::string::npos; };
    };
    const auto containsBlind = [](std::string needle) {
        return [needle = lower(needle)](const std::string& t) {
            return lower(t).find(needle) != std::string::npos;
        };
    };
    const auto regex = [](const char* pattern, bool icase) {
        auto re = std::make_shared<std::regex>(
            pattern, icase ? std::regex::ECMAScript | std::regex::icase : std::regex::ECMAScript);
        return [re](const std::string& t) { return std::regex_search(t, *re); };
    };
    const struct {
        const char* label;
        QString text;
        TextPattern::Options options;
        QString field;
        std::string referenceField;
        std::function<bool(const std::string&)> test;
    } cases[] = {
        {"plain, case ignored", "timeout", {}, "Trace", "Trace", containsBlind("timeout")},
        {"plain upper, case ignored", "DTMF", {}, "Trace", "Trace", containsBlind("dtmf")},
        {"match case", "dtmf", {true, false, false}, "Trace", "Trace", contains("dtmf")},
        {"match case upper", "DTMF", {true, false, false}, "Trace", "Trace", contains("DTMF")},
        {"whole word", "call", {false, true, false}, "Trace", "Trace", regex("\\bcall\\b", true)},
        {"regular expression",
         "0x8004[0-9A-F]{4}",
         {false, false, true},
         "Trace",
         "Trace",
         regex("0x8004[0-9A-F]{4}", true)},
        {"regular expression, case",
         "0x8004[0-9A-F]{4}",
         {true, false, true},
         "Trace",
         "Trace",
         regex("0x8004[0-9A-F]{4}", false)},
        {"another column", "O'Brien", {}, "Source", "Source", containsBlind("o'brien")},
        {"quote characters are plain",
         "Cfg \"A\"",
         {},
         "Source",
         "Source",
         containsBlind("cfg \"a\"")},
    };
    for (const auto& c : cases) {
        setFilter(w, c.text, c.options, c.field);
        const auto expected = reference(c.referenceField, c.test);
        EXPECT_EQ(shown(w), expected) << c.label;
        EXPECT_EQ(w.panels().panelText(2), QStringLiteral("%1 of %2 rows").arg(expected.size()).arg(all))
            << c.label;
        // The current row is one the filter lets through, and the detail box shows its text.
        // The position panel counts the rows the grid shows.
        if (!expected.empty()) {
            const int row = viewer::controls(w).tdbgridData()->currentIndex().row();
            EXPECT_EQ(gDiags()->rsDiags.absolutePosition() - 1,
                      viewer::controls(w).model()->positionOf(row))
                << c.label;
            EXPECT_EQ(w.panels().panelText(3),
                      QStringLiteral("  Line %1 of %2  ").arg(row + 1).arg(expected.size()))
                << c.label;
        }
    }
    // No text, or an invalid expression: every row, and the box says why.
    setFilter(w, "([", {false, false, true}, "Trace");
    EXPECT_EQ(viewer::controls(w).model()->rowCount(), all);
    EXPECT_FALSE(viewer::controls(w).model()->rowFiltered());
    EXPECT_FALSE(viewer::controls(w)
                     .find<viewer::FilterBar>("filterBar")
                     ->findChild<QComboBox*>(QStringLiteral("filterText"))
                     ->toolTip()
                     .isEmpty());
    setFilter(w, "", {}, "Trace");
    EXPECT_EQ(viewer::controls(w).model()->rowCount(), all);
    EXPECT_EQ(w.panels().panelText(2), QString());
}

TEST(TextFilter, CombinesWithTheKindFilterAndSurvivesASort) {
    Session s;
    frmMain w;
    Session::openIn(w, s.copy(QStringLiteral("newer-format.mdb")));
    setFilter(w, "message", {}, "Trace");
    // Only the first kind ticked; Apply Filter reloads, and the text filter still holds.
    for (auto& kind : tracedb::gUniqueTraces())
        kind.selected = false;
    tracedb::gUniqueTraces().front().selected = true;
    w.filters().cmdApplyFilter_Click();
    Session::waitForLoad();
    waitForFilter(w);
    const auto expected = reference("Trace", [](const std::string& t) {
        return lower(t).find("message") != std::string::npos;
    });
    EXPECT_LT(gDiags()->rsDiags.recordCount(), 400);
    EXPECT_EQ(shown(w), expected);
    // A sort by another column: the same rows, in the new order.
    w.grid().tdbgridData_HeadClick(
        viewer::controls(w).model()->columnOf(QStringLiteral("TraceNumber")));
    testsupport::waitForJobs();
    waitForFilter(w);
    const auto sorted = reference("Trace", [](const std::string& t) {
        return lower(t).find("message") != std::string::npos;
    });
    EXPECT_EQ(shown(w), sorted);
}

TEST(TextFilter, FindSearchesTheShownRowsWithItsOptionsAndCounts) {
    Session s;
    frmMain w;
    Session::openIn(w, s.copy(QStringLiteral("newer-format.mdb")));
    find::dlgFind& dialog = find::dlgFind::instance();
    dialog.setTarget(w.commandTarget());  // as Find shows it
    const auto countOf = [&](const QString& text, bool matchCase, bool regex) {
        dialog.comboFindWhat->setEditText(text);
        dialog.chkMatchCase->setChecked(matchCase);
        dialog.chkRegularExpression->setChecked(regex);
        dialog.cmdCount_Click();
        testsupport::waitForJobs();
        return dialog.lblCount->text();
    };
    const auto n = [](size_t k) {
        return k == 1 ? QStringLiteral("1 row matches") : QStringLiteral("%1 rows match").arg(k);
    };
    EXPECT_EQ(countOf("DTMF", false, false), n(reference("Trace", [](const std::string& t) {
                                                   return lower(t).find("dtmf") !=
                                                          std::string::npos;
                                               }).size()));
    EXPECT_EQ(countOf("dtmf", true, false), n(0));
    EXPECT_EQ(countOf("0x8004[0-9A-F]{4}", false, true),
              n(reference("Trace", [](const std::string& t) {
                    return std::regex_search(t, std::regex("0x8004[0-9A-F]{4}", std::regex::icase));
                }).size()));
    EXPECT_TRUE(countOf("([", false, true).startsWith(QStringLiteral("Invalid pattern")));
    // With a text filter, Find lands only on shown rows.
    setFilter(w, "timeout", {}, "Trace");
    dialog.chkRegularExpression->setChecked(false);
    dialog.chkMatchCase->setChecked(false);
    dialog.comboFindWhat->setEditText(QStringLiteral("message"));
    dialog.blnFindNext = false;
    dialog.cmdFindNext_Click();
    testsupport::waitForJobs();
    const QString detail = viewer::controls(w).txtTrace()->toPlainText().toLower();
    EXPECT_TRUE(detail.contains(QStringLiteral("timeout")) &&
                detail.contains(QStringLiteral("message")))
        << detail.toStdString();
    dialog.close();
}

TEST(TextFilter, CopyTakesRowsInTheExportFormOrTheCell) {
    Session s;
    frmMain w;
    Session::openIn(w, s.copy(QStringLiteral("newer-format.mdb")));
    setFilter(w, "timeout", {}, "Trace");
    viewer::TraceGrid& grid = *viewer::controls(w).tdbgridData();
    grid.setFocus();
    // One cell: its text.
    grid.setCurrentIndex(viewer::controls(w).model()->index(0, 1));
    viewer::controls(w).action("mnuCopy")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), viewer::controls(w).model()->cellText(0, 1));
    // Three rows: a heading line and the rows, TAB-separated, CR LF after each.
    grid.selectionModel()->clearSelection();
    for (int r = 0; r < 3; ++r)
        grid.selectionModel()->select(viewer::controls(w).model()->index(r, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    viewer::controls(w).action("mnuCopy")->trigger();
    const QStringList lines = QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Date\tProcess\tSource\t")));
    EXPECT_EQ(lines[1].section(QLatin1Char('\t'), 1, 1),
              viewer::controls(w).model()->cellText(0, 1));
    // The detail box's selected text when it has the focus.
    QPlainTextEdit& detail = *viewer::controls(w).txtTrace();
    detail.setFocus();
    detail.selectAll();
    viewer::controls(w).action("mnuCopy")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), detail.toPlainText());
}

// The keys as they come to the bar: to the text box, the combo box that has the focus.
// Enter filters at once (no typing pause) and keeps the text in the history; Escape
// removes the filter and the text.
TEST(TextFilter, EnterAppliesAndEscapeRemovesTheFilter) {
    Session s;
    frmMain w;
    Session::openIn(w, s.copy(QStringLiteral("newer-format.mdb")));
    auto* box = w.grid().filterBar().findChild<QComboBox*>(QStringLiteral("filterText"));
    const auto press = [&](Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &event);
    };
    box->setEditText(QStringLiteral("timeout"));
    press(Qt::Key_Return);
    EXPECT_TRUE(viewer::controls(w).tdbgridData()->filterActive());
    waitForFilter(w);
    EXPECT_TRUE(viewer::controls(w).model()->rowFiltered());
    EXPECT_LT(viewer::controls(w).model()->rowCount(), gDiags()->rsDiags.recordCount());
    EXPECT_EQ(box->itemText(0), QStringLiteral("timeout"));
    press(Qt::Key_Escape);
    EXPECT_FALSE(viewer::controls(w).model()->rowFiltered());
    EXPECT_EQ(viewer::controls(w).model()->rowCount(), gDiags()->rsDiags.recordCount());
    EXPECT_EQ(box->currentText(), QString());
    EXPECT_EQ(w.panels().panelText(2), QString());
}

// Dropping a file on the window: a .mdb file opens as File > Open opens it (the title names
// it); another file is refused at the drag's entry and changes nothing.
TEST(TextFilter, DroppedDatabaseOpensAndOtherFilesAreRefused) {
    Session s;
    frmMain w;
    Session::openIn(w, s.copy(QStringLiteral("newer-format.mdb")));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("newer-format.mdb - Vantor Diagnostic Viewer"));
    const long before = gDiags()->rsDiags.recordCount();
    const auto drag = [&](const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&w, &enter);
        if (enter.isAccepted()) {
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
            QCoreApplication::sendEvent(&w, &drop);
            QCoreApplication::processEvents();
            Session::waitForLoad();
        }
        return enter.isAccepted();
    };
    const QString text = s.dir.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(QFile(text).open(QIODevice::WriteOnly));
    EXPECT_FALSE(drag(text));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("newer-format.mdb - Vantor Diagnostic Viewer"));
    EXPECT_EQ(gDiags()->rsDiags.recordCount(), before);

    EXPECT_TRUE(drag(s.copy(QStringLiteral("older-format-port-callid.mdb"))));
    EXPECT_EQ(w.windowTitle(),
              QStringLiteral("older-format-port-callid.mdb - Vantor Diagnostic Viewer"));
    EXPECT_EQ(gDiags()->rsDiags.recordCount(), 300);
    EXPECT_EQ(viewer::controls(w).model()->rowCount(), 300);
}

// The grid menu's Show only this kind and Hide this kind: the kind tree ticked accordingly
// and applied, so the reload holds only (or no more) the current row's kind.
TEST(TextFilter, ShowOnlyAndHideTheCurrentRowsKind) {
    Session s;
    frmMain w;
    Session::openIn(w, s.copy(QStringLiteral("newer-format.mdb")));
    // The reload replaces the trace recordset: always the current one.
    const auto rs = []() -> ado::Recordset& { return gDiags()->rsDiags; };
    const long all = rs().recordCount();
    const auto kindAt = [&](long position) {
        rs().setAbsolutePosition(position);
        QStringList kind;
        for (const char* field : {"Component", "Process", "Source", "TraceLevel"})
            kind << tracedb::valueText(rs().field(field));
        return kind;
    };
    const auto rowsOf = [&](const QStringList& kind) {
        long n = 0;
        for (long p = 1; p <= rs().recordCount(); ++p)
            n += kindAt(p) == kind ? 1 : 0;
        return n;
    };
    viewer::TraceGrid& grid = *viewer::controls(w).tdbgridData();
    grid.setCurrentIndex(viewer::controls(w).model()->index(5, 0));
    const QStringList kind = kindAt(6);
    const long ofKind = rowsOf(kind);
    ASSERT_GT(ofKind, 0);
    ASSERT_LT(ofKind, all);

    grid.setCurrentIndex(viewer::controls(w).model()->index(5, 0));
    w.grid().filterByKindOfCurrentRow(true);
    Session::waitForLoad();
    EXPECT_EQ(rs().recordCount(), ofKind);
    EXPECT_EQ(rowsOf(kind), ofKind);

    for (auto& k : tracedb::gUniqueTraces())
        k.selected = true;
    w.filters().cmdApplyFilter_Click();
    Session::waitForLoad();
    ASSERT_EQ(rs().recordCount(), all);
    const long row = [&] {
        for (long p = 1; p <= all; ++p)
            if (kindAt(p) == kind)
                return p - 1;
        return 0L;
    }();
    grid.setCurrentIndex(viewer::controls(w).model()->index(static_cast<int>(row), 0));
    w.grid().filterByKindOfCurrentRow(false);
    Session::waitForLoad();
    EXPECT_EQ(rs().recordCount(), all - ofKind);
    EXPECT_EQ(rowsOf(kind), 0);
}

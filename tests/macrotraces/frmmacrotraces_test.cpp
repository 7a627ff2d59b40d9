// tests/macrotraces/frmmacrotraces_test.cpp — the macro-trace picker over the macro traces
// and the filter tree of a real trace database: its entries with keys, tags and looks, the
// tooltip texts and how FLAG IDs are read, the tick logic, Add on the main window's filter
// tree and catalogue, and the ways the window closes.
#include "tracedb/tracedbtestenv.h"

#include "localize/formregistry.h"
#include "macrotraces/frmmacrotraces.h"
#include "tracedb/mdltraces.h"
#include "tracedb/moddatabase.h"
#include "viewer/frmmain.h"
#include "viewer/frmmainprobe.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <optional>

using macrotraces::frmMacroTraces;
using tracedb::gDiags;
using tracedb::gUniqueTraces;
using tracedbtest::Session;
using viewer::frmMain;

namespace {

const QString kPopulate = QStringLiteral("[frmMacroTraces]populateMacroTracesTreeview");
const QString kToolTip = QStringLiteral("[frmMacroTraces]constructToolTipText");

// A database opened in a main window as the start-up does it: connection, catalogue, trace
// rows, macro-trace merge, grid and filter tree.
struct Opened {
    Session s;
    frmMain w;
    explicit Opened(const char* fixture = "newer-format.mdb") {
        Session::openIn(w, s.copy(QString::fromUtf8(fixture)));
    }
};

// The picker's entries, one text per entry: label | key | tag, a group marked "*" when bold.
QStringList entries(const QTreeWidget* tree) {
    QStringList out;
    const auto describe = [](const QTreeWidgetItem* e) {
        return (e->font(0).bold() ? QStringLiteral("*") : QString()) + e->text(0) +
               QStringLiteral(" | ") + frmMacroTraces::nodeKey(e) + QStringLiteral(" | ") +
               frmMacroTraces::nodeTag(e);
    };
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = tree->topLevelItem(g);
        out << describe(group);
        for (int t = 0; t < group->childCount(); ++t)
            out << QStringLiteral("  ") + describe(group->child(t));
    }
    return out;
}

QTreeWidgetItem* entry(const QTreeWidget* tree, const QString& group, const QString& trace = {}) {
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* ga = tree->topLevelItem(g);
        if (ga->text(0) != group)
            continue;
        if (trace.isEmpty())
            return ga;
        for (int t = 0; t < ga->childCount(); ++t)
            if (ga->child(t)->text(0) == trace)
                return ga->child(t);
    }
    return nullptr;
}

// The user ticks (or unticks) an entry: the tree's own change event runs.
void tick(QTreeWidgetItem* item, bool on = true) {
    ASSERT_NE(item, nullptr);
    item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

// The keys of the selected kinds of the catalogue.
QStringList selectedKinds() {
    QStringList out;
    for (const tracedb::UniqueTrace& kind : gUniqueTraces())
        if (kind.selected)
            out << kind.jolIndex;
    return out;
}

// The filter tree's ticks: "+" or "-" and the key for components, the tag for kinds.
QStringList filterTicks(const QTreeWidget* tree) {
    QStringList out;
    for (int c = 0; c < tree->topLevelItemCount(); ++c) {
        const QTreeWidgetItem* component = tree->topLevelItem(c);
        const auto mark = [](const QTreeWidgetItem* n) {
            return n->checkState(0) == Qt::Checked ? QStringLiteral("+") : QStringLiteral("-");
        };
        out << mark(component) + viewer::FilterKeys::nodeKey(component);
        for (int k = 0; k < component->childCount(); ++k)
            out << mark(component->child(k)) + viewer::FilterKeys::nodeTag(component->child(k));
    }
    return out;
}

QStringList tickedKindTags(const QTreeWidget* tree) {
    QStringList out;
    for (int c = 0; c < tree->topLevelItemCount(); ++c)
        for (int k = 0; k < tree->topLevelItem(c)->childCount(); ++k)
            if (tree->topLevelItem(c)->child(k)->checkState(0) == Qt::Checked)
                out << viewer::FilterKeys::nodeTag(tree->topLevelItem(c)->child(k));
    return out;
}

void setDocument(const QString& fragments) {
    ASSERT_FALSE(tracedb::parseMacroTraceFragment(
        QStringLiteral("<HYBRIDTRACES>") + fragments + QStringLiteral("</HYBRIDTRACES>"),
        tracedb::gMacroTracesDoc()));
}

// Runs ACT on the picker once showModal has it on screen; a picker still open long after
// is closed, so that a fault cannot hang the test.
void whenShown(std::function<void(frmMacroTraces&)> act) {
    QTimer::singleShot(0, [act] {
        frmMacroTraces* p = frmMacroTraces::loaded();
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->isModal());
        EXPECT_TRUE(p->isVisible());
        // The guard goes with this picker when it is destroyed.
        QTimer::singleShot(20000, p, [p] {
            ADD_FAILURE() << "the picker did not close";
            p->done(0);
        });
        act(*p);
    });
}

}  // namespace

TEST(MacroTracePicker, ShowsTheMergedGroupsWithKeysTagsAndLooks) {
    Opened o;
    frmMacroTraces p(viewer::controls(o.w).tvUniqueTraces());
    p.Form_Load();

    EXPECT_EQ(p.windowTitle(), QStringLiteral("Add Macro Traces to Filter"));
    EXPECT_EQ(p.cmdAdd->text(), QStringLiteral("Add Selected Macro Traces"));
    EXPECT_EQ(p.cmdCancel->text(), QStringLiteral("Cancel"));
    // The language switch reaches the captions by the procedure's name.
    p.setWindowTitle(QString());
    EXPECT_TRUE(localize::callCaptionProcedure(QStringLiteral("frmMacroTraces_Auto_Init")));
    EXPECT_EQ(p.windowTitle(), QStringLiteral("Add Macro Traces to Filter"));

    // Opening builds no tip: each is built, and traced, when its tag is first read.
    EXPECT_EQ(o.s.count(QStringLiteral("Info"), kToolTip), 0);

    // The hidden group Messaging (DONTSHOW="no") is left out with its macro trace; the
    // component names' case in GROUP and the IDs 05, 2.5 and 3.5 show as written and read.
    const QStringList expected{
        "*Calls | Calls - Call handling | Calls - Call handling",
        "  Call setup | Call setup - Set-up and tear-down | telephony Levels: 1, 2, 13\r\nConv "
        "Levels: 3",
        "  DTMF | DTMF - Digits | Telephony Levels: 5",
        "  Transfers | Transfers - Blind and supervised | Conv Levels: 2",
        "*Mail flow | Mail flow - Delivery path | Mail flow - Delivery path",
        "  MTA queue | MTA queue - Queue and retry | MTA Levels: 0, 10\r\nMail Levels: "
        "4\r\nNoSuchComponent Levels: 1",
        "*O'Neil & Co | O'Neil & Co | O'Neil & Co",
        "  Apostrophe's | Apostrophe's - names with quotes | Directory Levels: 12",
        "*calls | calls | calls",
        "  Lower-case group | Lower-case group - a separate group | Scheduler Levels: 21",
    };
    EXPECT_EQ(entries(p.treeviewMacroTrace), expected);
    EXPECT_EQ(entries(p.treeviewMacroTrace), expected);  // read again: built once

    for (int g = 0; g < p.treeviewMacroTrace->topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = p.treeviewMacroTrace->topLevelItem(g);
        EXPECT_FALSE(group->isExpanded()) << group->text(0).toStdString();
        EXPECT_EQ(group->checkState(0), Qt::Unchecked);
        for (int t = 0; t < group->childCount(); ++t) {
            EXPECT_EQ(group->child(t)->checkState(0), Qt::Unchecked);
            EXPECT_FALSE(group->child(t)->font(0).bold());
        }
    }
    EXPECT_EQ(o.s.count(QStringLiteral("ERROR"), kPopulate), 0);
    EXPECT_EQ(o.s.count(QStringLiteral("ERROR"), kToolTip), 0);
    // Both procedures are traced, the tips' once per macro trace.
    EXPECT_EQ(o.s.count(QStringLiteral("Info"), kPopulate, QStringLiteral("Entering")), 1);
    EXPECT_EQ(o.s.count(QStringLiteral("Info"), kToolTip, QStringLiteral("Exiting")), 6);

    // The tooltip object: the tree is its one tool, with the default text until the mouse
    // moves; at most 400 pixels wide so that the CR LF lines break.
    ASSERT_NE(p.objTooltip(), nullptr);
    EXPECT_EQ(p.objTooltip()->ToolCount(), 1);
    EXPECT_EQ(p.objTooltip()->ToolText(p.treeviewMacroTrace), QStringLiteral("Tool1"));
    EXPECT_EQ(p.objTooltip()->MaxTipWidth(), 400);
}

TEST(MacroTracePicker, FlagIdsAreReadAsTheirLeadingNumberRoundedHalfToEven) {
    const struct {
        const char* id;
        std::optional<int16_t> level;
    } cases[] = {
        {"05", 5},
        {"2.5", 2},
        {"3.5", 4},
        {"0.5", 0},
        {"-2.5", -2},
        {"1.5", 2},
        {"12", 12},
        {" 7 levels", 7},
        {"abc", 0},
        {"", 0},
        {".5", 0},
        {"1e3", 1000},
        {"32767", 32767},
        {"-32768", -32768},
        {"-32768.5", -32768},
        {"32767.5", std::nullopt},
        {"40000", std::nullopt},
        {"-32769", std::nullopt},
        {"1e999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(macrotraces::flagLevel(QString::fromUtf8(c.id)), c.level) << c.id;
}

TEST(MacroTracePicker, TooltipTextsAndTheFaultsTheyLog) {
    Session s;
    const struct {
        const char* diags;
        const char* text;
        int errors;
    } cases[] = {
        {"<DIAG GROUP='CompA'><FLAG ID='1'/><FLAG ID='2'/><FLAG ID='13'/></DIAG>"
         "<DIAG GROUP='CompB'><FLAG ID='4'/></DIAG>",
         "CompA Levels: 1, 2, 13\r\nCompB Levels: 4", 0},
        {"", "", 0},
        {"<DIAG GROUP='CompA'/>", "CompA Levels: ", 1},
        {"<DIAG GROUP='CompA'><FLAG/></DIAG>", "CompA Levels: 0", 1},
        {"<DIAG><FLAG ID='3'/></DIAG>", " Levels: 3", 1},
        {"<DIAG GROUP='CompA'><FLAG ID='40000'/><FLAG ID='-7'/></DIAG>", "CompA Levels: -7", 1},
    };
    for (const auto& c : cases) {
        setDocument(QStringLiteral("<GA NAME='G'><TRACE NAME='T'><DESCRIPTION>d</DESCRIPTION>") +
                    QString::fromUtf8(c.diags) + QStringLiteral("</TRACE></GA>"));
        const int before = s.count(QStringLiteral("ERROR"), kToolTip);
        frmMacroTraces p(nullptr);
        p.populateMacroTracesTreeview();
        QTreeWidgetItem* t = entry(p.treeviewMacroTrace, QStringLiteral("G"), QStringLiteral("T"));
        ASSERT_NE(t, nullptr) << c.diags;
        EXPECT_EQ(frmMacroTraces::nodeTag(t), QString::fromUtf8(c.text)) << c.diags;
        EXPECT_EQ(p.constructToolTipText(t), QString::fromUtf8(c.text)) << c.diags;
        EXPECT_EQ(s.count(QStringLiteral("ERROR"), kToolTip) - before, 2 * c.errors) << c.diags;
    }
    // The failure entry names the statement.
    EXPECT_GE(s.count(QStringLiteral("ERROR"), kToolTip,
                      QStringLiteral("Err.Number = 5 Err.Description = Invalid procedure call or "
                                     "argument Line: ")),
              1);
}

TEST(MacroTracePicker, FaultyEntriesStayWithoutKeyAndTheEleventhFaultStopsTheFill) {
    Session s;
    // The same macro trace with the same description in two groups; a macro trace without
    // description; a group without NAME cannot come from the merge but reads as empty.
    setDocument(QStringLiteral(
        "<GA NAME='A'><TRACE NAME='T'><DESCRIPTION>d</DESCRIPTION></TRACE></GA>"
        "<GA NAME='B'><TRACE NAME='T'><DESCRIPTION>d</DESCRIPTION></TRACE><TRACE NAME='U'/></GA>"
        "<GA NAME='A'/>"));
    {
        frmMacroTraces p(nullptr);
        p.populateMacroTracesTreeview();
        EXPECT_EQ(entries(p.treeviewMacroTrace),
                  (QStringList{"*A | A | A", "  T | T - d | ", "*B | B | B", "  T |  | ",
                               "  U |  | ", "*A |  | "}));
        EXPECT_EQ(s.count(QStringLiteral("ERROR"), kPopulate,
                          QStringLiteral("Err.Number = 35602 Err.Description = Key is not unique "
                                         "in collection Line: ")),
                  2);
        EXPECT_EQ(s.count(QStringLiteral("ERROR"), kPopulate), 3);
    }

    // An empty document: an empty tree, and bringing its first entry into view fails.
    tracedb::gMacroTracesDoc() = tracedb::MacroTracesDoc();
    {
        const int before = s.count(QStringLiteral("ERROR"), kPopulate);
        frmMacroTraces p(nullptr);
        p.populateMacroTracesTreeview();
        EXPECT_EQ(p.treeviewMacroTrace->topLevelItemCount(), 0);
        EXPECT_EQ(s.count(QStringLiteral("ERROR"), kPopulate) - before, 1);
    }

    // Twelve macro traces without description: ten failures are logged and the fill goes
    // on; the eleventh gives up, so the twelfth entry is never added and the exit is not
    // traced.
    QString traces;
    for (int i = 1; i <= 12; ++i)
        traces += QStringLiteral("<TRACE NAME='T%1'/>").arg(i);
    setDocument(QStringLiteral("<GA NAME='Many'>") + traces + QStringLiteral("</GA>"));
    {
        const int before = s.count(QStringLiteral("ERROR"), kPopulate);
        const int exits = s.count(QStringLiteral("Info"), kPopulate, QStringLiteral("Exiting"));
        frmMacroTraces p(nullptr);
        p.populateMacroTracesTreeview();
        ASSERT_EQ(p.treeviewMacroTrace->topLevelItemCount(), 1);
        EXPECT_EQ(p.treeviewMacroTrace->topLevelItem(0)->childCount(), 11);
        EXPECT_EQ(s.count(QStringLiteral("ERROR"), kPopulate) - before, 12);
        EXPECT_EQ(s.count(QStringLiteral("ERROR"), kPopulate,
                          QStringLiteral("Error count exceeded, forcing exit from "
                                         "[frmMacroTraces]populateMacroTracesTreeview")),
                  1);
        EXPECT_EQ(s.count(QStringLiteral("Info"), kPopulate, QStringLiteral("Exiting")), exits);
    }
}

TEST(MacroTracePicker, TickingAGroupTicksItsMacroTracesAndExpandsIt) {
    Opened o;
    frmMacroTraces p(viewer::controls(o.w).tvUniqueTraces());
    p.Form_Load();
    QTreeWidgetItem* calls = entry(p.treeviewMacroTrace, QStringLiteral("Calls"));
    ASSERT_NE(calls, nullptr);

    tick(calls);
    EXPECT_TRUE(calls->isExpanded());
    for (int t = 0; t < calls->childCount(); ++t)
        EXPECT_EQ(calls->child(t)->checkState(0), Qt::Checked) << t;
    // Other groups are left as they were.
    EXPECT_EQ(entry(p.treeviewMacroTrace, QStringLiteral("calls"))->checkState(0), Qt::Unchecked);
    EXPECT_EQ(
        entry(p.treeviewMacroTrace, QStringLiteral("calls"), QStringLiteral("Lower-case group"))
            ->checkState(0),
        Qt::Unchecked);

    // A macro trace's own tick changes nothing else, not even its group's.
    tick(calls->child(1), false);
    EXPECT_EQ(calls->checkState(0), Qt::Checked);
    EXPECT_EQ(calls->child(0)->checkState(0), Qt::Checked);

    tick(calls, false);
    for (int t = 0; t < calls->childCount(); ++t)
        EXPECT_EQ(calls->child(t)->checkState(0), Qt::Unchecked) << t;
    // Nothing reaches the main window before Add.
    EXPECT_EQ(selectedKinds().size(), static_cast<qsizetype>(gUniqueTraces().size()));
}

TEST(MacroTracePicker, AddTicksTheKindsWhoseKeysHoldTheLevels) {
    Opened o;
    viewer::FilterTree* filter = viewer::controls(o.w).tvUniqueTraces();
    o.w.filters().cmdClearAllUniqueTraces_Click();
    // One kind of Conv ticked by the user beforehand: Add ticks the other, and the component
    // Conv keeps its own (unticked) mark although all its kinds are then ticked.
    QTreeWidgetItem* conv =
        viewer::controls(o.w).tvUniqueTraces()->nodeByKey(QStringLiteral("c-Conv"));
    ASSERT_NE(conv, nullptr);
    ASSERT_EQ(conv->childCount(), 2);
    ASSERT_EQ(viewer::FilterKeys::nodeTag(conv->child(0)),
              QStringLiteral("Conv_WebGate.exe_10_Port"));
    tick(conv->child(0));
    ASSERT_EQ(selectedKinds(), QStringList{"Conv_WebGate.exe_10_Port"});
    const ado::Recordset* rows = &gDiags()->rsDiags;
    const int shown = viewer::controls(o.w).model()->rowCount();

    frmMacroTraces p(filter);
    p.Form_Load();
    // Call setup: telephony (any case) 1, 2, 13 and Conv 3; MTA queue: MTA 0 and 10, Mail 4
    // (written 3.5), and a component the database has no traces of. The ticked group calls
    // has no ticked macro trace and adds nothing: group ticks are not consulted.
    tick(entry(p.treeviewMacroTrace, QStringLiteral("Calls"), QStringLiteral("Call setup")));
    tick(entry(p.treeviewMacroTrace, QStringLiteral("Mail flow"), QStringLiteral("MTA queue")));
    tick(entry(p.treeviewMacroTrace, QStringLiteral("calls")));
    tick(entry(p.treeviewMacroTrace, QStringLiteral("calls"), QStringLiteral("Lower-case group")),
         false);
    p.cmdAdd_Click();

    // The level is found anywhere in the key: 1 in Telephony's 31, 3 in Conv's 13, 0 in
    // MTA's 10; Telephony's level 3 kind (Init) holds none of 1, 2, 13.
    const QStringList expected{"Conv_WebGate.exe_10_Port", "Conv_Srv.exe_13_Cfg \"A\"",
                               "MTA_WebGate.exe_10_Cfg \"A\"", "Telephony_Srv.exe_31_O'Brien"};
    QStringList kinds = selectedKinds();
    QStringList ticked = tickedKindTags(filter);
    kinds.sort();
    ticked.sort();
    QStringList sortedExpected = expected;
    sortedExpected.sort();
    EXPECT_EQ(kinds, sortedExpected);
    EXPECT_EQ(ticked, sortedExpected);
    // The components' own marks are not touched.
    for (int c = 0; c < filter->topLevelItemCount(); ++c)
        EXPECT_EQ(filter->topLevelItem(c)->checkState(0), Qt::Unchecked)
            << viewer::FilterKeys::nodeKey(filter->topLevelItem(c)).toStdString();
    // The grid keeps its rows until the filter is applied.
    EXPECT_EQ(&gDiags()->rsDiags, rows);
    EXPECT_EQ(viewer::controls(o.w).model()->rowCount(), shown);
    EXPECT_FALSE(p.isVisible());

    // Applying the filter then loads exactly the added kinds.
    o.w.filters().cmdApplyFilter_Click();
    Session::waitForLoad();
    ado::Recordset& rs = gDiags()->rsDiags;
    const size_t component = static_cast<size_t>(rs.fieldIndex("Component"));
    EXPECT_GT(rs.recordCount(), 0);
    for (size_t r = 0; r < static_cast<size_t>(rs.recordCount()); ++r) {
        std::string c;
        rs.store().appendText(rs.rowAt(r), component, c);
        EXPECT_TRUE(c == "Conv" || c == "MTA" || c == "Telephony") << c;
    }
}

TEST(MacroTracePicker, FaultyAndUnknownPartsOfAMacroTraceAreSkipped) {
    Opened o;
    o.w.filters().cmdClearAllUniqueTraces_Click();
    // The first parts name nothing usable; the last FLAG still applies.
    setDocument(QStringLiteral(
        "<GA NAME='G'><TRACE NAME='T'><DESCRIPTION>d</DESCRIPTION>"
        "<DIAG GROUP='Nowhere'><FLAG ID='1'/></DIAG><DIAG><FLAG ID='2'/></DIAG>"
        "<DIAG GROUP='mta'><FLAG/><FLAG ID='99999'/><FLAG ID='10'/></DIAG></TRACE></GA>"));
    frmMacroTraces p(viewer::controls(o.w).tvUniqueTraces());
    p.Form_Load();
    tick(entry(p.treeviewMacroTrace, QStringLiteral("G"), QStringLiteral("T")));
    const int errors = o.s.errors();
    p.cmdAdd_Click();
    EXPECT_EQ(selectedKinds(), QStringList{"MTA_WebGate.exe_10_Cfg \"A\""});
    EXPECT_EQ(tickedKindTags(viewer::controls(o.w).tvUniqueTraces()),
              QStringList{"MTA_WebGate.exe_10_Cfg \"A\""});
    EXPECT_EQ(o.s.errors(), errors);  // Add logs nothing

    // Component lookup ignores case and finds only component entries.
    EXPECT_EQ(p.getComponentNode(QStringLiteral("WEB ACCESS")),
              viewer::controls(o.w).tvUniqueTraces()->nodeByKey(QStringLiteral("c-Web Access")));
    EXPECT_EQ(p.getComponentNode(QStringLiteral("em:0")), nullptr);
    EXPECT_EQ(p.getComponentNode(QString()), nullptr);
}

TEST(MacroTracePicker, AnEmptyDocumentGivesAnEmptyPickerAndAddChangesNothing) {
    Opened o("no-macro-table.mdb");
    tracedb::gMacroTracesDoc() = tracedb::MacroTracesDoc();
    o.w.filters().cmdClearAllUniqueTraces_Click();
    const QStringList before = filterTicks(viewer::controls(o.w).tvUniqueTraces());
    frmMacroTraces p(viewer::controls(o.w).tvUniqueTraces());
    p.Form_Load();
    EXPECT_EQ(p.treeviewMacroTrace->topLevelItemCount(), 0);
    p.cmdAdd_Click();
    EXPECT_EQ(filterTicks(viewer::controls(o.w).tvUniqueTraces()), before);
    EXPECT_TRUE(selectedKinds().isEmpty());
}

TEST(MacroTracePicker, TheTooltipFollowsTheEntryUnderTheMouse) {
    Opened o;
    frmMacroTraces p(viewer::controls(o.w).tvUniqueTraces());
    p.Form_Load();
    p.show();
    QTreeWidgetItem* calls = entry(p.treeviewMacroTrace, QStringLiteral("Calls"));
    calls->setExpanded(true);
    QApplication::processEvents();

    QWidget* viewport = p.treeviewMacroTrace->viewport();
    const auto moveTo = [&](const QPoint& at) {
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    };
    const QString& dtmf = QStringLiteral("Telephony Levels: 5");
    moveTo(p.treeviewMacroTrace->visualItemRect(calls->child(1)).center());
    EXPECT_EQ(p.objTooltip()->ToolText(p.treeviewMacroTrace), dtmf);
    moveTo(p.treeviewMacroTrace->visualItemRect(calls).center());
    EXPECT_EQ(p.objTooltip()->ToolText(p.treeviewMacroTrace),
              QStringLiteral("Calls - Call handling"));
    // Below the last entry there is none, and no tip.
    moveTo(p.treeviewMacroTrace->visualItemRect(calls->child(1)).center());
    moveTo(QPoint(5, viewport->height() - 2));
    EXPECT_EQ(p.objTooltip()->ToolText(p.treeviewMacroTrace), QString());
    EXPECT_FALSE(p.objTooltip()->tipWindow()->isVisible());
    p.close();
}

TEST(MacroTracePicker, EveryWayOfClosingDestroysTheWindowAndOnlyAddChangesTheFilter) {
    Opened o;
    o.w.filters().cmdClearAllUniqueTraces_Click();
    const QStringList before = filterTicks(viewer::controls(o.w).tvUniqueTraces());

    const struct {
        const char* how;
        std::function<void(frmMacroTraces&)> close;
        bool adds;
    } closers[] = {
        {"Cancel", [](frmMacroTraces& p) { p.cmdCancel->click(); }, false},
        {"frame", [](frmMacroTraces& p) { p.close(); }, false},
        {"Escape",
         [](frmMacroTraces& p) {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&p, &esc);
         },
         false},
        {"Add", [](frmMacroTraces& p) { p.cmdAdd->click(); }, true},
    };
    for (const auto& c : closers) {
        QPointer<frmMacroTraces> shown;
        bool startedUnticked = false;
        whenShown([&](frmMacroTraces& p) {
            shown = &p;
            // Each opening starts with every entry unticked.
            startedUnticked = true;
            for (int g = 0; g < p.treeviewMacroTrace->topLevelItemCount(); ++g)
                startedUnticked &=
                    p.treeviewMacroTrace->topLevelItem(g)->checkState(0) == Qt::Unchecked;
            tick(entry(p.treeviewMacroTrace, QStringLiteral("O'Neil & Co")));
            c.close(p);
        });
        frmMacroTraces::showModal(viewer::controls(o.w).tvUniqueTraces());
        QApplication::processEvents();
        EXPECT_TRUE(startedUnticked) << c.how;
        EXPECT_TRUE(shown.isNull()) << c.how;
        EXPECT_EQ(frmMacroTraces::loaded(), nullptr) << c.how;
        if (c.adds) {
            EXPECT_EQ(selectedKinds(), QStringList{"Directory_MsgSrv.exe_12_Queue"});
        } else {
            EXPECT_EQ(filterTicks(viewer::controls(o.w).tvUniqueTraces()), before) << c.how;
            EXPECT_TRUE(selectedKinds().isEmpty()) << c.how;
        }
    }
}

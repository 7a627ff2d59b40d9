// viewer/frmmain.h — frmMain, the viewer's main window: the frame that holds what the user
// sees, each a class of its own, and the menus that reach them:
//   - the grid page (GridPage: the trace grid, the text filter's bar, the detail box and
//     the commands on the grid's rows),
//   - the Filters page (FilterPage: the tree of trace kinds and Apply Filter),
//   - the status bar (MainStatusBar: the four panels),
//   - the files shown (FileSet: open, add, drop, the title, the notices).
// The window joins them: what Apply Filter or an open makes is shown by reloadDBGrid, which
// hands the recordset to the grid page and fills the tree again. The trace layer reaches
// the window through the hooks it installs (tracedb::MainWindowHooks); the other modules
// through the parts' operations. Commands owned by other modules come in through
// WindowCommands (commands.h), which the start-up installs.
//
// Geometry: the layout's constants are twips (1440 per inch), turned into pixels through
// the screen's logical resolution.
#pragma once

#include "viewer/commands.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QAction;
class QMenu;
class QTabWidget;

namespace ado {
class Recordset;
}

namespace viewer {

class FileSet;
class FilterPage;
class GridPage;
class MainStatusBar;
class MarksPanel;

class frmMain : public QMainWindow {
    Q_DECLARE_TR_FUNCTIONS(frmMain)

  public:
    using Commands = WindowCommands;
    static void setCommands(Commands commands);

    // The one main window, created (and loaded) at its first use.
    static frmMain& instance();
    static bool exists();

    frmMain();
    ~frmMain() override;

    // Window lifecycle, layout and the menus' commands.
    void Form_Load();
    void frmMain_Auto_Init();
    void centerDisplay();
    void Form_Resize();
    void sstabMain_Click(int PreviousTab);
    void mnuOpenTraceDatabase_Click();
    void mnuAddDatabase_Click();
    void mnuExit_Click();
    // File > Exit, whose Ctrl+Q the start-up lends to the status window (see app::Main).
    QAction* exitAction() const { return mnuExit; }
    void mnuHelp_Click();
    void mnuAbout_Click();
    void mnuExportData_Click();
    void mnuExportSelectedRows_Click();
    void mnuFind_Click();
    void mnuFindNext_Click();

    // Shows RS (null: nothing) in the grid and fills the kinds' tree again.
    void reloadDBGrid(ado::Recordset* rs);
    // 0 default, 11 hourglass, 13 arrow and hourglass.
    void setMousePointer(int pointer);

    // What the user sees, each with its own operations.
    GridPage& grid() const { return *grid_; }
    FilterPage& filters() const { return *filters_; }
    MainStatusBar& panels() const { return *statusbarMain; }
    FileSet& files() const { return *files_; }
    // View > Marks: the dockable list of the rows' bookmarks and notes, hidden at first.
    MarksPanel& marks() const { return *marks_; }

    // What the commands of other modules (export, find) work on: the grid page and the
    // status bar of this window.
    CommandTarget commandTarget() const;

    // Twips to pixels and back, through the screen's logical resolution.
    int px(double twips) const;
    double twips(int pixels) const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void installHooks();

    QTabWidget* const sstabMain;
    MainStatusBar* const statusbarMain;
    GridPage* const grid_;
    FilterPage* const filters_;
    std::unique_ptr<FileSet> files_;
    QAction* const mnuOpenTraceDatabase;
    QAction* mnuAddDatabase = nullptr;
    QAction* const mnuExportData;
    QAction* const mnuExportSelectedRows;
    QAction* const mnuExit;
    QAction* const mnuFind;
    QAction* const mnuFindNext;
    QAction* const mnuHelp;
    QAction* const mnuAbout;
    QAction* const mnuCopy;
    QAction* const mnuCopyAsTsv;
    QAction* const mnuCopyAsCsv;
    QAction* const mnuCompactRows;
    QAction* const mnuToggleBookmark;
    QAction* const mnuNextBookmark;
    QAction* const mnuPreviousBookmark;
    QAction* const mnuNote;
    // Edit > Go To... (Ctrl+G) and "show only the current row's call" (Ctrl+Shift+C).
    QAction* mnuGoTo = nullptr;
    QAction* mnuShowThisCall = nullptr;
    // View > Timeline.
    QAction* mnuTimeline = nullptr;
    // View > Marks.
    QAction* mnuMarks = nullptr;
    MarksPanel* marks_ = nullptr;
    bool marksSized_ = false;
    QMenu* const mnuFileMenu;
    QMenu* const mnuEdit;
    QMenu* mnuCopyAs = nullptr;
    QMenu* const mnuView;
    QMenu* const mnuHelpMenu;
    int previousTab_ = 0;
};

}  // namespace viewer

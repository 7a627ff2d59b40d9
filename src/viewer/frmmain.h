// viewer/frmmain.h — frmMain, the viewer's one main window: two tabs (the trace grid with
// the detail box, and the Filters page with the trace-kind tree), the menus, the status
// bar, the layout in twips, and the commands that open a database and end the program.
// Its parts are classes of their own: TraceGrid (the grid over TraceGridModel), FilterTree
// (the tree and its node keys) and MainStatusBar (the four panels).
//
// Other modules reach the window through the named operations below, never through its
// controls: the status-bar panels, the mouse pointer, the filter tree's operations, the
// grid's current row. Commands owned by other modules (help, about, export, find, the
// macro-trace picker, the end of the program) come in through Commands, which the start-up
// installs; a command without one does nothing visible.
//
// Geometry: the layout's constants are twips (1440 per inch), turned into pixels through
// the screen's logical resolution.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class QAction;
class QCheckBox;
class QMenu;
class QModelIndex;
class QPlainTextEdit;
class QSplitter;
class QPushButton;
class QTabWidget;
class QTreeWidgetItem;

namespace ado {
class Recordset;
}

namespace viewer {

class Bookmarks;
class FilterBar;
class GridMenu;
struct ShownRows;
class FilterTree;
class NoticeBox;
class TextPattern;
class MainStatusBar;
class TraceGrid;
class frmMainProbe;

class frmMain : public QMainWindow {
  public:
    struct Commands {
        std::function<void()> endApplication;
        std::function<void()> help;
        std::function<void()> about;
        std::function<void()> find;
        std::function<void()> findNext;
        std::function<void()> addMacroTraces;
        // The open-file dialog; empty: the window's own QFileDialog.
        std::function<QString()> chooseFile;
        // The open dialog for File > Open, which accepts several files; empty: chooseFile's
        // one file, or the window's own QFileDialog.
        std::function<QStringList()> chooseFiles;
    };
    static void setCommands(Commands commands);

    // The one main window, created (and loaded) at its first use.
    static frmMain& instance();
    static bool exists();

    frmMain();
    ~frmMain() override;

    // Window lifecycle, layout and commands.
    void Form_Load();
    void frmMain_Auto_Init();
    void centerDisplay();
    void Form_Resize();
    QString selectDatabase();
    QStringList selectDatabases();
    void sstabMain_Click(int PreviousTab);
    void mnuOpenTraceDatabase_Click();
    // The open command's loading of PATH (nothing when it is empty): also for a database a
    // later start of the program hands to this one.
    void openTraceDatabase(const QString& path);
    // PATHS together in one view merged by date (one path: openTraceDatabase).
    void openTraceDatabases(const QStringList& paths);
    // File > Add Database...: one more database in the open view.
    void mnuAddDatabase_Click();
    // Tells the user TEXT in the notice window, which does not block (see noticebox.h).
    void showNotice(const QString& text, bool offerReload);
    NoticeBox* noticeBox() const { return notice_; }
    void mnuExit_Click();
    void mnuHelp_Click();
    void mnuAbout_Click();
    void mnuExportData_Click();
    void mnuExportSelectedRows_Click();
    void mnuFind_Click();
    void mnuFindNext_Click();

    // The trace grid.
    void reloadDBGrid(ado::Recordset* rs);
    void setupTraceGrid();
    void tdbgridData_HeadClick(int ColIndex);
    void tdbgridData_RowColChange();
    void txtTrace_Click();

    // The filter page.
    void populateUniqueTracesTreeview();
    void tvUniqueTraces_NodeCheck(QTreeWidgetItem* Node);
    QString constructFilters();
    void cmdApplyFilter_Click();
    void cmdSelectAllUniqueTraces_Click();
    void cmdClearAllUniqueTraces_Click();
    void cmdExpandAll_Click();
    void cmdCollapseAll_Click();
    void cmdAddMacroTraceToFilter_Click();

    // ---- named operations for the other modules ----

    // Status bar panel text, numbered from 1.
    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;
    // 0 default, 11 hourglass, 13 arrow and hourglass.
    void setMousePointer(int pointer);
    // The filter tree, for the macro-trace picker (its operations and node keys).
    FilterTree& filterTree() const;
    // The trace recordset the grid shows, null when none.
    ado::Recordset* gridRecordset() const;
    // Makes POSITION (1-based) of RS the grid's current row, when the grid shows RS.
    void showTracePosition(const ado::Recordset& rs, long position);

    // The text filter's bar above the grid.
    FilterBar& filterBar() const;
    // The last find's text, highlighted in the grid and the detail box.
    void setFindHighlight(const TextPattern& pattern);
    // Whether the grid shows POSITION (1-based) of its recordset (the text filter may hide
    // it), and the positions it shows in its order (all: empty and false).
    bool showsPosition(long position) const;
    // The positions (0-based, increasing) the text filter lets through; null without one.
    const std::vector<uint32_t>* filteredPositions() const;
    // Copies the selected rows (several) or the current cell, or the detail box's
    // selected text when it has the focus.
    void copySelection();
    // Edit > Copy As: the selected rows (the current one when none is) as tab-separated
    // text (CSV false) or as comma-separated values.
    void copyRowsAs(bool csv);
    // The rows the grid shows (SELECTED_ONLY: the selected ones, else the current one), in
    // its order, with its columns: what export and Copy act on.
    ShownRows rowsShown(bool selectedOnly) const;
    // The folder the open and save dialogs start in: the shown database's (the first of
    // several), else the home folder.
    QString dialogFolder() const;
    // The grid's context menu for the row and cell at INDEX (invalid: none), which becomes
    // the current one.
    GridMenu gridMenu(const QModelIndex& index);
    // Ticks only KIND's entry (ONLY) or unticks it, and applies the filter.
    void filterByKindOfCurrentRow(bool only);

    // Bookmarks and notes (see bookmarks.h): Edit > Toggle Bookmark (Ctrl+F2) on the
    // selected rows, or the current one; Next / Previous Bookmark (F2 / Shift+F2) in the
    // grid's order, wrapping with a word in panel 1; Note... (Ctrl+Alt+M) edits the current
    // row's note; "Bookmarked rows only" on the Filters page takes effect at Apply Filter.
    void mnuToggleBookmark_Click();
    void mnuNextBookmark_Click();
    void mnuPreviousBookmark_Click();
    void mnuNote_Click();
    // Moves to the next (FORWARD) or previous bookmarked row; false when there is none.
    bool moveToBookmark(bool forward);
    // Sets the current row's note (empty: none); false when it cannot be set.
    bool setNoteOfCurrentRow(const QString& note);
    Bookmarks& bookmarks() const { return *bookmarks_; }

    // Twips to pixels and back, through the screen's logical resolution.
    int px(double twips) const;
    double twips(int pixels) const;

    // The grid's row height in twips when the window loaded.
    int16_t intInitialRowHeight = 0;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    friend class frmMainProbe;  // the window's own tests and their state dump
    void installHooks();
    void textFilterChanged();
    void showFilterCount();
    void highlightDetail();
    // The detail box: the row's NOTE (if any) above its TRACE text, set apart.
    void showDetail(const QString& trace, const QString& note);
    void showGridMenu(const QPoint& at);
    void setCompactRows(bool compact);
    void showOpenFileName();
    void marksChanged(bool readIn);
    // The store rows of the selected rows (several), else of the current row.
    std::vector<size_t> chosenStoreRows() const;

    QTabWidget* const sstabMain;
    TraceGrid* const tdbgridData;
    QPlainTextEdit* const txtTrace;
    QSplitter* const splitDetail_;
    bool detailSized_ = false;
    FilterBar* const filterBar_;
    QPushButton* const cmdApplyFilter;
    QPushButton* const cmdAddMacroTraceToFilter;
    FilterTree* const tvUniqueTraces;
    QPushButton* const cmdExpandAll;
    QPushButton* const cmdCollapseAll;
    QPushButton* const cmdSelectAllUniqueTraces;
    QPushButton* const cmdClearAllUniqueTraces;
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
    QCheckBox* const chkBookmarkedOnly;
    Bookmarks* const bookmarks_;
    bool bookmarkedOnly_ = false;  // as the last Apply Filter found the box
    QMenu* const mnuFileMenu;
    QMenu* const mnuEdit;
    QMenu* mnuCopyAs = nullptr;
    QMenu* const mnuView;
    QMenu* const mnuHelpMenu;
    MainStatusBar* const statusbarMain;
    NoticeBox* notice_ = nullptr;  // created at the first notice
    int previousTab_ = 0;
    QString openFile_;  // the database the window shows, for its title and the dialogs
    int16_t normalRowHeight_ = 0;
};

}  // namespace viewer

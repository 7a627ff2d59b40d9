// viewer/frmmain.h — frmMain, the viewer's one main window: two tabs (the trace grid with
// the detail box, and the Filters page with the trace-kind tree), the menus, the status bar
// with four panels, the layout in twips, and the commands that open a database and end
// the program. The grid's behaviour lives here too (heading clicks sort the recordset,
// the current row's position and text, cell tips), over TraceGridModel.
//
// Commands owned by other modules (help, about, export, find, the macro-trace picker, the
// end of the program) come in through Commands, which the start-up installs; a command
// without one does nothing visible.
//
// Geometry: the layout's constants are twips (1440 per inch), turned into pixels through
// the screen's logical resolution.
#pragma once

#include "viewer/tracegridmodel.h"

#include <QLabel>
#include <QMainWindow>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>

class QAction;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class QTimer;

namespace ado {
class Recordset;
}

namespace viewer {

class NoticeBox;

// The fourth status-bar panel: the time of day, kept up to date by the panel itself.
class ClockPanel : public QLabel {
  public:
    explicit ClockPanel(QWidget* parent = nullptr);

  protected:
    void timerEvent(QTimerEvent* event) override;

  private:
    void showTime();
};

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
    void sstabMain_Click(int PreviousTab);
    void mnuOpenTraceDatabase_Click();
    void mnuExit_Click();
    void mnuHelp_Click();
    void mnuAbout_Click();
    void mnuExportData_Click();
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
    void setChildNodeChecks(QTreeWidgetItem* Node);
    void setParentNodeCheck(QTreeWidgetItem* Node);
    QString constructFilters();
    void cmdApplyFilter_Click();
    void cmdSelectAllUniqueTraces_Click();
    void cmdClearAllUniqueTraces_Click();
    void cmdExpandAll_Click();
    void cmdCollapseAll_Click();
    void cmdAddMacroTraceToFilter_Click();

    // Node keys and tags of the filter tree (the macro-trace picker reads them).
    static QString nodeKey(const QTreeWidgetItem* node);
    static QString nodeTag(const QTreeWidgetItem* node);
    // The catalogue row (gUniqueTraces) a kind node's key names; -1 for a component node or a
    // bad key.
    static long rowOfKey(const QString& key);
    // The node with KEY, null when there is none.
    QTreeWidgetItem* nodeByKey(const QString& key) const;
    // A kind node's text: process padded to 33, two blanks, level padded to 10, source.
    static QString kindNodeText(const QString& process, const QString& level,
                                const QString& source);

    // Opens the database at PATH: connection, loading, grid (File > Open, and Reload).
    void openDatabase(const QString& path);
    // Tells the user TEXT in the notice window, which does not block (see noticebox.h).
    void showNotice(const QString& text, bool offerReload);
    NoticeBox* noticeBox() const { return notice_; }

    // Status bar panel text, numbered from 1.
    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;
    // 0 default, 11 hourglass, 13 arrow and hourglass.
    void setMousePointer(int pointer);

    // Twips to pixels and back, through the screen's logical resolution.
    int px(double twips) const;
    double twips(int pixels) const;

    // The window's visible state as JSON text (title, tab, panels, grid, tree), for the
    // end-to-end test; written to $VDV_STATE_FILE on Ctrl+Shift+F12 when that is set.
    QString stateText() const;
    // Writes stateText to $VDV_STATE_FILE (nothing when it is not set). The start-up also
    // writes it when a later copy has asked this one to come forward, so that a test on
    // a display without keys sees the request arrive.
    void writeStateFile() const;

    TraceGridModel* const model;
    QTabWidget* const sstabMain;
    QTableView* const tdbgridData;
    QPlainTextEdit* const txtTrace;
    QPushButton* const cmdApplyFilter;
    QPushButton* const cmdAddMacroTraceToFilter;
    QTreeWidget* const tvUniqueTraces;
    QPushButton* const cmdExpandAll;
    QPushButton* const cmdCollapseAll;
    QPushButton* const cmdSelectAllUniqueTraces;
    QPushButton* const cmdClearAllUniqueTraces;
    QAction* const mnuOpenTraceDatabase;
    QAction* const mnuExportData;
    QAction* const mnuExit;
    QAction* const mnuFind;
    QAction* const mnuFindNext;
    QAction* const mnuHelp;
    QAction* const mnuAbout;
    QMenu* const mnuFileMenu;
    QMenu* const mnuEdit;
    QMenu* const mnuHelpMenu;

    // The grid's row height in twips when the window loaded.
    int16_t intInitialRowHeight = 0;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void tdbgridData_FetchCellTips(const QPoint& pos, const QPoint& globalPos);
    void fitColumnWidth(int column);
    void installHooks();

    QTimer* const cellTipTimer_;
    QPoint cellTipAt_{-1, -1};  // where the pointer rests in the grid
    QLabel* panels_[3];
    ClockPanel* clock_;
    NoticeBox* notice_ = nullptr;  // created at the first notice
    int previousTab_ = 0;
    bool settingChecks_ = false;  // check changes made by the program, not the user
};

}  // namespace viewer

// viewer/frmmainprobe.h — for tests only: the main window's controls by their names, so
// that the window's own tests (and the state dump of the end-to-end tests) can look at
// and drive them as a user would. The program's modules use frmMain's named operations.
#pragma once

#include "viewer/bookmarks.h"
#include "viewer/filterbar.h"
#include "viewer/fileset.h"
#include "viewer/filterpage.h"
#include "viewer/filtertree.h"
#include "viewer/frmmain.h"
#include "viewer/gridpage.h"
#include "viewer/mainstatusbar.h"
#include "viewer/tracegrid.h"

namespace viewer {

class frmMainProbe {
  public:
    explicit frmMainProbe(const frmMain& w)
        : model(w.grid_->tdbgridData->gridModel()),
          sstabMain(w.sstabMain),
          tdbgridData(w.grid_->tdbgridData),
          txtTrace(w.grid_->txtTrace),
          splitDetail(w.grid_->splitDetail_),
          cmdApplyFilter(w.filters_->cmdApplyFilter),
          cmdAddMacroTraceToFilter(w.filters_->cmdAddMacroTraceToFilter),
          tvUniqueTraces(w.filters_->tvUniqueTraces),
          cmdExpandAll(w.filters_->cmdExpandAll),
          cmdCollapseAll(w.filters_->cmdCollapseAll),
          cmdSelectAllUniqueTraces(w.filters_->cmdSelectAllUniqueTraces),
          cmdClearAllUniqueTraces(w.filters_->cmdClearAllUniqueTraces),
          mnuOpenTraceDatabase(w.mnuOpenTraceDatabase),
          mnuAddDatabase(w.mnuAddDatabase),
          mnuExportData(w.mnuExportData),
          mnuExportSelectedRows(w.mnuExportSelectedRows),
          mnuExit(w.mnuExit),
          mnuFind(w.mnuFind),
          mnuFindNext(w.mnuFindNext),
          mnuHelp(w.mnuHelp),
          mnuAbout(w.mnuAbout),
          mnuFileMenu(w.mnuFileMenu),
          mnuEdit(w.mnuEdit),
          mnuHelpMenu(w.mnuHelpMenu),
          statusbarMain(w.statusbarMain),
          filterBar(w.grid_->filterBar_),
          mnuCopy(w.mnuCopy),
          mnuCopyAsTsv(w.mnuCopyAsTsv),
          mnuCopyAsCsv(w.mnuCopyAsCsv),
          mnuCompactRows(w.mnuCompactRows),
          mnuToggleBookmark(w.mnuToggleBookmark),
          mnuNextBookmark(w.mnuNextBookmark),
          mnuPreviousBookmark(w.mnuPreviousBookmark),
          mnuNote(w.mnuNote),
          chkBookmarkedOnly(w.filters_->chkBookmarkedOnly),
          bookmarks(w.grid_->bookmarks_) {}

    TraceGridModel* const model;
    QTabWidget* const sstabMain;
    TraceGrid* const tdbgridData;
    QPlainTextEdit* const txtTrace;
    QSplitter* const splitDetail;
    QPushButton* const cmdApplyFilter;
    QPushButton* const cmdAddMacroTraceToFilter;
    FilterTree* const tvUniqueTraces;
    QPushButton* const cmdExpandAll;
    QPushButton* const cmdCollapseAll;
    QPushButton* const cmdSelectAllUniqueTraces;
    QPushButton* const cmdClearAllUniqueTraces;
    QAction* const mnuOpenTraceDatabase;
    QAction* const mnuAddDatabase;
    QAction* const mnuExportData;
    QAction* const mnuExportSelectedRows;
    QAction* const mnuExit;
    QAction* const mnuFind;
    QAction* const mnuFindNext;
    QAction* const mnuHelp;
    QAction* const mnuAbout;
    QMenu* const mnuFileMenu;
    QMenu* const mnuEdit;
    QMenu* const mnuHelpMenu;
    MainStatusBar* const statusbarMain;
    FilterBar* const filterBar;
    QAction* const mnuCopy;
    QAction* const mnuCopyAsTsv;
    QAction* const mnuCopyAsCsv;
    QAction* const mnuCompactRows;
    QAction* const mnuToggleBookmark;
    QAction* const mnuNextBookmark;
    QAction* const mnuPreviousBookmark;
    QAction* const mnuNote;
    QCheckBox* const chkBookmarkedOnly;
    Bookmarks* const bookmarks;
};

// The controls of W.
inline frmMainProbe controls(const frmMain& w) {
    return frmMainProbe(w);
}

}  // namespace viewer

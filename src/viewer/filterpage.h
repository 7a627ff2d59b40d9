// viewer/filterpage.h — the main window's Filters tab: the tree of trace kinds with its
// buttons (expand, collapse, select all, clear all), "Bookmarked rows only", the macro-trace
// picker's button and Apply Filter, which opens the trace recordset again with the kinds
// ticked and hands it to the window to show.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QSpinBox;
class QTreeWidgetItem;

namespace ado {
class Recordset;
}

namespace viewer {

class FilterTree;
class GridPage;

class FilterPage : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(FilterPage)

  public:
    // SHOW shows the recordset Apply Filter opened; GRID takes "Bookmarked rows only".
    FilterPage(GridPage& grid, std::function<void(ado::Recordset*)> show,
               QWidget* parent = nullptr);

    // Places the controls on a page of WIDTH by HEIGHT twips.
    void layOut(double width, double height);
    // The captions in the current language.
    void retranslate();

    // The filter tree, for the macro-trace picker (its operations and node keys).
    FilterTree& filterTree() const { return *tvUniqueTraces; }
    void populateUniqueTracesTreeview();
    void tvUniqueTraces_NodeCheck(QTreeWidgetItem* Node);
    // The WHERE condition of the kinds ticked ("-1": all of them).
    static QString constructFilters();
    void cmdApplyFilter_Click();
    void cmdSelectAllUniqueTraces_Click();
    void cmdClearAllUniqueTraces_Click();
    void cmdExpandAll_Click();
    void cmdCollapseAll_Click();
    void cmdAddMacroTraceToFilter_Click();
    // The time range's controls: From / To (each ticked to be in force) and "±N seconds
    // around the current row"; a change is in force at once, without a reload.
    void timeRangeChanged();
    void cmdAroundCurrentRow_Click();

  private:
    GridPage& grid_;
    std::function<void(ado::Recordset*)> show_;
    QLabel* const lblTimeRange;
    QCheckBox* const chkFrom;
    QDateTimeEdit* const dtFrom;
    QCheckBox* const chkTo;
    QDateTimeEdit* const dtTo;
    QSpinBox* const spinAround;
    QPushButton* const cmdAroundCurrentRow;
    bool momentsSet_ = false;  // the date edits hold a moment of the rows
    QPushButton* const cmdApplyFilter;
    QPushButton* const cmdAddMacroTraceToFilter;
    FilterTree* const tvUniqueTraces;
    QPushButton* const cmdExpandAll;
    QPushButton* const cmdCollapseAll;
    QPushButton* const cmdSelectAllUniqueTraces;
    QPushButton* const cmdClearAllUniqueTraces;
    QCheckBox* const chkBookmarkedOnly;
};

}  // namespace viewer

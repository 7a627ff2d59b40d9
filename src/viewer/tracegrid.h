// viewer/tracegrid.h — the trace grid (tdbgridData): the view over TraceGridModel with the
// grid's rules. Read only, whole rows current, record selectors that add a row to the
// selection or take it out, movable headings with the sort marks of the last sort, the
// columns sized to their heading and the rows on screen, the Trace column filling the
// rest, alternating row colours, and cell tips with a cell's whole text.
//
// A heading click sorts the trace recordset by that column (ascending, or descending when
// it is already sorted ascending by it), under the status window's "Sorting data..." text.
//
// Column widths are the user's: each column is fitted once to its heading and the rows on
// screen, the first time it shows rows, and keeps that width (or the one the user drags it
// to) through sorts, filters, reloads and resizes; only another database's columns are
// fitted afresh, and a width the user set stays even then.
//
// The current row stays the current row (scrolled into view) through a sort and a filter
// whenever it is still shown; otherwise the first row becomes current. Through a new load
// of the same database (Apply Filter), the row is the trace line with the same values in
// every field, found when the load's closing sort is in force (lines the same in every
// field are the same line to the user). Until someone moves
// the current row, the grid's own choice (the first row of a new load) follows the order:
// the first row stays current after the sort that ends the load.
//
// The text filter: the grid shows only the rows whose chosen columns match a pattern. The
// rows already loaded are tested on worker threads (TextScan) while the grid stays live;
// the answer replaces what the grid shows when it comes, unless the filter, the recordset
// or its order changed meanwhile (a generation number tells). Rows that arrive later, and
// every row after a sort or a new recordset, are tested the same way before they show.
// Matches of the filter and of the last find are highlighted in the cells. A row subset
// (the bookmarked rows, at Apply Filter) narrows what the text filter lets through; alone,
// it is looked up row by row on this thread, which costs no more than a pass over them.
#pragma once

#include "viewer/textpattern.h"
#include "viewer/tracegridmodel.h"

#include "ado/recordset.h"
#include "jobs/jobs.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QPoint>
#include <QTableView>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QTimer;
class QStyleOptionHeader;

namespace ado {
class Recordset;
}

namespace viewer {

// The grid's column headings. The sort mark points the way the values run: up (▲) for an
// ascending sort, down (▼) for a descending one.
class GridHeading : public QHeaderView {
  public:
    explicit GridHeading(QWidget* parent = nullptr);
    // The mark drawn on SECTION.
    int sortMarkOf(int section) const;

  protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
};

class TraceGrid : public QTableView {
    Q_DECLARE_TR_FUNCTIONS(TraceGrid)

  public:
    explicit TraceGrid(QWidget* parent = nullptr);
    ~TraceGrid() override;

    TraceGridModel* gridModel() const { return model_; }
    ado::Recordset* recordset() const { return model_->recordset(); }

    // Called when the current cell changes (the grid's RowColChange).
    void setCurrentChangedHandler(std::function<void()> handler);

    // Shows RS (null: nothing) with rows twice INITIALROWHEIGHT twips high (ROWPIXELS
    // pixels high when given), the Trace column fixed and the others resizable; the first
    // row becomes current.
    void bind(ado::Recordset* rs, int16_t initialRowHeight, int rowPixels = 0);
    // Rows ROWPIXELS high (every row, when that is not their height already).
    void setRowHeight(int rowPixels);
    // Column widths and captions for the current size, font and language.
    void setupTraceGrid();
    // Another database is shown: the widths the grid fitted are fitted again to its rows
    // (those the user set stay), and the current line is not looked for in it.
    void anotherDatabase();
    void tdbgridData_HeadClick(int ColIndex);
    // The rows sorted again by the sort in force, its marks kept (the sort the user chose
    // while rows were still arriving, over every row once all have arrived).
    // False (nothing done) when no sort is in force or under way.
    bool sortAgain();
    // Makes POSITION (1-based) of RS the current row and scrolls to it; nothing when the
    // grid does not show RS or has not been told of that row yet.
    void showPosition(const ado::Recordset& rs, long position);
    // Makes model row ROW the current row (the current column kept) and scrolls to it as
    // HINT says. A row the model shows but has not told the view of yet (see
    // TraceGridModel) becomes current in the turn it is told of, unless another row is made
    // current first.
    void goToRow(int row, ScrollHint hint = EnsureVisible);
    // Select All: every row the model shows, also those the view is told of afterwards.
    void selectAll() override;
    // The fetch of RS made more rows visible / RS is about to go away.
    void rowsArrived(const ado::Recordset& rs);
    // The rows' marks changed: the rows on screen are drawn again (a row further down asks
    // its mark when it comes on screen).
    void marksChanged();
    void releasing(const ado::Recordset& rs);

    // The text filter: PATTERN on the columns FIELDS (all columns when empty); the empty
    // or an invalid pattern shows every row.
    void setTextFilter(const TextPattern& pattern, const QStringList& fields);
    const TextPattern& textFilter() const { return filter_; }
    // A valid, non-empty pattern is in force, or a row subset.
    bool filterActive() const;
    // Besides the text filter, the grid shows only the rows whose store row KEEP lets
    // through (null: every row); the rows are tested again at once and as they arrive.
    void setRowSubset(std::function<bool(size_t storeRow)> keep);
    bool hasRowSubset() const { return static_cast<bool>(subset_); }
    // Tests the rows again against the subset (what it lets through changed).
    void refilter();
    // True while rows are being tested.
    bool filtering() const { return scanning_; }
    // Called when the rows the grid shows changed through the text filter.
    void setFilteredHandler(std::function<void()> handler);
    // The last find's text, highlighted beside the filter's matches.
    void setFindHighlight(const TextPattern& pattern);
    // The patterns whose matches the cells highlight.
    std::vector<const TextPattern*> highlights() const;
    // The recordset positions (0-based) of the selected rows, in the grid's order.
    std::vector<long> selectedPositions() const;
    // How many rows are selected, from the selection's ranges (no list of them).
    size_t selectedRowCount() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

  private:
    void tdbgridData_FetchCellTips(const QPoint& pos, const QPoint& globalPos);
    void fitColumnWidth(int column);
    // Every column of the grid's fields that has not yet been fitted to rows.
    void fitUnfittedColumns();
    // STORE_ROW made current again (scrolled into view) when the grid shows it, else the
    // first row.
    void makeCurrent(long storeRow);
    // The sort marks back where the last sort left them.
    void restoreSortMarks();
    // Puts SORT in force on the shown recordset, its order computed as a job; ENDED runs
    // once the newest sort has ended (in force, failed or dropped).
    void sortRows(const std::string& sort, std::function<void()> ended);
    void putSortInForce(ado::Recordset::PreparedSort&& sorted);
    // The status window goes and the columns fit the new order.
    void sortEnded();
    // The kind of this grid's jobs of WHAT ("sort", "filter").
    QString jobKind(const char* what) const;
    // Whether a press at Y (selector viewport pixels) lies on a border between two record
    // selectors, where the user drags to change the row height.
    bool onRowBorder(int y) const;
    // Tests positions [FROM, recordCount) of the shown recordset; APPEND adds the matches to
    // the rows shown, otherwise they replace them.
    void startScan(size_t from, bool append);
    void stopScan();
    void scanned(unsigned generation, size_t to, bool append, std::vector<uint32_t> matches);
    void restartFilter();
    ado::Recordset* shownRecordset() const;

    TraceGridModel* const model_;
    QTimer* const cellTipTimer_;
    // Per field: the width it was fitted to with rows on screen, or the user's; the user's
    // fields apart, which a new database keeps.
    std::map<QString, int> widths_;
    std::set<QString> userWidths_;
    bool settingWidth_ = false;  // the grid itself resizes a column
    // The store row someone made current (-1: none since the binding, the grid's own choice
    // of the first row is current), kept current whenever it is shown.
    long keptCurrent_ = -1;
    bool choosingFirst_ = false;
    // The trace line someone made current, by its fields' texts, while a new load of the
    // same database (Apply Filter) replaces the recordset; looked for once it is sorted.
    std::vector<std::pair<std::string, std::string>> currentLine_;
    void rememberCurrentLine();
    long storeRowOfLine(const ado::Recordset& rs) const;
    void chooseFirstRow();
    // The rows the model has just told the view of: a row waiting to be current, a Select
    // All waiting to cover them.
    void rowsAnnounced(int first, int last);
    int pendingRow_ = -1;
    ScrollHint pendingHint_ = EnsureVisible;
    bool pendingKeepsSelection_ = false;  // the selection changed since the row was chosen
    bool allSelected_ = false;
    bool extendingSelection_ = false;
    QPoint cellTipAt_{-1, -1};  // where the pointer rests in the grid
    std::function<void()> currentChanged_;
    // The marks of the last sort, which a click on the Trace heading must not move.
    bool markShown_ = false;
    int markSection_ = -1;
    Qt::SortOrder markOrder_ = Qt::AscendingOrder;

    bool textFilterActive() const;
    // MATCHES without the positions the row subset leaves out.
    void keepSubset(std::vector<uint32_t>& positions) const;

    TextPattern filter_;
    QStringList filterFields_;
    std::function<bool(size_t)> subset_;
    TextPattern findHighlight_;
    std::function<void()> filtered_;
    unsigned generation_ = 0;  // of the filter, the recordset and its order
    bool scanning_ = false;
    size_t covered_ = 0;  // positions below this one have been tested
    jobs::Job scanJob_;
    jobs::Job sortJob_;
    // The newest sort's job, started once the view has been told of every row.
    std::function<void()> sortWhenTold_;
    std::function<void()> sortWhenToldEnded_;  // its ENDED
    void startWaitingSort();
    void dropWaitingSort();
    std::string pendingSort_;  // the sort under way, empty when none
    unsigned bindings_ = 0;    // how many recordsets the grid has been handed
};

}  // namespace viewer

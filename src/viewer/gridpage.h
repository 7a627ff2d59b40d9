// viewer/gridpage.h — the main window's first tab: the trace grid with the text filter's
// bar above it and the detail box below, and the commands that act on the grid's rows
// (copy, the grid's menu, bookmarks and notes, compact rows, the find's highlight).
//
// It shows the recordset it is handed (reloadDBGrid), tells the status bar it is made with
// the position and the filter's count, and hands what it cannot do itself to the window
// through its handlers: a change of the kinds ticked ("show only this kind") goes to the
// filter page.
#pragma once

#include "viewer/rowconditions.h"
#include "viewer/shownrows.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QModelIndex;
class QPlainTextEdit;
class QSplitter;

namespace ado {
class Recordset;
}

namespace viewer {

class Bookmarks;
class ConditionChips;
class FilterBar;
class GridMenu;
class MainStatusBar;
class TextPattern;
class Timeline;
class TraceGrid;

class GridPage : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(GridPage)

  public:
    GridPage(MainStatusBar& status, QWidget* parent = nullptr);

    // Places the controls on a page of WIDTH by HEIGHT twips.
    void layOut(double width, double height);
    // Whether the grid, its bar and the detail box show (they hide with the page).
    void setShown(bool shown);
    // The captions of the grid's headings, again in the current language.
    void captionsChanged();

    // ---- the trace grid ----
    // Shows RS (null: nothing), at the row height the page had when the window loaded.
    void reloadDBGrid(ado::Recordset* rs);
    void setupTraceGrid();
    void tdbgridData_HeadClick(int ColIndex);
    void tdbgridData_RowColChange();
    void txtTrace_Click();
    TraceGrid& grid() const { return *tdbgridData; }
    // The trace recordset the grid shows, null when none.
    ado::Recordset* gridRecordset() const;
    // The rows the grid shows (the text filter and the row conditions hide some), and the
    // number of the current record's row among them (1-based, 0 for none).
    long shownRowCount() const;
    long currentRowNumber() const;
    // Makes POSITION (1-based) of RS the grid's current row, when the grid shows RS.
    void showTracePosition(const ado::Recordset& rs, long position);
    // The grid's row height in twips when the window loaded.
    int16_t initialRowHeight() const { return intInitialRowHeight; }
    void setInitialRowHeight(int16_t twips) { intInitialRowHeight = twips; }
    void setCompactRows(bool compact);
    int compactRowHeight() const;  // one text line and a margin
    bool compactRows() const { return compact_; }

    // ---- the text filter, the find's highlight, copying ----
    FilterBar& filterBar() const { return *filterBar_; }
    void setFindHighlight(const TextPattern& pattern);
    // Whether the grid shows POSITION (1-based) of its recordset (the text filter may hide
    // it).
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
    // The grid's context menu for the row and cell at INDEX (invalid: none), which becomes
    // the current one.
    GridMenu gridMenu(const QModelIndex& index);
    // Ticks only the current row's kind (ONLY) or unticks it; the kinds handler then
    // applies the filter.
    void filterByKindOfCurrentRow(bool only);
    void setKindsChangedHandler(std::function<void()> handler) { kindsChanged_ = std::move(handler); }

    // ---- bookmarks and notes (see bookmarks.h) ----
    // Edit > Toggle Bookmark on the selected rows, or the current one; Next / Previous
    // Bookmark in the grid's order, wrapping with a word in panel 1; Note... edits the
    // current row's note.
    void mnuToggleBookmark_Click();
    void mnuNextBookmark_Click();
    void mnuPreviousBookmark_Click();
    void mnuNote_Click();
    // Moves to the next (FORWARD) or previous bookmarked row; false when there is none.
    bool moveToBookmark(bool forward);
    // Sets the current row's note (empty: none); false when it cannot be set.
    bool setNoteOfCurrentRow(const QString& note);
    Bookmarks& bookmarks() const { return *bookmarks_; }
    // Called after the grid has taken a change of the marks or a new load (the marks panel).
    void setMarksHandler(std::function<void()> handler) { marksHandler_ = std::move(handler); }
    // Store row STORE_ROW of the grid's recordset becomes the current row; false, with a
    // word in panel 1, when the grid does not show it (a filter hides it).
    bool showStoreRow(size_t storeRow);
    // TEXT in status bar panel 1.
    void showMessage(const QString& text) { setPanelText(1, text); }
    // "Bookmarked rows only" as the last Apply Filter found it; in force at the next reload.
    void setBookmarkedOnly(bool only) { bookmarkedOnlyNext_ = only; }

    // ---- time and values (see rowconditions.h): in force at once, no reload ----
    const RowConditions& rowConditions() const { return conditions_; }
    ConditionChips& conditionChips() const { return *chips_; }
    // View > Timeline: the strip above the grid (timeline.h), hidden at first.
    void setTimelineShown(bool shown);
    bool timelineShown() const { return timelineShown_; }
    Timeline& timeline() const { return *timeline_; }
    void setTimeRange(std::optional<TimeRange> range);
    void addValueCondition(ValueCondition condition);
    void removeValueCondition(size_t i);
    // Shows only (ONLY) or hides the rows with the current row's value of FIELD; false when
    // there is no current row or no such field.
    bool filterByValueOfCurrentRow(const QString& field, bool only);
    // The row for MOMENT becomes the current one (rowconditions.h), with a word in panel 1;
    // false when no row is shown.
    bool goToMoment(const QDateTime& moment);
    // Edit > Go To...: asks for the moment, the current row's date first.
    void mnuGoTo_Click();
    // The date of the current row (invalid without one), of model row ROW.
    QDateTime currentRowDate() const;
    QDateTime rowDate(int row) const;
    // The fields a value condition can be put on from a cell, in the grid's menu.
    static const QStringList& valueFilterFields();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QList<std::pair<QString, QString>> filterColumns() const;
    void textFilterChanged();
    void showFilterCount();
    void highlightDetail();
    // The detail box: the row's NOTE (if any) above its TRACE text, set apart.
    void showDetail(const QString& trace, const QString& note);
    void showGridMenu(const QPoint& at);
    void marksChanged(bool readIn);
    // The store rows of the selected rows (several), else of the current row.
    std::vector<size_t> chosenStoreRows() const;
    void setPanelText(int panel, const QString& text);
    // Panel 3: the position in the grid, then the time range and value conditions in force,
    // in brief.
    void showPosition();
    // The row conditions in force again: the grid's row subset and the chips.
    void applyConditions();
    // The timeline counts again soon (once for a burst of changes), and follows the grid's
    // view at once.
    void timelineRowsChanged();
    void timelineFollowGrid();
    // The rows shown that the last Find's pattern matches, found as a job, marked on the
    // timeline.
    void markFindOnTimeline();
    // ROWS on the clipboard in FORM: a few at once, many as a job.
    void copyShown(ShownRows rows, TextForm form);
    static constexpr size_t kRowsCopiedAtOnce = 10000;

    MainStatusBar& status_;
    TraceGrid* const tdbgridData;
    QPlainTextEdit* const txtTrace;
    QSplitter* const splitDetail_;
    bool detailSized_ = false;
    FilterBar* const filterBar_;
    ConditionChips* const chips_;
    Timeline* const timeline_;
    bool timelineShown_ = false;
    bool timelinePending_ = false;
    int timelineRows_ = -1;  // the rows shown when the timeline last counted them
    std::unique_ptr<TextPattern> findPattern_;  // the last Find's, for the timeline's marks
    Bookmarks* const bookmarks_;
    std::function<void()> kindsChanged_;
    std::function<void()> marksHandler_;
    bool bookmarkedOnlyNext_ = false;
    RowConditions conditions_;
    double pageWidth_ = 0, pageHeight_ = 0;
    bool compact_ = false;
    int16_t intInitialRowHeight = 0;
    int16_t normalRowHeight_ = 0;
};

}  // namespace viewer

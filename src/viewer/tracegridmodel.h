// viewer/tracegridmodel.h — the trace grid's model: it reads the trace recordset in place.
// Nothing is copied: a cell's text is made from the recordset's row storage when the view
// asks for it, so only the cells on screen are ever turned into text. Dates and numbers
// show in the user's regional form, the one the export writes (RegionalFormat, taken
// from the default locale as a recordset is bound); the order stays the recordset's, by
// value.
//
// Rows: the model announces the rows the recordset has made visible, as one block per
// fetch event (rowsArrived), never row by row. Row r of the model is position r of the
// recordset's current order, so a sort (which reorders the recordset) is a reset of the
// model. Columns: one per field, in the query's field order; the view addresses them by
// field name.
//
// Rows told in steps (steppedrows.h): what the model shows (shownRowCount, positionOf,
// rowOfPosition, cellText, markOf, storeRowOf) covers every row at once; rowCount, the
// view's count, catches up within a few turns.
//
// Marks: with a Bookmarks object set, a bookmarked row has its own background (the window's
// base colour blended with amber, so that the text stays readable in light and dark
// palettes) and its record selector shows a flag; a row with a note shows a pencil there.
//
// The text filter: while one is set, the model shows only the positions it lets through
// (increasing, so still in the recordset's order), and row r of the model is the r-th of
// them; positionOf and rowOfPosition translate. Rows that arrive are shown once the filter
// has looked at them (appendFilteredRows), never before.
#pragma once

#include "ado/recordset.h"
#include "ado/rowmarks.h"
#include "viewer/regionalformat.h"
#include "viewer/steppedrows.h"

#include <QCoreApplication>
#include <QColor>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace viewer {

// The caption string id of a field of the trace query; 0 for a field that keeps its name.
int captionId(const QString& field);

class Bookmarks;

// What a record selector shows for a mark: a flag for a bookmark, a pencil for a note.
inline constexpr char16_t kBookmarkSign = u'\u2691';
inline constexpr char16_t kNoteSign = u'\u270E';
// The background of a bookmarked row over BASE (the palette's base colour).
QColor bookmarkBackground(const QColor& base);

class TraceGridModel : public SteppedRowsModel {
    Q_DECLARE_TR_FUNCTIONS(TraceGridModel)

  public:
    explicit TraceGridModel(QObject* parent = nullptr);

    // Shows RS (null: nothing); the rows it holds now are announced at once. The cells'
    // regional form is the default locale's at this moment.
    void setRecordset(ado::Recordset* rs);
    ado::Recordset* recordset() const { return rs_; }
    // The recordset has made more rows visible.
    void rowsArrived();
    // The recordset's order changed: every row may show another record.
    void orderChanged();
    // The captions follow the current language.
    void captionsChanged();
    // The rows' marks (null: none), and that they changed.
    void setBookmarks(const Bookmarks* bookmarks) { bookmarks_ = bookmarks; }
    // The marks of rows FIRST to LAST changed (LAST -1: to the end). A view asks a row's
    // marks when it draws the row: the rows on screen are all it needs to be told of.
    void marksChanged(int first = 0, int last = -1);
    // The mark of model row ROW; the store row of model row ROW (-1 when there is none).
    ado::RowMark markOf(int row) const;
    long storeRowOf(int row) const;

    // The text filter's rows: POSITIONS (0-based, increasing) of the recordset's order are
    // shown, and no others; clearRowFilter shows every row again.
    void setRowFilter(std::vector<uint32_t> positions);
    void appendFilteredRows(const std::vector<uint32_t>& positions);
    void clearRowFilter();
    bool rowFiltered() const { return filtered_; }
    // The recordset position (0-based) of model row ROW, and the model row of POSITION
    // (-1 when the filter hides it).
    long positionOf(int row) const;
    int rowOfPosition(long position) const;
    // The rows the recordset has made visible, filtered or not.
    int recordRows() const;
    // The positions the filter shows (empty when there is no filter).
    const std::vector<uint32_t>& filteredPositions() const { return positions_; }

    // The column of FIELD (letter case ignored), -1 when there is none.
    int columnOf(const QString& field) const;
    QString fieldName(int column) const;
    // The text of a cell (empty for null), as the grid shows it. A text that can no
    // longer be read from its file (it changed under the view) shows empty; the first
    // time that happens for a recordset, TELL is called with why, from the event loop.
    QString cellText(int row, int column) const;
    void onUnreadable(std::function<void(const std::string& why)> tell) {
        tellUnreadable_ = std::move(tell);
    }
    // Tells it now when a read of the recordset (a scan's too) has failed so.
    void noticeUnreadable() const;

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    RegionalFormat format_;
    ado::Recordset* rs_ = nullptr;
    const Bookmarks* bookmarks_ = nullptr;
    int columns_ = 0;  // fields of the bound recordset
    bool filtered_ = false;
    std::vector<uint32_t> positions_;  // with a filter: the positions shown, increasing
    std::function<void(const std::string&)> tellUnreadable_;
    mutable bool unreadableTold_ = false;
};

}  // namespace viewer

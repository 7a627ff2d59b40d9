// viewer/markspanel.h — View ▸ Marks: a dockable list of every bookmarked or noted row of
// the files the grid shows (one file, or each file of a merged view), with its date, its
// database (merged view), its kind (Component, Process, TraceLevel, Source) and its note.
//
// The list is a model over the marked rows (their store rows only: a mark is read from
// Bookmarks when drawn), whose cells are made from the row store when drawn, so a million
// marks cost a vector of that many words, never a widget per row. It is made again when
// marks change or a load comes in, and only while the panel shows: once for a burst of
// changes (a change of many rows, shown in slices, makes it once, at its end), its order
// by date found by a job on a worker thread, and told to the view in steps
// (steppedrows.h), so that the window never waits on a long list. Rows are listed by
// date, then in the grid's arrival order.
//
// A click on a row makes it the grid's current row (when the grid shows it; otherwise
// panel 1 says so). The note column is edited in place and written as Note... writes it
// (Bookmarks::setNote: all-or-nothing; a read-only file keeps it in memory). Copy and
// Export write the list as tab-separated or comma-separated text, quoted as the grid's
// Copy rows quotes (shownrows.h). The panel's count shows in the status bar while it does.
#pragma once

#include "viewer/bookmarks.h"
#include "viewer/regionalformat.h"
#include "viewer/shownrows.h"
#include "viewer/steppedrows.h"

#include "jobs/jobs.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTableView;

namespace ado {
class RowStore;
}

namespace viewer {

class GridPage;

class MarksModel : public SteppedRowsModel {
    Q_DECLARE_TR_FUNCTIONS(MarksModel)

    // A column: a field of the row store (FIELD >= 0), the bookmark sign or the note.
    struct Column {
        QString name;
        int field = -1;
    };

  public:
    explicit MarksModel(GridPage& grid, QObject* parent = nullptr);

    // What a list is made from, taken on the window thread (a pass over the marks, no
    // sort), and the list made from it on any thread: the rows the view has published,
    // by date. A cancelled making returns early with an incomplete list.
    struct Source {
        std::shared_ptr<const ado::RowStore> store;
        std::vector<size_t> rows;  // marked store rows, increasing
        size_t published = 0;
        int dateField = -1;
        std::vector<Column> columns;
    };
    struct List {
        std::shared_ptr<const ado::RowStore> store;
        std::vector<size_t> rows;
        bool waiting = false;
        std::vector<Column> columns;
    };
    Source source() const;
    static List make(Source source, const std::atomic<bool>* cancelled = nullptr);
    // Shows LIST, told to the view in steps.
    void show(List list);

    // Reads the marked rows of the grid's recordset again, now.
    void rebuild() { show(make(source())); }
    // Lets go of the list (and of the rows it read them from): a hidden panel holds nothing.
    void clear();
    size_t storeRowOf(int row) const;
    // The mark of list row ROW, as the grid has it now.
    ado::RowMark markOf(int row) const;
    // Marked rows the last rebuild left out because the view had not published them yet.
    bool waitingForRows() const { return waiting_; }
    // The field behind column C (its name as the export's heading writes it).
    QString columnName(int column) const;
    QString cellText(int row, int column) const;
    int noteColumn() const { return static_cast<int>(columns_.size()) - 1; }
    // Every row (or only ROWS) in FORM (Tsv or Csv), with a heading line of column names.
    std::string text(TextForm form, const std::vector<int>& rows = {}) const;

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  private:
    GridPage& grid_;
    RegionalFormat format_;
    std::shared_ptr<const ado::RowStore> store_;
    std::vector<size_t> list_;  // store rows, in the list's order
    bool waiting_ = false;
    std::vector<Column> columns_;
};

class MarksPanel : public QDockWidget {
    Q_DECLARE_TR_FUNCTIONS(MarksPanel)

  public:
    explicit MarksPanel(GridPage& grid, QWidget* parent = nullptr);
    ~MarksPanel() override;

    MarksModel& model() const { return *model_; }
    QTableView& view() const { return *view_; }
    // The marks changed or a new load is shown: the list follows (soon, once for a burst).
    void marksChanged();
    // More of the view's rows arrived: a list that had to leave marked rows out is made
    // again, so that it lists them once they are there.
    void rowsArrived();
    // Makes the list again now, on the window thread (a test).
    void refreshNow();
    // Whether the list is being made or told to the view (tests and the benchmark wait).
    bool busy() const;
    // Row ROW of the list becomes the grid's current row; false when the grid hides it.
    bool goToRow(int row);
    // The list (or its selected rows, SELECTED_ONLY) on the clipboard in FORM.
    void copy(TextForm form, bool selectedOnly);
    // The list written to PATH as FORM (UTF-8); false, with the reason in panel 1, when it
    // cannot be written.
    bool exportTo(const QString& path, TextForm form);
    // Called with the count text when it changes (the status bar's label), empty when hidden.
    void setCountHandler(std::function<void(const QString&)> handler) {
        countChanged_ = std::move(handler);
    }
    QString countText() const;

  protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void retranslate();
    void chooseExport();
    void tellCount();
    // Makes the list again as a job, unless it is hidden or no longer stale.
    void startRebuild();
    // The list LIST shown, the current row kept where it is still listed.
    void showList(MarksModel::List list);
    GridPage& grid_;
    MarksModel* const model_;
    QTableView* const view_;
    QPushButton* const copyButton_;
    QPushButton* const exportButton_;
    bool pending_ = false;
    bool stale_ = true;
    jobs::Job rebuild_;
    std::function<void(const QString&)> countChanged_;
};

}  // namespace viewer

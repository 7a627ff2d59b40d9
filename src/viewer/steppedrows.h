// viewer/steppedrows.h — a table model that tells its view of rows in steps.
//
// A QTableView's row heading keeps an entry per row it is told of and makes them all in
// the turn of the event loop that tells it (twenty million rows at once held the window
// for over 100 ms, more while a sort kept every core busy). So a model built on this one
// tells the view of no more rows in a turn than the last turns' times say fit in about
// 10 ms (a reset keeps the count the view had, which costs it nothing), and of the rest in
// the turns that follow. What the model shows covers every row at once (shownRowCount);
// rowCount, the view's count, catches up within those turns.
//
// The grid's model and the marks panel's list both show up to millions of rows this way.
#pragma once

#include <QAbstractTableModel>

namespace viewer {

class SteppedRowsModel : public QAbstractTableModel {
  public:
    using QAbstractTableModel::QAbstractTableModel;

    // The rows the model shows, whether the view has been told of them all yet or not
    // (rowCount: those it has); whether some are still to be told of.
    int shownRowCount() const { return held_; }
    bool announcing() const { return rows_ < held_; }
    // At most ROWS rows told of in a turn, whatever the time they take.
    void setRowsPerTurn(int rows);

    int rowCount(const QModelIndex& parent = {}) const override;

  protected:
    // A reset of the view (after beginResetModel, with held_ set to the rows shown now),
    // and the rows it has not told the view of, a turn's worth at a time.
    void endReset();
    // held_ grew: the new rows are told of now, as far as this turn's share goes.
    void tellArrived();

    int rows_ = 0;  // rows announced to the view
    int held_ = 0;  // rows shown: rows_ and those still to be announced

  private:
    void announceMore();
    void announceLater();
    // ROWS were told of in MS: the share of the next turn.
    void tookMs(qint64 ms, int rows);
    static constexpr qint64 kTurnBudgetMs = 10;
    static constexpr int kFewestPerTurn = 1 << 14;

    // Rows told of in a turn: at most mostPerTurn_, fewer when the last turn took longer
    // than its budget.
    int mostPerTurn_ = 1 << 21;
    int rowsPerTurn_ = kFewestPerTurn;
    bool announcePosted_ = false;
};

}  // namespace viewer

// viewer/steppedrows.cpp — telling the view of rows in steps (contract in steppedrows.h).
#include "viewer/steppedrows.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace viewer {

void SteppedRowsModel::setRowsPerTurn(int rows) {
    mostPerTurn_ = rowsPerTurn_ = std::max(1, rows);
}

int SteppedRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

void SteppedRowsModel::tookMs(qint64 ms, int rows) {
    // The heading's cost per row varies fifty-fold: it fills fresh pages with its entries,
    // and while this program's other threads keep the cores busy (reading marks, a scan)
    // each page costs the kernel a flush of every such core's address cache. The next
    // turn's share follows the last one's time; it grows back by halves of the budget.
    if (ms > kTurnBudgetMs)
        rowsPerTurn_ = std::max(std::min(kFewestPerTurn, mostPerTurn_),
                                static_cast<int>(rows * kTurnBudgetMs / ms));
    else if (ms < kTurnBudgetMs / 2 && rows >= rowsPerTurn_)
        rowsPerTurn_ = std::min(mostPerTurn_, rowsPerTurn_ * 2);
}

void SteppedRowsModel::endReset() {
    // The view's row heading already has an entry for each row it was told of before: as
    // many rows again cost it nothing, more than a turn's worth follow in later turns.
    const int before = rows_;
    rows_ = std::min(held_, std::max(rows_, rowsPerTurn_));
    QElapsedTimer clock;
    clock.start();
    endResetModel();
    if (rows_ > before)
        tookMs(clock.elapsed(), rows_ - before);
    announceLater();
}

void SteppedRowsModel::tellArrived() {
    if (!announcePosted_)
        announceMore();
}

void SteppedRowsModel::announceMore() {
    announcePosted_ = false;
    if (rows_ >= held_)
        return;
    const int now = held_ - rows_ > rowsPerTurn_ ? rows_ + rowsPerTurn_ : held_;
    QElapsedTimer clock;
    clock.start();
    beginInsertRows({}, rows_, now - 1);
    const int before = std::exchange(rows_, now);
    endInsertRows();
    tookMs(clock.elapsed(), now - before);
    announceLater();
}

void SteppedRowsModel::announceLater() {
    if (announcePosted_ || rows_ >= held_)
        return;
    announcePosted_ = true;
    QTimer::singleShot(0, this, [this] { announceMore(); });
}

}  // namespace viewer

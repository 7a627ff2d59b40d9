// viewer/tracegridmodel.cpp — the grid's model over the recordset's rows.
#include "viewer/tracegridmodel.h"

#include "viewer/bookmarks.h"

#include "strings/languagestate.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QPalette>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

namespace viewer {

int captionId(const QString& field) {
    static const struct {
        const char* field;
        int id;
    } kCaptions[] = {{"Date", 1052},        {"Process", 1053},   {"Source", 1054},
                     {"TraceNumber", 1003}, {"Component", 1055}, {"TraceLevel", 1001},
                     {"Trace", 1056}};
    for (const auto& c : kCaptions)
        if (field == QLatin1String(c.field))
            return c.id;
    return 0;
}

QColor bookmarkBackground(const QColor& base) {
    // A third of amber over the base: pale on white, a dark ochre under light text.
    const QColor amber(255, 176, 0);
    const auto mix = [](int b, int a) { return (2 * b + a) / 3; };
    return QColor(mix(base.red(), amber.red()), mix(base.green(), amber.green()),
                  mix(base.blue(), amber.blue()));
}

TraceGridModel::TraceGridModel(QObject* parent) : SteppedRowsModel(parent) {}

void TraceGridModel::setRecordset(ado::Recordset* rs) {
    beginResetModel();
    filtered_ = false;
    positions_.clear();
    format_ = RegionalFormat();
    rs_ = rs && rs->isOpen() ? rs : nullptr;
    unreadableTold_ = false;
    columns_ = rs_ ? static_cast<int>(rs_->fieldCount()) : 0;
    held_ = recordRows();
    endReset();
}

void TraceGridModel::rowsArrived() {
    if (!rs_ || !rs_->isOpen() || filtered_)
        return;
    held_ = std::max(held_, recordRows());
    tellArrived();
}

void TraceGridModel::orderChanged() {
    beginResetModel();
    if (rs_ && !rs_->isOpen())
        rs_ = nullptr;
    // The filter's positions name rows of the old order: the filter looks again.
    positions_.clear();
    held_ = filtered_ ? 0 : recordRows();
    columns_ = rs_ ? static_cast<int>(rs_->fieldCount()) : 0;
    endReset();
}

void TraceGridModel::captionsChanged() {
    if (columns_ > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
}

void TraceGridModel::setRowFilter(std::vector<uint32_t> positions) {
    beginResetModel();
    filtered_ = true;
    positions_ = std::move(positions);
    held_ = static_cast<int>(std::min<size_t>(positions_.size(), std::numeric_limits<int>::max()));
    endReset();
}

void TraceGridModel::appendFilteredRows(const std::vector<uint32_t>& positions) {
    if (!filtered_ || positions.empty())
        return;
    positions_.insert(positions_.end(), positions.begin(), positions.end());
    held_ = static_cast<int>(std::min<size_t>(positions_.size(), std::numeric_limits<int>::max()));
    tellArrived();
}

void TraceGridModel::clearRowFilter() {
    if (!filtered_)
        return;
    beginResetModel();
    filtered_ = false;
    positions_.clear();
    held_ = recordRows();
    endReset();
}

long TraceGridModel::positionOf(int row) const {
    if (row < 0 || row >= held_)
        return -1;
    return filtered_ ? static_cast<long>(positions_[static_cast<size_t>(row)]) : row;
}

int TraceGridModel::rowOfPosition(long position) const {
    if (position < 0)
        return -1;
    if (!filtered_)
        return position < held_ ? static_cast<int>(position) : -1;
    const auto it =
        std::lower_bound(positions_.begin(), positions_.end(), static_cast<uint32_t>(position));
    if (it == positions_.end() || *it != static_cast<uint32_t>(position))
        return -1;
    return static_cast<int>(it - positions_.begin());
}

int TraceGridModel::recordRows() const {
    if (!rs_ || !rs_->isOpen())
        return 0;
    return static_cast<int>(std::min<long>(rs_->recordCount(), std::numeric_limits<int>::max()));
}

int TraceGridModel::columnOf(const QString& field) const {
    // A recordset closed under the grid (its connection closed for the next database)
    // answers no field until the grid is bound again.
    if (!rs_ || !rs_->isOpen())
        return -1;
    return rs_->fieldIndex(field.toStdString());
}

QString TraceGridModel::fieldName(int column) const {
    if (!rs_ || column < 0 || column >= columns_ || !rs_->isOpen())
        return {};
    return QString::fromStdString(rs_->fields()[static_cast<size_t>(column)].name);
}

QString TraceGridModel::cellText(int row, int column) const {
    if (!rs_ || row < 0 || row >= held_ || column < 0 || column >= columns_ || !rs_->isOpen())
        return {};
    std::string text;
    const ado::RowStore& store = rs_->store();
    format_.append(store, rs_->rowAt(static_cast<size_t>(positionOf(row))),
                   static_cast<size_t>(column), text);
    noticeUnreadable();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void TraceGridModel::noticeUnreadable() const {
    if (unreadableTold_ || !rs_ || !rs_->isOpen() || !rs_->store().failed())
        return;
    unreadableTold_ = true;
    const auto failure = rs_->store().readFailure();
    const std::string why = failure ? failure->description() : std::string();
    // Not while the grid paints: the notice may open a message box.
    if (tellUnreadable_)
        QMetaObject::invokeMethod(
            const_cast<TraceGridModel*>(this), [tell = tellUnreadable_, why] { tell(why); },
            Qt::QueuedConnection);
}

int TraceGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

void TraceGridModel::marksChanged(int first, int last) {
    first = std::max(first, 0);
    last = last < 0 ? rows_ - 1 : std::min(last, rows_ - 1);
    if (rows_ <= 0 || first > last)
        return;
    emit headerDataChanged(Qt::Vertical, first, last);
    if (columns_ > 0)
        emit dataChanged(index(first, 0), index(last, columns_ - 1), {Qt::BackgroundRole});
}

long TraceGridModel::storeRowOf(int row) const {
    const long position = positionOf(row);
    if (!rs_ || !rs_->isOpen() || position < 0 || position >= rs_->recordCount())
        return -1;
    return static_cast<long>(rs_->rowAt(static_cast<size_t>(position)));
}

ado::RowMark TraceGridModel::markOf(int row) const {
    const long storeRow = bookmarks_ ? storeRowOf(row) : -1;
    return storeRow < 0 ? ado::RowMark{} : bookmarks_->markOf(static_cast<size_t>(storeRow));
}

QVariant TraceGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::BackgroundRole) {
        if (!markOf(index.row()).bookmarked)
            return {};
        return bookmarkBackground(QGuiApplication::palette().color(QPalette::Base));
    }
    if (role != Qt::DisplayRole)
        return {};
    return cellText(index.row(), index.column());
}

QVariant TraceGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical) {
        // Record selectors carry no number, only the row's marks.
        const ado::RowMark mark = markOf(section);
        QString signs;
        if (mark.bookmarked)
            signs += QChar(kBookmarkSign);
        if (!mark.note.empty())
            signs += QChar(kNoteSign);
        return signs;
    }
    const QString field = fieldName(section);
    const int id = captionId(field);
    if (id)
        return localize::myLoadResString(id);
    // The view of several databases names each row's file; no string id exists for it.
    if (field == QLatin1String("Database"))
        return tr("Database");
    return field;
}

Qt::ItemFlags TraceGridModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace viewer

// viewer/tracegridmodel.cpp — the grid's model over the recordset's rows.
#include "viewer/tracegridmodel.h"

#include "strings/languagestate.h"

#include <algorithm>
#include <limits>
#include <string>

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

TraceGridModel::TraceGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void TraceGridModel::setRecordset(ado::Recordset* rs) {
    beginResetModel();
    format_ = RegionalFormat();
    rs_ = rs && rs->isOpen() ? rs : nullptr;
    columns_ = rs_ ? static_cast<int>(rs_->fieldCount()) : 0;
    rows_ =
        rs_ ? static_cast<int>(std::min<long>(rs_->recordCount(), std::numeric_limits<int>::max()))
            : 0;
    endResetModel();
}

void TraceGridModel::rowsArrived() {
    if (!rs_ || !rs_->isOpen())
        return;
    const int now =
        static_cast<int>(std::min<long>(rs_->recordCount(), std::numeric_limits<int>::max()));
    if (now <= rows_)
        return;
    beginInsertRows({}, rows_, now - 1);
    rows_ = now;
    endInsertRows();
}

void TraceGridModel::orderChanged() {
    beginResetModel();
    if (rs_ && !rs_->isOpen())
        rs_ = nullptr;
    rows_ =
        rs_ ? static_cast<int>(std::min<long>(rs_->recordCount(), std::numeric_limits<int>::max()))
            : 0;
    columns_ = rs_ ? static_cast<int>(rs_->fieldCount()) : 0;
    endResetModel();
}

void TraceGridModel::captionsChanged() {
    if (columns_ > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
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
    if (!rs_ || row < 0 || row >= rows_ || column < 0 || column >= columns_ || !rs_->isOpen())
        return {};
    std::string text;
    format_.append(rs_->store(), rs_->rowAt(static_cast<size_t>(row)), static_cast<size_t>(column),
                   text);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int TraceGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int TraceGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

QVariant TraceGridModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return cellText(index.row(), index.column());
}

QVariant TraceGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return QString();  // record selectors carry no number
    const QString field = fieldName(section);
    const int id = captionId(field);
    return id ? localize::myLoadResString(id) : field;
}

Qt::ItemFlags TraceGridModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace viewer

// viewer/markspanel.cpp — the marks panel's model and dock (contract in markspanel.h).
#include "viewer/markspanel.h"

#include "viewer/gridpage.h"
#include "viewer/tracegrid.h"
#include "viewer/tracegridmodel.h"

#include "ado/recordset.h"
#include "ado/rowstore.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace viewer {

namespace {

// The columns of the list besides the bookmark and the note, as the file names them.
const char* const kListedFields[] = {"Date",    "Database",   "Component",
                                     "Process", "TraceLevel", "Source"};
// The export's names of the bookmark and note columns: the file's own mark columns.
const QString kBookmarkName = QString::fromLatin1(ado::kBookmarkColumn);
const QString kNoteName = QString::fromLatin1(ado::kNotesColumn);

// The note's editor in the list takes no more than the Notes column holds (Jet counts UTF-16
// units, as QLineEdit does).
class NoteDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setMaxLength(static_cast<int>(ado::kMaxNoteChars));
        return editor;
    }
};

}  // namespace

MarksModel::MarksModel(GridPage& grid, QObject* parent)
    : SteppedRowsModel(parent), grid_(grid) {}

MarksModel::Source MarksModel::source() const {
    Source out;
    const ado::Recordset* rs = grid_.gridRecordset();
    if (!rs || !rs->isOpen())
        return out;
    out.store = rs->sharedStore();
    out.rows = grid_.bookmarks().markedStoreRows();
    // Rows below what the view has published are the only ones it may read.
    out.published = out.store->published();
    out.dateField = rs->fieldIndex("Date");
    for (const char* field : kListedFields) {
        const int index = rs->fieldIndex(field);
        if (index >= 0)
            out.columns.push_back({QString::fromLatin1(field), index});
    }
    return out;
}

MarksModel::List MarksModel::make(Source source, const std::atomic<bool>* cancelled) {
    const auto stop = [cancelled] { return cancelled && cancelled->load(std::memory_order_relaxed); };
    List out;
    out.store = std::move(source.store);
    out.columns.push_back({kBookmarkName, -1});
    out.columns.insert(out.columns.end(), source.columns.begin(), source.columns.end());
    out.columns.push_back({kNoteName, -1});
    std::vector<size_t>& rows = source.rows;
    const size_t marked = rows.size();
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [published = source.published](size_t r) { return r >= published; }),
               rows.end());
    out.waiting = rows.size() != marked;
    // By date (a row without one first), then in arrival order, which the rows come in.
    if (source.dateField >= 0 && out.store && !stop()) {
        const auto column = static_cast<size_t>(source.dateField);
        std::vector<std::pair<double, size_t>> keys;
        keys.reserve(rows.size());
        for (size_t row : rows)
            keys.emplace_back(out.store->isNull(row, column)
                                  ? -std::numeric_limits<double>::infinity()
                                  : out.store->number(row, column),
                              row);
        if (stop())
            return out;
        std::sort(keys.begin(), keys.end());
        for (size_t i = 0; i < keys.size(); ++i)
            rows[i] = keys[i].second;
    }
    out.rows = std::move(rows);
    return out;
}

void MarksModel::show(List list) {
    beginResetModel();
    format_ = RegionalFormat();
    store_ = std::move(list.store);
    list_ = std::move(list.rows);
    waiting_ = list.waiting;
    columns_ = std::move(list.columns);
    held_ = store_ ? static_cast<int>(std::min<size_t>(list_.size(), std::numeric_limits<int>::max()))
                   : 0;
    endReset();
}

void MarksModel::clear() {
    if (!store_ && list_.empty())
        return;
    beginResetModel();
    store_.reset();
    list_ = {};
    held_ = 0;
    endReset();
}

size_t MarksModel::storeRowOf(int row) const {
    return list_.at(static_cast<size_t>(row));
}

ado::RowMark MarksModel::markOf(int row) const {
    return grid_.bookmarks().markOf(storeRowOf(row));
}

QString MarksModel::columnName(int column) const {
    return columns_.at(static_cast<size_t>(column)).name;
}

QString MarksModel::cellText(int row, int column) const {
    if (row < 0 || row >= shownRowCount() || column < 0 || column >= columnCount())
        return {};
    const size_t storeRow = list_[static_cast<size_t>(row)];
    const Column& c = columns_[static_cast<size_t>(column)];
    if (column == 0)
        return markOf(row).bookmarked ? QStringLiteral("Yes") : QStringLiteral("No");
    if (column == noteColumn())
        return QString::fromStdString(markOf(row).note);
    std::string text;
    format_.append(*store_, storeRow, static_cast<size_t>(c.field), text);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string MarksModel::text(TextForm form, const std::vector<int>& rows) const {
    std::string out;
    const char separator = fieldSeparator(form);
    for (int c = 0; c < columnCount(); ++c) {
        if (c > 0)
            out += separator;
        appendField(columnName(c).toStdString(), form, out);
    }
    out += "\r\n";
    const auto appendRow = [&](int row) {
        for (int c = 0; c < columnCount(); ++c) {
            if (c > 0)
                out += separator;
            appendField(cellText(row, c).toStdString(), form, out);
        }
        out += "\r\n";
    };
    if (rows.empty())
        for (int row = 0; row < shownRowCount(); ++row)
            appendRow(row);
    else
        for (int row : rows)
            appendRow(row);
    return out;
}

int MarksModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant MarksModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (index.column() == 0 && role == Qt::DisplayRole)
        return markOf(index.row()).bookmarked ? QString(kBookmarkSign) : QString();
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole)
        return index.column() == 0 ? QVariant() : QVariant(cellText(index.row(), index.column()));
    return {};
}

QVariant MarksModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == 0)
        return tr("Bookmark");
    if (section == noteColumn())
        return tr("Note");
    // The field's caption as the grid's heading shows it, in the current language.
    const TraceGridModel& grid = *grid_.grid().gridModel();
    const int column = grid.columnOf(columnName(section));
    return column >= 0 ? grid.headerData(column, Qt::Horizontal, Qt::DisplayRole)
                       : QVariant(columnName(section));
}

Qt::ItemFlags MarksModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == noteColumn())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool MarksModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || index.column() != noteColumn())
        return false;
    const QString note = value.toString();
    const size_t storeRow = storeRowOf(index.row());
    if (note.toStdString() == grid_.bookmarks().markOf(storeRow).note)
        return true;
    // Note...'s own path: shown at once, written as one change (or held in memory).
    if (!grid_.bookmarks().setNote(storeRow, note))
        return false;
    emit dataChanged(index, index);
    return true;
}

// ---- the dock ----

MarksPanel::MarksPanel(GridPage& grid, QWidget* parent)
    : QDockWidget(parent),
      grid_(grid),
      model_(new MarksModel(grid, this)),
      view_(new QTableView()),
      copyButton_(new QPushButton()),
      exportButton_(new QPushButton()) {
    setObjectName(QStringLiteral("marksPanel"));
    view_->setObjectName(QStringLiteral("marksList"));
    view_->setModel(model_);
    view_->setItemDelegate(new NoteDelegate(view_));  // only the note is editable
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // A hundred thousand rows scroll smoothly: one height for all, nothing measured per row.
    view_->verticalHeader()->setVisible(false);
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->horizontalHeader()->setResizeContentsPrecision(50);
    view_->setWordWrap(false);
    connect(view_, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { goToRow(index.row()); });
    connect(view_, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { goToRow(index.row()); });
    copyButton_->setObjectName(QStringLiteral("marksCopy"));
    exportButton_->setObjectName(QStringLiteral("marksExport"));
    connect(copyButton_, &QPushButton::clicked, this,
            [this] { copy(TextForm::Tsv, view_->selectionModel()->selectedRows().size() > 1); });
    connect(exportButton_, &QPushButton::clicked, this, [this] { chooseExport(); });

    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(copyButton_);
    buttons->addWidget(exportButton_);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addWidget(view_);
    setWidget(body);
    retranslate();
}

MarksPanel::~MarksPanel() { rebuild_.cancel(); }

void MarksPanel::retranslate() {
    setWindowTitle(tr("Marks"));
    copyButton_->setText(tr("&Copy"));
    exportButton_->setText(tr("&Export..."));
    tellCount();
}

void MarksPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDockWidget::changeEvent(event);
}

void MarksPanel::showEvent(QShowEvent* event) {
    QDockWidget::showEvent(event);
    if (stale_)
        startRebuild();
    tellCount();
}

void MarksPanel::hideEvent(QHideEvent* event) {
    QDockWidget::hideEvent(event);
    tellCount();
}

void MarksPanel::marksChanged() {
    stale_ = true;
    // Hidden, the list is made when it is shown; shown, once for a burst of changes: a
    // change of many rows comes in slices, each telling, and the last tells again.
    if (!isVisible()) {
        rebuild_.cancel();
        model_->clear();
        return;
    }
    if (pending_ || grid_.bookmarks().changing())
        return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        pending_ = false;
        startRebuild();
    });
}

void MarksPanel::rowsArrived() {
    if (model_->waitingForRows())
        marksChanged();
}

void MarksPanel::startRebuild() {
    if (!isVisible() || !stale_)
        return;
    stale_ = false;
    // A newer list replaces one still being made: only the newest is shown.
    rebuild_.cancel();
    rebuild_ = jobs::Runner::instance().start(
        QString(),
        [source = model_->source()](jobs::Context& context) mutable {
            return MarksModel::make(std::move(source), &context.cancelFlag());
        },
        [this](MarksModel::List list) { showList(std::move(list)); },
        {{}, [this](const base::Error& failure) {
             stale_ = true;  // made when next asked for
             jobs::Runner::instance().reportFailure(tr("Marks"), failure);
         },
         {}});
}

void MarksPanel::refreshNow() {
    rebuild_.cancel();
    stale_ = false;
    showList(MarksModel::make(model_->source()));
}

bool MarksPanel::busy() const {
    return pending_ || rebuild_.running() || model_->announcing();
}

void MarksPanel::showList(MarksModel::List list) {
    // The current row stays current where it is still listed.
    const QModelIndex current = view_->currentIndex();
    const long currentStoreRow =
        current.isValid() ? static_cast<long>(model_->storeRowOf(current.row())) : -1;
    const int column = current.isValid() ? current.column() : 0;
    const int columnsBefore = model_->columnCount();
    model_->show(std::move(list));
    // The columns fitted to their texts when they change (a merged view adds Database),
    // measured on the first rows only, so that a million marks cost nothing here.
    if (model_->columnCount() != columnsBefore && model_->rowCount() > 0)
        view_->resizeColumnsToContents();
    // A row the view is not told of yet (a long list comes in steps) is not made current.
    if (currentStoreRow >= 0)
        for (int row = 0; row < model_->rowCount(); ++row)
            if (static_cast<long>(model_->storeRowOf(row)) == currentStoreRow) {
                view_->selectionModel()->setCurrentIndex(
                    model_->index(row, column),
                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                break;
            }
    tellCount();
}

QString MarksPanel::countText() const {
    const int count = model_->shownRowCount();
    return count == 1 ? tr("1 mark") : tr("%1 marks").arg(count);
}

void MarksPanel::tellCount() {
    if (countChanged_)
        countChanged_(isVisible() ? countText() : QString());
}

bool MarksPanel::goToRow(int row) {
    if (row < 0 || row >= model_->shownRowCount())
        return false;
    return grid_.showStoreRow(model_->storeRowOf(row));
}

void MarksPanel::copy(TextForm form, bool selectedOnly) {
    std::vector<int> rows;
    if (selectedOnly)
        for (const QModelIndex& index : view_->selectionModel()->selectedRows())
            rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    if (selectedOnly && rows.empty())
        return;
    copyText(QString::fromStdString(model_->text(form, rows)), form);
}

bool MarksPanel::exportTo(const QString& path, TextForm form) {
    QSaveFile file(path);
    const std::string text = model_->text(form);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.commit()) {
        grid_.showMessage(
            tr("The marks could not be exported to %1: %2").arg(path, file.errorString()));
        return false;
    }
    grid_.showMessage(tr("%1 exported to %2.").arg(countText(), path));
    return true;
}

void MarksPanel::chooseExport() {
    const QString tsv = tr("Tab-separated text (*.tsv *.txt)");
    const QString csv = tr("Comma-separated values (*.csv)");
    QString chosen;
    const QString path = QFileDialog::getSaveFileName(this, tr("Export Marks"), QString(),
                                                      tsv + QStringLiteral(";;") + csv, &chosen);
    if (path.isEmpty())
        return;
    const bool isCsv = chosen == csv || path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
    exportTo(path, isCsv ? TextForm::Csv : TextForm::Tsv);
}

}  // namespace viewer

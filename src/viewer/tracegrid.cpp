// viewer/tracegrid.cpp — the trace grid's view, heading clicks, cell tips and record
// selectors.
#include "viewer/tracegrid.h"

#include "viewer/bookmarks.h"
#include "viewer/highlightdelegate.h"
#include "viewer/mainstatusbar.h"
#include "viewer/markdelegate.h"
#include "viewer/textscan.h"

#include "applog/procedure.h"
#include "base/error.h"
#include "jobs/jobs.h"
#include "strings/languagestate.h"
#include "tracedb/moddatabase.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <utility>

namespace viewer {

using applog::Form;
using applog::Procedure;
using applog::Trace;

namespace {

// The data layer's "Item cannot be found in the collection" for a column the grid lacks.
constexpr int32_t kItemNotFound = 3265;
// How long the pointer rests on a cell before its tip shows.
constexpr int kCellTipDelayMs = 1000;

// The seven fields the grid sets up, in order; Trace wraps and fills the width.
constexpr const char* kGridFields[] = {"Date",      "Process",    "Source", "TraceNumber",
                                       "Component", "TraceLevel", "Trace"};

[[noreturn]] void itemNotFound() {
    throw base::Error(kItemNotFound,
                      "Item cannot be found in the collection corresponding to the "
                      "requested name or ordinal.");
}

// The tip's text cut, with an ellipsis, where the tip would grow taller than three
// quarters of AREA: the tip window wraps a long text at about 80 average characters, and a
// taller tip would be cut off at the top of the screen.
QString fittedTipText(const QString& text, const QRect& area) {
    const QFontMetrics metrics(QToolTip::font());
    const int width = std::min(metrics.averageCharWidth() * 80, std::max(1, area.width()));
    const int tallest = area.height() * 3 / 4;
    const auto height = [&](qsizetype length) {
        return metrics
            .boundingRect(QRect(0, 0, width, 1 << 24), Qt::TextWordWrap,
                          text.left(length) + QChar(0x2026))
            .height();
    };
    if (height(text.size()) <= tallest)
        return text;
    qsizetype fits = 0;
    qsizetype over = text.size();
    while (over - fits > 1) {
        const qsizetype mid = fits + (over - fits) / 2;
        (height(mid) <= tallest ? fits : over) = mid;
    }
    return text.left(fits) + QChar(0x2026);
}

}  // namespace

GridHeading::GridHeading(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);  // as the table's own heading: a click sorts
}

void GridHeading::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const {
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    // The view names the mark of an ascending sort "down"; the styles then draw it as ▼.
    if (option->sortIndicator == QStyleOptionHeader::SortDown)
        option->sortIndicator = QStyleOptionHeader::SortUp;
    else if (option->sortIndicator == QStyleOptionHeader::SortUp)
        option->sortIndicator = QStyleOptionHeader::SortDown;
}

int GridHeading::sortMarkOf(int section) const {
    QStyleOptionHeader option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, section);
    return option.sortIndicator;
}

TraceGrid::TraceGrid(QWidget* parent)
    : QTableView(parent), model_(new TraceGridModel(this)), cellTipTimer_(new QTimer(this)) {
    setHorizontalHeader(new GridHeading(this));
    // A trace text that can no longer be read from its file is told as a load that met
    // the change would tell it.
    model_->onUnreadable([](const std::string& why) {
        const base::Error failure(base::err::kIo, why);
        tracedb::noticeLoadEnded(&failure);
    });
    // Read-only, whole rows current, record selectors, movable headings, the last column
    // to the right edge, alternating rows, scroll bars as needed.
    setObjectName(QStringLiteral("tdbgridData"));
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAlternatingRowColors(true);
    setWordWrap(true);
    setSortingEnabled(false);
    setGridStyle(Qt::SolidLine);
    setStyleSheet(QStringLiteral("QTableView { gridline-color: lightgray; }"));
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::AlternateBase, colours.color(QPalette::Window));
    // The current row keeps the system highlight while the detail box or the Filters
    // page has the focus.
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    setPalette(colours);
    QHeaderView* heading = horizontalHeader();
    // At each paint the heading asks its selection whether every section drawn, and its
    // neighbours, are selected columns, which walks every selected row: after Select All of
    // a million rows, over 100 ms a paint. It highlights no selected column here, so it is
    // given a selection of its own, always empty (the grid's commands use the view's).
    heading->setSelectionModel(new QItemSelectionModel(model_, heading));
    heading->setSectionsMovable(true);
    heading->setStretchLastSection(true);
    heading->setHighlightSections(false);
    heading->setSortIndicatorShown(false);
    QHeaderView* selectors = verticalHeader();
    selectors->setSectionResizeMode(QHeaderView::Interactive);
    selectors->setSectionsClickable(true);
    // A click on a record selector adds its row to the selection or takes it out again.
    selectors->viewport()->installEventFilter(this);
    // Cell tips: the cell's whole text once the pointer has rested on it for a second.
    viewport()->setMouseTracking(true);
    viewport()->installEventFilter(this);
    cellTipTimer_->setSingleShot(true);
    cellTipTimer_->setInterval(kCellTipDelayMs);
    connect(cellTipTimer_, &QTimer::timeout, this, [this] {
        if (viewport()->rect().contains(cellTipAt_))
            tdbgridData_FetchCellTips(cellTipAt_, viewport()->mapToGlobal(cellTipAt_));
    });
    connect(heading, &QHeaderView::sectionClicked, this,
            [this](int logical) { tdbgridData_HeadClick(logical); });
    // A width the user drags a column to is the column's from then on.
    connect(heading, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        const QString field = model_->fieldName(logical);
        if (settingWidth_ || field.isEmpty() || field == QLatin1String("Trace"))
            return;
        widths_[field] = size;
        userWidths_.insert(field);
    });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        pendingRow_ = -1;  // another row was made current meanwhile
        // The row someone made current (the user, a find, a bookmark key): the one the grid
        // keeps current through sorts and filters.
        if (!choosingFirst_ && currentIndex().isValid())
            keptCurrent_ = model_->storeRowOf(currentIndex().row());
        if (currentChanged_)
            currentChanged_();
    });
    setItemDelegate(new MarkDelegate([this] { return highlights(); }, this));
    // A reset of the model (a sort, a filter, a new recordset) lays the heading out anew:
    // not the user's doing.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        settingWidth_ = true;
        pendingRow_ = -1;
        allSelected_ = false;
    });
    connect(model_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { rowsAnnounced(first, last); });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        pendingKeepsSelection_ = true;
        if (!extendingSelection_)
            allSelected_ = false;
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        settingWidth_ = false;
        for (int c = 0; c < model_->columnCount(); ++c)
            if (widths_.contains(model_->fieldName(c)))
                fitColumnWidth(c);
    });
}

TraceGrid::~TraceGrid() {
    stopScan();
    sortJob_.cancel();
}

QString TraceGrid::jobKind(const char* what) const {
    // One sort and one filter scan per grid: a newer one replaces the older.
    return QString::fromLatin1(what) + QLatin1Char('@') +
           QString::number(reinterpret_cast<quintptr>(this), 16);
}

void TraceGrid::setCurrentChangedHandler(std::function<void()> handler) {
    currentChanged_ = std::move(handler);
}

void TraceGrid::setRowHeight(int rowPixels) {
    // Setting the height walks every row's entry in the heading, and tells each row whose
    // height changes: tens of millions of rows are a long wait for nothing when it is the
    // height they have.
    if (verticalHeader()->defaultSectionSize() != rowPixels)
        verticalHeader()->setDefaultSectionSize(rowPixels);
}

void TraceGrid::bind(ado::Recordset* rs, int16_t initialRowHeight, int rowPixels) {
    if (model_->recordset() && model_->recordset() != rs && model_->recordset()->isOpen())
        rememberCurrentLine();
    stopScan();
    ++generation_;
    ++bindings_;  // a sort under way was for the recordset shown before
    pendingSort_.clear();
    dropWaitingSort();
    sortJob_.cancel();
    // The height before the rows: the rows of the new recordset are made at it.
    setRowHeight(rowPixels > 0 ? rowPixels : px(*this, 2.0 * initialRowHeight));
    model_->setRecordset(rs);
    if (filterActive()) {
        // Nothing shows before the filter has looked at it.
        model_->setRowFilter({});
        restartFilter();
    }
    verticalHeader()->setFixedWidth(px(*this, 503));
    const int traceColumn = model_->columnOf(QStringLiteral("Trace"));
    for (int c = 0; c < model_->columnCount(); ++c)
        horizontalHeader()->setSectionResizeMode(
            c, c == traceColumn ? QHeaderView::Fixed : QHeaderView::Interactive);
    keptCurrent_ = -1;
    if (model_->rowCount() > 0)
        chooseFirstRow();
    else if (currentChanged_)
        currentChanged_();
}

void TraceGrid::chooseFirstRow() {
    choosingFirst_ = true;
    const QModelIndex index = model_->index(0, std::max(0, currentIndex().column()));
    setCurrentIndex(index);
    scrollTo(index);
    choosingFirst_ = false;
}

void TraceGrid::anotherDatabase() {
    std::erase_if(widths_, [this](const auto& w) { return !userWidths_.contains(w.first); });
    currentLine_.clear();
}

void TraceGrid::rememberCurrentLine() {
    const int row = currentIndex().row();
    if (keptCurrent_ < 0 || model_->storeRowOf(row) != keptCurrent_)
        return;
    currentLine_.clear();
    for (int c = 0; c < model_->columnCount(); ++c)
        currentLine_.emplace_back(model_->fieldName(c).toStdString(),
                                  model_->cellText(row, c).toStdString());
}

long TraceGrid::storeRowOfLine(const ado::Recordset& rs) const {
    // The fields both loads have; the trace number first, which tells most rows apart.
    std::vector<std::pair<size_t, const std::string*>> fields;
    for (const auto& [name, text] : currentLine_) {
        const int c = rs.fieldIndex(name);
        if (c >= 0)
            fields.emplace_back(static_cast<size_t>(c), &text);
    }
    std::stable_partition(fields.begin(), fields.end(), [&rs](const auto& f) {
        return rs.fields()[f.first].name == "TraceNumber";
    });
    if (fields.empty())
        return -1;
    const RegionalFormat format;
    const ado::RowStore& store = rs.store();
    std::string cell;
    for (long p = 0; p < rs.recordCount(); ++p) {
        const size_t row = rs.rowAt(static_cast<size_t>(p));
        const bool same = std::all_of(fields.begin(), fields.end(), [&](const auto& f) {
            cell.clear();
            format.append(store, row, f.first, cell);
            return cell == *f.second;
        });
        if (same)
            return static_cast<long>(row);
    }
    return -1;
}

void TraceGrid::makeCurrent(long storeRow) {
    int row = -1;
    const ado::Recordset* rs = model_->recordset();
    if (storeRow >= 0 && rs && rs->isOpen()) {
        // A pass over the rows shown: no more than the sort or the filter itself cost.
        const int rows = model_->shownRowCount();
        for (int r = 0; r < rows && row < 0; ++r)
            if (rs->rowAt(static_cast<size_t>(model_->positionOf(r))) ==
                static_cast<size_t>(storeRow))
                row = r;
    }
    if (row < 0 && model_->rowCount() > 0) {
        chooseFirstRow();
        return;
    }
    if (row < 0) {
        if (currentChanged_)
            currentChanged_();
        return;
    }
    goToRow(row);
}

void TraceGrid::goToRow(int row, ScrollHint hint) {
    pendingRow_ = -1;
    if (row < 0 || row >= model_->shownRowCount())
        return;
    if (row >= model_->rowCount()) {
        // The row the user or a find chose, also for a sort before it is told of.
        pendingRow_ = row;
        pendingHint_ = hint;
        pendingKeepsSelection_ = false;
        keptCurrent_ = model_->storeRowOf(row);
        return;
    }
    const QModelIndex index = model_->index(row, std::max(0, currentIndex().column()));
    setCurrentIndex(index);
    scrollTo(index, hint);
}

void TraceGrid::selectAll() {
    QTableView::selectAll();
    allSelected_ = model_->announcing();
}

QModelIndex TraceGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // Ctrl+End goes to the last row shown, also while the view is still told of rows.
    if (action == MoveEnd && (modifiers & Qt::ControlModifier) && model_->announcing()) {
        goToRow(model_->shownRowCount() - 1);
        return {};
    }
    return QTableView::moveCursor(action, modifiers);
}

void TraceGrid::rowsAnnounced(int first, int last) {
    if (allSelected_ && model_->columnCount() > 0) {
        extendingSelection_ = true;
        selectionModel()->select(
            QItemSelection(model_->index(first, 0), model_->index(last, model_->columnCount() - 1)),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        extendingSelection_ = false;
        allSelected_ = model_->announcing();
    }
    if (pendingRow_ >= 0 && pendingRow_ < model_->rowCount()) {
        // A selection the user made meanwhile (Select All, say) stays as it is.
        if (pendingKeepsSelection_) {
            const QModelIndex index =
                model_->index(std::exchange(pendingRow_, -1), std::max(0, currentIndex().column()));
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            scrollTo(index, pendingHint_);
        } else {
            goToRow(pendingRow_, pendingHint_);
        }
    }
    if (!model_->announcing())
        startWaitingSort();
}

void TraceGrid::rowsArrived(const ado::Recordset& rs) {
    if (&rs != model_->recordset())
        return;
    if (!filterActive()) {
        model_->rowsArrived();
        fitUnfittedColumns();
        return;
    }
    // Filtered: the new rows show once they are tested; a running scan takes them in
    // when it ends.
    if (!scanning_ && static_cast<size_t>(model_->recordRows()) > covered_)
        startScan(covered_, true);
}

void TraceGrid::marksChanged() {
    const int rows = model_->rowCount();
    if (rows == 0)
        return;
    const int first = std::max(0, rowAt(0));
    const int last = rowAt(viewport()->height() - 1);
    model_->marksChanged(first, last < 0 ? rows - 1 : last);
}

void TraceGrid::releasing(const ado::Recordset& rs) {
    if (&rs != model_->recordset())
        return;
    rememberCurrentLine();
    stopScan();
    dropWaitingSort();
    ++generation_;
    model_->setRecordset(nullptr);
}

void TraceGrid::showPosition(const ado::Recordset& rs, long position) {
    if (model_->recordset() != &rs || position < 1)
        return;
    goToRow(model_->rowOfPosition(position - 1));
}

// ---- the text filter ----

void TraceGrid::setFilteredHandler(std::function<void()> handler) {
    filtered_ = std::move(handler);
}

void TraceGrid::setTextFilter(const TextPattern& pattern, const QStringList& fields) {
    if (pattern == filter_ && fields == filterFields_)
        return;
    filter_ = pattern;
    filterFields_ = fields;
    viewport()->update();
    refilter();
}

void TraceGrid::setFindHighlight(const TextPattern& pattern) {
    findHighlight_ = pattern;
    viewport()->update();
}

// The recordset the grid shows; the data layer's "object is closed" failure without one.
ado::Recordset* TraceGrid::shownRecordset() const {
    ado::Recordset* rs = model_->recordset();
    if (!rs)
        throw base::Error(base::err::kObjectClosed,
                          "Operation is not allowed when the object is closed.");
    return rs;
}

bool TraceGrid::textFilterActive() const {
    return !filter_.isEmpty() && filter_.isValid();
}

bool TraceGrid::filterActive() const {
    return textFilterActive() || subset_;
}

void TraceGrid::setRowSubset(std::function<bool(size_t storeRow)> keep) {
    if (!keep && !subset_)
        return;
    subset_ = std::move(keep);
    refilter();
}

void TraceGrid::refilter() {
    stopScan();
    ++generation_;
    if (!filterActive()) {
        model_->clearRowFilter();
        makeCurrent(keptCurrent_);
        if (filtered_)
            filtered_();
        return;
    }
    restartFilter();
}

void TraceGrid::keepSubset(std::vector<uint32_t>& positions) const {
    const ado::Recordset* rs = model_->recordset();
    if (!subset_ || !rs || !rs->isOpen())
        return;
    std::erase_if(positions, [&](uint32_t position) { return !subset_(rs->rowAt(position)); });
}

std::vector<const TextPattern*> TraceGrid::highlights() const {
    std::vector<const TextPattern*> out;
    if (!filter_.isEmpty() && filter_.isValid())
        out.push_back(&filter_);
    if (!findHighlight_.isEmpty() && findHighlight_.isValid())
        out.push_back(&findHighlight_);
    return out;
}

size_t TraceGrid::selectedRowCount() const {
    size_t rows = 0;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        rows += static_cast<size_t>(range.height());
    return rows;
}

std::vector<long> TraceGrid::selectedPositions() const {
    // By the selection's ranges of whole rows, in the grid's order: Select All of a million
    // rows is one range, where an index per selected row would cost seconds.
    std::vector<int> rows;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<long> out;
    out.reserve(rows.size());
    for (const int row : rows)
        out.push_back(model_->positionOf(row));
    return out;
}

void TraceGrid::restartFilter() {
    covered_ = 0;
    startScan(0, false);
}

void TraceGrid::startScan(size_t from, bool append) {
    ado::Recordset* rs = model_->recordset();
    if (!rs || !rs->isOpen()) {
        model_->setRowFilter({});
        if (filtered_)
            filtered_();
        return;
    }
    std::vector<size_t> columns;
    for (const QString& field : filterFields_) {
        const int c = model_->columnOf(field);
        if (c >= 0)
            columns.push_back(static_cast<size_t>(c));
    }
    const size_t to = static_cast<size_t>(model_->recordRows());
    if (!textFilterActive()) {
        // The row subset alone: a look-up per row, here and now.
        std::vector<uint32_t> all(to - std::min(from, to));
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = static_cast<uint32_t>(from + i);
        scanning_ = true;
        scanned(generation_, to, append, std::move(all));
        return;
    }
    auto scan = std::make_shared<TextScan>(TextScan::of(*rs, from, to, columns, filter_));
    scanning_ = true;
    const unsigned generation = generation_;
    QPointer<TraceGrid> self(this);
    jobs::Reports reports;
    // No thread for the scan: the filter ends, showing no rows, and the user is told.
    reports.failed = [self, generation, kind = jobKind("filter")](const base::Error& e) {
        if (self && self->generation_ == generation) {
            self->scanning_ = false;
            self->model_->setRowFilter({});
            if (self->filtered_)
                self->filtered_();
        }
        jobs::Runner::instance().reportFailure(kind, e);
    };
    scanJob_ = jobs::Runner::instance().start(
        jobKind("filter"),
        [scan](jobs::Context& context) { return scan->matching(&context.cancelFlag()); },
        [self, generation, to, append](std::vector<uint32_t> matches) {
            if (self)
                self->scanned(generation, to, append, std::move(matches));
        },
        std::move(reports));
}

void TraceGrid::stopScan() {
    scanJob_.cancel();
    scanning_ = false;
}

void TraceGrid::scanned(unsigned generation, size_t to, bool append,
                        std::vector<uint32_t> matches) {
    if (generation != generation_)
        return;
    scanning_ = false;
    covered_ = to;
    model_->noticeUnreadable();  // texts the scan could not read matched nothing
    keepSubset(matches);
    if (append) {
        model_->appendFilteredRows(matches);
    } else {
        model_->setRowFilter(std::move(matches));
        makeCurrent(keptCurrent_);
    }
    fitUnfittedColumns();
    if (filtered_)
        filtered_();
    if (static_cast<size_t>(model_->recordRows()) > covered_)
        startScan(covered_, true);
}

void TraceGrid::setupTraceGrid() {
    if (model_->columnCount() <= 1)
        return;
    Procedure proc(QStringLiteral("setupTraceGrid"), Form::Uncounted);
    for (const char* field : kGridFields) {
        const QString name = QString::fromUtf8(field);
        proc.step([&] {
            if (model_->columnOf(name) < 0)
                itemNotFound();
        });
        if (name != QLatin1String("Trace"))
            proc.step([&] { fitColumnWidth(model_->columnOf(name)); });
    }
    // The view of several databases names each row's file after the date.
    proc.step([this] { fitColumnWidth(model_->columnOf(QStringLiteral("Database"))); });
    proc.step([this] { model_->captionsChanged(); });
}

void TraceGrid::fitUnfittedColumns() {
    if (model_->rowCount() == 0 || model_->columnCount() <= 1)
        return;
    for (int c = 0; c < model_->columnCount(); ++c) {
        const QString field = model_->fieldName(c);
        if (field != QLatin1String("Trace") && !widths_.contains(field) &&
            (captionId(field) != 0 || field == QLatin1String("Database")))
            fitColumnWidth(c);
    }
}

// The widest text among the heading and the rows on screen; rows further down are not
// looked at, however many there are. Once fitted with rows (or set by the user), a column
// keeps its width.
void TraceGrid::fitColumnWidth(int column) {
    if (column < 0)
        return;
    const QString field = model_->fieldName(column);
    settingWidth_ = true;
    if (const auto known = widths_.find(field); known != widths_.end()) {
        setColumnWidth(column, known->second);
        settingWidth_ = false;
        return;
    }
    const QFontMetrics metrics(font());
    const QFontMetrics headingMetrics(horizontalHeader()->font());
    int widest = headingMetrics.horizontalAdvance(
                     model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()) +
                 headingMetrics.horizontalAdvance(QStringLiteral("MM"));
    const int rows = model_->rowCount();
    if (rows > 0) {
        const int first = std::max(0, rowAt(0));
        int last = rowAt(viewport()->height() - 1);
        if (last < 0)
            last = std::min(rows - 1, first + 50);
        for (int r = first; r <= last; ++r)
            widest = std::max(widest, metrics.horizontalAdvance(model_->cellText(r, column)) +
                                          metrics.horizontalAdvance(QStringLiteral("MM")));
        widths_[field] = widest;
    }
    setColumnWidth(column, widest);
    settingWidth_ = false;
}

void TraceGrid::tdbgridData_HeadClick(int ColIndex) {
    Procedure proc(QStringLiteral("[frmMain]tdbgridData_HeadClick"), Form::Counted, Trace::Yes);
    QString field;
    if (!proc.step([&] {
            field = model_->fieldName(ColIndex);
            if (field.isEmpty())
                itemNotFound();
        }))
        return;
    // The trace text is never sorted; its heading leaves the sort marks as they are (the
    // heading's own click handling has already moved them: they are put back).
    if (field == QLatin1String("Trace")) {
        restoreSortMarks();
    } else {
        const auto& status = tracedb::statusWindowHooks();
        QHeaderView* heading = horizontalHeader();
        QString order = QStringLiteral("ASC");
        if (!proc.step([&] {
                if (status.displayStatus)
                    status.displayStatus(localize::myLoadResString(1042), false);
            }))
            return;
        if (!proc.step([&] { heading->setSortIndicatorShown(false); }))
            return;
        if (!proc.step([&] {
                heading->setSortIndicator(ColIndex, Qt::AscendingOrder);
                heading->setSortIndicatorShown(true);
            }))
            return;
        if (!proc.step([&] {
                ado::Recordset* rs = shownRecordset();
                // A sort still under way counts as the one in force: a second click turns it.
                const QString current =
                    QString::fromStdString(pendingSort_.empty() ? rs->sort() : pendingSort_);
                if (current.contains(field) && current.contains(QStringLiteral("ASC"))) {
                    order = QStringLiteral("DESC");
                    heading->setSortIndicator(ColIndex, Qt::DescendingOrder);
                }
            }))
            return;
        // The sort runs as a job; its end puts the order in force, keeps the marks and
        // hides the status window. A click meanwhile starts a newer sort, which replaces it.
        proc.step([&] {
            sortRows((field + QLatin1Char(' ') + order).toStdString(), [this] {
                QHeaderView* shown = horizontalHeader();
                markShown_ = shown->isSortIndicatorShown();
                markSection_ = shown->sortIndicatorSection();
                markOrder_ = shown->sortIndicatorOrder();
                sortEnded();
            });
        });
        return;
    }
    proc.step([this] { setupTraceGrid(); });
}

void TraceGrid::sortEnded() {
    Procedure proc(QStringLiteral("[frmMain]tdbgridData_HeadClick"), Form::Counted, Trace::Yes);
    const auto& status = tracedb::statusWindowHooks();
    proc.step([&] {
        if (status.hideStatus)
            status.hideStatus();
    });
    proc.step([this] { setupTraceGrid(); });
}

void TraceGrid::sortRows(const std::string& sort, std::function<void()> ended) {
    // The order is computed as a job, while the window goes on; it is put in force here,
    // over the rows it was computed for (rows that arrived meanwhile follow), unless the
    // grid shows another recordset by then. ENDED runs at the end of the newest sort only.
    ado::Recordset* rs = shownRecordset();
    auto sorted = std::make_shared<ado::Recordset::PreparedSort>(rs->prepareSort(sort));
    pendingSort_ = sort;
    const unsigned bound = bindings_;
    QPointer<TraceGrid> self(this);
    jobs::Reports reports;
    reports.cancelled = [self, ended] {
        if (self && !self->sortJob_.running() && ended)
            ended();  // not replaced but dropped (another recordset): the status goes
    };
    reports.failed = [self, ended, kind = jobKind("sort")](const base::Error& e) {
        if (self) {
            self->pendingSort_.clear();
            if (ended)
                ended();
        }
        jobs::Runner::instance().reportFailure(kind, e);
    };
    auto start = [this, self, sorted, bound, ended, reports = std::move(reports)]() mutable {
        sortJob_ = jobs::Runner::instance().start(
            jobKind("sort"), [sorted](jobs::Context&) { sorted->compute(); },
            [self, sorted, bound, ended] {
                if (!self)
                    return;
                if (self->bindings_ == bound && self->model_->recordset() &&
                    self->model_->recordset()->isOpen())
                    self->putSortInForce(std::move(*sorted));
                if (ended)
                    ended();
            },
            std::move(reports));
    };
    // The view's row heading writes an entry per row it is told of into fresh pages; with
    // the sort's threads busy on every core each page costs tens of times more (the kernel
    // interrupts them all to flush their address caches), so the sort waits the few turns
    // until the view has been told of every row.
    if (model_->announcing()) {
        sortWhenTold_ = std::move(start);
        sortWhenToldEnded_ = ended;
        return;
    }
    sortWhenTold_ = nullptr;
    sortWhenToldEnded_ = nullptr;
    start();
}

void TraceGrid::dropWaitingSort() {
    // Its end is told as that of a sort dropped for another recordset, from the event loop.
    sortWhenTold_ = nullptr;
    if (auto ended = std::exchange(sortWhenToldEnded_, nullptr))
        QMetaObject::invokeMethod(this, std::move(ended), Qt::QueuedConnection);
}

void TraceGrid::startWaitingSort() {
    sortWhenToldEnded_ = nullptr;
    if (auto start = std::exchange(sortWhenTold_, nullptr))
        start();
}

void TraceGrid::putSortInForce(ado::Recordset::PreparedSort&& sorted) {
    pendingSort_.clear();
    shownRecordset()->setSort(std::move(sorted));
    // The sort that ends a new load: the line that was current in the last one, if this
    // load holds it, is current again.
    if (!currentLine_.empty()) {
        if (keptCurrent_ < 0)  // no one has chosen another row in the new load meanwhile
            keptCurrent_ = storeRowOfLine(*shownRecordset());
        currentLine_.clear();
    }
    stopScan();
    ++generation_;
    model_->orderChanged();
    // The row someone made current stays so; the first row the grid chose itself gives way
    // to the first row of the new order. With a filter, once it has looked again.
    if (filterActive()) {
        restartFilter();
        return;
    }
    makeCurrent(keptCurrent_);
}

bool TraceGrid::sortAgain() {
    const ado::Recordset* rs = model_->recordset();
    // A sort still under way is the one the user chose last: it is the one taken again.
    const std::string sort = !pendingSort_.empty() ? pendingSort_
                             : rs && rs->isOpen()  ? rs->sort()
                                                   : std::string();
    if (sort.empty())
        return false;
    Procedure proc(QStringLiteral("[frmMain]sortAgain"), Form::Counted, Trace::Yes);
    const auto& status = tracedb::statusWindowHooks();
    if (!proc.step([&] {
            if (status.displayStatus)
                status.displayStatus(localize::myLoadResString(1042), false);
        }))
        return true;
    proc.step([&] { sortRows(sort, [this] { sortEnded(); }); });
    return true;
}

void TraceGrid::tdbgridData_FetchCellTips(const QPoint& pos, const QPoint& globalPos) {
    Procedure proc(QStringLiteral("[frmMain]tdbgridData_FetchCellTips"), Form::Counted, Trace::Yes);
    proc.step([&] {
        const QModelIndex index = indexAt(pos);
        if (!index.isValid()) {
            QToolTip::hideText();
            return;
        }
        // The cell's whole text, wrapped to the tip's width.
        const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        // The row's note below it.
        QString cell = model_->cellText(index.row(), index.column());
        const ado::RowMark mark = model_->markOf(index.row());
        if (!mark.note.empty())
            cell += QStringLiteral("\n\n") + noteCaption() + QString::fromStdString(mark.note);
        const QString text =
            fittedTipText(cell, screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768));
        if (text.isEmpty()) {
            QToolTip::hideText();
            return;
        }
        QToolTip::showText(globalPos, Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal),
                           viewport(), visualRect(index));
    });
}

void TraceGrid::restoreSortMarks() {
    QHeaderView* heading = horizontalHeader();
    const QSignalBlocker quiet(heading);
    heading->setSortIndicatorShown(markShown_);
    heading->setSortIndicator(markSection_, markOrder_);
}

bool TraceGrid::onRowBorder(int y) const {
    // As wide as the heading's own grip for resizing.
    const QHeaderView* selectors = verticalHeader();
    const int grip = std::max(2, style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this));
    const int row = selectors->logicalIndexAt(y);
    if (row < 0)
        return false;
    const int top = selectors->sectionViewportPosition(row);
    const int bottom = top + selectors->sectionSize(row);
    return y - top < grip || bottom - y <= grip;
}

bool TraceGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport()) {
        switch (event->type()) {
            case QEvent::MouseMove: {
                const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
                if (indexAt(at) != indexAt(cellTipAt_))
                    QToolTip::hideText();
                cellTipAt_ = at;
                cellTipTimer_->start();
                break;
            }
            case QEvent::Leave:
                [[fallthrough]];
            case QEvent::MouseButtonPress:
            case QEvent::Wheel:
                cellTipTimer_->stop();
                QToolTip::hideText();
                break;
            case QEvent::ToolTip:
                return true;  // the grid's own tips, above, replace the default ones
            default:
                break;
        }
    }
    if (watched == verticalHeader()->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        const int row = verticalHeader()->logicalIndexAt(press->position().toPoint());
        if (press->button() == Qt::LeftButton && row >= 0 &&
            !onRowBorder(press->position().toPoint().y())) {
            const QModelIndex index = model_->index(row, std::max(0, currentIndex().column()));
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            selectionModel()->select(index,
                                     QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
            return true;
        }
    }
    return QTableView::eventFilter(watched, event);
}

}  // namespace viewer

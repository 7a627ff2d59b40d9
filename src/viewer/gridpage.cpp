// viewer/gridpage.cpp — the grid page: its controls and layout, the grid's recordset and
// current row, the detail box, the text filter's count, copying, the grid's menu, bookmarks.
#include "viewer/gridpage.h"

#include "viewer/bookmarks.h"
#include "viewer/conditionchips.h"
#include "viewer/exportdata.h"
#include "viewer/filterbar.h"
#include "viewer/gridmenu.h"
#include "viewer/highlightdelegate.h"
#include "viewer/mainstatusbar.h"
#include "viewer/notedialog.h"
#include "viewer/shownrows.h"
#include "viewer/textpattern.h"
#include "viewer/textscan.h"
#include "viewer/timeline.h"
#include "viewer/tracegrid.h"
#include "viewer/tracegridmodel.h"

#include "jobs/jobs.h"
#include "tracedb/classdiags.h"
#include "tracedb/moddatabase.h"
#include "tracedb/tracefiles.h"
#include "tracedb/values.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QPointer>
#include <QSplitter>
#include <QTextCursor>

#include <algorithm>
#include <cmath>

namespace viewer {

GridPage::GridPage(MainStatusBar& status, QWidget* parent)
    : QWidget(parent),
      status_(status),
      tdbgridData(new TraceGrid(this)),
      txtTrace(new QPlainTextEdit()),
      splitDetail_(new QSplitter(Qt::Vertical, this)),
      filterBar_(new FilterBar(this)),
      chips_(new ConditionChips(this)),
      timeline_(new Timeline(this)),
      bookmarks_(new Bookmarks(this)) {
    filterBar_->setChangedHandler([this] { textFilterChanged(); });
    tdbgridData->setFilteredHandler([this] {
        showFilterCount();
        tdbgridData_RowColChange();
    });
    tdbgridData->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tdbgridData, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { showGridMenu(at); });
    tdbgridData->setCurrentChangedHandler([this] { tdbgridData_RowColChange(); });

    txtTrace->setObjectName(QStringLiteral("txtTrace"));
    txtTrace->setReadOnly(true);
    txtTrace->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtTrace->viewport()->installEventFilter(this);
    // The grid above the detail box, the border between them dragged to give the box the
    // height the user wants; a larger window gives its room to the grid.
    splitDetail_->setObjectName(QStringLiteral("splitDetail"));
    bookmarks_->setObjectName(QStringLiteral("bookmarks"));
    splitDetail_->setChildrenCollapsible(false);
    splitDetail_->addWidget(tdbgridData);
    splitDetail_->addWidget(txtTrace);
    splitDetail_->setStretchFactor(0, 1);
    splitDetail_->setStretchFactor(1, 0);

    tdbgridData->gridModel()->setBookmarks(bookmarks_);
    bookmarks_->setChangedHandler([this](bool readIn) { marksChanged(readIn); });
    timeline_->setVisible(false);
    timeline_->setModel(tdbgridData->gridModel(), bookmarks_);
    timeline_->setMomentHandler([this](double moment) { goToMoment(dateTimeOfJetDays(moment)); });
    timeline_->setRangeHandler(
        [this](double from, double to) { setTimeRange(TimeRange{from, to}); });
    TraceGridModel* model = tdbgridData->gridModel();
    connect(model, &QAbstractItemModel::modelReset, this, [this] { timelineRowsChanged(); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { timelineRowsChanged(); });
    // The timeline counts every row shown: rows the view is only told of now (see
    // TraceGridModel) change nothing for it.
    connect(model, &QAbstractItemModel::rowsInserted, this, [this, model] {
        if (model->shownRowCount() != timelineRows_)
            timelineRowsChanged();
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { timelineRowsChanged(); });
    connect(tdbgridData->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { timelineFollowGrid(); });
    chips_->setRemoveHandler([this](int index) {
        // The time range's chip comes first, then one per value condition.
        if (conditions_.range && index == 0) {
            conditions_.range.reset();
        } else {
            const int value = index - (conditions_.range ? 1 : 0);
            if (value < 0 || value >= static_cast<int>(conditions_.values.size()))
                return;
            conditions_.values.erase(conditions_.values.begin() + value);
        }
        applyConditions();
    });
}

void GridPage::layOut(double pw, double ph) {
    const auto clamp0 = [](double v) { return std::max(0.0, v); };
    const auto px = [this](double twips) { return viewer::px(*this, twips); };
    const double th = viewer::twips(*this, fontMetrics().boundingRect(QStringLiteral("TEST")).height());
    const double barHeight = viewer::twips(*this, filterBar_->sizeHint().height());
    pageWidth_ = pw;
    pageHeight_ = ph;
    filterBar_->setGeometry(px(60), px(60), px(clamp0(pw - 120)), px(barHeight));
    double gridTop = 60 + barHeight + 60;
    if (!chips_->chips().isEmpty()) {
        const double chipsHeight = viewer::twips(*this, chips_->sizeHint().height());
        chips_->setGeometry(px(60), px(gridTop), px(clamp0(pw - 120)), px(chipsHeight));
        gridTop += chipsHeight + 60;
    }
    if (timelineShown_) {
        const double stripHeight = viewer::twips(*this, timeline_->sizeHint().height());
        timeline_->setGeometry(px(60), px(gridTop), px(clamp0(pw - 120)), px(stripHeight));
        gridTop += stripHeight + 60;
    }
    const double gridHeight = clamp0(ph - gridTop - 120 - 3 * th);
    const double detailHeight = 3 * th + 60;
    splitDetail_->setGeometry(px(60), px(gridTop), px(clamp0(pw - 120)),
                              px(gridHeight + 60 + detailHeight));
    // The detail box starts three lines high; from then on it keeps the height it has.
    if (!detailSized_ && splitDetail_->height() > 0) {
        detailSized_ = true;
        splitDetail_->setSizes({px(gridHeight), px(detailHeight)});
    }
}

void GridPage::setShown(bool shown) {
    splitDetail_->setVisible(shown);
    tdbgridData->setVisible(shown);
    txtTrace->setVisible(shown);
    filterBar_->setVisible(shown);
    chips_->setVisible(shown && !chips_->chips().isEmpty());
    timeline_->setVisible(shown && timelineShown_);
}

void GridPage::captionsChanged() {
    tdbgridData->gridModel()->captionsChanged();
    filterBar_->setColumns(filterColumns());
}

// The grid's columns as (field, caption) for the filter bar's column choice, in the
// captions of the current language.
QList<std::pair<QString, QString>> GridPage::filterColumns() const {
    const TraceGridModel& model = *tdbgridData->gridModel();
    QList<std::pair<QString, QString>> columns;
    for (int c = 0; c < model.columnCount(); ++c)
        columns.append(
            {model.fieldName(c), model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()});
    return columns;
}

void GridPage::setPanelText(int panel, const QString& text) {
    status_.setPanelText(panel, text);
}

// ---- the trace grid ----

ado::Recordset* GridPage::gridRecordset() const {
    return tdbgridData->recordset();
}

long GridPage::shownRowCount() const {
    return static_cast<long>(tdbgridData->gridModel()->shownRowCount());
}

long GridPage::currentRowNumber() const {
    const ado::Recordset* rs = gridRecordset();
    if (!rs || !rs->isOpen() || rs->bof() || rs->eof())
        return 0;
    return static_cast<long>(tdbgridData->gridModel()->rowOfPosition(rs->absolutePosition() - 1)) +
           1;
}

void GridPage::showTracePosition(const ado::Recordset& rs, long position) {
    tdbgridData->showPosition(rs, position);
}

void GridPage::reloadDBGrid(ado::Recordset* rs) {
    tdbgridData->bind(rs, compact_ ? normalRowHeight_ : intInitialRowHeight,
                      compact_ ? compactRowHeight() : 0);
    if (compact_)
        setCompactRows(true);
    filterBar_->setColumns(filterColumns());
    bookmarks_->attach(rs, rs && tracedb::gDiags() && rs == &tracedb::gDiags()->rsDiags
                               ? tracedb::gDiags()->condition
                               : QString());
    conditions_.bookmarkedOnly = bookmarkedOnlyNext_;
    applyConditions();
    showFilterCount();
    setupTraceGrid();
}

void GridPage::setupTraceGrid() {
    tdbgridData->setupTraceGrid();
}

void GridPage::tdbgridData_HeadClick(int ColIndex) {
    tdbgridData->tdbgridData_HeadClick(ColIndex);
}

void GridPage::tdbgridData_RowColChange() {
    timelineFollowGrid();
    ado::Recordset* rs = tdbgridData->recordset();
    if (!rs || !rs->isOpen()) {
        txtTrace->clear();
        return;
    }
    const QModelIndex current = tdbgridData->currentIndex();
    const long position = tdbgridData->gridModel()->positionOf(current.row());
    if (current.isValid() && position >= 0 && position < rs->recordCount())
        rs->setAbsolutePosition(position + 1);
    showPosition();
    if (!rs->bof() && !rs->eof() && position >= 0) {
        const ado::RowMark mark = tdbgridData->gridModel()->markOf(current.row());
        // In a view of several databases, the row's own comes first, named as the grid's
        // Database column names it.
        QString detail = tracedb::valueText(rs->field("Trace"));
        if (const QString database = tracedb::rowDatabase(*rs); !database.isNull())
            detail = tr("Database: %1").arg(database) + QLatin1Char('\n') + detail;
        showDetail(detail, QString::fromStdString(mark.note));
    } else {
        txtTrace->clear();
    }
    highlightDetail();
}

void GridPage::showPosition() {
    QString text = MainStatusBar::positionText(currentRowNumber(), shownRowCount());
    const QString conditions = conditions_.wording();
    if (!conditions.isEmpty())
        text = text.trimmed() + QStringLiteral(" \u2014 ") + conditions;
    setPanelText(3, text);
}

void GridPage::showDetail(const QString& trace, const QString& note) {
    txtTrace->clear();
    if (note.isEmpty()) {
        txtTrace->setPlainText(trace);
        return;
    }
    // The note first, set apart from the trace text by its look and an empty line.
    QTextCursor cursor(txtTrace->document());
    QTextCharFormat noteLook;
    noteLook.setFontItalic(true);
    noteLook.setBackground(bookmarkBackground(txtTrace->palette().color(QPalette::Base)));
    cursor.insertText(noteCaption() + note, noteLook);
    cursor.insertText(QStringLiteral("\n\n"), QTextCharFormat());
    cursor.insertText(trace, QTextCharFormat());
    txtTrace->moveCursor(QTextCursor::Start);
}

// ---- the text filter, copying, the grid's menu ----

void GridPage::textFilterChanged() {
    tdbgridData->setTextFilter(filterBar_->pattern(), filterBar_->fields());
    showFilterCount();
    highlightDetail();
}

void GridPage::setFindHighlight(const TextPattern& pattern) {
    tdbgridData->setFindHighlight(pattern);
    highlightDetail();
    findPattern_ = std::make_unique<TextPattern>(pattern);
    markFindOnTimeline();
}

const std::vector<uint32_t>* GridPage::filteredPositions() const {
    const TraceGridModel& model = *tdbgridData->gridModel();
    return model.rowFiltered() ? &model.filteredPositions() : nullptr;
}

bool GridPage::showsPosition(long position) const {
    return tdbgridData->gridModel()->rowOfPosition(position - 1) >= 0;
}

void GridPage::showFilterCount() {
    const TraceGridModel& model = *tdbgridData->gridModel();
    QString text;
    if (model.rowFiltered())
        text = tr("%1 of %2 rows").arg(model.shownRowCount()).arg(model.recordRows());
    else if (!filterBar_->pattern().isEmpty() && !filterBar_->pattern().isValid())
        text = tr("invalid pattern");
    setPanelText(2, text);
    filterBar_->setCount(text);
}

void GridPage::highlightDetail() {
    QList<QTextEdit::ExtraSelection> marks;
    const QString text = txtTrace->toPlainText();
    QTextCharFormat match;
    match.setBackground(HighlightDelegate::matchBackground());
    match.setForeground(Qt::black);
    for (const TextPattern* p : tdbgridData->highlights()) {
        for (const auto& [start, length] : p->spans(text)) {
            QTextEdit::ExtraSelection mark;
            mark.cursor = QTextCursor(txtTrace->document());
            mark.cursor.setPosition(static_cast<int>(start));
            mark.cursor.setPosition(static_cast<int>(start + length), QTextCursor::KeepAnchor);
            mark.format = match;
            marks.append(mark);
        }
    }
    txtTrace->setExtraSelections(marks);
    // The first match in sight (the user's own selection in the box is left alone).
    if (!marks.isEmpty() && !txtTrace->textCursor().hasSelection()) {
        const auto first =
            std::min_element(marks.begin(), marks.end(), [](const auto& a, const auto& b) {
                return a.cursor.selectionStart() < b.cursor.selectionStart();
            });
        QTextCursor at(txtTrace->document());
        at.setPosition(first->cursor.selectionEnd());
        txtTrace->setTextCursor(at);
        txtTrace->ensureCursorVisible();
        at.setPosition(first->cursor.selectionStart());
        txtTrace->setTextCursor(at);
        txtTrace->ensureCursorVisible();
    }
}

void GridPage::copySelection() {
    if (txtTrace->hasFocus() || txtTrace->textCursor().hasSelection()) {
        if (txtTrace->textCursor().hasSelection()) {
            txtTrace->copy();
            return;
        }
    }
    ado::Recordset* rs = tdbgridData->recordset();
    if (!rs || !rs->isOpen())
        return;
    if (tdbgridData->selectedRowCount() > 1) {
        copyShown(rowsShown(true), TextForm::Tsv);
        return;
    }
    // One cell: its text as it is, for pasting into a single field.
    const QModelIndex current = tdbgridData->currentIndex();
    if (current.isValid())
        QGuiApplication::clipboard()->setText(
            tdbgridData->gridModel()->cellText(current.row(), current.column()));
}

void GridPage::copyRowsAs(bool csv) {
    const ShownRows rows = rowsShown(true);
    if (rows.size() > 0)
        copyShown(rows, csv ? TextForm::Csv : TextForm::Tsv);
}

void GridPage::copyShown(ShownRows rows, TextForm form) {
    if (rows.size() < kRowsCopiedAtOnce) {
        copyRows(rows, form);
        return;
    }
    // Many rows (Select All of a million): their text is made as a job from the snapshot,
    // while the window goes on; a newer copy replaces it.
    auto shared = std::make_shared<const ShownRows>(std::move(rows));
    setPanelText(1, tr("Copying %1 rows...").arg(shared->size()));
    QPointer<GridPage> self(this);
    jobs::Runner::instance().start(
        QStringLiteral("copy"),
        [shared, form](jobs::Context&) { return rowsText(*shared, form); },
        [self, form](QString text) {
            copyText(text, form);
            if (self)
                self->setPanelText(1, QString());
        });
}

ShownRows GridPage::rowsShown(bool selectedOnly) const {
    return shownRows(*tdbgridData, selectedOnly);
}

GridMenu GridPage::gridMenu(const QModelIndex& index) {
    // The row under the pointer becomes the current one (the commands act on it); a
    // selection it is part of stays for Copy rows.
    if (index.isValid())
        tdbgridData->selectionModel()->setCurrentIndex(
            index, tdbgridData->selectionModel()->isRowSelected(index.row(), {})
                       ? QItemSelectionModel::NoUpdate
                       : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const bool onRow = index.isValid();
    GridMenu menu;
    using Section = GridMenu::Section;
    menu.add(Section::Marks, tr("Toggle Bookmark"), [this] { mnuToggleBookmark_Click(); }, onRow);
    menu.add(Section::Marks, tr("Note..."), [this] { mnuNote_Click(); }, onRow);
    menu.add(
        Section::Copy, tr("Copy rows"), [this] { copyShown(rowsShown(true), TextForm::Tsv); },
        onRow);
    menu.add(
        Section::Copy, tr("Copy cell"),
        [this, index] {
            QGuiApplication::clipboard()->setText(
                tdbgridData->gridModel()->cellText(index.row(), index.column()));
        },
        onRow);
    menu.add(Section::Kinds, tr("Show only this kind"), [this] { filterByKindOfCurrentRow(true); },
             onRow);
    menu.add(Section::Kinds, tr("Hide this kind"), [this] { filterByKindOfCurrentRow(false); },
             onRow);
    // A value filter on the column under the pointer, where it is one a condition can be on.
    const QString field = onRow ? tdbgridData->gridModel()->fieldName(index.column()) : QString();
    if (valueFilterFields().contains(field, Qt::CaseInsensitive)) {
        menu.add(Section::Values, tr("Show only rows with this %1").arg(field),
                 [this, field] { filterByValueOfCurrentRow(field, true); });
        menu.add(Section::Values, tr("Hide rows with this %1").arg(field),
                 [this, field] { filterByValueOfCurrentRow(field, false); });
    }
    return menu;
}

void GridPage::showGridMenu(const QPoint& at) {
    const GridMenu entries = gridMenu(tdbgridData->indexAt(at));
    QMenu* menu = entries.build(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(tdbgridData->viewport()->mapToGlobal(at));
}

void GridPage::filterByKindOfCurrentRow(bool only) {
    ado::Recordset* rs = tdbgridData->recordset();
    const long position = tdbgridData->gridModel()->positionOf(tdbgridData->currentIndex().row());
    if (!rs || !rs->isOpen() || position < 0 || position >= rs->recordCount())
        return;
    rs->setAbsolutePosition(position + 1);  // the grid's current row, wherever the cursor is
    // The row's kind: its Component, Process, TraceLevel and Source, as the catalogue has
    // them.
    const QString component = tracedb::valueText(rs->field("Component"));
    const QString process = tracedb::valueText(rs->field("Process"));
    const QString source = tracedb::valueText(rs->field("Source"));
    const QString level = tracedb::valueText(rs->field("TraceLevel"));
    for (tracedb::UniqueTrace& kind : tracedb::gUniqueTraces()) {
        const bool same =
            kind.component == component && kind.process == process && kind.source == source &&
            (kind.traceLevel ? QString::number(*kind.traceLevel) : QString()) == level;
        if (only)
            kind.selected = same;
        else if (same)
            kind.selected = false;
    }
    if (kindsChanged_)
        kindsChanged_();
}

void GridPage::setCompactRows(bool compact) {
    // One text line a row; the full text stays in the detail box and the cell tip.
    if (normalRowHeight_ == 0)
        normalRowHeight_ = intInitialRowHeight;
    tdbgridData->setWordWrap(!compact);
    tdbgridData->setRowHeight(compact ? compactRowHeight()
                                      : viewer::px(*this, 2.0 * normalRowHeight_));
}

int GridPage::compactRowHeight() const {
    return tdbgridData->fontMetrics().height() + 4;
}

void GridPage::txtTrace_Click() {
    // A click that ends a selection in the box keeps the focus there, so that Ctrl+C copies
    // the selected text and not the grid's current cell.
    if (txtTrace->textCursor().hasSelection())
        return;
    tdbgridData->setFocus();
}

bool GridPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtTrace->viewport() && event->type() == QEvent::MouseButtonRelease)
        txtTrace_Click();
    return QWidget::eventFilter(watched, event);
}

// ---- bookmarks and notes ----

void GridPage::marksChanged(bool readIn) {
    tdbgridData->marksChanged();
    // The rows shown by "Bookmarked rows only" are those marked when the marks come in.
    if (readIn && tdbgridData->hasRowSubset())
        tdbgridData->refilter();
    tdbgridData_RowColChange();  // the detail box shows the note
    status_.setUnsavedMark(bookmarks_->unsavedInMemory());
    if (marksHandler_)
        marksHandler_();
}

bool GridPage::showStoreRow(size_t storeRow) {
    const ado::Recordset* rs = tdbgridData->recordset();
    const TraceGridModel& model = *tdbgridData->gridModel();
    if (!rs || !rs->isOpen())
        return false;
    // The row's place in the grid's order: a pass over the order (a click's worth of work
    // for a million rows), then the filters' row of that place.
    int row = -1;
    const auto count = static_cast<size_t>(std::max(0L, rs->recordCount()));
    for (size_t position = 0; position < count; ++position)
        if (rs->rowAt(position) == storeRow) {
            row = model.rowOfPosition(static_cast<long>(position));
            break;
        }
    if (row < 0 || row >= model.shownRowCount()) {
        setPanelText(1, tr("That row is not shown in the grid: a filter hides it."));
        return false;
    }
    tdbgridData->goToRow(row, QAbstractItemView::PositionAtCenter);
    setPanelText(1, QString());
    return true;
}

std::vector<size_t> GridPage::chosenStoreRows() const {
    const TraceGridModel& model = *tdbgridData->gridModel();
    std::vector<size_t> rows;
    const auto add = [&](int row) {
        const long storeRow = model.storeRowOf(row);
        if (storeRow >= 0)
            rows.push_back(static_cast<size_t>(storeRow));
    };
    // The selection's ranges of whole rows (Select All of a million rows is one range): an
    // index list of every selected row would cost seconds and hundreds of megabytes.
    if (tdbgridData->selectedRowCount() > 1) {
        const std::vector<long> positions = tdbgridData->selectedPositions();
        rows.reserve(positions.size());
        for (const long position : positions)
            add(model.rowOfPosition(position));
    } else {
        add(tdbgridData->currentIndex().row());
    }
    return rows;
}

void GridPage::mnuToggleBookmark_Click() {
    const std::vector<size_t> rows = chosenStoreRows();
    if (rows.empty())
        return;
    if (!bookmarks_->toggle(rows))
        setPanelText(1, tr("Bookmarks are not ready yet: the rows' marks are still being read."));
}

bool GridPage::moveToBookmark(bool forward) {
    const TraceGridModel& model = *tdbgridData->gridModel();
    const int count = model.shownRowCount();
    if (count == 0)
        return false;
    const int current = tdbgridData->currentIndex().isValid() ? tdbgridData->currentIndex().row()
                                                              : (forward ? -1 : count);
    const int step = forward ? 1 : -1;
    for (int i = 1; i <= count; ++i) {
        // From the row after the current one to the end, then from the other end round.
        int row = current + step * i;
        const bool wrapped = row >= count || row < 0;
        row = ((row % count) + count) % count;
        if (!model.markOf(row).bookmarked)
            continue;
        tdbgridData->goToRow(row);
        setPanelText(1, wrapped ? (forward ? tr("Passed the last row: went on from the first "
                                                "bookmark.")
                                           : tr("Passed the first row: went on from the last "
                                                "bookmark."))
                                : QString());
        return true;
    }
    setPanelText(1, tr("No row shown is bookmarked."));
    return false;
}

void GridPage::mnuNextBookmark_Click() {
    moveToBookmark(true);
}

void GridPage::mnuPreviousBookmark_Click() {
    moveToBookmark(false);
}

bool GridPage::setNoteOfCurrentRow(const QString& note) {
    const long storeRow = tdbgridData->gridModel()->storeRowOf(tdbgridData->currentIndex().row());
    if (storeRow < 0)
        return false;
    if (!bookmarks_->setNote(static_cast<size_t>(storeRow), note)) {
        setPanelText(1, tr("Bookmarks are not ready yet: the rows' marks are still being read."));
        return false;
    }
    return true;
}

void GridPage::mnuNote_Click() {
    const int row = tdbgridData->currentIndex().row();
    if (tdbgridData->gridModel()->storeRowOf(row) < 0)
        return;
    const ado::RowMark mark = tdbgridData->gridModel()->markOf(row);
    if (const auto note = editNote(this, QString::fromStdString(mark.note)))
        setNoteOfCurrentRow(*note);
}

// ---- time and values ----

const QStringList& GridPage::valueFilterFields() {
    static const QStringList fields{QStringLiteral("CallId"), QStringLiteral("Port"),
                                    QStringLiteral("Process"), QStringLiteral("Source"),
                                    QStringLiteral("Component")};
    return fields;
}

void GridPage::applyConditions() {
    ado::Recordset* rs = tdbgridData->recordset();
    tdbgridData->setRowSubset(rs && rs->isOpen() ? conditions_.keeper(*rs, bookmarks_) : nullptr);
    QStringList chips;
    if (conditions_.range)
        chips << conditions_.rangeWording();
    for (size_t i = 0; i < conditions_.values.size(); ++i)
        chips << conditions_.valueWording(i);
    if (chips != chips_->chips()) {
        chips_->setChips(chips);
        chips_->setVisible(tdbgridData->isVisible() && !chips.isEmpty());
        if (pageWidth_ > 0)
            layOut(pageWidth_, pageHeight_);
    }
    showFilterCount();
    if (rs && rs->isOpen())
        showPosition();
}

void GridPage::setTimeRange(std::optional<TimeRange> range) {
    conditions_.range = range;
    applyConditions();
}

void GridPage::addValueCondition(ValueCondition condition) {
    conditions_.add(std::move(condition));
    applyConditions();
}

void GridPage::removeValueCondition(size_t i) {
    if (i >= conditions_.values.size())
        return;
    conditions_.values.erase(conditions_.values.begin() + static_cast<std::ptrdiff_t>(i));
    applyConditions();
}

bool GridPage::filterByValueOfCurrentRow(const QString& field, bool only) {
    ado::Recordset* rs = tdbgridData->recordset();
    const TraceGridModel& model = *tdbgridData->gridModel();
    const int row = tdbgridData->currentIndex().row();
    const long storeRow = model.storeRowOf(row);
    const int column = model.columnOf(field);
    if (!rs || !rs->isOpen() || storeRow < 0 || column < 0)
        return false;
    std::optional<ValueCondition> condition = ValueCondition::ofCell(
        *rs, static_cast<size_t>(storeRow), field, model.cellText(row, column), only);
    if (!condition)
        return false;
    addValueCondition(std::move(*condition));
    return true;
}

QDateTime GridPage::currentRowDate() const {
    return rowDate(tdbgridData->currentIndex().row());
}

QDateTime GridPage::rowDate(int row) const {
    ado::Recordset* rs = tdbgridData->recordset();
    const TraceGridModel& model = *tdbgridData->gridModel();
    const long storeRow = model.storeRowOf(row);
    const int date = rs && rs->isOpen() ? rs->fieldIndex("Date") : -1;
    if (storeRow < 0 || date < 0 ||
        rs->store().isNull(static_cast<size_t>(storeRow), static_cast<size_t>(date)))
        return {};
    return dateTimeOfJetDays(
        rs->store().number(static_cast<size_t>(storeRow), static_cast<size_t>(date)));
}

bool GridPage::goToMoment(const QDateTime& moment) {
    TraceGridModel& model = *tdbgridData->gridModel();
    const int row = rowAtMoment(model, jetDaysOf(moment));
    if (row < 0) {
        setPanelText(1, tr("No row is shown."));
        return false;
    }
    tdbgridData->goToRow(row, QAbstractItemView::PositionAtCenter);
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    setPanelText(1, tr("Went to line %1, dated %2, for %3.")
                        .arg(row + 1)
                        .arg(rowDate(row).toString(format), moment.toString(format)));
    return true;
}

void GridPage::mnuGoTo_Click() {
    QDialog dialog(this);
    dialog.setWindowTitle(tr("Go To"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(tr("Go to the first row at or after this date and time:"), &dialog);
    auto* edit = new QDateTimeEdit(&dialog);
    edit->setObjectName(QStringLiteral("goToMoment"));
    edit->setTimeSpec(Qt::UTC);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    edit->setCalendarPopup(true);
    const QDateTime current = currentRowDate();
    edit->setDateTime(current.isValid() ? current : QDateTime::currentDateTimeUtc());
    label->setBuddy(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    if (dialog.exec() == QDialog::Accepted)
        goToMoment(edit->dateTime());
}

// ---- the timeline ----

void GridPage::setTimelineShown(bool shown) {
    timelineShown_ = shown;
    timeline_->setVisible(shown && tdbgridData->isVisible());
    if (shown) {
        timeline_->refresh();
        timelineFollowGrid();
        markFindOnTimeline();
    }
    if (pageWidth_ > 0)
        layOut(pageWidth_, pageHeight_);
}

void GridPage::timelineRowsChanged() {
    if (!timelineShown_ || timelinePending_)
        return;
    // Rows arrive in bursts while a file loads: one count for each burst.
    timelinePending_ = true;
    QTimer::singleShot(50, this, [this] {
        timelinePending_ = false;
        if (!timelineShown_)
            return;
        const size_t bandsBefore = timeline_->bins().bands.size();
        timelineRows_ = tdbgridData->gridModel()->shownRowCount();
        timeline_->refresh();
        timelineFollowGrid();
        markFindOnTimeline();
        if (timeline_->bins().bands.size() != bandsBefore && pageWidth_ > 0)
            layOut(pageWidth_, pageHeight_);
    });
}

void GridPage::timelineFollowGrid() {
    if (!timelineShown_)
        return;
    const int first = tdbgridData->rowAt(0);
    int last = tdbgridData->rowAt(tdbgridData->viewport()->height() - 1);
    if (last < 0)
        last = tdbgridData->gridModel()->rowCount() - 1;
    timeline_->setGridView(first, last, tdbgridData->currentIndex().row());
}

void GridPage::markFindOnTimeline() {
    ado::Recordset* rs = tdbgridData->recordset();
    if (!timelineShown_ || !rs || !rs->isOpen() || !findPattern_ || findPattern_->isEmpty() ||
        !findPattern_->isValid()) {
        jobs::Runner::instance().cancel(QStringLiteral("timeline find"));
        timeline_->setFindMatches({});
        return;
    }
    const TraceGridModel& model = *tdbgridData->gridModel();
    const int date = rs->fieldIndex("Date");
    if (date < 0)
        return;
    // A snapshot of the rows shown, scanned on a worker; the dates are read there too, from
    // the row store the scan holds.
    auto scan = std::make_shared<TextScan>(
        model.rowFiltered()
            ? TextScan::ofPositions(*rs, model.filteredPositions(), {}, *findPattern_)
            : TextScan::of(*rs, 0, static_cast<size_t>(model.recordRows()), {}, *findPattern_));
    QPointer<Timeline> strip(timeline_);
    jobs::Runner::instance().start(
        QStringLiteral("timeline find"),
        [scan, date = static_cast<size_t>(date), rows = rs->sharedStore()](jobs::Context& context) {
            std::vector<double> dates;
            for (uint32_t position : scan->matching(&context.cancelFlag())) {
                // The index into the scan's rows of a position it names.
                const size_t i = scan->positions.empty()
                                     ? position - scan->firstPosition
                                     : static_cast<size_t>(std::lower_bound(scan->positions.begin(),
                                                                            scan->positions.end(),
                                                                            position) -
                                                           scan->positions.begin());
                if (i >= scan->rows.size())
                    continue;
                const size_t storeRow = scan->rows[i];
                if (!rows->isNull(storeRow, date))
                    dates.push_back(rows->number(storeRow, date));
            }
            return dates;
        },
        [strip](std::vector<double> dates) {
            if (strip)
                strip->setFindMatches(std::move(dates));
        });
}

}  // namespace viewer

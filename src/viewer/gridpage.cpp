// viewer/gridpage.cpp — the grid page: its controls and layout, the grid's recordset and
// current row, the detail box, the text filter's count, copying, the grid's menu, bookmarks.
#include "viewer/gridpage.h"

#include "viewer/bookmarks.h"
#include "viewer/exportdata.h"
#include "viewer/filterbar.h"
#include "viewer/gridmenu.h"
#include "viewer/highlightdelegate.h"
#include "viewer/mainstatusbar.h"
#include "viewer/notedialog.h"
#include "viewer/shownrows.h"
#include "viewer/textpattern.h"
#include "viewer/tracegrid.h"
#include "viewer/tracegridmodel.h"

#include "tracedb/classdiags.h"
#include "tracedb/moddatabase.h"
#include "tracedb/tracefiles.h"
#include "tracedb/values.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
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
    splitDetail_->setChildrenCollapsible(false);
    splitDetail_->addWidget(tdbgridData);
    splitDetail_->addWidget(txtTrace);
    splitDetail_->setStretchFactor(0, 1);
    splitDetail_->setStretchFactor(1, 0);

    tdbgridData->gridModel()->setBookmarks(bookmarks_);
    bookmarks_->setChangedHandler([this](bool readIn) { marksChanged(readIn); });
}

void GridPage::layOut(double pw, double ph) {
    const auto clamp0 = [](double v) { return std::max(0.0, v); };
    const auto px = [this](double twips) { return viewer::px(*this, twips); };
    const double th = viewer::twips(*this, fontMetrics().boundingRect(QStringLiteral("TEST")).height());
    const double barHeight = viewer::twips(*this, filterBar_->sizeHint().height());
    filterBar_->setGeometry(px(60), px(60), px(clamp0(pw - 120)), px(barHeight));
    const double gridTop = 60 + barHeight + 60;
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

void GridPage::showTracePosition(const ado::Recordset& rs, long position) {
    tdbgridData->showPosition(rs, position);
}

void GridPage::reloadDBGrid(ado::Recordset* rs) {
    tdbgridData->bind(rs, compact_ ? normalRowHeight_ : intInitialRowHeight);
    if (compact_)
        setCompactRows(true);
    filterBar_->setColumns(filterColumns());
    bookmarks_->attach(rs, rs && tracedb::gDiags() && rs == &tracedb::gDiags()->rsDiags
                               ? tracedb::gDiags()->condition
                               : QString());
    if (bookmarkedOnly_)
        tdbgridData->setRowSubset(
            [marks = bookmarks_](size_t storeRow) { return marks->bookmarked(storeRow); });
    else
        tdbgridData->setRowSubset(nullptr);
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
    ado::Recordset* rs = tdbgridData->recordset();
    if (!rs || !rs->isOpen()) {
        txtTrace->clear();
        return;
    }
    const QModelIndex current = tdbgridData->currentIndex();
    const long position = tdbgridData->gridModel()->positionOf(current.row());
    if (current.isValid() && position >= 0 && position < rs->recordCount())
        rs->setAbsolutePosition(position + 1);
    setPanelText(3, tracedb::positionText(*rs));
    if (!rs->bof() && !rs->eof() && position >= 0) {
        const ado::RowMark mark = tdbgridData->gridModel()->markOf(current.row());
        showDetail(tracedb::detailText(*rs), QString::fromStdString(mark.note));
    } else {
        txtTrace->clear();
    }
    highlightDetail();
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
        text = tr("%1 of %2 rows").arg(model.rowCount()).arg(model.recordRows());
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
    if (tdbgridData->selectionModel()->selectedRows().size() > 1) {
        copyRows(rowsShown(true), TextForm::Tsv);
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
        copyRows(rows, csv ? TextForm::Csv : TextForm::Tsv);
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
        Section::Copy, tr("Copy rows"), [this] { copyRows(rowsShown(true), TextForm::Tsv); },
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
    const int lineHeight = tdbgridData->fontMetrics().height() + 4;
    tdbgridData->setWordWrap(!compact);
    tdbgridData->verticalHeader()->setDefaultSectionSize(compact ? lineHeight
                                                                 : viewer::px(*this, 2.0 * normalRowHeight_));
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
    tdbgridData->gridModel()->marksChanged();
    // The rows shown by "Bookmarked rows only" are those marked when the marks come in.
    if (readIn && tdbgridData->hasRowSubset())
        tdbgridData->refilter();
    tdbgridData_RowColChange();  // the detail box shows the note
    status_.setUnsavedMark(bookmarks_->unsavedInMemory());
}

std::vector<size_t> GridPage::chosenStoreRows() const {
    const TraceGridModel& model = *tdbgridData->gridModel();
    std::vector<size_t> rows;
    const auto add = [&](int row) {
        const long storeRow = model.storeRowOf(row);
        if (storeRow >= 0)
            rows.push_back(static_cast<size_t>(storeRow));
    };
    const QModelIndexList selected = tdbgridData->selectionModel()->selectedRows();
    if (selected.size() > 1) {
        for (const QModelIndex& index : selected)
            add(index.row());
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
    const int count = model.rowCount();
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
        const QModelIndex index =
            model.index(row, std::max(0, tdbgridData->currentIndex().column()));
        tdbgridData->setCurrentIndex(index);
        tdbgridData->scrollTo(index);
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

}  // namespace viewer

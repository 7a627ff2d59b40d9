// viewer/teststate.cpp — the window's visible state as JSON, for the end-to-end tests.
#include "viewer/teststate.h"

#include "viewer/frmmainprobe.h"

#include "tracedb/classdiags.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>

namespace viewer {

void installStateDump(frmMain& w) {
    if (qEnvironmentVariableIsEmpty("VDV_STATE_FILE"))
        return;
    auto* dump = new QAction(&w);
    dump->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12));
    dump->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(dump, &QAction::triggered, &w, [&w] { writeStateFile(w); });
    w.addAction(dump);
}

QString stateText(const frmMain& window) {
    const frmMainProbe ctl(window);
    TraceGridModel* const model = ctl.model();
    QTableView* const tdbgridData = ctl.tdbgridData();
    QTabWidget* const sstabMain = ctl.find<QTabWidget>("sstabMain");
    QPlainTextEdit* const txtTrace = ctl.txtTrace();
    QTreeWidget* const tvUniqueTraces = ctl.tvUniqueTraces();
    const FilterBar* const filterBar = ctl.find<FilterBar>("filterBar");
    const Bookmarks* const bookmarks = ctl.find<Bookmarks>("bookmarks");
    QJsonObject state;
    state[QStringLiteral("title")] = window.windowTitle();
    state[QStringLiteral("tab")] = sstabMain->currentIndex();
    state[QStringLiteral("gridVisible")] = tdbgridData->isVisible();
    QJsonArray panels;
    for (int p = 1; p <= 4; ++p)
        panels.append(window.panels().panelText(p));
    state[QStringLiteral("panels")] = panels;
    state[QStringLiteral("rows")] = model->shownRowCount();
    state[QStringLiteral("currentRow")] = tdbgridData->currentIndex().row();
    state[QStringLiteral("detail")] = txtTrace->toPlainText();
    const ado::Recordset* rs = model->recordset();
    state[QStringLiteral("sort")] = rs ? QString::fromStdString(rs->sort()) : QString();
    state[QStringLiteral("complete")] = tracedb::gDiags() && tracedb::gDiags()->complete();
    QJsonArray columns;
    const QHeaderView* heading = tdbgridData->horizontalHeader();
    for (int v = 0; v < heading->count(); ++v)
        columns.append(model->headerData(heading->logicalIndex(v), Qt::Horizontal, Qt::DisplayRole)
                           .toString());
    state[QStringLiteral("columns")] = columns;
    QJsonArray fields;  // the model's columns by field name, the order of firstRows' cells
    for (int c = 0; c < model->columnCount(); ++c)
        fields.append(model->fieldName(c));
    state[QStringLiteral("fields")] = fields;
    state[QStringLiteral("filterText")] = filterBar->text();
    state[QStringLiteral("filterCount")] = ctl.find<QLabel>("filterCount")->text();
    const QWidget* focus = QApplication::focusWidget();
    state[QStringLiteral("focus")] = focus ? focus->objectName() : QString();
    state[QStringLiteral("selectedRows")] =
        static_cast<int>(tdbgridData->selectionModel()->selectedRows().size());
    QJsonArray firstRows;
    for (int r = 0; r < std::min(model->rowCount(), 20); ++r) {
        QJsonArray cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells.append(model->cellText(r, c));
        firstRows.append(cells);
    }
    state[QStringLiteral("firstRows")] = firstRows;
    QJsonArray selectors;  // the record selectors' marks of the same rows
    for (int r = 0; r < std::min(model->rowCount(), 20); ++r)
        selectors.append(model->headerData(r, Qt::Vertical, Qt::DisplayRole).toString());
    state[QStringLiteral("selectors")] = selectors;
    state[QStringLiteral("marksSettled")] = bookmarks->ready() && !bookmarks->busy();
    const QWidget* modal = QApplication::activeModalWidget();
    state[QStringLiteral("dialog")] = modal ? modal->objectName() : QString();
    QJsonArray tree;
    for (int i = 0; i < tvUniqueTraces->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* component = tvUniqueTraces->topLevelItem(i);
        QJsonObject node;
        node[QStringLiteral("key")] = FilterKeys::nodeKey(component);
        node[QStringLiteral("text")] = component->text(0);
        node[QStringLiteral("checked")] = component->checkState(0) == Qt::Checked;
        QJsonArray kinds;
        for (int j = 0; j < component->childCount(); ++j) {
            const QTreeWidgetItem* kind = component->child(j);
            kinds.append(
                QJsonObject{{QStringLiteral("key"), FilterKeys::nodeKey(kind)},
                            {QStringLiteral("tag"), FilterKeys::nodeTag(kind)},
                            {QStringLiteral("text"), kind->text(0)},
                            {QStringLiteral("checked"), kind->checkState(0) == Qt::Checked}});
        }
        node[QStringLiteral("kinds")] = kinds;
        tree.append(node);
    }
    state[QStringLiteral("tree")] = tree;

    // Where the controls are on the screen, so that a test can click them as a user does.
    const auto rectOf = [](const QWidget* w, QRect r) {
        const QPoint topLeft = w->mapToGlobal(r.topLeft());
        return QJsonArray{topLeft.x(), topLeft.y(), r.width(), r.height()};
    };
    QJsonObject places;
    for (int t = 0; t < sstabMain->count(); ++t)
        places[QStringLiteral("tab%1").arg(t)] =
            rectOf(sstabMain->tabBar(), sstabMain->tabBar()->tabRect(t));
    for (const char* name :
         {"cmdApplyFilter", "cmdAddMacroTraceToFilter", "cmdSelectAllUniqueTraces",
          "cmdClearAllUniqueTraces", "tdbgridData", "txtTrace", "tvUniqueTraces", "filterText"})
        if (const QWidget* w = ctl.find<QWidget>(name); w->isVisible())
            places[w->objectName()] = rectOf(w, w->rect());
    QJsonObject nodes;
    for (int i = 0; i < tvUniqueTraces->topLevelItemCount(); ++i) {
        QTreeWidgetItem* component = tvUniqueTraces->topLevelItem(i);
        const QRect r = tvUniqueTraces->visualItemRect(component);
        if (tvUniqueTraces->isVisible() && r.isValid())
            nodes[FilterKeys::nodeKey(component)] = rectOf(tvUniqueTraces->viewport(), r);
    }
    places[QStringLiteral("nodes")] = nodes;
    state[QStringLiteral("places")] = places;
    return QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Indented));
}

void writeStateFile(const frmMain& w) {
    if (qEnvironmentVariableIsEmpty("VDV_STATE_FILE"))
        return;
    QFile file(qEnvironmentVariable("VDV_STATE_FILE"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(stateText(w).toUtf8());
}

}  // namespace viewer

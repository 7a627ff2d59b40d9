// tracedb/classdiags.cpp — the trace recordset's owner and its two fetch-event handlers.
#include "tracedb/classdiags.h"
#include "tracedb/moddatabase.h"

#include "run/run.h"

#include <QMetaObject>
#include <QObject>

#include <utility>
#include <vector>

namespace tracedb {

std::unique_ptr<classDiags>& gDiags() {
    // The connection the recordset reads through is made first, so that it goes last.
    gConnection();
    static const run::Slot<std::unique_ptr<classDiags>> diags;
    return diags.get();
}

namespace {

MainWindowHooks& hooksStore() {
    static const run::Slot<MainWindowHooks> hooks;
    return hooks.get();
}

void setPointer(int pointer) {
    if (hooksStore().setMousePointer)
        hooksStore().setMousePointer(pointer);
}

}  // namespace

namespace {

// Notices given before the main window exists (the start-up loads the database named on
// the command line first): shown once the window's event loop runs, above the window.
std::vector<Notice>& pendingNotices() {
    static const run::Slot<std::vector<Notice>> pending;
    return pending.get();
}

}  // namespace

void tellMainWindow(const Notice& notice) {
    if (hooksStore().showNotice)
        hooksStore().showNotice(notice);
    else
        pendingNotices().push_back(notice);
}

void setMainWindowHooks(MainWindowHooks hooks) {
    hooksStore() = std::move(hooks);
    if (!hooksStore().showNotice) {
        pendingNotices().clear();  // no window: what was pending is in the log
        return;
    }
    if (!pendingNotices().empty())
        uiDispatcher()([] {
            auto pending = std::move(pendingNotices());
            pendingNotices().clear();
            for (const Notice& notice : pending)
                tellMainWindow(notice);
        });
}
const MainWindowHooks& mainWindowHooks() {
    return hooksStore();
}

ado::Dispatcher uiDispatcher() {
    // Lives on the thread that first asks (the user-interface thread) until the process
    // ends: events queued for it must find it even after the last recordset is gone.
    static QObject* target = new QObject();
    return [](std::function<void()> task) {
        QMetaObject::invokeMethod(target, std::move(task), Qt::QueuedConnection);
    };
}

void tellLoading(bool loading) {
    if (hooksStore().showLoading)
        hooksStore().showLoading(loading);
}

void tellPosition(long position, long count) {
    if (hooksStore().showPosition)
        hooksStore().showPosition(position, count);
}

void tellPosition(const ado::Recordset& rs) {
    const MainWindowHooks& hooks = hooksStore();
    if (!hooks.showPosition)
        return;
    long position = 0;
    if (hooks.gridCurrentRow)
        position = hooks.gridCurrentRow();
    else if (rs.isOpen() && !rs.bof() && !rs.eof())
        position = rs.absolutePosition();
    hooks.showPosition(position, hooks.gridRowCount ? hooks.gridRowCount() : rs.recordCount());
}

classDiags::classDiags() {
    // A new recordset's sort is already empty (the query's own order).
    rsDiags.setDispatcher(uiDispatcher());
    rsDiags.onFetchProgress(
        [this](long progress, long maxProgress) { rsDiags_FetchProgress(progress, maxProgress); });
    rsDiags.onFetchComplete([this](const base::Error* error) { rsDiags_FetchComplete(error); });
}

classDiags::~classDiags() {
    rsDiags.close();
}

void classDiags::retire() {
    if (hooksStore().releasing)
        hooksStore().releasing(rsDiags);
    rsDiags.close();
}

void replaceDiags() {
    if (gDiags()) {
        gDiags()->retire();
        std::shared_ptr<classDiags> old(gDiags().release());
        uiDispatcher()([old]() mutable { old.reset(); });
    }
    gDiags() = std::make_unique<classDiags>();
}

void classDiags::rsDiags_FetchProgress(long progress, long /*maxProgress*/) {
    // The rows of this event are visible now; the grid is told of them as one block.
    if (hooksStore().rowsArrived)
        hooksStore().rowsArrived(rsDiags);
    if (progress % 1000 != 0)
        return;
    setPointer(kPointerArrowHourglass);
    tellPosition(rsDiags);
}

void classDiags::rsDiags_FetchComplete(const base::Error* error) {
    complete_ = true;
    noticeLoadEnded(error, condition.isEmpty() ? rsDiags.recordCount() : -1);
    allRowsArrived();
}

void classDiags::allRowsArrived() {
    complete_ = true;
    if (hooksStore().rowsArrived)
        hooksStore().rowsArrived(rsDiags);
    tellPosition(rsDiags);
    tellLoading(false);
    setPointer(kPointerHourglass);
    // A sort the user chose while the rows arrived covers only the rows there then: it is
    // kept, and made over every row, in place of the date sort (a sort of the user's still
    // under way counts: the grid sorts again by it), only while these rows are shown.
    const classDiags* self = this;
    auto sortAll = [self] {
        const MainWindowHooks& hooks = hooksStore();
        if (gDiags().get() != self || !self->rsDiags.isOpen())
            return;
        if (hooks.sortAgain && hooks.sortAgain())
            return;
        if (hooks.headClick && hooks.gridColumnOf)
            hooks.headClick(hooks.gridColumnOf(QStringLiteral("Date")));
    };
    sortAll();
    setPointer(kPointerDefault);
}

}  // namespace tracedb

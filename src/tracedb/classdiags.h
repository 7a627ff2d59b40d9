// tracedb/classdiags.h — classDiags, the owner of the trace recordset rsDiags: it receives
// the recordset's fetch events on the user-interface thread and reports the progress in the
// main window's status bar; when every row has arrived it has the grid sort them by date,
// or again by the sort the user chose while they were arriving.
//
// The main window sits above this module, so what the handlers need of it comes in through
// MainWindowHooks, which the window installs when it loads. Without hooks (tests of the
// loading alone, or before the window exists) the handlers only track the rows.
#pragma once

#include "ado/recordset.h"
#include "tracedb/notice.h"

#include <QString>

#include <functional>
#include <memory>

namespace tracedb {

// The main window as the fetch events see it.
struct MainWindowHooks {
    // The trace rows' load has begun (LOADING: until every row is in, they are not in date
    // order, which the window tells in its status bar) or is over.
    std::function<void(bool loading)> showLoading;
    // The current row's number POSITION (1-based, 0 for none) among COUNT rows, for the
    // window's status bar.
    std::function<void(long position, long count)> showPosition;
    // The window's mouse pointer: 0 default, 11 hourglass, 13 arrow and hourglass.
    std::function<void(int pointer)> setMousePointer;
    // The number of rows the trace grid holds, and the number of its current row among
    // them (1-based, 0 for none; the text filter may hide rows of the recordset).
    std::function<long()> gridRowCount;
    std::function<long()> gridCurrentRow;
    // The grid's column bound to FIELD, -1 when there is none.
    std::function<int(const QString& field)> gridColumnOf;
    // The grid's heading-click handler.
    std::function<void(int column)> headClick;
    // The grid's rows sorted again by the user's sort (in force or still under way), its
    // marks kept; false when the user has chosen none.
    std::function<bool()> sortAgain;
    // RS replaces the recordset the grid shows (the merged view of several databases once
    // all their rows are in).
    std::function<void(ado::Recordset& rs)> showRecordset;
    // New rows of RS are visible (announced per fetch event, never per row).
    std::function<void(const ado::Recordset& rs)> rowsArrived;
    // RS is about to be destroyed: whatever shows it must let go of it first.
    std::function<void(const ado::Recordset& rs)> releasing;
    // Tells the user NOTICE, worded by the window, without stopping anything (a database
    // that cannot be opened, is read-only, damaged or changed); with its offerReload the
    // window offers to open the current database again.
    std::function<void(const Notice& notice)> showNotice;
};
void setMainWindowHooks(MainWindowHooks hooks);
// Hands a notice to the window's showNotice; one given before the window has installed its
// hooks is shown once it has (from the event loop, when the window is up).
void tellMainWindow(const Notice& notice);
const MainWindowHooks& mainWindowHooks();

// Mouse pointers the handlers set.
inline constexpr int kPointerDefault = 0;
inline constexpr int kPointerHourglass = 11;
inline constexpr int kPointerArrowHourglass = 13;

// Runs the recordset's events on the user-interface thread's event loop, in order. Create
// it (first call) on that thread.
ado::Dispatcher uiDispatcher();

// Hand the window's showLoading and showPosition what they tell (nothing without hooks).
void tellLoading(bool loading);
void tellPosition(long position, long count);
// The position in the grid over RS: its current row and its rows (RS's own position and
// count without a grid).
void tellPosition(const ado::Recordset& rs);

class classDiags {
  public:
    // A new, closed recordset with an empty sort, its events bound to this object.
    classDiags();
    // Stops the fetch; the recordset's pending events are dropped with it.
    ~classDiags();
    // Before the object is replaced: whatever shows the recordset lets go of it, and the
    // recordset closes, so that none of its events runs any more. The object itself may
    // still be on the stack of one of its handlers (a handler lets window events run), so
    // replaceDiags() releases it later, from the event loop.
    void retire();
    classDiags(const classDiags&) = delete;
    classDiags& operator=(const classDiags&) = delete;

    ado::Recordset rsDiags;
    // The condition of its load ("WHERE ..." or empty), as the engine was given it.
    QString condition;

    void rsDiags_FetchProgress(long progress, long maxProgress);
    void rsDiags_FetchComplete(const base::Error* error);
    // Every row is in rsDiags: the window is told, and the grid sorts them by date.
    void allRowsArrived();

    // Whether FetchComplete has arrived (for the tests and the end-to-end state dump).
    bool complete() const { return complete_; }

  private:
    bool complete_ = false;
};

// The current classDiags; null until Main creates the first.
std::unique_ptr<classDiags>& gDiags();
// gDiags = a new classDiags; the previous one is retired at once and released later.
void replaceDiags();

}  // namespace tracedb

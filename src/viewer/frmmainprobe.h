// viewer/frmmainprobe.h — for tests only: the main window's controls by their names, so
// that the window's own tests (and the state dump of the end-to-end tests) can look at
// and drive them as a user would. The program's modules use frmMain's named operations.
//
// Every control of the window carries its name as its object name (the window, its pages
// and its status bar each name their own), and the probe finds it by that name: a new
// control needs nothing here. A name that no control of the right kind carries is a fault
// of the test, and ends it at once with the name.
#pragma once

#include "viewer/bookmarks.h"
#include "viewer/filterbar.h"
#include "viewer/fileset.h"
#include "viewer/filterpage.h"
#include "viewer/filtertree.h"
#include "viewer/frmmain.h"
#include "viewer/gridpage.h"
#include "viewer/mainstatusbar.h"
#include "viewer/tracegrid.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QtGlobal>

namespace viewer {

class frmMainProbe {
  public:
    explicit frmMainProbe(const frmMain& w) : w_(w) {}

    // The control of kind T named NAME. (The window's own classes carry no meta-object of
    // their own, so the kind is told by the language's cast.)
    template <class T>
    T* find(const char* name) const {
        T* found = dynamic_cast<T*>(w_.findChild<QObject*>(QLatin1String(name)));
        if (!found)
            qFatal("The main window has no control named \"%s\" of the kind asked for.", name);
        return found;
    }
    // A menu command (mnuCopy, mnuFind, ...).
    QAction* action(const char* name) const { return find<QAction>(name); }

    // The controls most tests look at.
    TraceGrid* tdbgridData() const { return find<TraceGrid>("tdbgridData"); }
    TraceGridModel* model() const { return tdbgridData()->gridModel(); }
    QPlainTextEdit* txtTrace() const { return find<QPlainTextEdit>("txtTrace"); }
    FilterTree* tvUniqueTraces() const { return find<FilterTree>("tvUniqueTraces"); }

  private:
    const frmMain& w_;
};

// The controls of W.
inline frmMainProbe controls(const frmMain& w) {
    return frmMainProbe(w);
}

}  // namespace viewer

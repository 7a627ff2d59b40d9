// The caption procedures of the loaded windows and the relocalisation (see formregistry.h).
#include "localize/formregistry.h"

#include "localize/fonts.h"
#include "localize/ignoringfailure.h"
#include "run/run.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <map>
#include <utility>

namespace localize {

namespace {

struct Registration {
    QPointer<QWidget> window;
    CaptionProcedure autoInit;
};

const QString kAutoInitSuffix = QStringLiteral("_Auto_Init");

// Keyed by the caption procedure's name, as the switch calls it.
std::map<QString, Registration>& registry() {
    static const run::Slot<std::map<QString, Registration>> entries;
    return entries.get();
}

struct TraceGrid {
    QPointer<QWidget> grid;
    std::function<void()> setup;
};

TraceGrid& traceGrid() {
    static const run::Slot<TraceGrid> entry;
    return entry.get();
}

void dropDeletedWindows() {
    auto& entries = registry();
    for (auto it = entries.begin(); it != entries.end();) {
        it = it->second.window.isNull() ? entries.erase(it) : std::next(it);
    }
}

// The name under which window's caption procedure is registered; else its object name,
// which finds nothing for a window that has no caption procedure.
QString procedureNameOf(const QWidget* window) {
    for (const auto& [name, entry] : registry()) {
        if (entry.window == window)
            return name;
    }
    return window->objectName() + kAutoInitSuffix;
}

}  // namespace

void registerForm(const QString& windowName, QWidget* window, CaptionProcedure autoInit) {
    dropDeletedWindows();
    if (window == nullptr || !autoInit) {
        unregisterForm(windowName);
        return;
    }
    registry()[windowName + kAutoInitSuffix] = {window, std::move(autoInit)};
}

void unregisterForm(const QString& windowName) {
    registry().erase(windowName + kAutoInitSuffix);
}

bool callCaptionProcedure(const QString& procedureName) {
    dropDeletedWindows();
    const auto it = registry().find(procedureName);
    if (it == registry().end())
        return false;
    // Copied: a caption procedure that loads or registers a window changes the registry.
    const CaptionProcedure autoInit = it->second.autoInit;
    ignoringFailure(autoInit);
    return true;
}

void registerTraceGrid(QWidget* grid, std::function<void()> setupTraceGrid) {
    if (grid == nullptr || !setupTraceGrid) {
        traceGrid() = {};
        return;
    }
    traceGrid() = {grid, std::move(setupTraceGrid)};
}

QList<QWidget*> loadedWindows() {
    QList<QWidget*> windows;
    if (QApplication::instance() != nullptr) {
        const QList<QWidget*> topLevel = QApplication::topLevelWidgets();
        for (QWidget* w : topLevel) {
            if (isFormWindow(w))
                windows.append(w);
        }
    }
    dropDeletedWindows();
    for (const auto& entry : registry()) {
        QWidget* w = entry.second.window.data();
        if (!windows.contains(w))
            windows.append(w);
    }
    return windows;
}

void localizeLoadedWindowsFonts() {
    const QList<QWidget*> windows = loadedWindows();
    for (QWidget* window : windows)
        localizeFormFonts(*window);
}

void relocalizeAll() {
    // The windows' tr() texts: the new translation table announced itself with a
    // LanguageChange posted to every window; delivered now, so that every window speaks
    // the new language when the switch returns.
    ignoringFailure([] { QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange); });
    // Held as guarded pointers: a caption procedure may close a window later in the list.
    QList<QPointer<QWidget>> windows;
    ignoringFailure([&] {
        const QList<QWidget*> loaded = loadedWindows();
        for (QWidget* w : loaded)
            windows.append(w);
    });
    for (const QPointer<QWidget>& window : windows) {
        if (window.isNull())
            continue;
        ignoringFailure([&] { localizeFormFonts(*window); });
        ignoringFailure([&] { callCaptionProcedure(procedureNameOf(window)); });
        if (window.isNull())
            continue;
        ignoringFailure([&] {
            window->update();
            const QList<QWidget*> controls = window->findChildren<QWidget*>();
            for (QWidget* control : controls)
                control->update();
        });
    }
    const TraceGrid grid = traceGrid();
    if (!grid.grid.isNull() && grid.setup) {
        ignoringFailure([&] { localizeFormFonts(*grid.grid); });
        ignoringFailure(grid.setup);
    }
}

}  // namespace localize

// viewer/commands.h — the main window's commands that other modules own (help, about,
// export, find, the macro-trace picker, the end of the program, the open dialogs), which
// the start-up installs; a command without one does nothing visible.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace viewer {

class FilterTree;
class GridPage;
class MainStatusBar;

// What a command of another module works on, handed to it by the main window each time it
// is called: the grid page (the rows shown, the current row, the find highlight) and the
// status bar (its panel of messages). Either may be null (no window, or a window gone
// since), and the command then does without it.
struct CommandTarget {
    QPointer<GridPage> grid;
    QPointer<MainStatusBar> panels;
};

struct WindowCommands {
    std::function<void()> endApplication;
    // Help and about open over WINDOW, the main window.
    std::function<void(QWidget& window)> help;
    std::function<void(QWidget& window)> about;
    std::function<void(const CommandTarget& target)> find;
    std::function<void(const CommandTarget& target)> findNext;
    // The macro-trace picker ticks the kinds in TREE, the Filters page's tree.
    std::function<void(FilterTree& tree)> addMacroTraces;
    // The open-file dialog; empty: the window's own QFileDialog.
    std::function<QString()> chooseFile;
    // The open dialog for File > Open, which accepts several files; empty: chooseFile's
    // one file, or the window's own QFileDialog.
    std::function<QStringList()> chooseFiles;
};

// The commands of the current run.
WindowCommands& windowCommands();

}  // namespace viewer

namespace viewer {
// The window's title in every language: the product's name.
inline constexpr const char* kProductName = "Vantor Diagnostic Viewer";
}  // namespace viewer

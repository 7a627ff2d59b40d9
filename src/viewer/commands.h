// viewer/commands.h — the main window's commands that other modules own (help, about,
// export, find, the macro-trace picker, the end of the program, the open dialogs), which
// the start-up installs; a command without one does nothing visible.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace viewer {

struct WindowCommands {
    std::function<void()> endApplication;
    std::function<void()> help;
    std::function<void()> about;
    std::function<void()> find;
    std::function<void()> findNext;
    std::function<void()> addMacroTraces;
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

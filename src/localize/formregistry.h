// The loaded windows' caption procedures and the switch that calls them by name, and the
// relocalisation of every loaded window after a change of language.
//
// Each localised window registers itself from its load handler, after its fonts and
// captions were set the first time:
//
//   localize::localizeFormFonts(*this);
//   frmMain_Auto_Init();
//   localize::registerForm(QStringLiteral("frmMain"), this, [this] { frmMain_Auto_Init(); });
//
// A window that never registers (the find dialog) keeps its built-in English captions;
// as a loaded window it still gets the language's fonts.
#pragma once

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace localize {

using CaptionProcedure = std::function<void()>;

// Registers the caption procedure windowName + "_Auto_Init" of a loaded window. A second
// registration under the same name replaces the first (a window loaded anew). The entry
// lapses by itself when the window is deleted.
void registerForm(const QString& windowName, QWidget* window, CaptionProcedure autoInit);
void unregisterForm(const QString& windowName);

// Calls the caption procedure of that name ("frmMain_Auto_Init"); false when no loaded
// window has one of that name. A failure inside it is passed over.
bool callCaptionProcedure(const QString& procedureName);

// The main window's trace grid, whose columns take the language's fonts and whose set-up
// sets the column captions in the current language. An empty set-up removes it.
void registerTraceGrid(QWidget* grid, std::function<void()> setupTraceGrid);

// The windows of the program loaded in this run, shown or hidden: every top-level window
// and every registered one.
QList<QWidget*> loadedWindows();

// localizeFormFonts on every loaded window (the font pass of InitalizeLanguages).
void localizeLoadedWindowsFonts();

// After a change of language: for every loaded window its fonts, its caption procedure
// by name (none for a window that has none) and a repaint of its controls; then the trace
// grid's fonts and set-up. Every failure is passed over.
void relocalizeAll();

}  // namespace localize

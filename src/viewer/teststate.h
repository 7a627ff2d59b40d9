// viewer/teststate.h — for the end-to-end tests only: what the main window shows (title,
// tab, panels, grid, tree, and where its controls are on the screen) as JSON text,
// written to the file $VDV_STATE_FILE names. Without that variable nothing is installed
// and nothing is written.
#pragma once

#include <QString>

namespace viewer {

class frmMain;

// The window's visible state as JSON text.
QString stateText(const frmMain& w);
// Writes stateText to $VDV_STATE_FILE (nothing when it is not set). The start-up also
// writes it when a later copy has asked this one to come forward, so that a test on a
// display without keys sees the request arrive.
void writeStateFile(const frmMain& w);
// When $VDV_STATE_FILE is set: Ctrl+Shift+F12 anywhere in the program writes the state.
void installStateDump(frmMain& w);

}  // namespace viewer

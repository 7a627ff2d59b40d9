// app/singleinstance.h — one running copy of the viewer per user: a second start finds the
// running copy, asks it to restore and raise its main window, and ends before it creates
// any window of its own.
//
// Each running copy listens on a local socket, its instance channel, named after the
// application title it runs under and the user's id and kept in the user's runtime folder.
// The new copy's question is one line, "activate" (followed by a blank and the desktop's
// activation token when it was started with one); the running copy restores and raises its
// main window and answers "raised". A copy that does not answer within
// kActivationAnswerMs counts as not found.
//
// Everything here needs the application object. The start-up's order:
//   if (app::previousInstanceRunning()) app::activatePrevInstance();  // may end here
//   ... (languages, version probe, priority, command line)
//   app::listenForActivation([&] { app::bringToFront(mainWindow); });
//   ... (the main window is shown)
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace app {

// The title a copy takes when it could not find the running copy it was told of, so that
// later copies looking for the program's own title do not find this one.
inline constexpr const char* kUnwantedInstanceTitle = "unwanted instance";

// How long a new copy waits for the running copy to take its question and answer it.
inline constexpr int kActivationAnswerMs = 3000;

// The application title (the application object's name), which names the channel.
QString applicationTitle();
void setApplicationTitle(const QString& title);

// The socket path of the channel of a copy running under `title` for this user.
QString instanceChannel(const QString& title);

// True when a copy of the program is listening on the channel of the current title. A
// socket left behind by a copy that ended without closing it (killed, crashed) is removed
// here, so that it does not keep the new copy from starting.
bool previousInstanceRunning();

// Takes the title "unwanted instance", asks the copy running under the former title to
// restore and raise its main window and, when it answers, ends this program at once (exit
// status 0). When no copy answers, returns; the title stays "unwanted instance".
void activatePrevInstance();

// Starts this copy's channel: from now on a new copy's question runs `restoreMainWindow` in
// the event loop, and is answered. When another copy has started listening meanwhile (two
// copies started at the same moment), that copy is asked to come forward as by
// activatePrevInstance, which ends this one when it answers; otherwise this one listens
// under its new title. False when no channel could be started (the program runs on).
bool listenForActivation(std::function<void()> restoreMainWindow);

// Closes this copy's channel and removes its socket.
void stopListeningForActivation();

// What the running copy does with its main window when asked: restores it when minimised
// (a maximised window stays maximised), shows and raises it and asks the window system to
// activate it.
void bringToFront(QWidget& window);

}  // namespace app

// app/singleinstance.h — one running copy of the viewer per user and display: a new start registers as
// the running copy, or finds the running one, in one step before it creates any window;
// a copy that finds one asks it to come forward, hands it the database it was started
// with, and ends.
//
// Each running copy listens on a local socket, its instance channel, named after the
// application title it runs under, the user's id, and the display and login session it
// runs in (WAYLAND_DISPLAY, DISPLAY without its screen number, XDG_SESSION_ID), and kept
// in the user's runtime folder: a start on another display or in another session (ssh -X,
// a second seat, a nested X server) runs a copy of its own there.
// Taking the channel is the registration: it happens under a lock file beside the socket,
// so of two copies started at the same moment exactly one listens and the other finds it.
// The new copy's question is one line: "activate", then, each after a blank, "start=" and
// when it was started (the kernel's start time in clock ticks, "-", its process id), "db="
// and the database path (UTF-8, base64) when it was started with one, and the desktop's
// activation token when it was started with one. The running copy keeps the database of
// the latest start it knows (its own, or one handed over): a database handed by a copy
// that started earlier, but reached the channel later, is not opened, only the window
// raised. So of starts moments apart the last one's database is shown, whichever copy
// runs on. The running copy answers "raised" as soon
// as it has the question: the channel is served by a thread of its own, so a copy busy with
// its start-up (an upgrade, its open-file dialog) still takes the request at once, and runs
// it in its event loop when it gets there. A copy that does not answer within
// kActivationAnswerMs counts as not found.
//
// Everything here needs the application object. The start-up's order:
//   app::listenForActivation(onRequest, database);  // may end here, before any window
//   ... (languages, version probe, priority, command line, the main window)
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

// Takes the title "unwanted instance", asks the copy running under the former title to
// come forward and open DATABASE (none when empty) and, when it answers, ends this program
// at once (exit status 0). When no copy answers, returns; the title stays "unwanted
// instance".
void activatePrevInstance(const QString& database = QString());

// Registers this copy as the running one: takes the channel of the current title, so that
// from now on each later copy's request runs `onRequest` (with the database that copy
// handed over, empty when none) in this copy's event loop. When another copy holds the
// channel, it is asked as by activatePrevInstance, with DATABASE, which ends this copy when
// it answers; when it does not answer, this copy listens under its new title. A socket left
// behind by a copy that ended without closing it (killed, crashed) is taken over. False
// when no channel could be started (the program runs on).
bool listenForActivation(std::function<void(const QString& database)> onRequest,
                         const QString& database = QString());

// Closes this copy's channel and removes its socket. The socket is also removed when the
// process ends on SIGTERM (when nothing else handles that signal).
void stopListeningForActivation();
// Removes the socket of this copy's channel at once, for a program that ends without
// running its destructors (the channel is not served any more from then on).
void removeInstanceSocket();

// What the running copy does with its main window when asked: restores it when minimised
// (a maximised window stays maximised), shows and raises it and asks the window system to
// activate it.
void bringToFront(QWidget& window);

}  // namespace app

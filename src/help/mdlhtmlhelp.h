// help/mdlhtmlhelp.h — the program's help: which help file belongs to the user, opening it
// in the help window for the main window's Help command, and closing that window when the
// program ends.
//
// The help files lie beside the program: "VantorDiagnosticViewer_" + the three-letter code
// of the user's default language + ".chm", else "VantorDiagnosticViewer_ENU.chm", else
// "VantorDiagnosticViewer.chm" (passed on even when it does not exist; the help window
// then says that help cannot be shown, and why). The code is always the user's default language:
// choosing another language in the about window does not change the help file.
//
// `hwndHelp` stands for the help window's handle: the window's native id while a window
// opened by showCHMHelp shows its file, 0 when the last request could not read its file
// (the window then shows why).
#pragma once

#include <QString>
#include <QWidget>  // WId

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace help {

class HelpWindow;

// Commands of the help call: the file's default topic, or the topic of a context number.
inline constexpr std::uint32_t HH_DISPLAY_TOPIC = 0x0000;
inline constexpr std::uint32_t HH_HELP_CONTEXT = 0x000F;

// The handle returned by the last open request (0 when none was opened or it failed).
WId& hwndHelp();

// What the help takes from its surroundings; tests put in their own.
struct HelpHooks {
    QString programDir;  // where the help files lie; empty: the executable's folder
    // Waits so long (the close's wait, in whole milliseconds left); empty: a real wait.
    std::function<void(int milliseconds)> wait;
};
void setHelpHooks(HelpHooks hooks);

// The full path of the help file to show (see above). Traced; failures are logged and the
// next step runs.
QString getHelpFileName();

// Opens `helpFile` in the help window at its default topic, or at the topic of
// `contextId`, over the window `hwndCaller` (may be null); a window already open is reused
// and brought forward. Sets hwndHelp and logs "hwndHelp returned = " with it (VerInfo).
// A file that cannot be read at all (missing, empty, not a compiled help file, or with
// headers that fail the check of chmcheck.h) gives 0, and the window says that help cannot
// be shown and why; the reason is also logged as a warning. A file that opens but is
// damaged further in shows what is wrong in it in place of the page.
void showCHMHelp(const QString& helpFile, QWidget* hwndCaller,
                 std::optional<std::int32_t> contextId = std::nullopt);

// Closes the help window if hwndHelp still names it (or it shows why help cannot be shown),
// then waits in every case until 500 ms have passed since SINCE (default: the close), so
// that it can close before the program ends. The program's end counts the 500 ms from the
// moment the user asked to quit: what else it has to do then runs inside them.
void closeCHMHelp(std::optional<std::chrono::steady_clock::time_point> since = std::nullopt);

// The help window while one is open, else null.
HelpWindow* currentHelpWindow();

}  // namespace help

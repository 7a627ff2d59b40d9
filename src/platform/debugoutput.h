// platform/debugoutput.h — the channel for the log's debugger echo. Linux has no debugger
// output string as Windows does, so the echo goes to standard error, where a developer
// running the program from a terminal or under a debugger sees it.
#pragma once

#include <QString>

namespace platform {

// Writes `text` and a line feed to standard error in one write, so that lines of two
// programs sharing the terminal do not interleave mid-line. Never fails visibly.
void debugOutput(const QString& text);

}  // namespace platform

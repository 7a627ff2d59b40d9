// app/commandline.h — the command line: the argument text rebuilt from the argument
// vector, and parseCommandLine, which reads it into the argument dictionary.
//
// Syntax of the argument text:
//   - a switch starts at "-" outside double quotes; its name runs to the first blank
//     (space or tab) outside quotes, and its value from there to the next blank outside
//     quotes or the next switch;
//   - a double quote turns quoting on and off and is dropped; inside quotes, blanks and
//     "-" belong to the name or value;
//   - a pair closed by a blank or by the end of the text is stored under its lower-cased
//     name, a pair closed by the next switch under its name as typed;
//   - "/" is an ordinary character: it is the path separator here, so a path such as
//     /home/me/t.mdb is one value.
// Keys are compared exactly; a name given twice ends the program with a message. The only
// name the start-up acts on is "db", the trace database to open.
#pragma once

#include "applog/ordereddictionary.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace app {

// Argument name → value, in the order given.
using ArgumentDictionary = applog::OrderedDictionary<QString, QString>;

// The longest argument text the reader takes: its length and position are 16-bit.
inline constexpr qsizetype kMaxArgumentText = 32767;

// The argument text of the arguments after the program's path, so that the reader sees
// them as the user typed them: an argument that begins with "-" is a switch and goes as
// it is; every other one is a value (the shell has already taken its quotes off), so it
// goes inside double quotes and its blanks and "-" stay in it. A double quote inside such
// an argument cannot be written in this syntax; it becomes "" (close and reopen), which
// drops it but keeps the quoting of the rest of the line in step.
QString argumentText(const QStringList& argumentsAfterProgram);

enum class ReadStatus {
    Ok,
    TooLong,    // longer than kMaxArgumentText: nothing is read
    Duplicate,  // a name came twice; reading stopped there
};

struct ArgumentReading {
    ReadStatus status = ReadStatus::Ok;
    ArgumentDictionary arguments;  // what was stored up to the end (or the failure)
    QString duplicateName;         // the second name as typed, for Duplicate
};

// Reads an argument text by the rules above.
ArgumentReading readArgumentText(const QString& text);

// The message of a duplicate argument name (CR LF between its lines), and its title.
QString duplicateArgumentTitle();
QString duplicateArgumentMessage(const QString& nameAsTyped);

// What the reader does on a duplicate name: show the message box (critical icon, OK) and
// end the program at once. Replaceable for tests; an empty member restores the default.
struct CommandLineFailureHooks {
    std::function<void(const QString& title, const QString& text)> showCritical;
    std::function<void()> endProgram;
};
void setCommandLineFailureHooks(CommandLineFailureHooks hooks);

// Reads the program's own arguments (QCoreApplication::arguments() after the path).
ArgumentDictionary parseCommandLine();
// Reads the given argument text. An empty dictionary when there is nothing to store or the
// text is too long (then nothing is logged and the start-up falls back to the open-file
// dialog). A duplicate name shows the message and ends the program; only when a test's
// endProgram hook returns does this return, with an empty dictionary.
ArgumentDictionary parseCommandLine(const QString& text);

}  // namespace app

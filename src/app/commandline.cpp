// app/commandline.cpp — the argument text and its reader (see commandline.h).
#include "app/commandline.h"

#include "run/run.h"
#include "strings/languagestate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace app {

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

void defaultShowCritical(const QString& title, const QString& text) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        // Qt breaks lines at LF; a CR would show as a stray mark.
        QString shown = text;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QMessageBox box(QMessageBox::Critical, title, shown, QMessageBox::Ok);
        box.exec();
        return;
    }
    // Without windows (no application object yet) the message still reaches the user.
    std::fprintf(stderr, "%s\n%s\n", qUtf8Printable(title), qUtf8Printable(text));
}

[[noreturn]] void defaultEndProgram() {
    // At once: no clean-up, no further events, no log entry.
    std::_Exit(EXIT_FAILURE);
}

CommandLineFailureHooks& failureHooks() {
    static const run::Slot<CommandLineFailureHooks> hooks;
    return hooks.get();
}

}  // namespace

QString argumentText(const QStringList& argumentsAfterProgram) {
    QStringList pieces;
    pieces.reserve(argumentsAfterProgram.size());
    for (const QString& argument : argumentsAfterProgram) {
        if (argument.startsWith(u'-')) {
            pieces.push_back(argument);
            continue;
        }
        QString inner = argument;
        inner.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        pieces.push_back(QStringLiteral("\"") + inner + QStringLiteral("\""));
    }
    return pieces.join(u' ');
}

ArgumentReading readArgumentText(const QString& text) {
    ArgumentReading reading;
    if (text.size() > kMaxArgumentText) {
        reading.status = ReadStatus::TooLong;
        return reading;
    }
    bool inQuotes = false;
    bool inName = false;
    bool inValue = false;
    QString name;
    QString value;

    // Stores the pending pair under key. name and value are cleared only here: text
    // gathered into value while no name is pending stays and starts the next value.
    auto store = [&](const QString& key) {
        try {
            reading.arguments.add(key, value);
        } catch (const base::Error& error) {
            if (error.number() != applog::kDuplicateKey)
                throw;
            reading.status = ReadStatus::Duplicate;
            reading.duplicateName = name;
            return false;
        }
        name.clear();
        value.clear();
        return true;
    };

    for (const QChar c : text) {
        if (c == u'-' && !inQuotes) {
            inName = true;
            inValue = false;
            if (!name.isEmpty() && !store(name))
                return reading;
        } else if (c == u'"') {
            inQuotes = !inQuotes;
        } else if (isBlank(c) && !inQuotes) {
            // No flag is set back after a store: a second blank right after a name closes
            // the pair with an empty value and starts gathering a pending value.
            if (inName) {
                inName = false;
                inValue = true;
            } else if (!name.isEmpty() && !store(name.toLower())) {
                return reading;
            }
        } else if (inName) {
            name.append(c);
        } else if (inValue) {
            value.append(c);
        }
    }
    if (!name.isEmpty())
        store(name.toLower());
    return reading;
}

QString duplicateArgumentTitle() {
    return localize::myLoadResString(1022);
}

QString duplicateArgumentMessage(const QString& nameAsTyped) {
    return localize::myLoadResString(1044) + QStringLiteral("\r\n") +
           localize::myLoadResString(1050) + nameAsTyped + localize::myLoadResString(1007) +
           QStringLiteral("\r\n") + localize::myLoadResString(1035);
}

void setCommandLineFailureHooks(CommandLineFailureHooks hooks) {
    failureHooks() = std::move(hooks);
}

ArgumentDictionary parseCommandLine() {
    return parseCommandLine(argumentText(QCoreApplication::arguments().mid(1)));
}

ArgumentDictionary parseCommandLine(const QString& text) {
    ArgumentReading reading;
    try {
        reading = readArgumentText(text);
    } catch (...) {
        return {};  // any other failure ends the reader, unlogged, with nothing read
    }
    switch (reading.status) {
        case ReadStatus::Ok:
            return std::move(reading.arguments);
        case ReadStatus::TooLong:
            return {};
        case ReadStatus::Duplicate:
            break;
    }
    const CommandLineFailureHooks& hooks = failureHooks();
    const QString title = duplicateArgumentTitle();
    const QString message = duplicateArgumentMessage(reading.duplicateName);
    if (hooks.showCritical)
        hooks.showCritical(title, message);
    else
        defaultShowCritical(title, message);
    if (hooks.endProgram)
        hooks.endProgram();
    else
        defaultEndProgram();
    return {};
}

}  // namespace app

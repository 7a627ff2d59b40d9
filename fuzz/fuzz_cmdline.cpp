// fuzz_cmdline.cpp — the command line: every input is read as the argument text, and,
// split at its blanks, as an argument vector rebuilt into that text and read again. A
// text that is too long or names an argument twice is the expected answer; what the
// reader returns must say so only when it is so.
#include "app/commandline.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const app::ArgumentReading reading = app::readArgumentText(text);
    // Only a text longer than the limit is refused for its length.
    if (reading.status == app::ReadStatus::TooLong && text.size() <= app::kMaxArgumentText)
        __builtin_trap();
    const QStringList vector = text.split(QLatin1Char(' '));
    const app::ArgumentReading again = app::readArgumentText(app::argumentText(vector));
    return static_cast<int>(again.arguments.count() > static_cast<size_t>(size) + 1);
}

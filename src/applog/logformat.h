// applog/logformat.h — the number, date and field forms of the log's lines. Readers of the
// log (support engineers and their scripts) rely on these character for character, so each
// form is one function here, shared by the writer and its tests.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdint>

namespace applog {

// `text` right-aligned in `width` (blanks in front); a longer text is returned whole.
QString alignRight(const QString& text, int width);
// `text` left-aligned in `width` (blanks after); a longer text is returned whole.
QString alignLeft(const QString& text, int width);

// TEXT as it goes into an entry line: every entry is one line, so the control characters
// that could end it or change what a reader sees (CR, LF, tab and the other C0 controls,
// DEL, the C1 controls, the Unicode line and paragraph separators) are written as visible
// escapes: \r, \n and \t, \xHH for the other characters below U+0100, \uHHHH above. A
// trace database's texts can then never break an entry or write one of their own.
// Backslashes themselves stay as they are: the log is full of Windows paths.
QString entryText(const QString& text);

// The general form of a single-precision number: at most 7 significant digits, no trailing
// zeros, the locale's decimal separator, and the exponent form (1E+07, 1E-05) only where
// fixed notation would need more digits than that.
QString formatSingle(float value, const QLocale& locale);

// Elapsed seconds as "###0.0#####": at least one integer digit, no grouping, one to six
// decimals (0 → 0.0, 1.25 → 1.25, 0.015625 → 0.015625, more decimals rounded to six).
QString formatElapsed(double seconds, const QLocale& locale);

// Bytes as megabytes (1 MB = 1,000,000 bytes) in the form "##0.#": one decimal at most and
// the separator always written, so 12 MB is "12." and a third of a megabyte "0.3".
QString formatMegabytesTenths(uint64_t bytes, const QLocale& locale);

// Bytes as whole megabytes in the form "###,###": rounded, grouped with the locale's group
// separator, and an empty text when the value rounds to 0.
QString formatMegabytesGrouped(uint64_t bytes, const QLocale& locale);

// The general date-and-time form: the locale's short date with a four-digit year and its
// long time without the time zone ("3/14/2005 3:04:05 PM" in the United States). As in the
// general form the log's readers know, a time of exactly midnight shows the date alone.
QString formatGeneralDateTime(const QDateTime& when, const QLocale& locale);

// A version text such as "1.02.0005" as plain decimal integers, major.minor.revision:
// "1.2.5". Missing parts are 0; parts after the third are not written.
QString formatVersion(const QString& version);

}  // namespace applog

// applog/logformat.cpp — the forms of logformat.h.
#include "applog/logformat.h"

#include <QStringList>

#include <algorithm>

#include <cstdio>
#include <string>

namespace applog {

QString alignRight(const QString& text, int width) {
    if (text.size() >= width)
        return text;
    return QString(width - text.size(), u' ') + text;
}

QString alignLeft(const QString& text, int width) {
    if (text.size() >= width)
        return text;
    return text + QString(width - text.size(), u' ');
}

namespace {

bool breaksAnEntry(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

}  // namespace

QString entryText(const QString& text) {
    const auto first = std::find_if(text.cbegin(), text.cend(),
                                    [](QChar c) { return breaksAnEntry(c.unicode()); });
    if (first == text.cend())
        return text;  // nearly every entry: no copy
    QString out(text.cbegin(), first - text.cbegin());
    out.reserve(text.size() + 8);
    for (auto it = first; it != text.cend(); ++it) {
        const char16_t c = it->unicode();
        if (!breaksAnEntry(c)) {
            out += *it;
        } else if (c == u'\r') {
            out += QStringLiteral("\\r");
        } else if (c == u'\n') {
            out += QStringLiteral("\\n");
        } else if (c == u'\t') {
            out += QStringLiteral("\\t");
        } else if (c < 0x100) {
            out += QStringLiteral("\\x") +
                   QStringLiteral("%1").arg(static_cast<uint>(c), 2, 16, QChar(u'0')).toUpper();
        } else {
            out += QStringLiteral("\\u") +
                   QStringLiteral("%1").arg(static_cast<uint>(c), 4, 16, QChar(u'0')).toUpper();
        }
    }
    return out;
}

namespace {

// Puts the locale's decimal separator in place of the C library's point.
QString localiseDecimal(const std::string& text, const QLocale& locale) {
    QString result = QString::fromStdString(text);
    result.replace(u'.', locale.decimalPoint());
    return result;
}

// Drops trailing zeros of a fixed-notation number, keeping `keep` decimals at least; with
// keep 0 a bare decimal point goes too.
std::string trimDecimals(std::string text, size_t keep) {
    const size_t point = text.find('.');
    if (point == std::string::npos)
        return text;
    size_t end = text.size();
    while (end > point + 1 + keep && text[end - 1] == '0')
        --end;
    if (end == point + 1)
        --end;
    return text.substr(0, end);
}

std::string printed(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

QString formatSingle(float value, const QLocale& locale) {
    // %G picks fixed notation exactly when the exponent lies in [-5, 7), the range in which
    // the general form of a single writes plain digits.
    const std::string text = printed("%.7G", static_cast<double>(value));
    const size_t e = text.find('E');
    if (e == std::string::npos)
        return localiseDecimal(trimDecimals(text, 0), locale);
    // Exponent form as "1E+07": mantissa without trailing zeros, sign, at least two digits.
    std::string digits = text.substr(e + 2);
    while (digits.size() > 2 && digits[0] == '0')
        digits.erase(0, 1);
    return localiseDecimal(trimDecimals(text.substr(0, e), 0) + "E" + text[e + 1] + digits, locale);
}

QString formatElapsed(double seconds, const QLocale& locale) {
    const std::string text = trimDecimals(printed("%.6f", seconds), 1);
    // A value that rounds to zero from below is still zero, not "-0.0".
    return localiseDecimal(text == "-0.0" ? std::string("0.0") : text, locale);
}

QString formatMegabytesTenths(uint64_t bytes, const QLocale& locale) {
    // Integer arithmetic rounds half up exactly; 12,050,000 bytes is 12.1, not 12.0.
    const uint64_t tenths = (bytes + 50'000) / 100'000;
    QString result = QString::number(tenths / 10) + locale.decimalPoint();
    if (tenths % 10 != 0)
        result += QString::number(tenths % 10);
    return result;
}

QString formatMegabytesGrouped(uint64_t bytes, const QLocale& locale) {
    const uint64_t whole = (bytes + 500'000) / 1'000'000;
    if (whole == 0)
        return QString();
    const QString digits = QString::number(whole);
    QString result;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            result += locale.groupSeparator();
        result += digits[i];
    }
    return result;
}

namespace {

// Removes the time-zone letters ('t') that lie outside quoted literals.
QString withoutTimeZone(const QString& format) {
    QString result;
    bool quoted = false;
    for (QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        result += c;
    }
    return result.simplified();
}

// The short date with a two-digit year widened to four digits.
QString withFullYear(const QString& format) {
    if (format.contains(QStringLiteral("yyyy")))
        return format;
    QString result = format;
    result.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return result;
}

}  // namespace

QString formatGeneralDateTime(const QDateTime& when, const QLocale& locale) {
    const QString date =
        locale.toString(when.date(), withFullYear(locale.dateFormat(QLocale::ShortFormat)));
    const QTime time = when.time();
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0)
        return date;
    return date + u' ' +
           locale.toString(time, withoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
}

QString formatVersion(const QString& version) {
    const QStringList parts = version.split(u'.');
    QStringList numbers;
    for (int i = 0; i < 3; ++i) {
        const qlonglong n = i < parts.size() ? parts[i].trimmed().toLongLong() : 0;
        numbers << QString::number(n);
    }
    return numbers.join(u'.');
}

}  // namespace applog

// applog/dumpviews.cpp — default text forms of dictionary keys and values.
#include "applog/dumpviews.h"

#include "applog/logformat.h"
#include "base/convert.h"

#include <cstdio>

namespace applog {

QString logText(const QString& value, const QLocale&) {
    return value;
}

QString logText(std::string_view value, const QLocale&) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

QString logText(const char* value, const QLocale&) {
    return value == nullptr ? QString() : QString::fromUtf8(value);
}

QString logText(bool value, const QLocale&) {
    // As the recordset's text of a row writes a Yes/No value, so the dumps of one log agree.
    const std::string_view text = base::yesNoText(value, base::YesNoText::VariantName);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString logText(long long value, const QLocale&) {
    return QString::number(value);
}

QString logText(unsigned long long value, const QLocale&) {
    return QString::number(value);
}

QString logText(float value, const QLocale& locale) {
    return formatSingle(value, locale);
}

QString logText(double value, const QLocale& locale) {
    // The general form of a double: 15 significant digits, no trailing zeros.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15G", value);
    QString text = QString::fromLatin1(buffer);
    const qsizetype exponent = text.indexOf(u'E');
    QString mantissa = exponent < 0 ? text : text.left(exponent);
    if (mantissa.contains(u'.')) {
        while (mantissa.endsWith(u'0'))
            mantissa.chop(1);
        if (mantissa.endsWith(u'.'))
            mantissa.chop(1);
    }
    text = exponent < 0 ? mantissa : mantissa + text.mid(exponent);
    text.replace(u'.', locale.decimalPoint());
    return text;
}

QString logText(const QVariant& value, const QLocale& locale) {
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
        case QMetaType::Bool:
            return logText(value.toBool(), locale);
        case QMetaType::Float:
            return logText(value.toFloat(), locale);
        case QMetaType::Double:
            return logText(value.toDouble(), locale);
        default:
            return value.toString();
    }
}

}  // namespace applog

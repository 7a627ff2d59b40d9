// applog/dumpviews.h — what the log's object dumps read from a recordset and a command, and
// the default text form of the values a dictionary dump writes. The data-access objects
// plug in through a small adapter of these two views, so the log does not depend on them.
#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

#include <concepts>
#include <optional>
#include <string>
#include <string_view>

namespace applog {

// A recordset as the dump walks it: from the current row to the end, fields in order.
class RecordsetView {
  public:
    virtual ~RecordsetView() = default;
    virtual bool isOpen() const = 0;
    virtual bool isBOF() const = 0;  // before the first row (also true of an empty one)
    virtual bool isEOF() const = 0;  // after the last row (also true of an empty one)
    virtual int fieldCount() const = 0;
    virtual QString fieldName(int index) const = 0;
    // The value of a field of the current row in its default text form; nothing for null.
    virtual std::optional<QString> fieldText(int index) const = 0;
    virtual void moveNext() = 0;
};

// A database command as the dump shows it: its text and its parameters in order.
class CommandView {
  public:
    virtual ~CommandView() = default;
    virtual QString commandText() const = 0;
    virtual int parameterCount() const = 0;
    virtual QString parameterName(int index) const = 0;
    virtual std::optional<QString> parameterText(int index) const = 0;  // nothing for null
};

// Default text forms of dictionary keys and values. A null value (an empty optional, an
// invalid variant) adds nothing. Numbers use the general form, with the locale's decimal
// separator; Booleans are written True and False.
QString logText(const QString& value, const QLocale& locale);
QString logText(std::string_view value, const QLocale& locale);  // UTF-8
QString logText(const char* value, const QLocale& locale);
QString logText(bool value, const QLocale& locale);
QString logText(long long value, const QLocale& locale);
QString logText(unsigned long long value, const QLocale& locale);
QString logText(float value, const QLocale& locale);
QString logText(double value, const QLocale& locale);
QString logText(const QVariant& value, const QLocale& locale);

inline QString logText(const std::string& value, const QLocale& locale) {
    return logText(std::string_view(value), locale);
}

template <std::signed_integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, long long>) QString
    logText(T value, const QLocale& locale) {
    return logText(static_cast<long long>(value), locale);
}

template <std::unsigned_integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, unsigned long long>) QString
    logText(T value, const QLocale& locale) {
    return logText(static_cast<unsigned long long>(value), locale);
}

template <class T>
QString logText(const std::optional<T>& value, const QLocale& locale) {
    return value ? logText(*value, locale) : QString();
}

}  // namespace applog

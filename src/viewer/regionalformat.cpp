// viewer/regionalformat.cpp — the regional text form of values (contract in
// regionalformat.h): the locale's patterns split once into fields, then filled per value.
#include "viewer/regionalformat.h"

#include <QString>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace viewer {

namespace {

std::string utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void appendUnsigned(uint64_t value, int width, std::string& out) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    for (auto n = end - digits; n < width; ++n)
        out += '0';
    out.append(digits, end);
}

// A pattern of the locale's date and time formats, split into fields and literal text.
// The time zone ("t") is left out: a trace's time is the collecting machine's local time.
template <typename Token>
std::vector<Token> parsePattern(const QString& pattern) {
    std::vector<Token> tokens;
    auto literal = [&](const QString& text) {
        if (!tokens.empty() && tokens.back().kind == Token::Literal)
            tokens.back().text += utf8(text);
        else
            tokens.push_back(Token{Token::Literal, 1, utf8(text), false, false});
    };
    bool twelveHour = false;
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\'')) {
            if (i + 1 < n && pattern[i + 1] == QLatin1Char('\'')) {
                literal(QStringLiteral("'"));
                i += 2;
                continue;
            }
            QString text;
            qsizetype j = i + 1;
            for (; j < n; ++j) {
                if (pattern[j] == QLatin1Char('\'')) {
                    if (j + 1 < n && pattern[j + 1] == QLatin1Char('\'')) {
                        text += QLatin1Char('\'');
                        ++j;
                        continue;
                    }
                    break;
                }
                text += pattern[j];
            }
            literal(text);
            i = j + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < n && pattern[i + run] == c)
            ++run;
        const int width = static_cast<int>(std::min<qsizetype>(run, 4));
        Token t;
        switch (c.unicode()) {
            case 'd':
                t = width >= 3 ? Token{Token::DayName, 1, {}, false, width == 4}
                               : Token{Token::Day, width, {}, false, false};
                break;
            case 'M':
                t = width >= 3 ? Token{Token::MonthName, 1, {}, false, width == 4}
                               : Token{Token::Month, width, {}, false, false};
                break;
            case 'y':
                // Always the whole year: a two-digit year would make the file ambiguous.
                t = Token{Token::Year, 4, {}, false, false};
                break;
            case 'h':
                t = Token{Token::Hour12, std::min(width, 2), {}, false, false};
                break;
            case 'H':
                t = Token{Token::Hour24, std::min(width, 2), {}, false, false};
                break;
            case 'm':
                t = Token{Token::Minute, std::min(width, 2), {}, false, false};
                break;
            case 's':
                t = Token{Token::Second, std::min(width, 2), {}, false, false};
                break;
            case 'z':
                t = Token{Token::Millisecond, width >= 3 ? 3 : 1, {}, false, false};
                break;
            case 'A':
            case 'a':
                twelveHour = true;
                tokens.push_back(Token{Token::AmPm, 1, {}, c == QLatin1Char('a'), false});
                i += (i + 1 < n &&
                      (pattern[i + 1] == QLatin1Char('P') || pattern[i + 1] == QLatin1Char('p')))
                         ? 2
                         : 1;
                continue;
            case 't':
                i += run;
                continue;
            default:
                literal(pattern.mid(i, run));
                i += run;
                continue;
        }
        tokens.push_back(t);
        i += run;
    }
    // "h" is the 12-hour clock only beside an AM/PM marker.
    if (!twelveHour)
        for (Token& t : tokens)
            if (t.kind == Token::Hour12)
                t.kind = Token::Hour24;
    // What the time zone leaves behind: empty brackets and blanks at either end.
    for (Token& t : tokens) {
        if (t.kind != Token::Literal)
            continue;
        for (const char* empty : {"( )", "()", "[ ]", "[]"})
            for (size_t at; (at = t.text.find(empty)) != std::string::npos;)
                t.text.erase(at, std::strlen(empty));
    }
    auto blank = [](char ch) { return ch == ' ' || ch == '\t'; };
    if (!tokens.empty() && tokens.back().kind == Token::Literal)
        while (!tokens.back().text.empty() && blank(tokens.back().text.back()))
            tokens.back().text.pop_back();
    if (!tokens.empty() && tokens.front().kind == Token::Literal)
        while (!tokens.front().text.empty() && blank(tokens.front().text.front()))
            tokens.front().text.erase(0, 1);
    std::erase_if(tokens,
                  [](const Token& t) { return t.kind == Token::Literal && t.text.empty(); });
    return tokens;
}

}  // namespace

RegionalFormat::RegionalFormat(const QLocale& locale)
    : date_(parsePattern<Token>(locale.dateFormat(QLocale::ShortFormat))),
      time_(parsePattern<Token>(locale.timeFormat(QLocale::LongFormat))),
      decimalPoint_(utf8(locale.decimalPoint())),
      minus_(utf8(locale.negativeSign())),
      am_(utf8(locale.amText())),
      pm_(utf8(locale.pmText())),
      amLower_(utf8(locale.amText().toLower())),
      pmLower_(utf8(locale.pmText().toLower())) {
    for (int m = 0; m < 12; ++m) {
        monthShort_[m] = utf8(locale.monthName(m + 1, QLocale::ShortFormat));
        monthLong_[m] = utf8(locale.monthName(m + 1, QLocale::LongFormat));
    }
    for (int d = 0; d < 7; ++d) {
        dayShort_[d] = utf8(locale.dayName(d + 1, QLocale::ShortFormat));
        dayLong_[d] = utf8(locale.dayName(d + 1, QLocale::LongFormat));
    }
}

void RegionalFormat::append(const ado::RowStore& store, size_t row, size_t column,
                            std::string& out) const {
    if (store.isNull(row, column))
        return;
    switch (store.fields()[column].kind) {
        case ado::CellKind::Date:
            appendDate(store.number(row, column), out);
            return;
        case ado::CellKind::Byte:
        case ado::CellKind::Integer:
        case ado::CellKind::Long: {
            const auto value = static_cast<int64_t>(store.number(row, column));
            if (value < 0)
                out += minus_;
            appendUnsigned(
                value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value), 1,
                out);
            return;
        }
        case ado::CellKind::Currency:
        case ado::CellKind::Single:
        case ado::CellKind::Double:
        case ado::CellKind::Decimal: {
            std::string text;
            store.appendText(row, column, text);
            appendNumberText(text, out);
            return;
        }
        default:
            store.appendText(row, column, out);
    }
}

void RegionalFormat::appendNumberText(std::string_view text, std::string& out) const {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '.')
            out += decimalPoint_;
        else if (text[i] == '-' && i == 0)
            out += minus_;
        else
            out += text[i];
    }
}

void RegionalFormat::appendDate(double days, std::string& out) const {
    // Whole seconds, rounded: half a second further along the time of day (for dates
    // before 1899-12-30 the time still counts forward, away from zero).
    base::CivilTime t;
    if (!base::toCivilTime(base::DateTime{days + (days < 0 ? -0.5 : 0.5) / 86400.0}, t)) {
        std::string text = base::formatDateTime(base::DateTime{days});
        if (text.empty()) {
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.15G", days);
            text = buf;
        }
        out += text;
        return;
    }
    t.millisecond = 0;
    const bool hasDate = !(t.year == 1899 && t.month == 12 && t.day == 30);
    const bool hasTime = t.hour != 0 || t.minute != 0 || t.second != 0;
    const int64_t sinceEpoch = base::serialDay(t.year, t.month, t.day) - base::kUnixEpochSerialDay;
    const auto weekday = static_cast<unsigned>(((sinceEpoch % 7) + 7 + 3) % 7);  // Monday 0
    if (hasDate)
        appendTokens(date_, t, weekday, out);
    if (hasTime || !hasDate) {
        if (hasDate)
            out += ' ';
        appendTokens(time_, t, weekday, out);
    }
}

void RegionalFormat::appendTokens(const std::vector<Token>& tokens, const base::CivilTime& t,
                                  unsigned weekday, std::string& out) const {
    for (const Token& token : tokens) {
        switch (token.kind) {
            case Token::Literal:
                out += token.text;
                break;
            case Token::Day:
                appendUnsigned(t.day, token.width, out);
                break;
            case Token::DayName:
                out += token.longName ? dayLong_[weekday] : dayShort_[weekday];
                break;
            case Token::Month:
                appendUnsigned(t.month, token.width, out);
                break;
            case Token::MonthName:
                out += token.longName ? monthLong_[t.month - 1] : monthShort_[t.month - 1];
                break;
            case Token::Year:
                if (t.year < 0)
                    out += minus_;
                appendUnsigned(static_cast<uint64_t>(std::abs(t.year)), 4, out);
                break;
            case Token::Hour24:
                appendUnsigned(t.hour, token.width, out);
                break;
            case Token::Hour12:
                appendUnsigned(t.hour % 12 == 0 ? 12 : t.hour % 12, token.width, out);
                break;
            case Token::Minute:
                appendUnsigned(t.minute, token.width, out);
                break;
            case Token::Second:
                appendUnsigned(t.second, token.width, out);
                break;
            case Token::Millisecond:
                appendUnsigned(t.millisecond, token.width, out);
                break;
            case Token::AmPm:
                out +=
                    t.hour < 12 ? (token.lower ? amLower_ : am_) : (token.lower ? pmLower_ : pm_);
                break;
        }
    }
}

}  // namespace viewer

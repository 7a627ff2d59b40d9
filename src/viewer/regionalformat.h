// viewer/regionalformat.h — the text form of a value in the user's regional settings, the
// one way the grid shows and the export writes dates and numbers.
#pragma once

#include "ado/rowstore.h"
#include "base/calendar.h"
#include "base/valuetext.h"

#include <QLocale>

#include <string>
#include <string_view>
#include <vector>

namespace viewer {

// The text form of values as the user's regional settings write them, prepared once from
// a locale: dates in its short date form (with a four-digit year) and its time form with
// seconds (the time left out at midnight, the date on 1899-12-30, as the general date
// form does), numbers in decimal with its decimal point and minus sign, digits 0 to 9.
// Text, Yes/No and GUID values keep the data layer's text form.
class RegionalFormat {
  public:
    explicit RegionalFormat(const QLocale& locale = QLocale());

    // Appends the cell (nothing for a null) to OUT, as UTF-8.
    void append(const ado::RowStore& store, size_t row, size_t column, std::string& out) const;

  private:
    struct Token {
        enum Kind : char {
            Literal,
            Day,
            DayName,
            Month,
            MonthName,
            Year,
            Hour24,
            Hour12,
            Minute,
            Second,
            Millisecond,
            AmPm
        } kind = Literal;
        int width = 1;
        std::string text;  // Literal: the text; AmPm, DayName, MonthName: unused
        bool lower = false;
        bool longName = false;
    };

    void appendDate(double days, std::string& out) const;
    void appendTokens(const std::vector<Token>& tokens, const base::CivilTime& t, unsigned weekday,
                      std::string& out) const;
    void appendNumberText(std::string_view text, std::string& out) const;

    std::vector<Token> date_;
    std::vector<Token> time_;
    std::string decimalPoint_;
    std::string minus_;
    std::string am_, pm_, amLower_, pmLower_;
    std::string monthShort_[12], monthLong_[12];
    std::string dayShort_[7], dayLong_[7];  // Monday first
};

}  // namespace viewer

// viewer/exportdata.h — File ▸ Export Data: the rows of the trace recordset, in the order
// the grid shows them, to a tab-separated text file, and the regional text form of a
// value that the file is written in.
//
// The file: a header line of the recordset's field names, then the rows, fields joined
// by TAB, each row ended by CR LF, nulls empty, values unquoted and unescaped (a trace
// holding a TAB or a line break is written as it is). Rows go out 100 at a time as one
// block of text, each block followed by one more CR LF (an empty line). Dates and
// numbers are in the user's regional form; the text is in the locale's encoding.
//
// The file is written beside the chosen one under a temporary name and renamed over it
// only once every row is written, so a failed export leaves neither a half file nor a
// damaged old one; the status bar says "Export complete (" only for a file really written.
//
// Between batches the export pauses (100 ms on a machine where the server product runs,
// otherwise 1 ms) and lets pending window events run, so the user goes on working. It
// reads its own cursor, a clone of the trace recordset with the same order, so a later
// sort, filter or reload does not change what it writes.
#pragma once

#include "ado/rowstore.h"
#include "jet/valuetext.h"

#include <QLocale>
#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QFileDialog;

namespace viewer {

// What the export uses of the windows above this module and of the machine; the start-up
// installs the real ones. An empty member does nothing (runSaveDialog: the dialog's exec).
struct ExportHooks {
    // Shows the prepared save dialog; true when the user chose a file.
    std::function<bool(QFileDialog& dialog)> runSaveDialog;
    // The status window: its text and progress bar.
    std::function<void(const QString& text, bool showProgress)> displayStatus;
    std::function<void()> hideStatus;
    std::function<void(int maximum)> setProgressMaximum;
    std::function<void(int value)> setProgressValue;
    // Whether the server product is installed here, read as the export starts.
    std::function<bool()> runningOnServer;
    // The pause after each batch; empty: the thread sleeps that long.
    std::function<void(int milliseconds)> pause;
};
void setExportHooks(ExportHooks hooks);

// The menu command ("[frmMain]mnuExportData_Click"): the save dialog, then the export of
// the trace recordset of gDiags to the chosen file. Failures are logged, never thrown.
void mnuExportData_Click();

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
    void appendTokens(const std::vector<Token>& tokens, const jet::CivilTime& t, unsigned weekday,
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

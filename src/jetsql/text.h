// jetsql/text.h — text rules of Jet's General sort order as the SQL layer applies them:
// case folding for comparison and grouping, and the decimal text of values for `&`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "jet/value.h"

namespace jetsql {

// Folds UTF-8 text for comparison and grouping, with the engine's name folding. Jet's
// General sort order ignores letter case, so "Mail" = "MAIL"; accents are not ignored
// ("é" <> "e"), since Jet tells accented letters from plain ones too: only case pairs are
// mapped (ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic).
std::string foldCase(std::string_view text);
void foldCaseInto(std::string_view text, std::string& out);

// Equality of texts as Jet's = sees it: letter case ignored.
bool textEqual(std::string_view a, std::string_view b);

// Orders two texts for <, <=, > and >=: equal as textEqual, otherwise by code point of
// the folded text. (ORDER BY uses the engine's General sort keys instead, which also
// give punctuation its General weight.)
int compareText(std::string_view a, std::string_view b);

// The text a value contributes to `&` and to a Text column: numbers in decimal (as
// Jet's CStr writes them: no leading blank, up to 15 significant digits), Yes/No as
// -1 / 0 (Jet stores True as -1), dates in the US general date form. Null gives "".
std::string valueToText(const jet::Value& v);

// Appends valueToText(v) to out without a temporary for the common text case.
void appendValueText(const jet::Value& v, std::string& out);

// Formats a double as Jet's CStr does for the invariant locale ("2.5", "-1", "1E+20").
std::string formatDouble(double d);

// Formats a serial date (days since 1899-12-30) as "M/D/YYYY h:mm:ss AM"; the time part
// is left out at midnight and the date part on 1899-12-30, as Jet's general date does.
std::string formatDate(double days);

// Reads a date or a time as Jet SQL writes them, in its US form whatever the locale:
// "m/d/yyyy [h:mm[:ss] [AM|PM]]", "yyyy-mm-dd [hh:mm[:ss]]", or a time alone,
// "h:mm[:ss] [AM|PM]", which is that time on day 0 (12/30/1899), as Jet stores one. Gives
// the serial date (days since 1899-12-30, the time as its fraction); false for anything
// else (a month 13, a minute 60, a year before 100).
bool parseDateText(std::string_view text, double& serial);

// Reads decimal text ("-12.34567", "1E3", blanks around it allowed) as a Currency value
// (× 10,000) exactly, digit by digit, with no Double in between: Currency is a 64-bit
// integer, and its ends (922337203685477.5807, -922337203685477.5808) have more digits
// than a Double holds. Places past the fourth are rounded half to even, as Jet's CCur
// rounds them.
enum class CurrencyText { Ok, NotANumber, OutOfRange };
CurrencyText parseCurrencyText(std::string_view text, int64_t& scaled);

// Reads a whole or fractional decimal number without exponent as a Decimal of exactly its
// digits (scale = the places written); false for other text or more than 28 digits.
bool parseDecimalText(std::string_view text, jet::Decimal& out);

// Reads a GUID as Jet writes it, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (the braces may
// be left out, hex digits in either case) into its stored bytes.
bool parseGuidText(std::string_view text, jet::Guid& out);

// S without the blanks and tabs around it, as Jet reads a number from text and the
// provider reads the items of a sort list.
// Inline: the evaluator calls it for every text it reads as a number.
inline std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

}  // namespace jetsql

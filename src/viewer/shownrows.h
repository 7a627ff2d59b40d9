// viewer/shownrows.h — what the grid shows, taken at one moment, for the commands that act
// on "the rows shown": the export and Copy. The rows are those the grid holds after the
// kind filter, the text filter and "Bookmarked rows only" (or only the selected ones), in
// the grid's order; the columns are the grid's, in the order the user has dragged them to,
// without a hidden one. The rows are named by their place in the recordset's storage,
// which is shared, so a snapshot stays right through a later sort, filter or reload.
//
// The text forms of such rows, one way for each:
// - Export: fields joined by TAB, each row ended by CR LF, values unquoted and unescaped
//   (a trace holding a TAB or a line break is written as it is: the export file's form);
// - Tsv: the same, but a field holding a TAB, CR, LF or a double quote is put in double
//   quotes, its quotes doubled, as spreadsheets read tab-separated text, so that a pasted
//   row stays one row;
// - Csv: fields joined by commas, quoted likewise where they hold a comma too.
// Each begins with a heading line of the field names in the same form.
#pragma once

#include "viewer/regionalformat.h"

#include "ado/rowstore.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ado {
class Recordset;
}

namespace viewer {

class TraceGrid;

struct ShownRows {
    std::shared_ptr<const ado::RowStore> store;
    std::vector<uint32_t> storeRows;  // in the grid's order
    std::vector<size_t> fields;       // in the grid's column order
    std::vector<std::string> names;   // the fields' names, in that order
    size_t size() const { return storeRows.size(); }
};

// The rows GRID shows (SELECTED_ONLY: its selected rows, else its current one), in its
// order, with its columns. Empty when it shows no recordset.
ShownRows shownRows(const TraceGrid& grid, bool selectedOnly = false);
// Every row of RS in its order, every field in query order (no grid shows RS).
ShownRows allRows(const ado::Recordset& rs);
// The rows at POSITIONS (0-based, in the order given) of RS, every field in query order.
ShownRows rowsAt(const ado::Recordset& rs, const std::vector<long>& positions);

enum class TextForm { Export, Tsv, Csv };

// The heading line of ROWS in FORM, ended by CR LF.
std::string headingText(const ShownRows& rows, TextForm form);
// Rows [FROM, TO) of ROWS in FORM, each ended by CR LF, appended to OUT.
void appendRowsText(const ShownRows& rows, size_t from, size_t to, TextForm form,
                    const RegionalFormat& format, std::string& out);
// The heading and every row, for the clipboard.
QString rowsText(const ShownRows& rows, TextForm form);
// What joins the fields of a row in FORM (a comma for Csv, else a TAB).
char fieldSeparator(TextForm form);
// FIELD appended to OUT as FORM writes it (quoted where it must be).
void appendField(std::string_view field, TextForm form, std::string& out);
// ROWS on the clipboard in FORM (Tsv or Csv), as plain text and under the form's own type
// (text/tab-separated-values, text/csv) for the programs that ask for it.
void copyRows(const ShownRows& rows, TextForm form);
// TEXT, made by rowsText in FORM (a job's, for many rows), on the clipboard likewise.
void copyText(const QString& text, TextForm form);

}  // namespace viewer

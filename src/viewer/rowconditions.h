// viewer/rowconditions.h — what narrows the rows the grid shows besides the kind filter's
// SQL and the text filter: "Bookmarked rows only", a time range, and conditions on a
// column's value ("Show only rows with this CallId", "Hide rows with this Process").
//
// They are tested per store row on what the row store holds in memory (the date, the short
// texts and numbers), never on the file, so a change applies at once and without reloading
// the trace recordset; the grid combines their test with the text filter's (TraceGrid's row
// subset). A time range holds both its ends; a value condition compares the stored value
// itself (the UTF-8 of a text, the number of a number, or null), so "this CallId" in a view
// of several databases is that CallId in every one of them.
//
// Go to a moment: with the rows sorted by date (ascending), the first row shown at or after
// the moment; descending, the last row at or after it (the one nearest the moment from
// above); in any other order the row nearest by date. Dates are Jet's day numbers (days
// from 1899-12-30, the time as the fraction), as the row store keeps them.
#pragma once

#include "ado/rowstore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ado {
class Recordset;
}

namespace viewer {

class Bookmarks;
class TraceGridModel;

// Jet's day number of a date-time the user chose (local, to the second) and back.
double jetDaysOf(const QDateTime& moment);
QDateTime dateTimeOfJetDays(double days);

struct TimeRange {
    double from = 0;  // Jet day numbers, both ends included
    double to = 0;
};

// "Show only rows with" (keep) or "Hide rows with" (not keep) a value of a field.
struct ValueCondition {
    QString field;      // the recordset's field name (CallId, Port, Process, Source, Component)
    QString shownText;  // the value as the grid shows it, for the condition's wording
    bool keep = true;
    bool null = false;
    ado::CellKind kind = ado::CellKind::Text;
    std::string bytes;  // a text's UTF-8
    double number = 0;  // a number's value

    // The condition on the value of FIELD in store row ROW of RS (false when RS has no such
    // field or the row is out of its range).
    static std::optional<ValueCondition> ofCell(const ado::Recordset& rs, size_t storeRow,
                                                const QString& field, const QString& shownText,
                                                bool keep);
    bool sameAs(const ValueCondition& other) const;
};

class RowConditions {
    Q_DECLARE_TR_FUNCTIONS(RowConditions)

  public:
    bool bookmarkedOnly = false;
    std::optional<TimeRange> range;
    std::vector<ValueCondition> values;

    bool empty() const { return !bookmarkedOnly && !range && values.empty(); }
    // The test of a store row of RS, or null when nothing narrows the rows. The test reads
    // RS's row store (shared, so that a test still held after RS closed stays sound) and
    // MARKS (which must outlive it); it is run on the user-interface thread.
    std::function<bool(size_t storeRow)> keeper(const ado::Recordset& rs,
                                                const Bookmarks* marks) const;
    // Adds CONDITION, replacing one on the same field and value.
    void add(ValueCondition condition);
    // The wording of the time range and of value condition I, as the grid's chips and the
    // filter's wording show them.
    QString rangeWording() const;
    QString valueWording(size_t i) const;
    // Every condition's wording, joined for the position panel and the export heading;
    // empty when there is none but "Bookmarked rows only".
    QString wording() const;
};

// The model row to show for MOMENT (Jet days) among the rows MODEL shows, by the rule at
// the top; -1 when it shows none.
int rowAtMoment(const TraceGridModel& model, double moment);

}  // namespace viewer

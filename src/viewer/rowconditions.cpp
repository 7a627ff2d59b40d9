// viewer/rowconditions.cpp — the rows' narrowing conditions and going to a moment.
#include "viewer/rowconditions.h"

#include "viewer/bookmarks.h"
#include "viewer/tracegridmodel.h"

#include "ado/recordset.h"
#include "base/calendar.h"

#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <memory>

namespace viewer {

namespace {

constexpr double kSecondsPerDay = 86400.0;

// A Jet date holds no time zone: its calendar fields are shown as they are, so the
// date-times the user picks are taken as plain fields too (UTC, which has no gaps).
QDateTime fieldsOf(const base::CivilTime& t) {
    return QDateTime(QDate(t.year, static_cast<int>(t.month), static_cast<int>(t.day)),
                     QTime(static_cast<int>(t.hour), static_cast<int>(t.minute),
                           static_cast<int>(t.second), static_cast<int>(t.millisecond)),
                     Qt::UTC);
}

bool isNumber(ado::CellKind kind) {
    switch (kind) {
        case ado::CellKind::Text:
        case ado::CellKind::Binary:
        case ado::CellKind::Guid:
            return false;
        default:
            return true;
    }
}


}  // namespace

double jetDaysOf(const QDateTime& moment) {
    const QDate d = moment.date();
    const QTime t = moment.time();
    const double day = static_cast<double>(
        base::serialDay(d.year(), static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day())));
    const double seconds = t.hour() * 3600.0 + t.minute() * 60.0 + t.second() + t.msec() / 1000.0;
    // Before 1899-12-30 the fraction still counts forward from midnight (-1.25 is
    // 1899-12-29 06:00), so the day's number loses the time's part there.
    return day >= 0 ? day + seconds / kSecondsPerDay : day - seconds / kSecondsPerDay;
}

QDateTime dateTimeOfJetDays(double days) {
    base::CivilTime t;
    if (!base::toCivilTime(base::DateTime{days}, t))
        return {};
    return fieldsOf(t);
}

std::optional<ValueCondition> ValueCondition::ofCell(const ado::Recordset& rs, size_t storeRow,
                                                     const QString& field,
                                                     const QString& shownText, bool keep) {
    if (!rs.isOpen())
        return std::nullopt;
    const int column = rs.fieldIndex(field.toStdString());
    const ado::RowStore& store = rs.store();
    if (column < 0 || storeRow >= store.published())
        return std::nullopt;
    const auto col = static_cast<size_t>(column);
    ValueCondition c;
    c.field = QString::fromStdString(rs.fields()[col].name);
    c.shownText = shownText;
    c.keep = keep;
    c.kind = rs.fields()[col].kind;
    c.null = store.isNull(storeRow, col);
    if (!c.null) {
        if (isNumber(c.kind))
            c.number = store.number(storeRow, col);
        else
            c.bytes = std::string(store.bytes(storeRow, col));
    }
    return c;
}

bool ValueCondition::sameAs(const ValueCondition& other) const {
    return field.compare(other.field, Qt::CaseInsensitive) == 0 && null == other.null &&
           bytes == other.bytes && number == other.number;
}

std::function<bool(size_t)> RowConditions::keeper(const ado::Recordset& rs,
                                                  const Bookmarks* marks) const {
    if (empty() || !rs.isOpen())
        return nullptr;
    struct Test {
        size_t column;
        ValueCondition condition;
    };
    std::vector<Test> tests;
    for (const ValueCondition& c : values) {
        const int column = rs.fieldIndex(c.field.toStdString());
        if (column >= 0)
            tests.push_back({static_cast<size_t>(column), c});
        else if (c.keep)
            return [](size_t) { return false; };  // no row has a value of a missing field
    }
    const int dateColumn = rs.fieldIndex("Date");
    std::optional<TimeRange> within = range;
    if (within && dateColumn < 0)
        return [](size_t) { return false; };
    const bool bookmarkedOnlyToo = bookmarkedOnly && marks;
    return [store = rs.sharedStore(), marks, bookmarkedOnlyToo, within,
            date = static_cast<size_t>(std::max(dateColumn, 0)),
            tests = std::move(tests)](size_t row) {
        if (bookmarkedOnlyToo && !marks->bookmarked(row))
            return false;
        if (within) {
            if (store->isNull(row, date))
                return false;
            const double d = store->number(row, date);
            if (d < within->from || d > within->to)
                return false;
        }
        for (const Test& t : tests) {
            const ValueCondition& c = t.condition;
            const bool null = store->isNull(row, t.column);
            bool same = null == c.null;
            if (same && !null)
                same = isNumber(c.kind) ? store->number(row, t.column) == c.number
                                        : store->bytes(row, t.column) == c.bytes;
            if (same != c.keep)
                return false;
        }
        return true;
    };
}

void RowConditions::add(ValueCondition condition) {
    for (ValueCondition& c : values) {
        if (c.sameAs(condition)) {
            c = std::move(condition);
            return;
        }
    }
    values.push_back(std::move(condition));
}

QString RowConditions::rangeWording() const {
    if (!range)
        return {};
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    return tr("From %1 to %2")
        .arg(dateTimeOfJetDays(range->from).toString(format),
             dateTimeOfJetDays(range->to).toString(format));
}

QString RowConditions::valueWording(size_t i) const {
    if (i >= values.size())
        return {};
    const ValueCondition& c = values[i];
    const QString value = c.null ? tr("(empty)") : c.shownText;
    return c.keep ? tr("%1 is %2").arg(c.field, value)
                  : tr("%1 is not %2").arg(c.field, value);
}

QString RowConditions::wording() const {
    QStringList parts;
    if (range)
        parts << rangeWording();
    for (size_t i = 0; i < values.size(); ++i)
        parts << valueWording(i);
    return parts.join(QStringLiteral("; "));
}

int rowAtMoment(const TraceGridModel& model, double moment) {
    const ado::Recordset* rs = model.recordset();
    const int rows = model.shownRowCount();
    if (!rs || !rs->isOpen() || rows == 0)
        return -1;
    const int dateColumn = rs->fieldIndex("Date");
    if (dateColumn < 0)
        return 0;
    const auto date = static_cast<size_t>(dateColumn);
    const ado::RowStore& store = rs->store();
    // A row without a date sorts first in an ascending sort and is never "at or after".
    const auto dateOf = [&](int row) -> std::optional<double> {
        const long storeRow = model.storeRowOf(row);
        if (storeRow < 0 || store.isNull(static_cast<size_t>(storeRow), date))
            return std::nullopt;
        return store.number(static_cast<size_t>(storeRow), date);
    };
    const std::string sort = rs->sort();
    const auto sortedBy = [&](const char* text) {
        return QString::fromStdString(sort).compare(QLatin1String(text), Qt::CaseInsensitive) == 0;
    };
    const auto atOrAfter = [&](int row) {
        const std::optional<double> d = dateOf(row);
        return d && *d >= moment;
    };
    // The first row at which HOLDS becomes true, HOLDS being false before and true after it
    // in the rows' order (a binary search); ROWS when it never does.
    const auto firstRowWhere = [&](const auto& holds) {
        int lo = 0;
        int hi = rows;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (holds(mid))
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    };
    // The rows run by date: the first at or after the moment, else the last row.
    if (sortedBy("Date ASC") || sortedBy("Date"))
        return std::min(firstRowWhere(atOrAfter), rows - 1);
    // Newest first: the last row at or after the moment, else the first row.
    if (sortedBy("Date DESC"))
        return std::max(firstRowWhere([&](int row) { return !atOrAfter(row); }) - 1, 0);
    int best = -1;
    double bestDistance = 0;
    for (int row = 0; row < rows; ++row) {
        const std::optional<double> d = dateOf(row);
        if (!d)
            continue;
        const double distance = std::fabs(*d - moment);
        if (best < 0 || distance < bestDistance) {
            best = row;
            bestDistance = distance;
        }
    }
    return best < 0 ? 0 : best;
}

}  // namespace viewer

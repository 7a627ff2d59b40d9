// tests/viewer/timefilter_test.cpp — going to a moment, the time range and the value
// conditions of the main window, over one file and over two merged files; the rows shown
// are checked against counts by SQL on each file.
#include "support/events.h"
#include "tracedb/tracedbtestenv.h"

#include "ado/connection.h"
#include "ado/recordset.h"
#include "tracedb/classdiags.h"
#include "tracedb/moddatabase.h"
#include "viewer/conditionchips.h"
#include "viewer/frmmain.h"
#include "viewer/frmmainprobe.h"
#include "viewer/gridpage.h"
#include "viewer/rowconditions.h"
#include "viewer/textpattern.h"
#include "viewer/timeline.h"
#include "viewer/tracegrid.h"
#include "viewer/tracegridmodel.h"

#include <QLocale>
#include <QMouseEvent>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

using tracedb::gDiags;
using tracedbtest::Session;
using viewer::frmMain;

namespace {

struct Window {
    explicit Window(const QStringList& files) {
        previousLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        for (const QString& f : files)
            paths << s.copy(f);
        w.files().openTraceDatabases(paths);
        Session::waitForLoad();
        testsupport::waitForJobs();
    }
    ~Window() { QLocale::setDefault(previousLocale); }

    ado::Recordset& rs() { return gDiags()->rsDiags; }
    const viewer::TraceGridModel& model() { return *viewer::controls(w).model(); }
    viewer::GridPage& grid() { return w.grid(); }
    std::optional<double> dateOf(int row) {
        const long storeRow = model().storeRowOf(row);
        const size_t date = static_cast<size_t>(rs().fieldIndex("Date"));
        if (storeRow < 0 || rs().store().isNull(static_cast<size_t>(storeRow), date))
            return std::nullopt;
        return rs().store().number(static_cast<size_t>(storeRow), date);
    }
    int currentRow() { return w.grid().grid().currentIndex().row(); }
    void sortBy(const char* field) {
        w.grid().tdbgridData_HeadClick(model().columnOf(QString::fromUtf8(field)));
        testsupport::waitForJobs();
    }
    // Rows of tblTraces that WHERE lets through, summed over the files, by the engine's SQL.
    long countBySql(const std::string& where) {
        long total = 0;
        for (const QString& path : paths) {
            ado::Connection c;
            c.setConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                                  path.toStdString() + ";Persist Security Info=False");
            c.open();
            ado::Recordset r;
            r.open("SELECT COUNT(*) AS n FROM tblTraces WHERE " + where, c);
            total += std::visit(
                [](const auto& v) -> long {
                    if constexpr (std::is_arithmetic_v<std::decay_t<decltype(v)>>)
                        return static_cast<long>(v);
                    else
                        return -1000000;  // not a count: the test fails on it
                },
                r.field("n"));
        }
        return total;
    }

    QLocale previousLocale;
    Session s;
    frmMain w;
    QStringList paths;
};

// A Jet SQL date literal of DAYS, to the second.
std::string sqlDate(double days) {
    return viewer::dateTimeOfJetDays(days).toString(QStringLiteral("#MM/dd/yyyy HH:mm:ss#")).toStdString();
}

constexpr double kSecond = 1.0 / 86400;

// The pointer on WIDGET at X, as the user's press, move and release deliver it.
void pointer(QWidget& widget, QEvent::Type type, int x) {
    const QPointF at(x, 5);
    QMouseEvent event(type, at, widget.mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

}  // namespace

TEST(TimeAndValues, GoToAMomentInDateOrderAndInAnyOther) {
    Window e({QStringLiteral("newer-format.mdb")});
    ASSERT_EQ(e.rs().sort(), "Date ASC");
    const int rows = e.model().rowCount();
    ASSERT_GT(rows, 100);
    const double first = *e.dateOf(0);
    const double last = *e.dateOf(rows - 1);

    // The first row at or after the moment; before the first row the first, after the last
    // the last; a moment between two rows' dates the later one.
    struct Case {
        double moment;
        int expected;
    };
    std::vector<Case> cases{{first - 3600 * kSecond, 0}, {last + 3600 * kSecond, rows - 1}};
    for (int r : {1, rows / 3, rows / 2, rows - 2}) {
        int firstSame = r;
        while (firstSame > 0 && e.dateOf(firstSame - 1) == e.dateOf(r))
            --firstSame;
        cases.push_back({*e.dateOf(r), firstSame});
        if (*e.dateOf(r) > *e.dateOf(firstSame == 0 ? 0 : firstSame - 1) + kSecond)
            cases.push_back({*e.dateOf(r) - kSecond / 2, firstSame});
    }
    for (const Case& c : cases) {
        ASSERT_TRUE(e.grid().goToMoment(viewer::dateTimeOfJetDays(c.moment)));
        // The dialog's moments are whole seconds: the expected row is the first at or after
        // the moment as the edit holds it.
        const double asShown = viewer::jetDaysOf(viewer::dateTimeOfJetDays(c.moment));
        int expected = c.expected;
        while (expected < rows - 1 && *e.dateOf(expected) < asShown - 1e-9)
            ++expected;
        EXPECT_EQ(e.currentRow(), expected) << sqlDate(c.moment);
        EXPECT_FALSE(e.w.panels().panelText(1).isEmpty());
    }

    // Sorted by another column: the row nearest by date.
    e.sortBy("TraceLevel");
    ASSERT_EQ(e.rs().sort(), "TraceLevel ASC");
    const double moment = (first + last) / 2;
    ASSERT_TRUE(e.grid().goToMoment(viewer::dateTimeOfJetDays(moment)));
    const double shown = viewer::jetDaysOf(viewer::dateTimeOfJetDays(moment));
    double nearest = std::numeric_limits<double>::infinity();
    for (int r = 0; r < rows; ++r)
        if (e.dateOf(r))
            nearest = std::min(nearest, std::fabs(*e.dateOf(r) - shown));
    EXPECT_DOUBLE_EQ(std::fabs(*e.dateOf(e.currentRow()) - shown), nearest);
}

TEST(TimeAndValues, RangeAndValueConditionsShowExactlyTheirRowsInAMergedView) {
    Window e({QStringLiteral("newer-format.mdb"), QStringLiteral("older-format-port-callid.mdb")});
    const int all = e.model().rowCount();
    ASSERT_EQ(all, e.countBySql("1 = 1"));

    // A time range: both ends included, to the second.
    const double from = *e.dateOf(all / 4);
    const double to = *e.dateOf(all / 2);
    viewer::TimeRange range{viewer::jetDaysOf(viewer::dateTimeOfJetDays(from)),
                            viewer::jetDaysOf(viewer::dateTimeOfJetDays(to).addMSecs(999))};
    e.grid().setTimeRange(range);
    const std::string inRange =
        "Date >= " + sqlDate(from) + " AND Date < " + sqlDate(to + kSecond);
    const long inRangeRows = e.countBySql(inRange);
    ASSERT_GT(inRangeRows, 0);
    EXPECT_LT(inRangeRows, all);
    EXPECT_EQ(e.model().rowCount(), inRangeRows);
    EXPECT_EQ(viewer::controls(e.w).model()->rowFiltered(), true);

    // Only this CallId, from a row that has C5: in both files, within the range.
    e.grid().setTimeRange(std::nullopt);
    ASSERT_EQ(e.model().rowCount(), all);
    int withCall = -1;
    const int callColumn = e.model().columnOf(QStringLiteral("CallId"));
    for (int r = 0; r < all && withCall < 0; ++r)
        if (e.model().cellText(r, callColumn) == QStringLiteral("C5"))
            withCall = r;
    ASSERT_GE(withCall, 0);
    e.w.grid().grid().setCurrentIndex(e.model().index(withCall, 0));
    ASSERT_TRUE(e.grid().filterByValueOfCurrentRow(QStringLiteral("CallId"), true));
    const long callRows = e.countBySql("CallId = 'C5'");
    EXPECT_EQ(e.model().rowCount(), callRows);
    QStringList databases;
    for (int r = 0; r < e.model().rowCount(); ++r) {
        ASSERT_EQ(e.model().cellText(r, callColumn), QStringLiteral("C5"));
        const QString db = e.model().cellText(r, e.model().columnOf(QStringLiteral("Database")));
        if (!databases.contains(db))
            databases << db;
    }
    EXPECT_EQ(databases.size(), 2);  // the call across both files

    // Combined with a range around that row; then a Hide condition on Process; the chips
    // say each.
    const double around = *e.dateOf(0);
    const double hour = 3600 * kSecond;
    e.grid().setTimeRange(viewer::TimeRange{around - hour, around + hour});
    const std::string near = "Date >= " + sqlDate(around - hour) + " AND Date <= " +
                             sqlDate(around + hour);
    ASSERT_GT(e.countBySql(near + " AND CallId = 'C5'"), 0);
    EXPECT_EQ(e.model().rowCount(), e.countBySql(near + " AND CallId = 'C5'"));
    const QString process = e.model().cellText(0, e.model().columnOf(QStringLiteral("Process")));
    e.w.grid().grid().setCurrentIndex(e.model().index(0, 0));
    ASSERT_TRUE(e.grid().filterByValueOfCurrentRow(QStringLiteral("Process"), false));
    EXPECT_EQ(e.model().rowCount(),
              e.countBySql(near + " AND CallId = 'C5' AND (Process <> '" +
                           process.toStdString() + "' OR Process IS NULL)"));
    viewer::ConditionChips* chips = &e.grid().conditionChips();
    ASSERT_EQ(chips->chips().size(), 3);
    EXPECT_TRUE(chips->chips()[1].contains(QStringLiteral("C5")));
    EXPECT_TRUE(chips->chips()[2].contains(process));

    // Taking the chips away one by one widens the rows again, to all of them.
    chips->removeChip(0);  // the range
    EXPECT_EQ(e.model().rowCount(), e.countBySql("CallId = 'C5' AND (Process <> '" +
                                                 process.toStdString() + "' OR Process IS NULL)"));
    chips->removeChip(1);  // the Process condition
    EXPECT_EQ(e.model().rowCount(), callRows);
    chips->removeChip(0);
    EXPECT_EQ(e.model().rowCount(), all);
    EXPECT_TRUE(chips->chips().isEmpty());
}

TEST(TimeAndValues, TimelineCountsEachDatabasesSlicesAndItsPointerGoesAndFilters) {
    Window e({QStringLiteral("newer-format.mdb"), QStringLiteral("older-format-port-callid.mdb")});
    e.w.resize(1200, 800);
    e.w.show();
    e.grid().setTimelineShown(true);
    viewer::Timeline& strip = e.grid().timeline();
    testsupport::waitUntil([&] { return strip.bins().slices > 0; });
    ASSERT_EQ(strip.bins().bands.size(), 2u);
    const int all = e.model().rowCount();
    // A picture to look at, on request (VDV_PICTURE_DIR).
    if (const QByteArray dir = qgetenv("VDV_PICTURE_DIR"); !dir.isEmpty())
        e.w.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/timeline.png"));

    // Counts per slice, per database, equal counts by SQL: slices of whole minutes here,
    // so that the SQL's literals hold their ends exactly.
    const auto extent = viewer::dateExtent(e.model());
    ASSERT_TRUE(extent);
    const double minute = 60 * kSecond;
    const double from = std::floor(extent->first / minute) * minute;
    const size_t slices = static_cast<size_t>(std::ceil((extent->second - from) / minute)) + 1;
    const viewer::TimelineBins bins =
        viewer::binRows(e.model(), from, from + static_cast<double>(slices) * minute, slices);
    long counted = 0;
    for (size_t b = 0; b < 2; ++b)
        for (size_t slice = 0; slice < slices; ++slice)
            counted += bins.total(b, slice);
    EXPECT_EQ(counted, all);
    for (size_t slice : {size_t{0}, slices / 2, slices - 1}) {
        const double a = bins.sliceStart(slice);
        long inSlice = bins.total(0, slice) + bins.total(1, slice);
        EXPECT_EQ(inSlice, e.countBySql("Date >= " + sqlDate(a) + " AND Date < " +
                                        sqlDate(a + minute)))
            << sqlDate(a);
        // Error-class rows are levels 0 to 3 (the strip's reading of TraceLevel).
        EXPECT_EQ(bins.count(0, slice, viewer::LevelClass::Error) +
                      bins.count(1, slice, viewer::LevelClass::Error),
                  e.countBySql("Date >= " + sqlDate(a) + " AND Date < " + sqlDate(a + minute) +
                               " AND TraceLevel >= 0 AND TraceLevel <= 3"));
    }

    // A click goes to the first row at or after the moment under the pointer.
    const int x = strip.width() / 2;
    const double moment = strip.momentAt(x);
    pointer(strip, QEvent::MouseButtonPress, x);
    pointer(strip, QEvent::MouseButtonRelease, x);
    const int current = e.currentRow();
    ASSERT_GE(current, 0);
    const double shown = viewer::jetDaysOf(viewer::dateTimeOfJetDays(moment));
    EXPECT_GE(*e.dateOf(current), shown - 1e-9);
    if (current > 0) {
        EXPECT_LT(*e.dateOf(current - 1), shown);
    }

    // The last Find's matches are marked: one mark per row shown that holds the text.
    e.grid().setFindHighlight(viewer::TextPattern(QStringLiteral("0x80040E37"), {}));
    const long withText = e.countBySql("Trace LIKE '*0x80040E37*'");
    ASSERT_GT(withText, 0);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return static_cast<long>(strip.findMatches().size()) == withText; }))
        << strip.findMatches().size() << " of " << withText;

    // A drag filters exactly the rows of its range, both ends included.
    const int x1 = strip.width() / 4;
    const int x2 = strip.width() * 3 / 4;
    pointer(strip, QEvent::MouseButtonPress, x1);
    pointer(strip, QEvent::MouseMove, x2);
    pointer(strip, QEvent::MouseButtonRelease, x2);
    const auto& range = e.grid().rowConditions().range;
    ASSERT_TRUE(range);
    const long inRange =
        e.countBySql("Date >= " + sqlDate(range->from) + " AND Date <= " + sqlDate(range->to));
    EXPECT_GT(inRange, 0);
    EXPECT_LT(inRange, all);
    EXPECT_EQ(e.model().rowCount(), inRange);
    // The strip follows: it now counts only the range's rows.
    testsupport::waitUntil([&] {
        long n = 0;
        for (size_t b = 0; b < strip.bins().bands.size(); ++b)
            for (size_t slice = 0; slice < strip.bins().slices; ++slice)
                n += strip.bins().total(b, slice);
        return n == inRange;
    });
}

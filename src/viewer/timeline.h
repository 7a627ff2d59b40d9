// viewer/timeline.h — the timeline strip above the grid (View > Timeline): how many of the
// rows shown fall in each slice of time, one band per database on a shared time axis, the
// error and warning levels in their own colours, with the bookmarks, the part of the grid
// on screen and the current row marked on it.
//
// It draws from the rows in memory (the row store keeps every row's date and level), never
// the file, over the rows the grid shows (the kind filter, the text filter and the row
// conditions included), and follows them as the grid does: its owner calls refresh() when
// the rows shown change. A click goes to the first row at or after the moment under the
// pointer; a drag chooses a time range, which becomes the grid's time range; the wheel
// zooms about the pointer, and a double click shows every row's time again.
//
// Levels. The trace files' TraceLevel carries no documented meaning, so the strip reads it
// on the usual severity scale of system logs, on which lower is graver: 0 to 3 are errors,
// 4 is a warning, and every other level (or none) is neither.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace viewer {

class Bookmarks;
class TraceGridModel;

enum class LevelClass : uint8_t { Other = 0, Warning = 1, Error = 2 };
inline constexpr size_t kLevelClasses = 3;
LevelClass levelClassOf(std::optional<double> traceLevel);

// The counts of the rows shown per band (database), slice of time and level class.
struct TimelineBins {
    double from = 0;  // the axis, in Jet days: slice i is [from + i*width, from + (i+1)*width),
    double to = 0;    // the last slice holding its end too
    size_t slices = 0;
    std::vector<QString> bands;   // one name per database (one empty name for a single file)
    std::vector<uint32_t> counts;  // [(band * slices + slice) * kLevelClasses + level]
    uint32_t maxTotal = 0;         // the largest count of one band's slice

    double width() const { return slices ? (to - from) / static_cast<double>(slices) : 0; }
    uint32_t count(size_t band, size_t slice, LevelClass level) const;
    uint32_t total(size_t band, size_t slice) const;
    // The slice of DATE, or nothing when it lies outside the axis.
    std::optional<size_t> sliceOf(double date) const;
    double sliceStart(size_t slice) const { return from + static_cast<double>(slice) * width(); }
};

// The earliest and latest date of the rows MODEL shows (nothing when none has a date).
std::optional<std::pair<double, double>> dateExtent(const TraceGridModel& model);
// The rows MODEL shows counted into SLICES slices of [FROM, TO].
TimelineBins binRows(const TraceGridModel& model, double from, double to, size_t slices);

class Timeline : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(Timeline)

  public:
    explicit Timeline(QWidget* parent = nullptr);

    void setModel(const TraceGridModel* model, const Bookmarks* marks);
    // The rows shown changed: counts again (over every row's time when the axis was not
    // zoomed, else over the zoomed part).
    void refresh();
    // The model rows [FIRST, LAST] on screen, and the current row (-1: none).
    void setGridView(int first, int last, int current);
    // The dates of the rows the last Find matches, marked along the strip's foot (empty:
    // none). With a text filter the strip counts only its matching rows, so those need no
    // marks of their own.
    void setFindMatches(std::vector<double> dates);
    const std::vector<double>& findMatches() const { return findDates_; }
    // A click went to MOMENT; a drag chose [FROM, TO] (whole seconds).
    void setMomentHandler(std::function<void(double)> handler) { moment_ = std::move(handler); }
    void setRangeHandler(std::function<void(double, double)> handler) {
        range_ = std::move(handler);
    }

    const TimelineBins& bins() const { return bins_; }
    // The moment at X (pixels in the strip), and the x of a moment.
    double momentAt(int x) const;
    int xOf(double moment) const;
    // Zooms by FACTOR (below 1: in) about the moment at X.
    void zoom(double factor, int x);
    void resetZoom();
    int bandHeight() const;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    size_t sliceCount() const;
    void rebin();
    int plotLeft() const;
    int plotWidth() const;

    const TraceGridModel* model_ = nullptr;
    const Bookmarks* marks_ = nullptr;
    TimelineBins bins_;
    std::optional<std::pair<double, double>> extent_;  // every shown row's time
    std::optional<std::pair<double, double>> zoomed_;  // the axis when zoomed
    std::vector<double> bookmarkDates_;
    std::vector<double> findDates_;
    std::optional<std::pair<double, double>> onScreen_;
    std::optional<double> current_;
    int pressX_ = -1;
    int dragX_ = -1;
    std::function<void(double)> moment_;
    std::function<void(double, double)> range_;
};

}  // namespace viewer

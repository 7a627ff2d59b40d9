// viewer/timeline.cpp — the timeline strip: its counts and its drawing and pointer.
#include "viewer/timeline.h"

#include "viewer/bookmarks.h"
#include "viewer/rowconditions.h"
#include "viewer/tracegridmodel.h"

#include "ado/recordset.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace viewer {

namespace {

constexpr double kSecond = 1.0 / 86400;
constexpr int kPixelsPerSlice = 3;
constexpr int kAxisHeight = 14;
constexpr int kDragPixels = 4;  // a press that moves less is a click

// What one model row adds to the strip: its band, date and level class.
struct RowFacts {
    size_t band = 0;
    std::optional<double> date;
    LevelClass level = LevelClass::Other;
};

// Reads the band, date and level of the model's rows. In a merged view each row is read in
// its own file's store (its part) directly: through the view, every cell would look its
// part up again, and a million rows are read per count.
class RowReader {
  public:
    explicit RowReader(const TraceGridModel& model) : model_(model) {
        rs_ = model.recordset();
        if (!rs_ || !rs_->isOpen())
            return;
        date_ = rs_->fieldIndex("Date");
        level_ = rs_->fieldIndex("TraceLevel");
        const ado::RowStore& store = rs_->store();
        if (date_ < 0)
            return;
        // A part lacking a field, or holding it with another storage kind, reads null there,
        // as the view does.
        const auto columnIn = [&](const ado::RowStore& part, int viewColumn) {
            if (viewColumn < 0)
                return -1;
            const ado::FieldInfo& wanted = store.fields()[static_cast<size_t>(viewColumn)];
            const auto& fields = part.fields();
            for (size_t c = 0; c < fields.size(); ++c)
                if (fields[c].name == wanted.name)
                    return fields[c].kind == wanted.kind ? static_cast<int>(c) : -1;
            return -1;
        };
        for (size_t k = 0; k < store.partCount(); ++k) {
            const ado::RowStore& part = *store.part(k).rows;
            parts_.push_back({&part, columnIn(part, date_), columnIn(part, level_)});
        }
    }
    bool ok() const { return rs_ && rs_->isOpen() && date_ >= 0; }
    size_t bands() const { return std::max<size_t>(1, rs_->store().partCount()); }
    QString bandName(size_t band) const {
        return rs_->store().partCount() > band
                   ? QString::fromStdString(rs_->store().part(band).name)
                   : QString();
    }
    RowFacts facts(int row) const {
        RowFacts f;
        Cell cell;
        if (!locate(row, cell))
            return f;
        f.band = cell.band;
        f.date = numberOf(cell, cell.date);
        if (cell.level >= 0)
            f.level = levelClassOf(numberOf(cell, cell.level));
        return f;
    }
    std::optional<double> dateOf(int row) const {
        Cell cell;
        return locate(row, cell) ? numberOf(cell, cell.date) : std::nullopt;
    }

  private:
    struct Part {
        const ado::RowStore* store;
        int date;
        int level;
    };
    struct Cell {
        size_t band = 0;
        const ado::RowStore* store = nullptr;
        size_t row = 0;
        int date = -1;
        int level = -1;
    };
    bool locate(int row, Cell& cell) const {
        const long storeRow = model_.storeRowOf(row);
        if (storeRow < 0)
            return false;
        const auto r = static_cast<size_t>(storeRow);
        if (parts_.empty()) {
            cell = {0, &rs_->store(), r, date_, level_};
            return true;
        }
        const ado::RowStore::Source source = rs_->store().sourceOf(r);
        if (source.part >= parts_.size())
            return false;
        const Part& part = parts_[source.part];
        cell = {source.part, part.store, source.row, part.date, part.level};
        return true;
    }
    static std::optional<double> numberOf(const Cell& cell, int column) {
        if (column < 0 || cell.store->isNull(cell.row, static_cast<size_t>(column)))
            return std::nullopt;
        return cell.store->number(cell.row, static_cast<size_t>(column));
    }

    const TraceGridModel& model_;
    const ado::Recordset* rs_ = nullptr;
    int date_ = -1;
    int level_ = -1;
    std::vector<Part> parts_;  // a merged view's, by part
};

QColor levelColour(LevelClass level) {
    switch (level) {
        case LevelClass::Error:
            return QColor(0xd0, 0x30, 0x30);
        case LevelClass::Warning:
            return QColor(0xe8, 0xa0, 0x20);
        case LevelClass::Other:
            break;
    }
    return QColor(0x50, 0x80, 0xc0);
}

}  // namespace

LevelClass levelClassOf(std::optional<double> traceLevel) {
    if (!traceLevel)
        return LevelClass::Other;
    if (*traceLevel >= 0 && *traceLevel <= 3)
        return LevelClass::Error;
    if (*traceLevel == 4)
        return LevelClass::Warning;
    return LevelClass::Other;
}

uint32_t TimelineBins::count(size_t band, size_t slice, LevelClass level) const {
    const size_t at = (band * slices + slice) * kLevelClasses + static_cast<size_t>(level);
    return at < counts.size() ? counts[at] : 0;
}

uint32_t TimelineBins::total(size_t band, size_t slice) const {
    return count(band, slice, LevelClass::Other) + count(band, slice, LevelClass::Warning) +
           count(band, slice, LevelClass::Error);
}

std::optional<size_t> TimelineBins::sliceOf(double date) const {
    if (slices == 0 || date < from || date > to)
        return std::nullopt;
    if (to <= from)
        return 0;
    const auto slice =
        static_cast<size_t>((date - from) / (to - from) * static_cast<double>(slices));
    return std::min(slice, slices - 1);
}

std::optional<std::pair<double, double>> dateExtent(const TraceGridModel& model) {
    const RowReader reader(model);
    if (!reader.ok())
        return std::nullopt;
    std::optional<std::pair<double, double>> extent;
    const int rows = model.shownRowCount();
    for (int row = 0; row < rows; ++row) {
        const std::optional<double> d = reader.dateOf(row);
        if (!d)
            continue;
        if (!extent)
            extent = std::pair{*d, *d};
        extent->first = std::min(extent->first, *d);
        extent->second = std::max(extent->second, *d);
    }
    return extent;
}

TimelineBins binRows(const TraceGridModel& model, double from, double to, size_t slices) {
    TimelineBins bins;
    bins.from = from;
    bins.to = to;
    bins.slices = slices;
    const RowReader reader(model);
    if (!reader.ok() || slices == 0)
        return bins;
    for (size_t b = 0; b < reader.bands(); ++b)
        bins.bands.push_back(reader.bandName(b));
    bins.counts.assign(bins.bands.size() * slices * kLevelClasses, 0);
    const int rows = model.shownRowCount();
    for (int row = 0; row < rows; ++row) {
        const RowFacts f = reader.facts(row);
        if (!f.date || f.band >= bins.bands.size())
            continue;
        const std::optional<size_t> slice = bins.sliceOf(*f.date);
        if (!slice)
            continue;
        uint32_t& n =
            bins.counts[(f.band * slices + *slice) * kLevelClasses + static_cast<size_t>(f.level)];
        ++n;
    }
    for (size_t b = 0; b < bins.bands.size(); ++b)
        for (size_t s = 0; s < slices; ++s)
            bins.maxTotal = std::max(bins.maxTotal, bins.total(b, s));
    return bins;
}

Timeline::Timeline(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("timeline"));
    setMouseTracking(false);
    setToolTip(
        tr("Click: go to that moment. Drag: show only that time range. Wheel: zoom. "
           "Double click: every row's time."));
}

void Timeline::setModel(const TraceGridModel* model, const Bookmarks* marks) {
    model_ = model;
    marks_ = marks;
    zoomed_.reset();
    refresh();
}

int Timeline::bandHeight() const {
    return std::max(18, fontMetrics().height() + 6);
}

QSize Timeline::sizeHint() const {
    const int bands = static_cast<int>(std::max<size_t>(1, bins_.bands.size()));
    return {400, bands * bandHeight() + kAxisHeight + 4};
}

int Timeline::plotLeft() const {
    // Room for the databases' names when there are several bands.
    return bins_.bands.size() > 1 ? std::min(width() / 4, 120) : 2;
}

int Timeline::plotWidth() const {
    return std::max(1, width() - plotLeft() - 2);
}

size_t Timeline::sliceCount() const {
    return static_cast<size_t>(std::max(10, plotWidth() / kPixelsPerSlice));
}

void Timeline::refresh() {
    extent_ = model_ ? dateExtent(*model_) : std::nullopt;
    bookmarkDates_.clear();
    if (model_ && marks_) {
        // The bookmarked rows (few of a million) flagged by store row, so that the pass over
        // the rows shown reads a date only where there is a bookmark; none: no pass at all.
        const std::vector<Bookmarks::MarkedRow> marked = marks_->markedRows();
        std::vector<bool> bookmarked;
        for (const Bookmarks::MarkedRow& m : marked)
            if (m.mark.bookmarked) {
                if (bookmarked.size() <= m.storeRow)
                    bookmarked.resize(m.storeRow + 1);
                bookmarked[m.storeRow] = true;
            }
        const RowReader reader(*model_);
        const int rows = model_->shownRowCount();
        for (int row = 0; !bookmarked.empty() && reader.ok() && row < rows; ++row) {
            const long storeRow = model_->storeRowOf(row);
            if (storeRow < 0 || static_cast<size_t>(storeRow) >= bookmarked.size() ||
                !bookmarked[static_cast<size_t>(storeRow)])
                continue;
            if (const std::optional<double> d = reader.dateOf(row))
                bookmarkDates_.push_back(*d);
        }
    }
    rebin();
}

void Timeline::rebin() {
    const size_t bandsBefore = bins_.bands.size();
    if (!model_ || !extent_) {
        bins_ = TimelineBins{};
    } else {
        auto [from, to] = zoomed_ ? *zoomed_ : *extent_;
        if (to - from < kSecond) {  // every row in one moment: a second's axis about it
            from -= kSecond / 2;
            to += kSecond / 2;
        }
        bins_ = binRows(*model_, from, to, sliceCount());
    }
    if (bins_.bands.size() != bandsBefore)
        updateGeometry();
    update();
}

void Timeline::setGridView(int first, int last, int current) {
    onScreen_.reset();
    current_.reset();
    if (model_) {
        const RowReader reader(*model_);
        if (reader.ok()) {
            for (int row = std::max(0, first); row <= last && row < model_->rowCount(); ++row) {
                if (const std::optional<double> d = reader.dateOf(row)) {
                    if (!onScreen_)
                        onScreen_ = std::pair{*d, *d};
                    onScreen_->first = std::min(onScreen_->first, *d);
                    onScreen_->second = std::max(onScreen_->second, *d);
                }
            }
            if (current >= 0)
                current_ = reader.dateOf(current);
        }
    }
    update();
}

void Timeline::setFindMatches(std::vector<double> dates) {
    findDates_ = std::move(dates);
    update();
}

double Timeline::momentAt(int x) const {
    const double share = static_cast<double>(x - plotLeft()) / plotWidth();
    return bins_.from + std::clamp(share, 0.0, 1.0) * (bins_.to - bins_.from);
}

int Timeline::xOf(double moment) const {
    if (bins_.to <= bins_.from)
        return plotLeft();
    return plotLeft() + static_cast<int>(std::lround((moment - bins_.from) /
                                                     (bins_.to - bins_.from) * plotWidth()));
}

void Timeline::zoom(double factor, int x) {
    if (!extent_)
        return;
    const double at = momentAt(x);
    const auto [from, to] = zoomed_ ? *zoomed_ : *extent_;
    double newFrom = at - (at - from) * factor;
    double newTo = at + (to - at) * factor;
    // Never narrower than a few seconds, never wider than every row's time.
    if (newTo - newFrom < 10 * kSecond)
        return;
    newFrom = std::max(newFrom, extent_->first);
    newTo = std::min(newTo, extent_->second);
    if (newFrom <= extent_->first && newTo >= extent_->second)
        zoomed_.reset();
    else
        zoomed_ = std::pair{newFrom, newTo};
    rebin();
}

void Timeline::resetZoom() {
    zoomed_.reset();
    rebin();
}

void Timeline::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    if (bins_.slices == 0) {
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(rect(), Qt::AlignCenter, tr("No dated rows are shown."));
        return;
    }
    const int bandH = bandHeight();
    const double sliceW = static_cast<double>(plotWidth()) / static_cast<double>(bins_.slices);
    for (size_t b = 0; b < bins_.bands.size(); ++b) {
        const int top = static_cast<int>(b) * bandH;
        if (b % 2 == 1)
            p.fillRect(QRect(0, top, width(), bandH), palette().alternateBase());
        if (bins_.bands.size() > 1) {
            p.setPen(palette().color(QPalette::Text));
            p.drawText(QRect(2, top, plotLeft() - 4, bandH), Qt::AlignVCenter | Qt::AlignLeft,
                       fontMetrics().elidedText(bins_.bands[b], Qt::ElideRight, plotLeft() - 4));
        }
        // Heights on a square-root scale, so that a few traces still show beside many.
        const double scale =
            bins_.maxTotal ? 1.0 / std::sqrt(static_cast<double>(bins_.maxTotal)) : 0;
        for (size_t s = 0; s < bins_.slices; ++s) {
            const uint32_t total = bins_.total(b, s);
            if (total == 0)
                continue;
            const int x = plotLeft() + static_cast<int>(static_cast<double>(s) * sliceW);
            const int w = std::max(1, static_cast<int>(sliceW) - (sliceW > 2 ? 1 : 0));
            const int full = static_cast<int>(std::ceil((bandH - 3) * std::sqrt(total) * scale));
            // Stacked from the bottom: the other levels, then warnings, then errors on top.
            int y = top + bandH - 1;
            for (LevelClass level : {LevelClass::Other, LevelClass::Warning, LevelClass::Error}) {
                const uint32_t n = bins_.count(b, s, level);
                if (n == 0)
                    continue;
                const int h = std::max(
                    1, static_cast<int>(std::lround(full * static_cast<double>(n) / total)));
                p.fillRect(QRect(x, y - h, w, h), levelColour(level));
                y -= h;
            }
        }
    }
    const int plotBottom = static_cast<int>(bins_.bands.size()) * bandH;
    // The part of the grid on screen, the current row, the bookmarks.
    if (onScreen_) {
        QColor shade = palette().color(QPalette::Highlight);
        shade.setAlpha(60);
        const int x1 = xOf(onScreen_->first);
        const int x2 = std::max(x1 + 2, xOf(onScreen_->second));
        p.fillRect(QRect(x1, 0, x2 - x1, plotBottom), shade);
    }
    p.setPen(QColor(0xe0, 0x90, 0x00));
    for (double d : bookmarkDates_) {
        const int x = xOf(d);
        p.drawLine(x, 0, x, 4);
    }
    // The last Find's matches: ticks along the foot, in the highlight's own colour.
    p.setPen(QColor(0x90, 0x30, 0xc0));
    for (double d : findDates_) {
        const int x = xOf(d);
        p.drawLine(x, plotBottom - 4, x, plotBottom - 1);
    }
    if (current_) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        const int x = xOf(*current_);
        p.drawLine(x, 0, x, plotBottom);
    }
    if (pressX_ >= 0 && dragX_ >= 0 && std::abs(dragX_ - pressX_) >= kDragPixels) {
        QColor drag = palette().color(QPalette::Highlight);
        drag.setAlpha(110);
        p.fillRect(QRect(std::min(pressX_, dragX_), 0, std::abs(dragX_ - pressX_), plotBottom),
                   drag);
    }
    // The axis: the first and last moment, and the middle one.
    p.setPen(palette().color(QPalette::Text));
    const QString format =
        bins_.to - bins_.from > 2 ? QStringLiteral("yyyy-MM-dd HH:mm") : QStringLiteral("HH:mm:ss");
    const QRect axis(plotLeft(), plotBottom, plotWidth(), kAxisHeight + 4);
    QFont small = font();
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.8));
    p.setFont(small);
    p.drawText(axis, Qt::AlignLeft | Qt::AlignVCenter,
               dateTimeOfJetDays(bins_.from).toString(format));
    p.drawText(axis, Qt::AlignHCenter | Qt::AlignVCenter,
               dateTimeOfJetDays((bins_.from + bins_.to) / 2).toString(format));
    p.drawText(axis, Qt::AlignRight | Qt::AlignVCenter,
               dateTimeOfJetDays(bins_.to).toString(format));
}

void Timeline::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || bins_.slices == 0)
        return QWidget::mousePressEvent(event);
    pressX_ = static_cast<int>(event->position().x());
    dragX_ = pressX_;
}

void Timeline::mouseMoveEvent(QMouseEvent* event) {
    if (pressX_ < 0)
        return QWidget::mouseMoveEvent(event);
    dragX_ = static_cast<int>(event->position().x());
    update();
}

void Timeline::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || pressX_ < 0)
        return QWidget::mouseReleaseEvent(event);
    const int x = static_cast<int>(event->position().x());
    const int pressed = pressX_;
    pressX_ = dragX_ = -1;
    update();
    if (std::abs(x - pressed) < kDragPixels) {
        if (moment_)
            moment_(momentAt(x));
        return;
    }
    // A range of whole seconds, both ends included, as the Filters page's range.
    const double a = momentAt(std::min(x, pressed));
    const double b = momentAt(std::max(x, pressed));
    const double from = std::floor(a / kSecond + 1e-9) * kSecond;
    const double to = std::ceil(b / kSecond - 1e-9) * kSecond;
    if (range_)
        range_(from, to);
}

void Timeline::mouseDoubleClickEvent(QMouseEvent*) {
    resetZoom();
}

void Timeline::wheelEvent(QWheelEvent* event) {
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0)
        return;
    zoom(std::pow(0.8, steps), static_cast<int>(event->position().x()));
    event->accept();
}

void Timeline::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (bins_.slices != 0 && bins_.slices != sliceCount())
        rebin();
}

}  // namespace viewer

// bench_filter FILE.mdb — the text filter timed on every row of a trace database, in the
// main window as the user drives it: the text set in the filter bar (its typing pause
// skipped: Enter applies at once) until the grid shows the filtered rows, with the longest
// gap between two turns of the event loop meanwhile. The anchor, taken in the same run: one
// thread testing the same Diagnostic texts with std::string::find (plain, case ignored by
// folding ASCII) and with std::regex (the expression). Given several files, they are opened
// together merged by date as the window does, the anchor is left out (it would copy every
// text into memory) and the targets are those of a whole site's view (plain < 2 s, regex
// < 4 s, stall < 100 ms); the process's own memory is printed too (support/ownmemory.h).
#include "tracedb/classdiags.h"
#include "tracedb/moddatabase.h"
#include "tracedb/values.h"
#include "viewer/filterbar.h"
#include "viewer/frmmain.h"
#include "viewer/frmmainprobe.h"
#include "viewer/tracegridmodel.h"

#include "support/ownmemory.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QStringList>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

struct Figure {
    qint64 ms = 0;
    qint64 stall = 0;
    int rows = 0;
};

// Turns the event loop, a timer beating every millisecond, until DONE says so; the longest
// gap between two beats (or since CLOCK's last reading LAST) is how long the window could
// not have answered a key or a click.
qint64 longestStall(QApplication& app, const QElapsedTimer& clock, qint64 last,
                    const std::function<bool(qint64 now)>& done) {
    qint64 stall = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        stall = std::max(stall, now - last);
        last = now;
        if (done(now))
            app.quit();
    });
    beat.start(1);
    app.exec();
    return stall;
}

// Applies TEXT (REGEX: as an expression) and turns the event loop until the grid shows the
// filter's answer.
Figure timeFilter(QApplication& app, viewer::frmMain& window, const QString& text, bool regex,
                  const QString& field) {
    viewer::FilterBar& bar = *viewer::controls(window).find<viewer::FilterBar>("filterBar");
    bar.findChild<QAbstractButton*>(QStringLiteral("filterRegex"))->setChecked(regex);
    auto* column = bar.findChild<QComboBox*>(QStringLiteral("filterColumn"));
    column->setCurrentIndex(column->findData(field));
    QElapsedTimer clock;
    clock.start();
    Figure f;
    bar.setText(text);  // the pattern and the rows to test taken on this thread
    const qint64 taken = clock.elapsed();
    f.stall = std::max(taken, longestStall(app, clock, taken, [&](qint64) {
                           return !viewer::controls(window).tdbgridData()->filtering();
                       }));
    // The grid updated: its visible cells painted with the new rows and their highlights.
    viewer::controls(window).tdbgridData()->viewport()->repaint();
    f.ms = clock.elapsed();
    f.rows = viewer::controls(window).model()->rowCount();
    bar.clear();
    return f;
}

// The longest stall of an idle event loop over MS milliseconds: what the machine's own load
// costs the user-interface thread, beside the stalls while filtering.
qint64 idleStall(QApplication& app, qint64 ms) {
    QElapsedTimer clock;
    clock.start();
    return longestStall(app, clock, 0, [ms](qint64 now) { return now >= ms; });
}

template <typename Test>
std::pair<double, size_t> anchor(const std::vector<std::string>& texts, Test test) {
    const auto start = std::chrono::steady_clock::now();
    size_t n = 0;
    for (const std::string& t : texts)
        n += test(t) ? size_t{1} : size_t{0};
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return {took.count(), n};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_filter FILE.mdb...\n");
        return 2;
    }
    const bool several = argc > 2;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    viewer::frmMain window;
    window.show();
    tracedb::gDiags() = std::make_unique<tracedb::classDiags>();
    if (several) {
        QStringList paths;
        for (int i = 1; i < argc; ++i)
            paths << QString::fromLocal8Bit(argv[i]);
        window.files().openTraceDatabases(paths);
    } else {
        tracedb::connectToDB(QString::fromLocal8Bit(argv[1]));
        tracedb::openRecordsets(
            [&window] { window.reloadDBGrid(&tracedb::gDiags()->rsDiags); });
    }
    QTimer wait;
    QObject::connect(&wait, &QTimer::timeout, [&] {
        if (tracedb::gDiags()->complete())
            app.quit();
    });
    wait.start(5);
    app.exec();
    wait.stop();

    // The anchor's input: every Diagnostic text, as UTF-8 strings.
    ado::Recordset& rs = tracedb::gDiags()->rsDiags;
    std::vector<std::string> texts;
    texts.reserve(several ? 0 : static_cast<size_t>(rs.recordCount()));
    const int trace = rs.fieldIndex("Trace");
    for (long p = 0; !several && p < rs.recordCount(); ++p) {
        std::string t;
        const size_t row = rs.rowAt(static_cast<size_t>(p));
        if (!rs.store().isNull(row, static_cast<size_t>(trace)))
            t.assign(rs.store().bytes(row, static_cast<size_t>(trace)));
        texts.push_back(std::move(t));
    }
    const char* plain = "timeout";
    const char* expression = "0x8004[0-9A-F]{4}";
    const auto [plainAnchor, plainCount] = anchor(texts, [&](const std::string& t) {
        std::string folded = t;
        for (char& c : folded)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return folded.find(plain) != std::string::npos;
    });
    const std::regex re(expression, std::regex::ECMAScript | std::regex::icase);
    const auto [regexAnchor, regexCount] =
        anchor(texts, [&](const std::string& t) { return std::regex_search(t, re); });

    // Each filter five times: the median time and the longest stall of all five (a loaded
    // machine can take the user-interface thread off its processor now and then).
    const auto timed = [&](const char* text, bool regex, const QString& field) {
        std::vector<Figure> runs;
        for (int i = 0; i < 5; ++i)
            runs.push_back(timeFilter(app, window, QString::fromUtf8(text), regex, field));
        std::sort(runs.begin(), runs.end(),
                  [](const Figure& a, const Figure& b) { return a.ms < b.ms; });
        Figure f = runs[runs.size() / 2];
        for (const Figure& run : runs)
            f.stall = std::max(f.stall, run.stall);
        return f;
    };
    const Figure p = timed(plain, false, QStringLiteral("Trace"));
    const Figure r = timed(expression, true, QStringLiteral("Trace"));
    // Every column: the dates and numbers tested in the text the grid shows for them.
    const Figure a = timed(plain, false, QStringLiteral("*"));
    const qint64 idle = idleStall(app, 1000);
    std::printf("rows %ld\n", rs.recordCount());
    std::printf("own memory %ld MB\n", benchsupport::ownMemoryKb() / 1024);
    const char* plainTarget = several ? "target < 2000 ms, stall < 100 ms" : "target < 150 ms, stall < 50 ms";
    const char* regexTarget = several ? "target < 4000 ms, stall < 100 ms" : "target < 400 ms, stall < 50 ms";
    std::printf(
        "plain filter \"%s\": %lld ms to the grid updated (%d rows, median of 5), longest stall "
        "%lld ms;",
        plain, p.ms, p.rows, p.stall);
    if (several)
        std::printf(" %s\n", plainTarget);
    else
        std::printf(" one-thread substring scan %.0f ms (%zu rows); %s\n", plainAnchor, plainCount,
                    plainTarget);
    std::printf(
        "regex filter \"%s\": %lld ms to the grid updated (%d rows, median of 5), longest stall "
        "%lld ms;",
        expression, r.ms, r.rows, r.stall);
    if (several)
        std::printf(" %s\n", regexTarget);
    else
        std::printf(" one-thread std::regex scan %.0f ms (%zu rows); %s\n", regexAnchor,
                    regexCount, regexTarget);
    std::printf(
        "plain filter \"%s\" in all columns: %lld ms to the grid updated (%d rows, median of"
        " 5), longest stall %lld ms (no target)\n",
        plain, a.ms, a.rows, a.stall);
    std::printf("idle event loop: longest stall %lld ms in 1 s (the machine's own load)\n", idle);
    return 0;
}

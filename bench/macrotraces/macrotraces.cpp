// bench_macrotraces [GROUPS [TRACES]] — the macro-trace definitions of a large table: GROUPS
// groups (3,000) of TRACES macro traces (20) each, one row per macro trace as the
// collection tool writes them (a group's first row names it, every later row adds one macro
// trace), the rows of all groups interleaved. Times, at a quarter of the size and at the
// whole size: the merge into the document (initMacroTraces), opening the picker over it
// (its tree; an entry's tip is built when it is first shown), every entry's tip built in
// turn (as if the mouse had rested on each), and as the anchor one plain
// reading of the same fragments by Qt's XML reader (QXmlStreamReader, nothing kept), the
// least that reading them with a general XML reader costs. Both grow with the size as the
// anchor does when they are linear; the target for the whole size is under a second each.
// Each figure is the time on the clock and, after the slash, the processor time of this
// thread (what the same work takes on a machine with nothing else to do). Offscreen unless
// QT_QPA_PLATFORM says otherwise.
#include "ado/recordset.h"
#include "jetsql/select.h"
#include "macrotraces/frmmacrotraces.h"
#include "tracedb/mdltraces.h"
#include "support/threadtime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string fragment(int group, int trace) {
    std::string name = "Group " + std::to_string(group);
    std::string text = "<GA NAME=\"" + name + "\">";
    if (trace == 0)
        text += "<DESCRIPTION>What group " + std::to_string(group) + " traces</DESCRIPTION>";
    text += "<TRACE NAME=\"Trace " + std::to_string(trace) + "\"><DESCRIPTION>Macro trace " +
            std::to_string(trace) + " of " + name + "</DESCRIPTION>";
    for (int d = 0; d < 3; ++d) {
        text += "<DIAG GROUP=\"Comp" + std::to_string((group + d) % 50) + "\">";
        for (int f = 0; f < 4; ++f)
            text += "<FLAG ID=\"" + std::to_string((trace + f) % 16) + "\"/>";
        text += "</DIAG>";
    }
    return text + "</TRACE></GA>";
}

// Milliseconds on the clock and of this thread's processor time since the start.
class Stopwatch {
  public:
    Stopwatch() { restart(); }
    void restart() {
        wall_.start();
        cpu_ = benchsupport::threadCpuMs();
    }
    QString elapsed() const {
        return QStringLiteral("%1/%2").arg(wall_.elapsed()).arg(benchsupport::threadCpuMs() -
                                                                cpu_);
    }

  private:
    QElapsedTimer wall_;
    int64_t cpu_ = 0;
};

struct Figures {
    size_t rows = 0;
    double megabytes = 0;
    QString anchor;
    QString merge;
    QString picker;
    QString tips;
    int entries = 0;
};

Figures run(int groups, int traces) {
    jetsql::RowBatch batch;
    batch.columns.resize(1);
    size_t bytes = 0;
    for (int t = 0; t < traces; ++t)
        for (int g = 0; g < groups; ++g) {
            std::string text = fragment(g, t);
            bytes += text.size();
            batch.columns[0].emplace_back(std::move(text));
        }
    batch.rowCount = batch.columns[0].size();
    Figures f;
    f.rows = batch.rowCount;
    f.megabytes = static_cast<double>(bytes) / 1e6;

    Stopwatch clock;
    qint64 tokens = 0;
    for (const jet::Value& value : batch.columns[0]) {
        QXmlStreamReader reader(QString::fromStdString(std::get<std::string>(value)));
        while (!reader.atEnd())
            tokens += reader.readNext() != QXmlStreamReader::Invalid;
    }
    f.anchor = clock.elapsed();

    ado::Recordset rows;
    rows.openRows({{"Data", jet::ColumnType::Memo, 0, {}}}, batch);
    clock.restart();
    tracedb::initMacroTraces(rows);
    f.merge = clock.elapsed();

    clock.restart();
    macrotraces::frmMacroTraces picker(nullptr);
    picker.Form_Load();
    f.picker = clock.elapsed();
    // Every entry's tip, as if the mouse had rested on each in turn.
    clock.restart();
    QTreeWidget* tree = picker.treeviewMacroTrace;
    qsizetype tipChars = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* group = tree->topLevelItem(i);
        f.entries += 1 + group->childCount();
        for (int t = 0; t < group->childCount(); ++t)
            tipChars += macrotraces::frmMacroTraces::nodeTag(group->child(t)).size();
    }
    f.tips = clock.elapsed();
    if (tipChars == 0)
        f.tips = QStringLiteral("none");
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int groups = argc > 1 ? std::atoi(argv[1]) : 3000;
    const int traces = argc > 2 ? std::atoi(argv[2]) : 20;
    std::printf("%-22s %8s %8s %12s %10s %12s %14s %9s\n", "definitions", "rows", "MB",
                "anchor (ms)", "merge (ms)", "picker (ms)", "all tips (ms)", "entries");
    for (const int g : {groups / 4, groups}) {
        const Figures f = run(g, traces);
        std::printf("%5d groups x %2d    %7zu %6.1f %13s %13s %13s %14s %8d\n", g, traces, f.rows,
                    f.megabytes, qPrintable(f.anchor), qPrintable(f.merge), qPrintable(f.picker),
                    qPrintable(f.tips), f.entries);
    }
    return 0;
}

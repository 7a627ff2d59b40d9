// tests/tracedb/tracedbtestenv.h — what the trace-database tests share: a log of their own
// read back as entries, copies of the trace fixtures in a temporary folder, and waiting for
// a trace load to complete, and a trace recordset opened on rows held in memory.
#pragma once

#include "jobs/jobs.h"
#include "support/events.h"
#include "applog/logtestenv.h"
#include "run/run.h"
#include "tracedb/classdiags.h"
#include "tracedb/moddatabase.h"
#include "tracedb/tracefiles.h"
#include "viewer/noticewording.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tracedbtest {

// A new trace recordset (gDiags) opened on `rows`, in the seven columns of the short trace
// query: Date, Process, Source, TraceNumber, Component, TraceLevel, Trace. For tests of the
// grid, find and export that want traces of their own making without a database file.
inline void openShortTraceRows(const jetsql::RowBatch& rows) {
    // As the program replaces it: a window showing the old one lets go of it first.
    tracedb::replaceDiags();
    tracedb::gDiags()->rsDiags.openRows({{"Date", jet::ColumnType::DateTime, 8, {}},
                                         {"Process", jet::ColumnType::Text, 50, {}},
                                         {"Source", jet::ColumnType::Text, 50, {}},
                                         {"TraceNumber", jet::ColumnType::Long, 4, {}},
                                         {"Component", jet::ColumnType::Text, 50, {}},
                                         {"TraceLevel", jet::ColumnType::Integer, 2, {}},
                                         {"Trace", jet::ColumnType::Memo, 0, {}}},
                                        rows);
}

struct Entry {
    QString level;
    QString procedure;
    QString text;  // indent removed
};

class Session {
  public:
    // A run of its own: the log, the connection, the catalogue, the trace recordset, the
    // windows and the hooks start afresh and go with the session.
    // Its notices are logged as the program words them.
    Session() {
        applog::installLog(env.make());
        tracedb::setNoticeWording(viewer::noticeText);
    }

    // A writable copy of a trace fixture.
    QString copy(const QString& fixture) {
        const QString target = dir.path() + QStringLiteral("/") + fixture;
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(QStringLiteral(VDV_FIXTURES_DIR "/traces/") + fixture, target));
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        return target;
    }

    // The entries written so far (after the log's header and its retention report).
    std::vector<Entry> entries() const {
        std::vector<Entry> out;
        QFile file(applog::gLog().strLogFile());
        if (!file.open(QIODevice::ReadOnly))
            return out;
        static const QRegularExpression line(
            QStringLiteral("^\\d\\d:\\d\\d:\\d\\d +(\\w+):\\( *(.*?)\\) (.*)$"));
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const auto m = line.match(QString::fromUtf8(raw).chopped(raw.endsWith('\r') ? 1 : 0));
            if (m.hasMatch())
                out.push_back({m.captured(1), m.captured(2), m.captured(3).trimmed()});
        }
        return out;
    }
    int count(const QString& level, const QString& procedure, const QString& textPart = {}) const {
        int n = 0;
        for (const Entry& e : entries())
            n += e.level == level && e.procedure == procedure && e.text.contains(textPart);
        return n;
    }
    // ERROR entries, but for those of the fixtures' deliberately faulty macro traces.
    int errors() const {
        int n = 0;
        for (const Entry& e : entries())
            n += e.level == QStringLiteral("ERROR") &&
                 e.procedure != QStringLiteral("[mdlTraces]initMacroTraces");
        return n;
    }

    // Lets the event loop run until the opening under way has ended and the current trace
    // load has delivered its last event.
    static void waitForLoad() {
        QElapsedTimer guard;
        guard.start();
        // The opening first (it runs as a job), then the load it started; several files in
        // one view: the view is made when the last file's load ends.
        const auto filesLoading = [] {
            for (const auto& f : tracedb::gTraceFiles())
                if (f->rows.isOpen() && !f->complete)
                    return true;
            return false;
        };
        testsupport::waitUntil([&] { return !tracedb::openingUnderWay() && !filesLoading(); },
                               60000);
        testsupport::waitUntil(
            [] {
                return !tracedb::gDiags() || !tracedb::gDiags()->rsDiags.isOpen() ||
                       tracedb::gDiags()->complete();
            },
            static_cast<int>(std::max<qint64>(0, 60000 - guard.elapsed())));
        // And what the load's end started: the sort by date, a filter's scan.
        testsupport::waitForJobs(static_cast<int>(std::max<qint64>(0, 60000 - guard.elapsed())));
    }

    // connectToDB, openRecordsets, and the whole trace load.
    void open(const QString& path) {
        tracedb::connectToDB(path);
        tracedb::openRecordsets();
        waitForLoad();
    }

    // The same with a main window's grid bound to the trace recordset at the end of the
    // opening, as the start-up does it (connectToDB, openRecordsets, reloadDBGrid, the load).
    template <class Window>
    static void openIn(Window& w, const QString& path) {
        tracedb::connectToDB(path);
        tracedb::openRecordsets([&w] { w.reloadDBGrid(&tracedb::gDiags()->rsDiags); });
        waitForLoad();
    }

    applogtest::LogTestEnv env;
    QTemporaryDir dir;
    run::Run run_;  // last, so that its objects go before the log's folder
};

}  // namespace tracedbtest

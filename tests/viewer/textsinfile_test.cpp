// tests/viewer/textsinfile_test.cpp — the trace texts the grid holds only as places in
// the file: what the grid shows, Copy and Export write, Find and the text filter find are
// the file's own texts, as jetdump (a reader of its own) prints them, for one file, an
// older file upgraded on opening, a read-only older file, and several files merged; and a
// file cut short under the view is told, not crashed on.
#include "support/events.h"
#include "tracedb/tracedbtestenv.h"

#include "tracedb/classdiags.h"
#include "tracedb/moddatabase.h"
#include "viewer/exportdata.h"
#include "viewer/shownrows.h"
#include "viewer/frmmain.h"
#include "viewer/frmmainprobe.h"
#include "viewer/noticebox.h"
#include "viewer/textpattern.h"
#include "viewer/textscan.h"
#include "viewer/tracegridmodel.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

using tracedb::gDiags;
using tracedbtest::Session;
using viewer::frmMain;

namespace {

// The rows of tblTraces as jetdump prints them in CSV (RFC 4180): one map per row, field
// name to text.
std::vector<std::map<std::string, std::string>> jetdumpRows(const QString& path) {
    const std::string cmd = std::string("'") + JETDUMP_TOOL + "' --csv '" +
                            QFile::encodeName(path).toStdString() + "' tblTraces";
    FILE* p = popen(cmd.c_str(), "r");
    EXPECT_NE(p, nullptr);
    std::string out;
    char buf[65536];
    for (size_t n = 0; p && (n = fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    if (p) {
        EXPECT_EQ(pclose(p), 0);
    }
    std::vector<std::vector<std::string>> records(1);
    std::string cell;
    bool quoted = false;
    for (size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (quoted) {
            if (c == '"' && i + 1 < out.size() && out[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            records.back().push_back(std::move(cell));
            cell.clear();
        } else if (c == '\n' || (c == '\r' && i + 1 < out.size() && out[i + 1] == '\n')) {
            if (c == '\r')
                ++i;
            records.back().push_back(std::move(cell));
            cell.clear();
            records.emplace_back();
        } else {
            cell += c;
        }
    }
    if (records.back().empty())
        records.pop_back();
    std::vector<std::map<std::string, std::string>> rows;
    for (size_t r = 1; r < records.size(); ++r) {
        std::map<std::string, std::string> row;
        for (size_t c = 0; c < records[0].size() && c < records[r].size(); ++c)
            row[records[0][c]] = records[r][c];
        rows.push_back(std::move(row));
    }
    return rows;
}

struct Case {
    const char* name;
    std::vector<const char*> files;
    bool readOnly = false;
};

// The window over a case's files, with the export's dialog answering a file of its own.
struct View {
    explicit View(const Case& c) {
        previousLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        for (const char* f : c.files) {
            paths << s.copy(QString::fromUtf8(f));
            if (c.readOnly)
                QFile::setPermissions(paths.back(), QFile::ReadOwner | QFile::ReadGroup);
        }
        exported = s.dir.path() + QStringLiteral("/exported.txt");
        viewer::ExportHooks hooks;
        hooks.runSaveDialog = [this](QFileDialog& dialog) {
            dialog.selectFile(exported);
            return true;
        };
        hooks.pause = [](int) {};
        viewer::setExportHooks(std::move(hooks));
        w.files().openTraceDatabases(paths);
        Session::waitForLoad();
    }
    ~View() { QLocale::setDefault(previousLocale); }

    ado::Recordset& rs() { return gDiags()->rsDiags; }
    const viewer::TraceGridModel& model() { return *viewer::controls(w).model(); }
    QString cell(int row, const char* field) {
        return model().cellText(row, model().columnOf(QString::fromUtf8(field)));
    }
    // The file's text of model row ROW, by its database and trace number.
    std::string fileText(int row) {
        const QString database = paths.size() > 1 ? cell(row, "Database") : QString();
        const auto it = texts.find({database.toStdString(), cell(row, "TraceNumber").toStdString()});
        EXPECT_NE(it, texts.end()) << "row " << row;
        return it == texts.end() ? std::string() : it->second;
    }
    // Every file's texts as jetdump prints them now (after any upgrade on opening).
    void readFiles() {
        for (const QString& path : paths) {
            const std::string database =
                paths.size() > 1 ? QFileInfo(path).completeBaseName().toStdString() : "";
            for (auto& row : jetdumpRows(path))
                texts[{database, row["TraceNumber"]}] = row["Trace"];
        }
    }

    QLocale previousLocale;
    Session s;
    frmMain w;
    QStringList paths;
    QString exported;
    std::map<std::pair<std::string, std::string>, std::string> texts;
};

}  // namespace

TEST(TextsInFile, ShownCopiedExportedAndFoundAreTheFilesTexts) {
    const Case cases[] = {
        {"one newer file", {"newer-format.mdb"}},
        {"an older file, upgraded", {"older-format.mdb"}},
        {"a read-only older file", {"older-format.mdb"}, true},
        {"three files merged", {"older-format.mdb", "newer-format.mdb", "no-macro-table.mdb"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View v(c);
        v.readFiles();
        ASSERT_GT(v.rs().recordCount(), 0);
        ASSERT_EQ(static_cast<size_t>(v.rs().recordCount()), v.texts.size());
        const int trace = v.model().columnOf(QStringLiteral("Trace"));
        ASSERT_GE(trace, 0);
        // The grid's store keeps the texts in the file: the point of the test.
        EXPECT_TRUE(v.rs().store().inFile(static_cast<size_t>(trace)));

        // Shown and copied.
        int differ = 0;
        for (int r = 0; r < v.model().rowCount(); ++r) {
            const std::string text = v.fileText(r);
            differ += v.model().cellText(r, trace).toStdString() == text ? 0 : 1;
            const QString copied = viewer::rowsText(viewer::rowsAt(v.rs(), {v.model().positionOf(r)}),
                                                     viewer::TextForm::Export);
            differ += copied.endsWith(QStringLiteral("\t%1\r\n").arg(QString::fromStdString(text)))
                          ? 0
                          : 1;
        }
        EXPECT_EQ(differ, 0);

        // Exported: every row's text, in the grid's order.
        v.w.mnuExportData_Click();
        testsupport::waitForJobs();
        const std::string file = applogtest::LogTestEnv::read(v.exported);
        size_t at = 0;
        int missing = 0;
        for (int r = 0; r < v.model().rowCount(); ++r) {
            const size_t next = file.find("\t" + v.fileText(r) + "\r\n", at);
            missing += next == std::string::npos ? 1 : 0;
            at = next == std::string::npos ? at : next + 1;
        }
        EXPECT_EQ(missing, 0);

        // Found: Find from the first row lands on a row with the text; the text filter's
        // page by page scan counts the rows whose file text holds a word.
        for (int r = 0; r < v.model().rowCount(); r += 37) {
            const std::string text = v.fileText(r);
            if (text.size() < 4)
                continue;
            auto copy = v.rs().clone();
            copy->find("Trace", text);
            ASSERT_FALSE(copy->eof()) << text;
            EXPECT_NE(std::get<std::string>(copy->field("Trace")).find(text), std::string::npos);
        }
        for (const char* word : {"timeout", "G.711", "0x80040E37"}) {
            const viewer::TextPattern pattern(QString::fromUtf8(word), {});
            size_t expected = 0;
            for (const auto& [key, text] : v.texts)
                expected += QString::fromStdString(text).contains(QString::fromUtf8(word),
                                                                  Qt::CaseInsensitive);
            const auto scan = viewer::TextScan::of(
                v.rs(), 0, static_cast<size_t>(v.rs().recordCount()),
                {static_cast<size_t>(trace)}, pattern);
            EXPECT_EQ(scan.count(), expected) << word;
        }
        EXPECT_FALSE(v.rs().store().failed());
    }
}

TEST(TextsInFile, AFileCutShortUnderTheViewIsToldNotCrashedOn) {
    View v(Case{"one newer file", {"newer-format.mdb"}});
    v.w.show();
    const int rows = v.model().rowCount();
    ASSERT_GT(rows, 0);
    const int trace = v.model().columnOf(QStringLiteral("Trace"));
    // The first pages stay (the header, the catalogue); the rows' pages go.
    ASSERT_EQ(::truncate(QFile::encodeName(v.paths[0]).constData(), 16 * 4096), 0);

    // Every cell reads (empty where its page went), nothing throws.
    int empty = 0;
    for (int r = 0; r < rows; ++r)
        empty += v.model().cellText(r, trace).isEmpty() ? 1 : 0;
    EXPECT_GT(empty, rows / 2);
    EXPECT_TRUE(v.rs().store().failed());
    const auto failure = v.rs().store().readFailure();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->number(), base::err::kIo);

    // The window says the file changed, once the event loop has run, as a load that met
    // the cut would.
    for (int i = 0; i < 20 && !v.w.files().noticeBox(); ++i)
        QCoreApplication::processEvents();
    ASSERT_NE(v.w.files().noticeBox(), nullptr);
    const QString told = v.w.files().noticeBox()->text();
    EXPECT_TRUE(told.contains(v.paths[0]) && told.contains(QStringLiteral("changed")))
        << told.toStdString();

    // Copy, export, find and the filter run over what is left.
    EXPECT_FALSE(viewer::rowsText(viewer::rowsAt(v.rs(), {0, 1, 2}), viewer::TextForm::Tsv).isEmpty());
    v.w.mnuExportData_Click();
    testsupport::waitForJobs();
    auto copy = v.rs().clone();
    copy->find("Trace", "no such text anywhere");
    EXPECT_TRUE(copy->eof());
    const auto scan = viewer::TextScan::of(v.rs(), 0, static_cast<size_t>(rows),
                                           {static_cast<size_t>(trace)},
                                           viewer::TextPattern(QStringLiteral("timeout"), {}));
    EXPECT_LT(scan.count(), static_cast<size_t>(rows));
}

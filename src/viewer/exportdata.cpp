// viewer/exportdata.cpp — the export of the trace rows to a text file (contract in
// exportdata.h).
#include "viewer/exportdata.h"

#include "ado/recordset.h"
#include "applog/procedure.h"
#include "applog/runtimeerrors.h"
#include "base/error.h"
#include "jobs/jobs.h"
#include "run/run.h"
#include "strings/languagestate.h"
#include "tracedb/classdiags.h"
#include "viewer/gridpage.h"
#include "viewer/shownrows.h"
#include "viewer/mainstatusbar.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QSaveFile>

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace viewer {

using applog::Form;
using applog::Procedure;
using applog::Trace;

namespace {

const QString kProcedure = QStringLiteral("[frmMain]mnuExportData_Click");
// The file cannot be created or written.
using applog::kPathFileAccess;
constexpr long kBatchRows = 100;
constexpr int kServerPauseMs = 100;
constexpr int kPauseMs = 1;

ExportHooks& exportHooks() {
    static const run::Slot<ExportHooks> hooks;
    return hooks.get();
}

std::string utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// The locale's character encoding for the file. UTF-8 (and the C locale, which Qt reads
// as UTF-8 too) needs no conversion; any other goes through iconv, a character it lacks
// becoming its nearest form or "?".
class LocaleEncoding {
  public:
    LocaleEncoding() {
        const std::string codeset = nl_langinfo(CODESET);
        if (codeset == "UTF-8" || codeset == "utf8" || codeset == "ANSI_X3.4-1968")
            return;
        converter_ = iconv_open((codeset + "//TRANSLIT").c_str(), "UTF-8");
        if (converter_ == reinterpret_cast<iconv_t>(-1))
            converter_ = nullptr;
    }
    ~LocaleEncoding() {
        if (converter_)
            iconv_close(converter_);
    }
    LocaleEncoding(const LocaleEncoding&) = delete;
    LocaleEncoding& operator=(const LocaleEncoding&) = delete;

    // TEXT (UTF-8) in the locale's encoding.
    std::string_view encode(const std::string& text) {
        if (!converter_)
            return text;
        out_.assign(text.size() * 2 + 16, '\0');
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        char* to = out_.data();
        size_t toLeft = out_.size();
        auto grow = [&] {
            const size_t used = static_cast<size_t>(to - out_.data());
            out_.resize(out_.size() * 2);
            to = out_.data() + used;
            toLeft = out_.size() - used;
        };
        iconv(converter_, nullptr, nullptr, nullptr, nullptr);
        while (inLeft > 0) {
            if (iconv(converter_, &in, &inLeft, &to, &toLeft) != static_cast<size_t>(-1))
                break;
            if (errno == E2BIG || toLeft == 0) {
                grow();
                continue;
            }
            // A character it cannot write, or a broken sequence: "?" for it.
            *to++ = '?';
            --toLeft;
            do {
                ++in;
                --inLeft;
            } while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
        }
        return std::string_view(out_.data(), static_cast<size_t>(to - out_.data()));
    }

  private:
    iconv_t converter_ = nullptr;
    std::string out_;
};

void writeText(QSaveFile& file, std::string_view text, const QString& path) {
    if (file.write(text.data(), static_cast<qint64>(text.size())) !=
        static_cast<qint64>(text.size()))
        throw base::Error(kPathFileAccess, "Path/File access error: " + utf8(path) + ": " +
                                               utf8(file.errorString()));
}

}  // namespace

void setExportHooks(ExportHooks hooks) {
    exportHooks() = std::move(hooks);
}

// ---- the command ----

namespace {

// What the export writes, taken on the window thread as it starts (shownrows.h): the rows
// the grid shows then (SELECTED_ONLY: its selected rows), in its order, with its columns,
// as store rows of the shared row store; with no window showing the trace recordset, all
// of that recordset's rows. Rows that arrive, a sort, a filter or a reload afterwards
// change nothing of it.
ShownRows takeSnapshot(const GridPage* grid, bool selectedOnly) {
    if (!tracedb::gDiags() || !tracedb::gDiags()->rsDiags.isOpen())
        throw base::Error(base::err::kObjectClosed,
                          "Operation is not allowed when the object is closed.");
    ado::Recordset& rsDiags = tracedb::gDiags()->rsDiags;
    if (grid && grid->gridRecordset() == &rsDiags)
        return grid->rowsShown(selectedOnly);
    return allRows(rsDiags);
}

QString fileAccessText(const QString& path, const QString& reason) {
    return QStringLiteral("Path/File access error: ") + path + QStringLiteral(": ") + reason;
}

// The export's work on its worker: the file written batch by batch beside PATH, paused
// between batches, then renamed over it. Throws on a failure (the file then stays as it
// was); a cancel (the program's end) drops the half-written file.
void writeExport(jobs::Context& context, const ShownRows& snapshot, const QString& path,
                 int pauseMs, const std::function<void(int)>& pauseHook) {
    QSaveFile file(path);
    // Each batch is one write already; a buffer would only copy it once more.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw base::Error(kPathFileAccess, utf8(fileAccessText(path, file.errorString())));
    LocaleEncoding encoding;
    const RegionalFormat format;
    writeText(file, encoding.encode(headingText(snapshot, TextForm::Export)), path);
    const size_t total = snapshot.size();
    std::string text;
    for (size_t first = 0; first < total; first += kBatchRows) {
        if (context.cancelled()) {
            file.cancelWriting();
            return;
        }
        const size_t last = std::min(total, first + static_cast<size_t>(kBatchRows));
        text.clear();
        appendRowsText(snapshot, first, last, TextForm::Export, format, text);
        text += "\r\n";
        writeText(file, encoding.encode(text), path);
        context.progress(static_cast<long>(last), static_cast<long>(total));
        if (pauseHook)
            pauseHook(pauseMs);
        else
            context.pause(std::chrono::milliseconds(pauseMs));
    }
    // The commit syncs the whole file to the disk (a tenth of a second and more for a
    // million rows), here on the worker.
    if (context.cancelled() || !file.commit()) {
        file.cancelWriting();
        if (!context.cancelled())
            throw base::Error(kPathFileAccess, utf8(fileAccessText(path, file.errorString())));
    }
}

void exportRows(const CommandTarget& target, const QString& dialogFolder, bool selectedOnly) {
    Procedure proc(kProcedure, Form::Uncounted, Trace::Yes);
    const ExportHooks& hooks = exportHooks();
    // The export's end comes later: the status bar may have gone by then.
    auto panel1 = [panels = target.panels](const QString& text) {
        if (panels)
            panels->setPanelText(1, text);
    };

    QFileDialog dialog(target.grid ? target.grid->window() : nullptr);
    bool chosen = false;
    proc.step([&] {
        dialog.setObjectName(QStringLiteral("dlgExport"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(QStringLiteral("TXT (*.txt)"));
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        // Beside the database shown (the first of several), not wherever the program started.
        if (!dialogFolder.isEmpty())
            dialog.setDirectory(dialogFolder);
        dialog.selectFile(QStringLiteral("Diagnostics.txt"));
    });
    proc.step([&] {
        chosen =
            hooks.runSaveDialog ? hooks.runSaveDialog(dialog) : dialog.exec() == QDialog::Accepted;
    });
    // Cancelled: nothing is written and nothing else changes.
    if (!chosen)
        return;
    QString path;
    proc.step([&] {
        const QStringList files = dialog.selectedFiles();
        if (!files.isEmpty())
            path = files.first();
    });
    if (path.isEmpty())
        return;

    // From here on any failure means the file is not what the user asked for.
    const int failuresBefore = proc.failureCount();
    const QString exporting = localize::myLoadResString(1027) + path;
    proc.step([&] { panel1(exporting); });
    proc.step([&] {
        if (hooks.displayStatus)
            hooks.displayStatus(exporting, true);
    });
    auto snapshot = std::make_shared<ShownRows>();
    proc.step([&] {
        *snapshot = takeSnapshot(target.grid, selectedOnly);
        if (hooks.setProgressMaximum)
            hooks.setProgressMaximum(static_cast<int>(snapshot->size()));
    });
    // The export's end, on the window thread: the status window goes, and panel 1 says
    // "Export complete (" only for a file really written.
    const auto ended = [panel1, path, hide = hooks.hideStatus](bool written) {
        if (hide)
            hide();
        panel1(written ? localize::myLoadResString(1026) + path + QStringLiteral(")")
                       : QCoreApplication::translate("frmMain", "Export failed (%1)").arg(path));
    };
    if (proc.failureCount() != failuresBefore) {
        ended(false);
        return;
    }
    const int pause = hooks.runningOnServer && hooks.runningOnServer() ? kServerPauseMs : kPauseMs;
    jobs::Reports reports;
    reports.progress = [setValue = hooks.setProgressValue](long done, long) {
        if (setValue)
            setValue(static_cast<int>(done));
    };
    reports.failed = [ended](const base::Error& e) {
        // Logged in the command's own failure form.
        Procedure failed(kProcedure, Form::Uncounted, Trace::Yes);
        failed.step([&] { throw e; });
        ended(false);
    };
    jobs::Runner::instance().start(
        QString(),  // exports run side by side, each to its own file
        [snapshot, path, pause, pauseHook = hooks.pause](jobs::Context& context) {
            writeExport(context, *snapshot, path, pause, pauseHook);
        },
        [ended] { ended(true); }, std::move(reports));
}

}  // namespace

void mnuExportData_Click(const CommandTarget& target, const QString& dialogFolder) {
    exportRows(target, dialogFolder, false);
}

void mnuExportSelectedRows_Click(const CommandTarget& target, const QString& dialogFolder) {
    exportRows(target, dialogFolder, true);
}

}  // namespace viewer

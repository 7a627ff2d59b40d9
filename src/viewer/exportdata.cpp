// viewer/exportdata.cpp — the export of the trace rows to a text file (contract in
// exportdata.h).
#include "viewer/exportdata.h"

#include "viewer/longwork.h"
#include "viewer/shownrows.h"

#include "ado/recordset.h"
#include "applog/procedure.h"
#include "applog/runtimeerrors.h"
#include "base/error.h"
#include "run/run.h"
#include "strings/languagestate.h"
#include "tracedb/classdiags.h"
#include "tracedb/longwork.h"
#include "viewer/fileset.h"
#include "viewer/frmmain.h"
#include "viewer/gridpage.h"
#include "viewer/mainstatusbar.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QSaveFile>
#include <QThread>

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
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

// The rows the export writes: those the window's grid shows (SELECTED_ONLY: its selected
// rows), else, with no window showing the trace recordset, all of that recordset's rows.
ShownRows rowsToExport(bool selectedOnly) {
    if (!tracedb::gDiags())
        throw base::Error(base::err::kObjectClosed,
                          "Operation is not allowed when the object is closed.");
    ado::Recordset& rsDiags = tracedb::gDiags()->rsDiags;
    if (frmMain::exists() && frmMain::instance().grid().gridRecordset() == &rsDiags)
        return frmMain::instance().grid().rowsShown(selectedOnly);
    return allRows(rsDiags);
}

void exportRows(bool selectedOnly) {
    if (refusedDuringLongWork())
        return;
    Procedure proc(kProcedure, Form::Uncounted, Trace::Yes);
    const ExportHooks& hooks = exportHooks();
    auto panel1 = [](const QString& text) {
        if (frmMain::exists())
            frmMain::instance().panels().setPanelText(1, text);
    };

    QFileDialog dialog(frmMain::exists() ? &frmMain::instance() : nullptr);
    bool chosen = false;
    proc.step([&] {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(QStringLiteral("TXT (*.txt)"));
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        // Beside the database shown (the first of several), not wherever the program started.
        if (frmMain::exists())
            dialog.setDirectory(frmMain::instance().files().dialogFolder());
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

    // Between its batches the export lets window events run: no other export, sort,
    // filter or open starts inside it.
    const LongWork longWork;
    // From here on any failure means the file is not what the user asked for.
    const int failuresBefore = proc.failureCount();
    const QString exporting = localize::myLoadResString(1027) + path;
    proc.step([&] { panel1(exporting); });
    proc.step([&] {
        if (hooks.displayStatus)
            hooks.displayStatus(exporting, true);
    });
    // What the grid shows now: later sorts, filters and reloads do not change it.
    ShownRows rows;
    proc.step([&] {
        rows = rowsToExport(selectedOnly);
        if (hooks.setProgressMaximum)
            hooks.setProgressMaximum(static_cast<int>(rows.size()));
    });

    // Beside the target under a temporary name; renamed over it at the end.
    QSaveFile file(path);
    bool opened = false;
    proc.step([&] {
        // Each batch is one write already; a buffer would only copy it once more.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw base::Error(kPathFileAccess, "Path/File access error: " + utf8(path) + ": " +
                                                   utf8(file.errorString()));
        opened = true;
    });

    if (opened && proc.failureCount() == failuresBefore) {
        LocaleEncoding encoding;
        const RegionalFormat format;
        proc.step([&] {
            writeText(file, encoding.encode(headingText(rows, TextForm::Export)), path);
        });
        const int pause =
            hooks.runningOnServer && hooks.runningOnServer() ? kServerPauseMs : kPauseMs;
        std::string text;
        for (size_t next = 0; next < rows.size() && proc.failureCount() == failuresBefore;) {
            proc.step([&] {
                text.clear();
                const size_t end = std::min(rows.size(), next + static_cast<size_t>(kBatchRows));
                appendRowsText(rows, next, end, TextForm::Export, format, text);
                text += "\r\n";
                writeText(file, encoding.encode(text), path);
                next = end;
                // The 1-based place of the next row to write, as the bar counts.
                const long pos = next < rows.size() ? static_cast<long>(next) + 1 : 0;
                if (pos > 0 && pos % 1000 < 10 && hooks.setProgressValue)
                    hooks.setProgressValue(static_cast<int>(pos));
            });
            // A row that cannot be read or written ends the export (it would fail again).
            if (proc.failureCount() != failuresBefore)
                break;
            // The pause follows every batch, the last one too.
            proc.step([&] {
                if (hooks.pause)
                    hooks.pause(pause);
                else
                    QThread::msleep(static_cast<unsigned long>(pause));
                QCoreApplication::processEvents();
            });
        }
    }

    proc.step([&] {
        if (hooks.hideStatus)
            hooks.hideStatus();
    });
    bool written = false;
    if (opened) {
        if (proc.failureCount() == failuresBefore) {
            proc.step([&] {
                // The commit syncs the whole file to the disk (a tenth of a second and more
                // for a million rows): the windows keep drawing meanwhile.
                bool committed = false;
                tracedb::keepDrawingWhile([&] { committed = file.commit(); });
                if (!committed)
                    throw base::Error(kPathFileAccess, "Path/File access error: " + utf8(path) +
                                                           ": " + utf8(file.errorString()));
                written = true;
            });
        } else {
            file.cancelWriting();
        }
    }
    // Only a file really written is reported as complete.
    proc.step([&] {
        panel1(written ? localize::myLoadResString(1026) + path + QStringLiteral(")")
                       : QCoreApplication::translate("frmMain", "Export failed (%1)").arg(path));
    });
}

}  // namespace

void mnuExportData_Click() {
    exportRows(false);
}

void mnuExportSelectedRows_Click() {
    exportRows(true);
}

}  // namespace viewer

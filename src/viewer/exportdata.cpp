// viewer/exportdata.cpp — the export of the trace rows to a text file (contract in
// exportdata.h).
#include "viewer/exportdata.h"

#include "viewer/longwork.h"

#include "ado/recordset.h"
#include "applog/procedure.h"
#include "applog/runtimeerrors.h"
#include "base/error.h"
#include "run/run.h"
#include "strings/languagestate.h"
#include "tracedb/classdiags.h"
#include "tracedb/longwork.h"
#include "viewer/frmmain.h"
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

// Store row ROW as one line of the export: fields joined by TAB, ended by CR LF.
void appendRow(const ado::RowStore& store, size_t row, size_t fields, const RegionalFormat& format,
               std::string& text) {
    for (size_t c = 0; c < fields; ++c) {
        if (c > 0)
            text += '\t';
        format.append(store, row, c, text);
    }
    text += "\r\n";
}

// The export's heading: the field names joined by TAB, ended by CR LF.
std::string headingLine(const ado::Recordset& rs) {
    std::string header;
    for (const std::string& name : rs.fieldNames()) {
        if (!header.empty())
            header += '\t';
        header += name;
    }
    return header + "\r\n";
}

// Up to ROWS rows from RS's current one as TEXT (replacing what it held, its room kept for
// the next batch), each ended by CR LF; moves RS past them.
void takeRows(ado::Recordset& rs, long rows, const RegionalFormat& format, std::string& text) {
    const long first = rs.absolutePosition() - 1;
    const long count = rs.recordCount();
    if (first < 0 || first >= count)
        throw base::Error(base::err::kBofEof, "Either BOF or EOF is True: no current record.");
    const long last = std::min(count, first + rows);
    const ado::RowStore& store = rs.store();
    const size_t fields = rs.fieldCount();
    text.clear();
    for (long p = first; p < last; ++p)
        appendRow(store, rs.rowAt(static_cast<size_t>(p)), fields, format, text);
    if (last >= count) {
        rs.moveLast();
        rs.moveNext();
    } else {
        rs.setAbsolutePosition(last + 1);
    }
}

void writeText(QSaveFile& file, std::string_view text, const QString& path) {
    if (file.write(text.data(), static_cast<qint64>(text.size())) !=
        static_cast<qint64>(text.size()))
        throw base::Error(kPathFileAccess, "Path/File access error: " + utf8(path) + ": " +
                                               utf8(file.errorString()));
}

}  // namespace

QString rowsAsText(const ado::Recordset& rs, const std::vector<long>& positions) {
    const RegionalFormat format;
    std::string text = headingLine(rs);
    for (const long p : positions)
        if (p >= 0 && p < rs.recordCount())
            appendRow(rs.store(), rs.rowAt(static_cast<size_t>(p)), rs.fieldCount(), format, text);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void setExportHooks(ExportHooks hooks) {
    exportHooks() = std::move(hooks);
}

// ---- the command ----

void mnuExportData_Click() {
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
    long maximum = 0;
    proc.step([&] {
        if (!tracedb::gDiags())
            throw base::Error(base::err::kObjectClosed,
                              "Operation is not allowed when the object is closed.");
        maximum = tracedb::gDiags()->rsDiags.recordCount();
        if (hooks.setProgressMaximum)
            hooks.setProgressMaximum(static_cast<int>(maximum));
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

    std::unique_ptr<ado::Recordset> rsExport;
    if (opened && proc.failureCount() == failuresBefore) {
        LocaleEncoding encoding;
        const RegionalFormat format;
        proc.step([&] {
            ado::Recordset& rsDiags = tracedb::gDiags()->rsDiags;
            rsExport = rsDiags.clone();
            // The clone already shares the grid's order; a sort set again would also
            // take in rows that arrived after the grid's last sort, which the grid
            // shows after the sorted ones.
            if (rsExport->sort() != rsDiags.sort())
                rsExport->setSort(rsDiags.sort());
            if (rsExport->recordCount() > 0)
                rsExport->moveFirst();
        });
        proc.step([&] { writeText(file, encoding.encode(headingLine(*rsExport)), path); });
        const int pause =
            hooks.runningOnServer && hooks.runningOnServer() ? kServerPauseMs : kPauseMs;
        bool more = proc.failureCount() == failuresBefore;
        std::string text;
        while (more) {
            proc.step([&] {
                if (rsExport->eof()) {
                    more = false;
                    return;
                }
                takeRows(*rsExport, kBatchRows, format, text);
                text += "\r\n";
                writeText(file, encoding.encode(text), path);
                const long pos = rsExport->absolutePosition();
                if (pos > 0 && pos % 1000 < 10) {
                    // Rows still arriving from the load can take the count past the
                    // maximum set at the start.
                    if (pos > maximum && hooks.setProgressMaximum) {
                        maximum = rsExport->recordCount();
                        hooks.setProgressMaximum(static_cast<int>(maximum));
                    }
                    if (hooks.setProgressValue)
                        hooks.setProgressValue(static_cast<int>(pos));
                }
            });
            // A row that cannot be read or written ends the export (it would fail again).
            if (proc.failureCount() != failuresBefore)
                break;
            if (!more)
                break;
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
    proc.step([&] {
        if (rsExport)
            rsExport->close();
    });
}

}  // namespace viewer

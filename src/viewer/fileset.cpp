// viewer/fileset.cpp — opening and adding trace databases, drops, the title, the notices.
#include "viewer/fileset.h"

#include "viewer/commands.h"
#include "viewer/gridpage.h"
#include "viewer/tracegrid.h"
#include "viewer/noticebox.h"

#include "ado/connection.h"
#include "applog/procedure.h"
#include "tracedb/classdiags.h"
#include "tracedb/moddatabase.h"
#include "tracedb/tracefiles.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace viewer {

using applog::Form;
using applog::Procedure;
using applog::Trace;

namespace {

// The folder the open and save dialogs start in: the open database's, else the home folder.
QString startFolder(const QString& openFile) {
    return openFile.isEmpty() ? QDir::homePath() : QFileInfo(openFile).absolutePath();
}

}  // namespace

QString FileSet::dialogFolder() const {
    return startFolder(openFile_);
}

FileSet::FileSet(QWidget& window, const ado::Connection& connection, GridPage& grid,
                 std::function<void(ado::Recordset*)> show)
    : window_(window), connection_(connection), grid_(grid), show_(std::move(show)) {}

QStringList FileSet::droppedDatabases(const QMimeData& data) {
    QStringList paths;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile() &&
            url.toLocalFile().endsWith(QStringLiteral(".mdb"), Qt::CaseInsensitive))
            paths << url.toLocalFile();
    return paths;
}

QString FileSet::selectDatabase() {
    Procedure proc(QStringLiteral("[frmMain]selectDatabase"), Form::Uncounted, Trace::Yes);
    QString file;
    proc.step([&] {
        // Cancelling gives an empty name, which is the cancellation: nothing is logged.
        if (windowCommands().chooseFile)
            file = windowCommands().chooseFile();
        else
            file = QFileDialog::getOpenFileName(&window_, QString(), startFolder(openFile_),
                                                tr("Database (*.mdb)"));
    });
    return file;
}

QStringList FileSet::selectDatabases() {
    Procedure proc(QStringLiteral("[frmMain]selectDatabase"), Form::Uncounted, Trace::Yes);
    QStringList files;
    proc.step([&] {
        // The dialog of File > Open takes several files; cancelling gives none.
        if (windowCommands().chooseFiles)
            files = windowCommands().chooseFiles();
        else if (windowCommands().chooseFile)
            files = QStringList{windowCommands().chooseFile()};
        else
            files = QFileDialog::getOpenFileNames(&window_, QString(), startFolder(openFile_),
                                                  tr("Database (*.mdb)"));
        files.removeAll(QString());
    });
    return files;
}

void FileSet::open() {
    const QStringList paths = selectDatabases();
    openTraceDatabases(paths);
}

void FileSet::add() {
    const QString path = selectDatabase();
    QStringList paths = tracedb::severalTraceFiles() ? tracedb::traceFilePaths()
                        : openFile_.isEmpty()        ? QStringList()
                                                     : QStringList{openFile_};
    if (path.isEmpty() || paths.contains(path))
        return;
    openTraceDatabases(paths << path);
}

void FileSet::openTraceDatabases(const QStringList& paths, std::function<void()> then) {
    if (paths.size() <= 1) {
        openTraceDatabase(paths.value(0), std::move(then));
        return;
    }
    // The opening goes on from the event queue: it shows what it opened if the window is
    // still there.
    tracedb::beginOpening([this, window = QPointer<QWidget>(&window_), paths,
                           then = std::move(then)] {
        if (!window)
            return;
        grid_.grid().anotherDatabase();  // another set of files: their own widths and rows
        tracedb::openTraceFiles(paths, [this, window, then] {
            if (!window)
                return;
            show_(tracedb::gDiags() ? &tracedb::gDiags()->rsDiags : nullptr);
            if (then)
                then();
        });
    });
}

void FileSet::openTraceDatabase(const QString& path, std::function<void()> then) {
    if (path.isEmpty()) {
        if (then)
            then();
        return;
    }
    tracedb::beginOpening([this, window = QPointer<QWidget>(&window_), path,
                           then = std::move(then)] {
        if (!window)
            return;
        grid_.setBookmarkedOnly(false);  // another database shows all its rows
        grid_.grid().anotherDatabase();
        if (tracedb::severalTraceFiles())
            tracedb::closeTraceFiles();
        tracedb::connectToDB(path);
        tracedb::openRecordsets([this, window, then] {
            if (!window)
                return;
            show_(tracedb::gDiags() ? &tracedb::gDiags()->rsDiags : nullptr);
            if (then)
                then();
        });
    });
}

void FileSet::showNotice(const QString& text, bool offerReload) {
    if (!notice_)
        notice_ = new NoticeBox(&window_, [this] {
            if (tracedb::severalTraceFiles()) {
                openTraceDatabases(tracedb::traceFilePaths());
                return;
            }
            const QString path = tracedb::openedFile().path;  // a copy: the opening resets it
            openTraceDatabase(path);
        });
    notice_->notice(text, offerReload);
}

void FileSet::showOpenFileName() {
    const ado::Connection& connection = connection_;
    openFile_ = connection.isOpen() ? QString::fromStdString(connection.dataSource()) : QString();
    const QString product = QString::fromUtf8(kProductName);
    QStringList names;
    for (const QString& path : tracedb::traceFilePaths())
        names << QFileInfo(path).fileName();
    if (!names.isEmpty())
        openFile_ = tracedb::traceFilePaths().constFirst();  // where the dialogs start
    else if (!openFile_.isEmpty())
        names << QFileInfo(openFile_).fileName();
    window_.setWindowTitle(names.isEmpty()
                       ? product
                       : names.join(QStringLiteral(", ")) + QStringLiteral(" - ") + product);
}

}  // namespace viewer

// viewer/fileset.h — the files the main window shows: File > Open (one database or
// several merged by date), File > Add Database, files dropped on the window, the window's
// title naming them, and the notices about them (with the reload they may offer).
#pragma once

#include <QCoreApplication>
#include <QMimeData>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace ado {
class Connection;
class Recordset;
}  // namespace ado

namespace viewer {

class GridPage;
class NoticeBox;

class FileSet {
    Q_DECLARE_TR_FUNCTIONS(FileSet)

  public:
    // WINDOW is the dialogs' and notices' owner and bears the title; SHOW shows the trace
    // recordset of what was opened.
    FileSet(QWidget& window, const ado::Connection& connection, GridPage& grid,
            std::function<void(ado::Recordset*)> show);

    QString selectDatabase();
    QStringList selectDatabases();
    // File > Open: the dialog, then the files chosen.
    void open();
    // File > Add Database...: one more database in the open view.
    void add();
    // PATH's loading (nothing when it is empty): also for a database a later start of the
    // program hands to this one. It goes on from the event queue while its long steps run
    // (see tracedb::openRecordsets) and replaces an opening under way; THEN runs once what
    // it opened is shown (at once for an empty PATH), not when a newer opening replaced it.
    void openTraceDatabase(const QString& path, std::function<void()> then = {});
    // PATHS together in one view merged by date (one path: openTraceDatabase).
    void openTraceDatabases(const QStringList& paths, std::function<void()> then = {});
    // Tells the user TEXT in the notice window, which does not block (see noticebox.h).
    void showNotice(const QString& text, bool offerReload);
    NoticeBox* noticeBox() const { return notice_; }
    // The folder the open and save dialogs start in: the shown database's (the first of
    // several), else the home folder.
    QString dialogFolder() const;
    // The window's title names the files shown.
    void showOpenFileName();
    // The trace databases among dropped DATA (none: the drop is not for the window).
    static QStringList droppedDatabases(const QMimeData& data);

  private:
    QWidget& window_;
    const ado::Connection& connection_;
    GridPage& grid_;
    std::function<void(ado::Recordset*)> show_;
    NoticeBox* notice_ = nullptr;  // created at the first notice
    QString openFile_;  // the database the window shows, for its title and the dialogs
};

}  // namespace viewer

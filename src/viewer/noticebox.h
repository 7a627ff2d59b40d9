// viewer/noticebox.h — the main window's notices: what the user is told about the open
// database (it cannot be opened, is read-only or damaged, traces could not be read, it
// changed on disk). One window that does not block: the program goes on, another file can
// be opened meanwhile; notices given while it is shown are added to it, and a notice about
// a change offers to load the database again.
#pragma once

#include <QCoreApplication>
#include <QMessageBox>
#include <QString>

#include <functional>

class QPushButton;

namespace viewer {

class NoticeBox : public QMessageBox {
    Q_DECLARE_TR_FUNCTIONS(NoticeBox)

  public:
    // RELOAD opens the current database again.
    NoticeBox(QWidget* parent, std::function<void()> reload);
    // Shows TEXT (below what is shown already, while the window is open); with
    // OFFER_RELOAD the window has a "Reload" button.
    void notice(const QString& text, bool offerReload);
    QPushButton* reloadButton() const { return reload_; }

  private:
    QPushButton* reload_;
};

}  // namespace viewer

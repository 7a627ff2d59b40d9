// app/frmstatus.h — frmStatus, the small status window that long operations (loading a
// database, sorting the rows, the export) show with a line of text and, when asked, a
// progress bar; while the loading offers it, a Cancel button that stops the load.
#pragma once

#include <QCoreApplication>
#include <QWidget>

#include <functional>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace app {

class frmStatus : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(frmStatus)

  public:
    // The one status window of the run: created, hidden, at its first use, and kept until
    // the process ends.
    static frmStatus& instance();

    // Builds the window and runs its load handler: the language's fonts, then the
    // captions. The window starts hidden, without owner.
    frmStatus();

    // Sets the status text, shows or hides the progress bar and shows the window (not modal,
    // no owner), painted at once when it is already on the screen; the work it tells of runs
    // as a job, so the event loop draws it meanwhile.
    void displayStatus(const QString& text, bool showProgress);
    // The progress bar shown running to and fro (work of unknown length), or back to a
    // plain bar at 0.
    void showBusy(bool busy);
    // The progress bar at DONE out of TOTAL.
    void showProgress(long done, long total);
    // Shows the Cancel button, which calls CANCEL once when clicked, or hides it again for
    // an empty CANCEL. While it is shown, the user's input reaches this window alone (the
    // other windows' input, and their closing by the window manager, is dropped, as a modal
    // window would have it), so that nothing else starts inside the work it can stop; only
    // the main window's Ctrl+Q (File > Exit) passes, which ends the program whatever runs.
    // Returns whether the button is shown.
    bool offerCancel(std::function<void()> cancel);
    // Hides the window; it stays loaded for the next displayStatus.
    void hideStatus();
    // The captions: the frame shows the program title, the label the placeholder text.
    void frmStatus_Auto_Init();

    QGroupBox* const frameStatus;
    QLabel* const lblStatus;
    // The export sets its range and value while the window is shown.
    QProgressBar* const pbarStatus;
    QPushButton* const cmdCancel;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Painted now, when the window system shows it already.
    void paintNow();
    bool placed_ = false;
    std::function<void()> cancel_;
};

}  // namespace app

// app/frmstatus.cpp — the status window (see frmstatus.h).
#include "app/frmstatus.h"

#include "app/localizeseam.h"
#include "localize/formregistry.h"
#include "run/run.h"
#include "strings/languagestate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace app {

namespace {

// Wide enough for the loading and export notices on one or two lines.
constexpr int kWidth = 420;
constexpr int kHeight = 110;
// How long a first showing waits for the display to map the window.
constexpr qint64 kExposeWaitMs = 150;

}  // namespace

namespace {

// Kept for the rest of the run and deleted with it; should the application object take
// it down first, a later first use builds it again instead of touching a deleted window.
struct StatusWindowSlot {
    QPointer<frmStatus> window;
    StatusWindowSlot() = default;
    StatusWindowSlot(const StatusWindowSlot&) = delete;
    StatusWindowSlot& operator=(const StatusWindowSlot&) = delete;
    ~StatusWindowSlot() { delete window.data(); }
};

}  // namespace

frmStatus& frmStatus::instance() {
    static const run::Slot<StatusWindowSlot> slot;
    QPointer<frmStatus>& window = slot.get().window;
    if (window.isNull())
        window = new frmStatus();
    return *window;
}

frmStatus::frmStatus()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      frameStatus(new QGroupBox(this)),
      lblStatus(new QLabel(frameStatus)),
      pbarStatus(new QProgressBar(frameStatus)) {
    setObjectName(QStringLiteral("frmStatus"));
    frameStatus->setObjectName(QStringLiteral("frameStatus"));
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    pbarStatus->setObjectName(QStringLiteral("pbarStatus"));
    setWindowModality(Qt::NonModal);
    setFixedSize(kWidth, kHeight);

    // Status texts name files and counts; they are never read as markup.
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setWordWrap(true);
    pbarStatus->setTextVisible(false);

    auto* frameLayout = new QVBoxLayout(frameStatus);
    frameLayout->addWidget(lblStatus);
    frameLayout->addWidget(pbarStatus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(frameStatus);

    // The load handler: fonts first, then the captions; the language switch calls the
    // caption procedure again by its name.
    localizeFormFonts(*this);
    frmStatus_Auto_Init();
    localize::registerForm(QStringLiteral("frmStatus"), this, [this] { frmStatus_Auto_Init(); });
}

void frmStatus::frmStatus_Auto_Init() {
    frameStatus->setTitle(localize::myLoadResString(1051));
    lblStatus->setText(localize::myLoadResString(1045));
}

void frmStatus::displayStatus(const QString& text, bool showProgress) {
    lblStatus->setText(text);
    pbarStatus->setVisible(showProgress);
    if (!placed_) {
        // Centred on the screen at its first showing; afterwards it stays where it was.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.center() - QPoint(kWidth / 2, kHeight / 2));
        }
        placed_ = true;
    }
    show();
    paintNow();
}

void frmStatus::showBusy(bool busy) {
    pbarStatus->setVisible(true);
    if (busy) {
        pbarStatus->setRange(0, 0);  // the bar runs to and fro: work of unknown length
    } else {
        pbarStatus->setRange(0, 100);
        pbarStatus->setValue(0);
    }
    paintNow();
}

void frmStatus::paintNow() {
    // Under X11 a window just shown is drawn only once the server has mapped it and said
    // so, which one turn of the event loop does not wait for: wait for that (briefly),
    // then paint at once. The user's input waits meanwhile, so that no command starts
    // inside the caller's work.
    QElapsedTimer waited;
    waited.start();
    while (!(windowHandle() && windowHandle()->isExposed()) && waited.elapsed() < kExposeWaitMs)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void frmStatus::hideStatus() {
    hide();
}

}  // namespace app

// app/frmstatus.cpp — the status window (see frmstatus.h).
#include "app/frmstatus.h"

#include "app/localizeseam.h"
#include "localize/formregistry.h"
#include "run/run.h"
#include "strings/languagestate.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <limits>
#include <utility>

namespace app {

namespace {

// Wide enough for the loading and export notices on one or two lines.
constexpr int kWidth = 420;
constexpr int kHeight = 110;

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
      pbarStatus(new QProgressBar(frameStatus)),
      cmdCancel(new QPushButton(this)) {
    setObjectName(QStringLiteral("frmStatus"));
    frameStatus->setObjectName(QStringLiteral("frameStatus"));
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    pbarStatus->setObjectName(QStringLiteral("pbarStatus"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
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
    layout->addWidget(cmdCancel, 0, Qt::AlignRight);
    cmdCancel->hide();
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        // Once: the work may take a moment to reach its next stopping point.
        cmdCancel->setEnabled(false);
        if (auto cancel = std::exchange(cancel_, nullptr))
            cancel();
    });

    // The load handler: fonts first, then the captions; the language switch calls the
    // caption procedure again by its name.
    localizeFormFonts(*this);
    frmStatus_Auto_Init();
    localize::registerForm(QStringLiteral("frmStatus"), this, [this] { frmStatus_Auto_Init(); });
}

void frmStatus::frmStatus_Auto_Init() {
    frameStatus->setTitle(localize::myLoadResString(1051));
    lblStatus->setText(localize::myLoadResString(1045));
    cmdCancel->setText(localize::myLoadResString(1018));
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

void frmStatus::showProgress(long done, long total) {
    pbarStatus->setVisible(true);
    // The bar's numbers are int: a larger total is scaled down to thousandths.
    if (total > std::numeric_limits<int>::max()) {
        done = static_cast<long>(static_cast<double>(done) * 1000.0 / static_cast<double>(total));
        total = 1000;
    }
    pbarStatus->setRange(0, static_cast<int>(std::max(total, 1L)));
    pbarStatus->setValue(static_cast<int>(std::clamp(done, 0L, std::max(total, 1L))));
}

bool frmStatus::offerCancel(std::function<void()> cancel) {
    const bool offer = static_cast<bool>(cancel);
    const bool offered = !cmdCancel->isHidden();
    cancel_ = std::move(cancel);
    cmdCancel->setEnabled(true);
    if (offer == offered)
        return offer;
    cmdCancel->setVisible(offer);
    setFixedSize(kWidth, offer ? kHeight + cmdCancel->sizeHint().height() + 6 : kHeight);
    if (offer)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
    return offer;
}

namespace {

// Ctrl+Q, the shortcut of the main window's File > Exit: its key press, the shortcut's
// override query and the shortcut itself.
bool isExitKey(const QEvent& event) {
    const QKeySequence exit(Qt::CTRL | Qt::Key_Q);
    switch (event.type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride: {
            const auto& key = static_cast<const QKeyEvent&>(event);
            return QKeySequence(key.keyCombination()) == exit;
        }
        case QEvent::Shortcut:
            return static_cast<const QShortcutEvent&>(event).key() == exit;
        default:
            return false;
    }
}

}  // namespace

bool frmStatus::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Close:
            // The window manager's close of another window is the user's input too.
            if (!event->spontaneous())
                return QWidget::eventFilter(watched, event);
            [[fallthrough]];
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: {
            // The main window's File > Exit key ends the program whatever runs: the work the
            // Cancel stops is a job, which the end of the program cancels in its turn.
            if (isExitKey(*event))
                return QWidget::eventFilter(watched, event);
            // Input for this window and what it holds passes; the rest is dropped.
            for (const QObject* o = watched; o; o = o->parent())
                if (o == this || o == windowHandle())
                    return QWidget::eventFilter(watched, event);
            return true;
        }
        default:
            return QWidget::eventFilter(watched, event);
    }
}

void frmStatus::paintNow() {
    // Painted now where the window is already on the screen; a window just shown is drawn
    // by the event loop once the window system has mapped it: the long work runs as a job,
    // so the loop is free to draw it, and no loop is turned by hand here.
    if (windowHandle() && windowHandle()->isExposed())
        repaint();
}

void frmStatus::hideStatus() {
    hide();
}

}  // namespace app

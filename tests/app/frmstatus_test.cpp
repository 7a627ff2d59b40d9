// tests/app/frmstatus_test.cpp — the status window: what its first showing, a showing
// without progress bar and a hide before any showing leave on the screen, and the order
// of its load handler, and the loading's Cancel.
#include "app/frmstatus.h"

#include "app/localizeseam.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <vector>

using app::frmStatus;

namespace {

// A left click in the middle of WIDGET, delivered as the platform's events are (through
// the application's event filters).
void click(QWidget* widget) {
    const QPointF at = QRectF(widget->rect()).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }
}

TEST(frmStatusTest, FirstShowingHasTheTitleAndTheCallersText) {
    frmStatus window;
    EXPECT_FALSE(window.isVisible());  // loading it does not show it
    window.displayStatus(QStringLiteral("Opening the trace database..."), false);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isModal());
    EXPECT_EQ(window.parentWidget(), nullptr);
    EXPECT_EQ(window.frameStatus->title(), QStringLiteral("Vantor Diagnostic Viewer"));
    EXPECT_EQ(window.lblStatus->text(), QStringLiteral("Opening the trace database..."));
    EXPECT_TRUE(window.pbarStatus->isHidden());
}

TEST(frmStatusTest, ProgressBarFollowsEachCall) {
    frmStatus window;
    window.displayStatus(QStringLiteral("Exporting"), true);
    EXPECT_FALSE(window.pbarStatus->isHidden());
    window.pbarStatus->setMaximum(250);
    window.pbarStatus->setValue(100);
    // A call while shown only replaces the text and the bar's visibility.
    window.displayStatus(QStringLiteral("Sorting"), false);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.pbarStatus->isHidden());
    EXPECT_EQ(window.lblStatus->text(), QStringLiteral("Sorting"));
    // Hidden and shown again, the texts are set anew.
    window.hideStatus();
    EXPECT_FALSE(window.isVisible());
    window.displayStatus(QStringLiteral("Exporting again"), true);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.pbarStatus->isHidden());
    EXPECT_EQ(window.lblStatus->text(), QStringLiteral("Exporting again"));
}

TEST(frmStatusTest, HideBeforeAnyShowingLeavesItLoadedAndHidden) {
    frmStatus& window = frmStatus::instance();
    window.hideStatus();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.frameStatus->title(), QStringLiteral("Vantor Diagnostic Viewer"));
    EXPECT_EQ(&frmStatus::instance(), &window);  // kept, not built again
    EXPECT_EQ(window.parentWidget(), nullptr);
}

TEST(frmStatusTest, LoadHandlerAppliesTheFontsThenTheCaptions) {
    std::vector<QString> titlesSeenByFonts;
    app::setFormFontLocalizer([&](QWidget& form) {
        auto* frame = form.findChild<QGroupBox*>(QStringLiteral("frameStatus"));
        titlesSeenByFonts.push_back(frame != nullptr ? frame->title() : QStringLiteral("?"));
    });
    {
        frmStatus window;
        ASSERT_EQ(titlesSeenByFonts.size(), 1u);
        EXPECT_TRUE(titlesSeenByFonts.front().isEmpty());  // captions not set yet
        EXPECT_EQ(window.frameStatus->title(), QStringLiteral("Vantor Diagnostic Viewer"));
        EXPECT_EQ(window.lblStatus->text(),
                  QStringLiteral("This is where your status text will display..."));
    }
    app::setFormFontLocalizer({});
}

// The loading's Cancel: shown while offered, it calls back once however often it is
// clicked, the bar shows the rows done out of the total, and while the Cancel is offered a
// click on another window is dropped (nothing else starts inside the work it can stop).
TEST(frmStatusTest, CancelWhileOfferedTakesTheInputAndCallsBackOnce) {
    frmStatus window;
    window.displayStatus(QStringLiteral("Loading"), false);
    EXPECT_TRUE(window.cmdCancel->isHidden());
    EXPECT_EQ(window.cmdCancel->text(), QStringLiteral("Cancel"));
    const int plainHeight = window.height();
    QPushButton other(QStringLiteral("another window"));
    other.show();
    int cancelled = 0;
    int otherClicked = 0;
    QObject::connect(&other, &QPushButton::clicked, [&] { ++otherClicked; });

    EXPECT_TRUE(window.offerCancel([&] { ++cancelled; }));
    EXPECT_FALSE(window.cmdCancel->isHidden());
    EXPECT_GT(window.height(), plainHeight);  // room for the button
    window.showProgress(40, 250);
    EXPECT_FALSE(window.pbarStatus->isHidden());
    EXPECT_EQ(window.pbarStatus->maximum(), 250);
    EXPECT_EQ(window.pbarStatus->value(), 40);
    click(&other);
    EXPECT_EQ(otherClicked, 0);
    // Keys for another window are dropped too, but for Ctrl+Q, the main window's File >
    // Exit: the program ends whatever work runs.
    struct Keys : QObject {
        QList<QKeyCombination> seen;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress)
                seen << static_cast<QKeyEvent*>(event)->keyCombination();
            return false;
        }
    } keys;
    other.installEventFilter(&keys);
    for (const QKeyCombination key : {Qt::CTRL | Qt::Key_Q, Qt::CTRL | Qt::Key_W,
                                      QKeyCombination(Qt::Key_Q)}) {
        QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
        QApplication::sendEvent(&other, &press);
    }
    EXPECT_EQ(keys.seen, QList<QKeyCombination>{Qt::CTRL | Qt::Key_Q});
    click(window.cmdCancel);
    click(window.cmdCancel);
    EXPECT_EQ(cancelled, 1);

    EXPECT_FALSE(window.offerCancel({}));
    EXPECT_TRUE(window.cmdCancel->isHidden());
    EXPECT_EQ(window.height(), plainHeight);
    click(&other);
    EXPECT_EQ(otherClicked, 1);
}

}  // namespace

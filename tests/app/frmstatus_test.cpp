// tests/app/frmstatus_test.cpp — the status window: what its first showing, a showing
// without progress bar and a hide before any showing leave on the screen, and the order
// of its load handler.
#include "app/frmstatus.h"

#include "app/localizeseam.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <vector>

using app::frmStatus;

namespace {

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

}  // namespace

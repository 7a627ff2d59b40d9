// The status window of the program shell under the language switch: loaded with the font
// routine installed in its seam and registered with its caption procedure, as the
// start-up does, it follows a change of language at once.
#include "app/frmstatus.h"
#include "app/localizeseam.h"
#include "localize/fonts.h"
#include "localize/frmabout.h"
#include "uitest_env.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>

using namespace localize;

class StatusWindow : public LocalizeEnv {
  protected:
    void TearDown() override {
        app::setFormFontLocalizer({});
        LocalizeEnv::TearDown();
    }
};

TEST_F(StatusWindow, FollowsTheLanguageSwitch) {
    addModule(QStringLiteral("JOLbrandingres_DEU.dll"), "DEU");
    addJapaneseModule();
    app::setFormFontLocalizer([](QWidget& window) { localizeFormFonts(window); });
    userLanguage_ = 1041;
    InitalizeLanguages();

    app::frmStatus status;
    registerForm(QStringLiteral("frmStatus"), &status, [&status] { status.frmStatus_Auto_Init(); });
    // Loaded in Japanese: the seam gave it the Japanese fonts.
    EXPECT_EQ(status.lblStatus->property(kCharsetProperty).toInt(), 128);
    EXPECT_EQ(status.lblStatus->text(), QString::fromUtf8("ここに状態が表示されます..."));

    frmAbout about;
    QAction* german = nullptr;
    for (QAction* item : about.mnuLanguageList) {
        if (item->data().toString() == QStringLiteral(" 1031"))
            german = item;
    }
    ASSERT_NE(german, nullptr);
    german->trigger();
    EXPECT_EQ(status.lblStatus->text(), QStringLiteral("Hier erscheint Ihr Statustext..."));
    EXPECT_EQ(status.frameStatus->title(), QStringLiteral("Vantor Diagnostic Viewer"));
    EXPECT_EQ(status.lblStatus->property(kCharsetProperty).toInt(), 1);
    EXPECT_EQ(status.pbarStatus->property(kCharsetProperty).toInt(), 1);
}

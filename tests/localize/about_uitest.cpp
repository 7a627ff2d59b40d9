// Tests of the about window and the language switch: the menu of the modules found, the
// switch that relocalises every registered window and the grid at once, a window that
// never registers keeping its English captions, the version text; and, on a display,
// pictures of the windows.
#include "localize/fonts.h"
#include "localize/frmabout.h"
#include "strings/languages.h"
#include "uitest_env.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>

using namespace localize;

namespace {

// Stands in for the main window: loads and registers as frmMain does, with a grid whose
// set-up sets the column captions.
class StandInMain : public QMainWindow {
  public:
    StandInMain() {
        setObjectName(QStringLiteral("frmMain"));
        auto* central = new QWidget(this);
        setCentralWidget(central);
        sstabMain = new QTabWidget(central);
        tdbgridData = new QTableWidget(3, 2);
        sstabMain->addTab(tdbgridData, QString());
        auto* filters = new QWidget;
        cmdApplyFilter = new QPushButton(filters);
        cmdSelectAllUniqueTraces = new QPushButton(filters);
        auto* buttons = new QVBoxLayout(filters);
        buttons->addWidget(cmdApplyFilter);
        buttons->addWidget(cmdSelectAllUniqueTraces);
        buttons->addStretch();
        sstabMain->addTab(filters, QString());
        auto* layout = new QVBoxLayout(central);
        layout->addWidget(sstabMain);
        mnuFileMenu = menuBar()->addMenu(QString());
        mnuExit = mnuFileMenu->addAction(QString());
        resize(480, 300);

        localizeFormFonts(*this);
        frmMain_Auto_Init();
        setupTraceGrid();
        registerForm(QStringLiteral("frmMain"), this, [this] { frmMain_Auto_Init(); });
        registerTraceGrid(tdbgridData, [this] { setupTraceGrid(); });
    }

    void frmMain_Auto_Init() {
        sstabMain->setTabText(0, myLoadResString(1046));
        sstabMain->setTabText(1, myLoadResString(1028));
        cmdApplyFilter->setText(myLoadResString(1017));
        cmdSelectAllUniqueTraces->setText(myLoadResString(1039));
        mnuFileMenu->setTitle(myLoadResString(1009));
        mnuExit->setText(myLoadResString(1024));
        ++captionCalls;
        const QCursor* cursor = QApplication::overrideCursor();
        hourglassDuringCaptions = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
    }
    void setupTraceGrid() {
        tdbgridData->setHorizontalHeaderLabels({myLoadResString(1052), myLoadResString(1053)});
        ++gridSetups;
    }

    QTabWidget* sstabMain;
    QTableWidget* tdbgridData;
    QPushButton* cmdApplyFilter;
    QPushButton* cmdSelectAllUniqueTraces;
    QMenu* mnuFileMenu;
    QAction* mnuExit;
    int captionCalls = 0;
    int gridSetups = 0;
    bool hourglassDuringCaptions = false;
};

// Stands in for the find dialog: English captions of its own, never registered.
class StandInFind : public QDialog {
  public:
    StandInFind() {
        setObjectName(QStringLiteral("dlgFind"));
        cmdFindNext = new QPushButton(QStringLiteral("Find &Next"), this);
        localizeFormFonts(*this);
    }
    QPushButton* cmdFindNext;
};

QAction* itemWithTag(const frmAbout& about, const QString& tag) {
    for (QAction* item : about.mnuLanguageList) {
        if (item->data().toString() == tag)
            return item;
    }
    return nullptr;
}

}  // namespace

class AboutWindow : public LocalizeEnv {};

TEST_F(AboutWindow, NoModuleGivesOneItemThatSelectsUsEnglish) {
    userLanguage_ = 1031;
    StandInMain main;
    frmAbout about;
    EXPECT_EQ(gLanguages(), QStringList{QString()});
    ASSERT_EQ(about.mnuLanguageList.size(), 1);
    EXPECT_EQ(about.mnuLanguageList[0]->text(), QStringLiteral("No languages loaded"));
    EXPECT_EQ(about.mnuLanguageList[0]->data().toString(), QStringLiteral("1033"));

    about.mnuLanguageList[0]->trigger();
    EXPECT_EQ(gCurrentLangID(), 1033);
    EXPECT_EQ(main.captionCalls, 2);
    EXPECT_EQ(main.cmdApplyFilter->text(), QStringLiteral("Apply Filter"));

    // A choice that is not in the menu changes nothing and leaves no hourglass behind.
    about.mnuLanguageList_Click(5);
    EXPECT_EQ(gCurrentLangID(), 1033);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(AboutWindow, SwitchRelocalisesEveryRegisteredWindowAtOnce) {
    addModule(QStringLiteral("JOLbrandingres_DEU.dll"), "DEU");
    addModule(QStringLiteral("JOLbrandingres_FRA.dll"), "FRA");
    StandInMain main;
    StandInFind find;
    frmAbout about;
    EXPECT_EQ(about.cmdOK->text(), QStringLiteral("OK"));
    EXPECT_EQ(about.lblChangeLanguage->text(), QStringLiteral("Change Language"));

    // One item per module, in the order of the scan, named and tagged by its language;
    // then English, which needs no module.
    ASSERT_EQ(gLanguages().size(), 2);
    ASSERT_EQ(about.mnuLanguageList.size(), 3);
    EXPECT_EQ(about.mnuLanguageList[2]->text(), getLanguageName(1033));
    EXPECT_EQ(about.mnuLanguageList[2]->data().toString(), QStringLiteral(" 1033"));
    for (qsizetype i = 0; i < 2; ++i) {
        EXPECT_EQ(about.mnuLanguageList[i]->text(), getLanguageNameFromCode(gLanguages()[i]));
        EXPECT_EQ(about.mnuLanguageList[i]->data().toString(),
                  u' ' + QString::number(getLanguageID(gLanguages()[i])));
    }
    QAction* german = itemWithTag(about, QStringLiteral(" 1031"));
    QAction* french = itemWithTag(about, QStringLiteral(" 1036"));
    ASSERT_NE(german, nullptr);
    ASSERT_NE(french, nullptr);

    // A module added now is found by the next scan but not listed: the menu is built once.
    addModule(QStringLiteral("JOLbrandingres_DES.dll"), "DEU");
    german->trigger();
    EXPECT_EQ(gCurrentLangID(), 1031);
    EXPECT_EQ(gLanguages().size(), 3);
    EXPECT_EQ(about.mnuLanguageList.size(), 3);

    EXPECT_TRUE(main.hourglassDuringCaptions);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(main.sstabMain->tabText(0), QStringLiteral("Diagnosedaten"));
    EXPECT_EQ(main.cmdApplyFilter->text(), QStringLiteral("Filter anwenden"));
    EXPECT_EQ(main.mnuFileMenu->title(), QStringLiteral("&Datei"));
    EXPECT_EQ(main.mnuExit->text(), QStringLiteral("&Beenden"));
    EXPECT_EQ(main.tdbgridData->horizontalHeaderItem(0)->text(), QStringLiteral("Datum"));
    EXPECT_EQ(about.lblChangeLanguage->text(), QString::fromUtf8("Sprache ändern"));
    EXPECT_EQ(about.mnuSelectLanguage->title(), QString::fromUtf8("Sprache auswählen"));
    EXPECT_EQ(find.cmdFindNext->text(), QStringLiteral("Find &Next"));
    // The menu items keep what they got at the load.
    EXPECT_EQ(german->text(), getLanguageName(1031));

    french->trigger();
    EXPECT_EQ(main.cmdApplyFilter->text(), QStringLiteral("Appliquer le filtre"));
    EXPECT_EQ(about.lblChangeLanguage->text(), QStringLiteral("Changer de langue"));
    EXPECT_EQ(main.captionCalls, 3);
    EXPECT_EQ(main.gridSetups, 3);
    // And back to English.
    about.mnuLanguageList[2]->trigger();
    EXPECT_EQ(gCurrentLangID(), 1033);
    EXPECT_EQ(main.cmdApplyFilter->text(), QStringLiteral("Apply Filter"));
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(AboutWindow, JapaneseFontsReachEveryLoadedWindow) {
    addJapaneseModule();
    StandInMain main;
    StandInFind find;
    frmAbout about;
    QAction* japanese = itemWithTag(about, QStringLiteral(" 1041"));
    ASSERT_NE(japanese, nullptr);
    japanese->trigger();

    EXPECT_EQ(main.cmdApplyFilter->text(), QString::fromUtf8("フィルターを適用"));
    const QString family = fontFamilyFor(1041);
    for (QWidget* w : {static_cast<QWidget*>(main.cmdApplyFilter),
                       static_cast<QWidget*>(main.tdbgridData->horizontalHeader()),
                       static_cast<QWidget*>(about.lblChangeLanguage),
                       static_cast<QWidget*>(find.cmdFindNext)}) {
        EXPECT_EQ(w->property(kCharsetProperty).toInt(), 128) << w->metaObject()->className();
        EXPECT_EQ(w->font().family(), family);
    }
    // The find dialog follows the fonts, not the captions.
    EXPECT_EQ(find.cmdFindNext->text(), QStringLiteral("Find &Next"));
    // The link keeps its underline under the new face.
    EXPECT_TRUE(about.lblChangeLanguage->font().underline());
}

TEST_F(AboutWindow, TitleVersionAndLogos) {
    frmAbout about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("Vantor Diagnostic Viewer"));
    EXPECT_EQ(about.lblVersion->text(), versionText(programVersion()));
    EXPECT_EQ(about.lblVersionTitle->text(), QStringLiteral("Version:"));
    EXPECT_FALSE(about.picKorvellLogo->pixmap().isNull());
    EXPECT_FALSE(about.picVantorLogo->pixmap().isNull());
    EXPECT_TRUE(messages_.isEmpty());

    // The link opens the language menu.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(about.lblChangeLanguage, &release);
    EXPECT_TRUE(about.mnuSelectLanguage->isVisible());
    about.mnuSelectLanguage->hide();

    // OK hides the window; it stays loaded.
    about.show();
    about.cmdOK->click();
    EXPECT_FALSE(about.isVisible());
    EXPECT_TRUE(loadedWindows().contains(&about));
}

TEST(VersionText, NumbersWithoutLeadingZeros) {
    const struct {
        const char* version;
        const char* text;
    } cases[] = {
        {"1.02.0005", " 1.2 Build 5"}, {"1.0.0", " 1.0 Build 0"}, {"10.20.300", " 10.20 Build 300"},
        {"2", " 2.0 Build 0"},         {"", " 0.0 Build 0"},      {"1.x.7", " 1.0 Build 7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(versionText(QString::fromLatin1(c.version)), QString::fromLatin1(c.text))
            << c.version;
}

// Pictures taken on a virtual X display by the test localize_about_uitest.screenshots.
class Screenshot : public LocalizeEnv {
  protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("VDV_SCREENSHOTS") ||
            QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "pictures are taken on an X display (VDV_SCREENSHOTS=1)";
        LocalizeEnv::SetUp();
    }

    // Shows the window, lets it draw and has ImageMagick's import capture it.
    static void capture(QWidget& window, const QString& name) {
        window.show();
        window.raise();
        for (int i = 0; i < 500 && !(window.windowHandle() && window.windowHandle()->isExposed());
             ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(10);
        }
        for (int i = 0; i < 30; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(10);
        }
        ASSERT_TRUE(QDir().mkpath(QStringLiteral(VDV_ARTEFACT_DIR)));
        const QString path = QDir(QStringLiteral(VDV_ARTEFACT_DIR)).filePath(name);
        QFile::remove(path);
        ASSERT_EQ(
            QProcess::execute(QStringLiteral("import"),
                              {QStringLiteral("-window"), QString::number(window.winId()), path}),
            0);
        const QImage image(path);
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        EXPECT_EQ(image.size(), window.size());
    }
};

TEST_F(Screenshot, AboutWindowInGerman) {
    addModule(QStringLiteral("JOLbrandingres_DEU.dll"), "DEU");
    addModule(QStringLiteral("JOLbrandingres_FRA.dll"), "FRA");
    frmAbout about;
    QAction* german = itemWithTag(about, QStringLiteral(" 1031"));
    ASSERT_NE(german, nullptr);
    german->trigger();
    ASSERT_EQ(about.lblChangeLanguage->text(), QString::fromUtf8("Sprache ändern"));
    capture(about, QStringLiteral("about_window_german.png"));
}

TEST_F(Screenshot, MainWindowInJapanese) {
    addJapaneseModule();
    StandInMain main;
    frmAbout about;
    QAction* japanese = itemWithTag(about, QStringLiteral(" 1041"));
    ASSERT_NE(japanese, nullptr);
    japanese->trigger();
    main.sstabMain->setCurrentIndex(1);
    capture(main, QStringLiteral("window_japanese_font.png"));
    capture(about, QStringLiteral("about_window_japanese.png"));
}

// Which help file the Help command opens: the user's language, then English, then the
// plain name; never the language chosen in the about window.
#include "help/mdlhtmlhelp.h"
#include "helptest.h"
#include "run/run.h"
#include "strings/languages.h"
#include "strings/languagestate.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Sets the user's default language through the locale for one test.
class UserLocale {
  public:
    explicit UserLocale(const char* locale) : saved_(qgetenv("LC_ALL")) {
        qputenv("LC_ALL", locale);
    }
    ~UserLocale() { qputenv("LC_ALL", saved_); }

  private:
    QByteArray saved_;
};

class HelpFileName : public ::testing::Test {
  protected:
    void SetUp() override {
        help::setHelpHooks({dir.path(), [](int) {}});
    }
    void install(const QStringList& names) {
        for (const QString& name : names)
            helptest::writeFile(dir.filePath(name), "ITSF");
    }
    QString file(const QString& name) const { return dir.path() + QStringLiteral("/") + name; }

    QTemporaryDir dir;
    run::Run run_;  // the hooks and the language go with the test
    helptest::TestLog log;
};

struct Case {
    const char* locale;
    const char* code;  // what the locale stands for, checked first
    QStringList installed;
    const char* expected;
};

TEST_F(HelpFileName, FollowsTheFallbackOrder) {
    const QString deu = QStringLiteral("VantorDiagnosticViewer_DEU.chm");
    const QString enu = QStringLiteral("VantorDiagnosticViewer_ENU.chm");
    const QString plain = QStringLiteral("VantorDiagnosticViewer.chm");
    const QString error = QStringLiteral("VantorDiagnosticViewer_ERROR.chm");
    const Case cases[] = {
        {"de_DE.UTF-8", "DEU", {deu, enu, plain}, "VantorDiagnosticViewer_DEU.chm"},
        {"de_DE.UTF-8", "DEU", {enu, plain}, "VantorDiagnosticViewer_ENU.chm"},
        {"de_DE.UTF-8", "DEU", {plain}, "VantorDiagnosticViewer.chm"},
        // A locale outside the code table has the code ERROR, which is looked for first.
        {"xx_YY.UTF-8", "ERROR", {error, enu}, "VantorDiagnosticViewer_ERROR.chm"},
        {"xx_YY.UTF-8", "ERROR", {enu}, "VantorDiagnosticViewer_ENU.chm"},
        {"en_US.UTF-8", "ENU", {deu, enu}, "VantorDiagnosticViewer_ENU.chm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale + std::string(" with ") + c.installed.join(' ').toStdString());
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.filePath(name));
        install(c.installed);
        const UserLocale locale(c.locale);
        ASSERT_EQ(localize::getUserLanguageCode().toStdString(), c.code);
        EXPECT_EQ(help::getHelpFileName().toStdString(), file(c.expected).toStdString());
    }
}

TEST_F(HelpFileName, NoFileAtAllGivesThePlainNameUnchecked) {
    const UserLocale locale("fr_FR.UTF-8");
    const QString name = help::getHelpFileName();
    EXPECT_EQ(name.toStdString(), file("VantorDiagnosticViewer.chm").toStdString());
    EXPECT_FALSE(QFileInfo::exists(name));
    // Traced on its way, under its module's name.
    EXPECT_EQ(log.linesWith(QStringLiteral("Entering [mdlHTMLHelp]getHelpFileName_0")).size(), 1);
    EXPECT_EQ(log.linesWith(QStringLiteral("Exiting [mdlHTMLHelp]getHelpFileName_0")).size(), 1);
}

TEST_F(HelpFileName, TheAboutWindowsLanguageDoesNotChangeTheFile) {
    install({QStringLiteral("VantorDiagnosticViewer_DEU.chm"),
             QStringLiteral("VantorDiagnosticViewer_ENU.chm")});
    const std::int32_t saved = localize::gCurrentLangID();
    const UserLocale english("en_US.UTF-8");
    localize::gCurrentLangID() = localize::getLanguageID(QStringLiteral("DEU"));
    ASSERT_EQ(localize::gCurrentLangID(), 1031);
    EXPECT_EQ(help::getHelpFileName().toStdString(),
              file("VantorDiagnosticViewer_ENU.chm").toStdString());
    {
        const UserLocale german("de_DE.UTF-8");
        localize::gCurrentLangID() = localize::kEnglishUnitedStates;
        EXPECT_EQ(help::getHelpFileName().toStdString(),
                  file("VantorDiagnosticViewer_DEU.chm").toStdString());
    }
    localize::gCurrentLangID() = saved;
}

}  // namespace

// Tests of the language state: choosing and loading the module of the current language,
// the scan, the lookup with its fallback, and the failure messages.
#include "run/run.h"
#include "strings/languagestate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

using namespace localize;

class LanguageStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        setLanguageHooks({dir_.path(), [this] { return userLanguage_; },
                          [this](const QString& text) { messages_.append(text); },
                          [this] { ++fontPasses_; }});
    }

    // Puts a built language module, or any bytes, beside the "program".
    void addModule(const QString& name, const char* builtCode = "DEU") {
        const QString built = QStringLiteral(VDV_BIN_DIR "/JOLbrandingres_%1.dll").arg(builtCode);
        ASSERT_TRUE(QFile::copy(built, dir_.filePath(name))) << "build language_modules";
    }
    void addFile(const QString& name, const QByteArray& bytes) {
        QFile f(dir_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    run::Run run_;  // the language state and the hooks start afresh and go with the test
    QTemporaryDir dir_;
    std::int32_t userLanguage_ = 1031;
    QStringList messages_;
    int fontPasses_ = 0;
};

TEST_F(LanguageStateTest, LoadsTheUserLanguageAndFallsBackToEnglish) {
    addModule(QStringLiteral("JOLbrandingres_DEU.dll"));
    InitalizeLanguages();
    EXPECT_EQ(gCurrentLangID(), 1031);
    ASSERT_NE(gLangModule(), nullptr);
    EXPECT_EQ(gLanguages(), QStringList{QStringLiteral("DEU")});
    EXPECT_EQ(myLoadResString(1000), QStringLiteral("  Zeile "));
    EXPECT_EQ(fontPasses_, 1);

    // The user's default is read once; a chosen language stays chosen. No module for it:
    // English texts.
    userLanguage_ = 1036;
    gCurrentLangID() = 1040;
    InitalizeLanguages();
    EXPECT_EQ(gCurrentLangID(), 1040);
    EXPECT_EQ(gLangModule(), nullptr);
    EXPECT_EQ(myLoadResString(1000), QStringLiteral("  Line "));
    EXPECT_EQ(fontPasses_, 2);
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(LanguageStateTest, UnusableModulesMeanEnglish) {
    // A user language outside the code table looks for the code ERROR.
    userLanguage_ = 0x1000;
    addFile(QStringLiteral("JOLbrandingres_ERROR.dll"), "not a module");
    InitalizeLanguages();
    EXPECT_EQ(gLangModule(), nullptr);
    EXPECT_EQ(gLanguages(), QStringList{QStringLiteral("ERR")});

    // A damaged module of the chosen language.
    gCurrentLangID() = 1031;
    QFile::remove(dir_.filePath(QStringLiteral("JOLbrandingres_ERROR.dll")));
    addFile(QStringLiteral("JOLbrandingres_DEU.dll"), QByteArray("MZ") + QByteArray(300, '\xFF'));
    InitalizeLanguages();
    EXPECT_EQ(gLangModule(), nullptr);
    EXPECT_EQ(myLoadResString(1017), QStringLiteral("Apply Filter"));
    EXPECT_TRUE(messages_.isEmpty());

    // No module files at all.
    QFile::remove(dir_.filePath(QStringLiteral("JOLbrandingres_DEU.dll")));
    InitalizeLanguages();
    EXPECT_EQ(gLanguages(), QStringList{QString()});
}

TEST_F(LanguageStateTest, ModuleNamedInOtherCaseIsFound) {
    addModule(QStringLiteral("jolbrandingres_fra.dll"), "FRA");
    userLanguage_ = 1036;
    InitalizeLanguages();
    ASSERT_NE(gLangModule(), nullptr);
    EXPECT_EQ(myLoadResString(1018), QStringLiteral("Annuler"));
    EXPECT_EQ(gLanguages(), QStringList{QStringLiteral("fra")});
}

TEST_F(LanguageStateTest, FailuresAreShown) {
    InitalizeLanguages();
    EXPECT_EQ(myLoadResString(4000), QString());
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(
        messages_[0],
        QStringLiteral("error in myLoadResString: Resource with identifier '4000' not found"));

    setLanguageHooks({dir_.path(), [] { return 1033; },
                      [this](const QString& text) { messages_.append(text); },
                      [] { throw std::runtime_error("font refused"); }});
    gCurrentLangID() = 1031;
    addModule(QStringLiteral("JOLbrandingres_DEU.dll"));
    InitalizeLanguages();
    ASSERT_EQ(messages_.size(), 2);
    EXPECT_EQ(messages_[1], QStringLiteral("Error in InitalizeLanguages: font refused"));
    EXPECT_NE(gLangModule(), nullptr);  // the steps before the failure took effect
}

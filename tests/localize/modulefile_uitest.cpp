// Tests of a language module file that is damaged or hostile: the texts stay English, the
// log says which file could not be used, and nothing crashes.
#include "uitest_env.h"

#include <QFile>

using namespace localize;

namespace {

QByteArray builtGermanModule() {
    QFile f(QStringLiteral(VDV_BIN_DIR "/JOLbrandingres_DEU.dll"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString kModuleName = QStringLiteral("JOLbrandingres_DEU.dll");

}  // namespace

class DamagedModule : public LocalizeEnv {
  protected:
    void SetUp() override {
        LocalizeEnv::SetUp();
        german = builtGermanModule();
        ASSERT_GT(german.size(), 0x1000) << "build language_modules";
        userLanguage_ = 1031;
    }

    // How many warnings of the module loader name the module file.
    int moduleWarnings() const {
        int n = 0;
        for (const QString& entry : logEntries()) {
            if (entry.startsWith(QStringLiteral("Warning|[modLanguage]InitalizeLanguages|")) &&
                entry.contains(kModuleName))
                ++n;
        }
        return n;
    }

    QByteArray german;
};

TEST_F(DamagedModule, GivesEnglishAndALogEntry) {
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"text", "not a module"},
        {"empty", QByteArray()},
        {"DOS header only", QByteArray("MZ") + QByteArray(300, '\xFF')},
        {"cut in the headers", german.left(64)},
        {"cut before the resources", german.left(0x800)},
        {"cut in the resource tree", german.left(0x840)},
    };
    int expected = 0;
    for (const auto& c : cases) {
        QFile::remove(dir_.filePath(kModuleName));
        addFile(kModuleName, c.bytes);
        InitalizeLanguages();
        EXPECT_EQ(gLangModule(), nullptr) << c.what;
        EXPECT_EQ(myLoadResString(1017), QStringLiteral("Apply Filter")) << c.what;
        EXPECT_EQ(moduleWarnings(), ++expected) << c.what;
    }
    // A damaged module is listed like any other file of the name, and tells the user
    // nothing: the log is for support.
    EXPECT_EQ(gLanguages(), QStringList{QStringLiteral("DEU")});
    EXPECT_TRUE(messages_.isEmpty());

    // The sound module afterwards is used, and no further entry is written.
    QFile::remove(dir_.filePath(kModuleName));
    addFile(kModuleName, german);
    InitalizeLanguages();
    EXPECT_EQ(myLoadResString(1017), QStringLiteral("Filter anwenden"));
    EXPECT_EQ(moduleWarnings(), expected);
}

TEST_F(DamagedModule, NoModuleIsNoEntry) {
    InitalizeLanguages();
    EXPECT_EQ(gLangModule(), nullptr);
    EXPECT_EQ(moduleWarnings(), 0);
}

// Every byte of the headers and the resource tree replaced in turn: each such file is
// either read (its strings, whatever they became) or logged and English; none crashes.
TEST_F(DamagedModule, HostileBytesNeverCrash) {
    int unusable = 0;
    for (qsizetype offset = 0; offset < 0xA00; ++offset) {
        QByteArray hostile = german;
        hostile[offset] = static_cast<char>(hostile[offset] == '\xFF' ? 0x7F : 0xFF);
        QFile::remove(dir_.filePath(kModuleName));
        addFile(kModuleName, hostile);
        InitalizeLanguages();
        if (gLangModule() == nullptr) {
            ++unusable;
            ASSERT_EQ(myLoadResString(1017), QStringLiteral("Apply Filter")) << offset;
        } else {
            (void)myLoadResString(1017);
        }
    }
    EXPECT_GT(unusable, 0);
    EXPECT_EQ(moduleWarnings(), unusable);
    EXPECT_TRUE(messages_.isEmpty());
}

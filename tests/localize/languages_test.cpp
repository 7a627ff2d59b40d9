// Tests of the language tables, the user's default language and the module scan.
#include "strings/languages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

using namespace localize;

namespace {

struct Row {
    const char* code;
    std::int32_t id;
};
const Row kTable[] = {
    {"ENU", 0x0409}, {"ENG", 0x0809}, {"ENA", 0x0C09}, {"ENC", 0x1009}, {"ENZ", 0x1409},
    {"ENI", 0x1809}, {"DEU", 0x0407}, {"DES", 0x0807}, {"DEA", 0x0C07}, {"DEL", 0x1007},
    {"DEC", 0x1407}, {"ESP", 0x040A}, {"ESM", 0x080A}, {"ESN", 0x0C0A}, {"ESG", 0x100A},
    {"ESC", 0x140A}, {"ESA", 0x180A}, {"ESD", 0x1C0A}, {"ESV", 0x200A}, {"ESO", 0x240A},
    {"ESR", 0x280A}, {"ESS", 0x2C0A}, {"ESH", 0x480A}, {"ESI", 0x4C0A}, {"ESU", 0x500A},
    {"FRA", 0x040C}, {"FRB", 0x080C}, {"FRC", 0x0C0C}, {"FRS", 0x100C}, {"FRL", 0x140C},
    {"ITA", 0x0410}, {"ITS", 0x0810}, {"JPN", 0x0411}, {"NLD", 0x0413}, {"NLB", 0x0813},
    {"NOR", 0x0414}, {"NON", 0x0814}, {"PTB", 0x0416}, {"PTG", 0x0816},
};

void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

}  // namespace

TEST(LanguageCodes, EveryRowMapsBothWays) {
    ASSERT_EQ(std::size(kTable), 39u);
    for (const Row& row : kTable) {
        EXPECT_EQ(getLanguageCode(row.id), QLatin1String(row.code)) << row.id;
        EXPECT_EQ(getLanguageID(QLatin1String(row.code)), row.id) << row.code;
        EXPECT_NE(getLanguageName(row.id), QStringLiteral("(error)")) << row.code;
    }
    EXPECT_EQ(getLanguageCode(0), QStringLiteral("ENU"));
    // Korean and Chinese have fonts but no module code; other ids are unknown.
    for (std::int32_t id : {1042, 1028, 2052, 1053, kUnknownLanguageId, -1, 70000}) {
        EXPECT_EQ(getLanguageCode(id), QStringLiteral("ERROR")) << id;
    }
    // Codes compare case-sensitively; an unknown code is US English.
    for (const char* code : {"deu", "Deu", "XYZ", "", "ERROR", "DEUX"}) {
        EXPECT_EQ(getLanguageID(QLatin1String(code)), 1033) << code;
    }
}

TEST(LanguageCodes, DisplayNames) {
    EXPECT_EQ(getLanguageName(1031), QStringLiteral("German (Germany)"));
    EXPECT_EQ(getLanguageName(3084), QStringLiteral("French (Canada)"));
    EXPECT_EQ(getLanguageNameFromCode(QStringLiteral("FRA")), QStringLiteral("French (France)"));
    // A code not in the table is named as US English.
    EXPECT_EQ(getLanguageNameFromCode(QStringLiteral("deu")),
              QStringLiteral("English (United States)"));
    // The two Spanish ids of Spain are told apart.
    EXPECT_NE(getLanguageName(1034), getLanguageName(3082));
    EXPECT_EQ(getLanguageName(1042), QStringLiteral("Korean (South Korea)"));
    EXPECT_EQ(getLanguageName(1053), QStringLiteral("(error)"));
    EXPECT_EQ(getLanguageName(0), QStringLiteral("(error)"));
}

TEST(UserLanguage, LocaleNamesMapToLanguageIds) {
    const std::pair<const char*, std::int32_t> cases[] = {
        {"de_DE.UTF-8", 1031},
        {"de_CH", 2055},
        {"en_GB.ISO-8859-1", 2057},
        {"fr_FR@euro", 1036},
        {"fr_CA.UTF-8@euro", 3084},
        {"es_ES.UTF-8", 3082},  // the modern sort, as Windows gives for Spain
        {"es_MX", 2058},
        {"nb_NO.UTF-8", 1044},
        {"no_NO", 1044},
        {"nn_NO", 2068},
        {"pt_BR", 1046},
        {"ja_JP.eucJP", 1041},
        {"ko_KR.UTF-8", 1042},
        {"zh_TW.UTF-8", 1028},
        {"zh_CN.GB2312", 2052},
        {"de", 1031},
        {"es", 3082},
        {"C", 1033},
        {"C.UTF-8", 1033},
        {"POSIX", 1033},
        {"", 1033},
        {"sv_SE.UTF-8", kUnknownLanguageId},
        {"de_BE", kUnknownLanguageId},
        {"zh_HK", kUnknownLanguageId},
        {"xx_YY", kUnknownLanguageId},
        {"de_XX", kUnknownLanguageId},
        {"garbage", kUnknownLanguageId},
    };
    for (const auto& [name, id] : cases) {
        EXPECT_EQ(languageIdOfLocaleName(QLatin1String(name)), id) << name;
    }
    EXPECT_EQ(getLanguageCode(kUnknownLanguageId), QStringLiteral("ERROR"));
}

TEST(UserLanguage, FirstSetVariableWins) {
    struct Env {
        const char* all;
        const char* messages;
        const char* lang;
        const char* code;
    };
    const Env cases[] = {
        {"fr_FR.UTF-8", "de_DE.UTF-8", "it_IT.UTF-8", "FRA"},
        {nullptr, "de_DE.UTF-8", "it_IT.UTF-8", "DEU"},
        {"", "", "it_IT.UTF-8", "ITA"},
        {nullptr, nullptr, nullptr, "ENU"},
        {nullptr, nullptr, "sv_SE.UTF-8", "ERROR"},
    };
    for (const Env& e : cases) {
        for (const auto& [var, value] :
             {std::pair{"LC_ALL", e.all}, {"LC_MESSAGES", e.messages}, {"LANG", e.lang}}) {
            if (value != nullptr) {
                setenv(var, value, 1);
            } else {
                unsetenv(var);
            }
        }
        EXPECT_EQ(getUserLanguageCode(), QLatin1String(e.code)) << e.code;
    }
}

TEST(LanguageModules, ScanListsCodesAsWritten) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(scanLanguageCodes(dir.path()), QStringList{QString()});
    EXPECT_EQ(scanLanguageCodes(dir.filePath(QStringLiteral("absent"))), QStringList{QString()});

    touch(dir.filePath(QStringLiteral("JOLbrandingres_DEU.dll")));
    touch(dir.filePath(QStringLiteral("jolBRANDINGres_fra.DLL")));
    touch(dir.filePath(QStringLiteral("JOLBrandingRes_DEU.old")));  // any extension counts
    touch(dir.filePath(QStringLiteral("JOLbrandingres.dll")));
    touch(dir.filePath(QStringLiteral("other_ITA.dll")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("JOLbrandingres_ITA.dll")));  // a folder

    QStringList codes = scanLanguageCodes(dir.path());
    codes.sort();
    EXPECT_EQ(codes, (QStringList{"DEU", "DEU", "fra"}));
    EXPECT_EQ(getLanguageID(QStringLiteral("fra")), 1033);  // lower case is not in the table

    EXPECT_EQ(findLanguageModule(dir.path(), QStringLiteral("DEU")),
              dir.filePath(QStringLiteral("JOLbrandingres_DEU.dll")));
    // A name that differs only in case is found on a case-sensitive file system.
    EXPECT_EQ(findLanguageModule(dir.path(), QStringLiteral("FRA")),
              dir.filePath(QStringLiteral("jolBRANDINGres_fra.DLL")));
    EXPECT_EQ(findLanguageModule(dir.path(), QStringLiteral("ITA")), QString());
    EXPECT_EQ(findLanguageModule(dir.path(), QStringLiteral("ERROR")), QString());
}

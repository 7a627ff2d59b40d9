// Tests of the built-in English texts, the lookup with its fallback and cut, and the
// language modules the build places beside the program.
#include "strings/strings.h"
#include "strings/languages.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using namespace localize;
using platform::PeStringTable;

TEST(EnglishStrings, TableHoldsEveryIdWithItsBlanks) {
    for (std::int32_t id = kFirstStringId; id <= kLastStringId; ++id) {
        const auto text = englishString(id);
        ASSERT_TRUE(text) << id;
        EXPECT_FALSE(text->trimmed().isEmpty()) << id;
    }
    EXPECT_FALSE(englishString(999));
    EXPECT_FALSE(englishString(1058));
    EXPECT_EQ(englishString(1000), QStringLiteral("  Line "));
    EXPECT_EQ(englishString(1005), QStringLiteral(" of "));
    EXPECT_EQ(englishString(1032), QStringLiteral("Loading diagnostic data.  Please wait..."));
    EXPECT_EQ(englishString(1045),
              QStringLiteral("This is where your status text will display..."));
    EXPECT_EQ(englishString(1050), QStringLiteral("You can not specify argument: "));
    EXPECT_EQ(englishString(1057), QStringLiteral("Note"));
}

TEST(StringLookup, FallsBackToEnglishAndCutsLongTexts) {
    // No module loaded: English.
    EXPECT_EQ(lookupString(nullptr, 1017), QStringLiteral("Apply Filter"));
    EXPECT_EQ(lookupString(nullptr, 4000), std::nullopt);
    EXPECT_EQ(resourceNotFoundDescription(4000),
              QStringLiteral("Resource with identifier '4000' not found"));

    // A module with one long text and nothing else.
    if (!QFileInfo::exists(QStringLiteral(VDV_LONG_STRING_MODULE))) {
        GTEST_SKIP() << "the test module was not built (no mingw resource tools)";
    }
    const PeStringTable module = PeStringTable::load(QStringLiteral(VDV_LONG_STRING_MODULE));
    ASSERT_TRUE(module.ok()) << module.error().toStdString();
    ASSERT_EQ(module.lookup(1000)->size(), 1300);
    EXPECT_EQ(lookupString(&module, 1000), QString(1199, u'x'));
    EXPECT_EQ(lookupString(&module, 1001), QStringLiteral(" Level "));  // missing: English
    EXPECT_EQ(lookupString(&module, -5), std::nullopt);

    // A damaged module reads as none: English.
    const PeStringTable damaged = PeStringTable::parse("MZ damaged");
    EXPECT_EQ(lookupString(&damaged, 1000), QStringLiteral("  Line "));
}

TEST(LanguageModules, BuiltModulesTranslateEveryId) {
    for (const char* code : {"DEU", "FRA", "ESN", "JPN"}) {
        SCOPED_TRACE(code);
        const QString path =
            findLanguageModule(QStringLiteral(VDV_BIN_DIR), QString::fromLatin1(code));
        ASSERT_FALSE(path.isEmpty()) << "build the target language_modules";
        const PeStringTable module = PeStringTable::load(path);
        ASSERT_TRUE(module.ok()) << module.error().toStdString();
        ASSERT_EQ(module.strings().size(),
                  static_cast<std::size_t>(kLastStringId - kFirstStringId + 1));
        for (std::int32_t id = kFirstStringId; id <= kLastStringId; ++id) {
            const auto text = module.lookup(static_cast<std::uint32_t>(id));
            ASSERT_TRUE(text) << id;
            // The texts are joined with others: keep the English blanks at both ends.
            const QString english = *englishString(id);
            EXPECT_EQ(text->startsWith(u' '), english.startsWith(u' ')) << id;
            EXPECT_EQ(text->startsWith(QStringLiteral("  ")),
                      english.startsWith(QStringLiteral("  ")))
                << id;
            EXPECT_EQ(text->endsWith(u' '), english.endsWith(u' ')) << id;
            EXPECT_EQ(text->contains(u'&'), english.contains(u'&')) << id;  // menu accelerators
            EXPECT_LE(text->size(), kMaxResStringChars) << id;
        }
    }
    const PeStringTable german =
        PeStringTable::load(findLanguageModule(QStringLiteral(VDV_BIN_DIR), QStringLiteral("DEU")));
    EXPECT_EQ(german.lookup(1019), QStringLiteral("Sprache \u00e4ndern"));
    const PeStringTable french =
        PeStringTable::load(findLanguageModule(QStringLiteral(VDV_BIN_DIR), QStringLiteral("FRA")));
    EXPECT_EQ(french.lookup(1013), QStringLiteral("\u00c0 propos"));
}

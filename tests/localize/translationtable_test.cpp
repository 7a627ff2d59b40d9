// Tests of the translation tables beside the program: the built ones are sound and speak
// their language, a damaged one is refused before Qt reads it, and the language state
// loads a table with its module only, and English without one.
#include "run/run.h"
#include "strings/languagestate.h"
#include "strings/translationtable.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>

#include <initializer_list>
#include <utility>

using namespace localize;

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString builtTable(const char* code) {
    return QStringLiteral(VDV_BIN_DIR "/VantorDiagnosticViewer_%1.qm").arg(code);
}

QByteArray be32(quint32 v) {
    return QByteArray(1, char(v >> 24)) + char(v >> 16) + char(v >> 8) + char(v);
}

// A table of the given blocks (tag, bytes) after the magic number.
QByteArray table(std::initializer_list<std::pair<int, QByteArray>> blocks) {
    QByteArray out = QByteArray::fromHex("3cb86418caef9c95cd211cbf60a1bddd");
    for (const auto& [tag, bytes] : blocks)
        out += char(tag) + be32(static_cast<quint32>(bytes.size())) + bytes;
    return out;
}

// One message: the translation "Ja" (UTF-16), its source text "Yes", the end.
const QByteArray kMessage = QByteArray(1, 3) + be32(4) + QByteArray("\0J\0a", 4) +
                            QByteArray(1, 6) + be32(3) + "Yes" + QByteArray(1, 1);
const QByteArray kHashOfMessage = be32(0x1234) + be32(0);

}  // namespace

TEST(TranslationTables, BuiltTablesAreSoundAndSpeakTheirLanguage) {
    const std::pair<const char*, const char*> views[] = {
        {"DEU", "&Ansicht"}, {"FRA", "Affic&hage"}, {"ESN", "&Ver"}, {"JPN", "表示(&V)"}};
    for (const auto& [code, view] : views) {
        SCOPED_TRACE(code);
        const QByteArray bytes = readFile(builtTable(code));
        ASSERT_FALSE(bytes.isEmpty()) << "build the target translations";
        QString why;
        EXPECT_TRUE(translationTableIsSound(bytes, &why)) << why.toStdString();
        QTranslator translator;
        ASSERT_TRUE(translator.load(reinterpret_cast<const uchar*>(bytes.constData()),
                                    static_cast<int>(bytes.size())));
        EXPECT_EQ(translator.translate("frmMain", "&View"), QString::fromUtf8(view));
    }
}

TEST(TranslationTables, DamagedTablesAreRefused) {
    EXPECT_TRUE(translationTableIsSound(table({{0x42, kHashOfMessage}, {0x69, kMessage}})));
    EXPECT_TRUE(translationTableIsSound(table({})));  // no texts: every text stays English

    // One list, at offset 1 (16-bit units after the table; 0 means none): "frmMain".
    const QByteArray oneContext =
        QByteArray("\0\1\0\1\0\0", 6) + QByteArray(1, 7) + "frmMain" + '\0';
    const struct {
        const char* why;
        QByteArray bytes;
    } cases[] = {
        {"not a table", QByteArray("<TS version=\"2.1\">")},
        {"a block past the end", table({{0x69, kMessage}}).chopped(3)},
        {"a hash entry past the messages",
         table({{0x42, be32(0x1234) + be32(100)}, {0x69, kMessage}})},
        {"a cut hash entry", table({{0x42, be32(0x1234) + QByteArray(2, 0)}, {0x69, kMessage}})},
        {"a message without its end", table({{0x42, kHashOfMessage}, {0x69, kMessage.chopped(1)}})},
        {"a text longer than the messages",
         table({{0x42, kHashOfMessage}, {0x69, QByteArray(1, 6) + be32(900) + "Yes"}})},
        {"a translation of an odd length",
         table({{0x42, kHashOfMessage}, {0x69, QByteArray(1, 3) + be32(3) + "abc" + '\1'}})},
        {"an unknown field", table({{0x42, kHashOfMessage}, {0x69, QByteArray("\x11\x01", 2)}})},
        {"an empty context table", table({{0x2f, QByteArray(2, 0)}})},
        {"a context list past its block", table({{0x2f, oneContext.chopped(4)}})},
        {"a context table past its block", table({{0x2f, QByteArray("\0\x09\0\0", 4)}})},
        {"other tables to load", table({{0x96, QByteArray("qtbase_de\0", 10)}})},
        {"an unknown block", table({{0x55, QByteArray("x")}})},
        // Found by the fuzz target: it made Qt's look-up read outside the table.
        {"the fuzzer's table",
         readFile(QStringLiteral(VDV_SOURCE_DIR "/fuzz/regressions/qm/context-past-its-block.qm"))},
    };
    EXPECT_TRUE(translationTableIsSound(table({{0x2f, oneContext}})));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_FALSE(c.bytes.isEmpty());
        QString why;
        EXPECT_FALSE(translationTableIsSound(c.bytes, &why));
        EXPECT_FALSE(why.isEmpty());
    }
}

TEST(TranslationTables, LoadedWithTheirModuleOnly) {
    int argc = 1;
    char name[] = "translationtable_test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    const run::Run run;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::int32_t user = 1031;
    setLanguageHooks({dir.path(), [&] { return user; }, [](const QString&) {}, [] {}});
    const auto put = [&](const QString& from, const char* to) {
        QFile::remove(dir.filePath(QString::fromLatin1(to)));
        ASSERT_TRUE(QFile::copy(from, dir.filePath(QString::fromLatin1(to))));
    };
    const auto view = [] { return QCoreApplication::translate("frmMain", "&View"); };

    // The table without its module: English, as the module's texts are.
    put(builtTable("DEU"), "VantorDiagnosticViewer_DEU.qm");
    InitalizeLanguages();
    EXPECT_EQ(view(), QStringLiteral("&View"));

    put(QStringLiteral(VDV_BIN_DIR "/JOLbrandingres_DEU.dll"), "JOLbrandingres_DEU.dll");
    InitalizeLanguages();
    EXPECT_EQ(myLoadResString(1017), QStringLiteral("Filter anwenden"));
    EXPECT_EQ(view(), QStringLiteral("&Ansicht"));

    // Back to English: no table.
    gCurrentLangID() = 1033;
    InitalizeLanguages();
    EXPECT_EQ(view(), QStringLiteral("&View"));

    // A damaged table beside the module: the module's texts, English for the others.
    gCurrentLangID() = 1031;
    put(QStringLiteral(VDV_SOURCE_DIR "/fuzz/regressions/qm/context-past-its-block.qm"),
        "VantorDiagnosticViewer_DEU.qm");
    InitalizeLanguages();
    EXPECT_EQ(myLoadResString(1017), QStringLiteral("Filter anwenden"));
    EXPECT_EQ(view(), QStringLiteral("&View"));
    EXPECT_EQ(QCoreApplication::translate("GridPage", "Copy rows"), QStringLiteral("Copy rows"));
}

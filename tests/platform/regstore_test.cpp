// Tests of the machine registry store: the .reg export format, lookups as the version
// probe makes them, damaged files and the store's location.
#include "platform/regstore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

using platform::RegStore;
using platform::RegValue;

namespace {

QByteArray utf16le(const QString& text) {
    QByteArray out("\xFF\xFE", 2);
    for (QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

// One body under both headers; the probe's keys with the value kinds an export holds.
const char* const kBody = R"(
; exported for the tests
[HKEY_LOCAL_MACHINE\SOFTWARE\Korvell Systems\Korvell Vantor]
"MajorVersion"=dword:00000004
"MinorVersion"=dword:0000000a
"Version"="4.10 \"GA\" C:\\Vantor\\"
@="default text"
"Empty"=""
"Blob"=hex:01,02,ff
"Expand"=hex(2):25,00,41,00,25,00,00,00
"Multi"=hex(7):61,00,00,00,62,00,63,00,00,00,00,00
"Big"=hex(b):01,00,00,00,00,00,00,80
"Long"=hex:00,01,02,\
  03,04,\
  05
"NoData"=hex(1):

[HKEY_CURRENT_USER\Software\Korvell Systems\Korvell Vantor]
"MajorVersion"=dword:00000009
)";

}  // namespace

TEST(RegStore, ReadsValuesUnderBothHeaders) {
    for (const char* header : {"Windows Registry Editor Version 5.00", "REGEDIT4"}) {
        SCOPED_TRACE(header);
        const RegStore store = RegStore::parse(QByteArray(header) + "\r\n" + kBody);
        ASSERT_TRUE(store.error().isEmpty()) << store.error().toStdString();
        EXPECT_TRUE(store.issues().empty());

        // The probe's paths: without and with a trailing backslash, any case.
        const QString key = QStringLiteral("Software\\Korvell Systems\\Korvell Vantor\\");
        EXPECT_TRUE(store.keyExists(QStringLiteral("software\\korvell systems\\KORVELL VANTOR")));
        EXPECT_TRUE(store.keyExists(QStringLiteral("Software\\Korvell Systems")));  // parent
        EXPECT_FALSE(store.keyExists(QStringLiteral("Software\\Selvane")));

        EXPECT_EQ(store.value(key, QStringLiteral("majorversion"))->dword(), 4u);
        EXPECT_EQ(store.value(key, QStringLiteral("MinorVersion"))->dword(), 10u);
        EXPECT_EQ(store.value(key, QStringLiteral("Version"))->text(),
                  QStringLiteral("4.10 \"GA\" C:\\Vantor\\"));
        EXPECT_EQ(store.value(key, QString())->text(), QStringLiteral("default text"));
        // An empty string still has its terminator, as the registry reports it.
        EXPECT_EQ(store.value(key, QStringLiteral("Empty"))->data.size(), 2);
        EXPECT_EQ(store.value(key, QStringLiteral("NoData"))->data.size(), 0);
        EXPECT_EQ(store.value(key, QStringLiteral("NoData"))->type, platform::kRegSz);

        const RegValue blob = *store.value(key, QStringLiteral("Blob"));
        EXPECT_EQ(blob.type, platform::kRegBinary);
        EXPECT_EQ(blob.data, QByteArray("\x01\x02\xff", 3));
        EXPECT_FALSE(blob.dword());  // a binary is not read as a number
        EXPECT_EQ(store.value(key, QStringLiteral("Long"))->data, QByteArray("\0\1\2\3\4\5", 6));
        EXPECT_EQ(store.value(key, QStringLiteral("Big"))->qword(), 0x8000000000000001ull);
        EXPECT_EQ(store.value(key, QStringLiteral("Missing")), std::nullopt);
        // Another root's keys are not the machine's.
        EXPECT_EQ(store.value(key, QStringLiteral("MajorVersion"))->dword(), 4u);

        // Wide string types; REGEDIT4's 8-bit bytes are widened.
        const RegValue expand = *store.value(key, QStringLiteral("Expand"));
        const RegValue multi = *store.value(key, QStringLiteral("Multi"));
        EXPECT_EQ(expand.type, platform::kRegExpandSz);
        EXPECT_EQ(multi.type, platform::kRegMultiSz);
        if (QByteArray(header) == "REGEDIT4") {
            EXPECT_EQ(expand.data.size(), 16);
        } else {
            EXPECT_EQ(expand.text(), QStringLiteral("%A%"));
            EXPECT_EQ(multi.multiString(), (QStringList{"a", "bc"}));
        }
    }
}

TEST(RegStore, AppliesDeletions) {
    const RegStore store = RegStore::parse(R"(REGEDIT4
[HKEY_LOCAL_MACHINE\Software\A\B\C]
"x"=dword:1
[HKEY_LOCAL_MACHINE\Software\A\D]
"keep"="1"
"drop"="2"
"drop"=-
[-HKEY_LOCAL_MACHINE\software\a\b]
"ignored"="under a deleted key"
)");
    EXPECT_TRUE(store.issues().empty());
    EXPECT_FALSE(store.keyExists(QStringLiteral("Software\\A\\B")));
    EXPECT_FALSE(store.keyExists(QStringLiteral("Software\\A\\B\\C")));
    EXPECT_TRUE(store.keyExists(QStringLiteral("Software\\A\\D")));
    EXPECT_TRUE(store.value(QStringLiteral("Software\\A\\D"), QStringLiteral("keep")));
    EXPECT_FALSE(store.value(QStringLiteral("Software\\A\\D"), QStringLiteral("drop")));
}

TEST(RegStore, SkipsMalformedLinesAndReadsTheRest) {
    struct Case {
        const char* line;
        const char* issueContains;
    };
    const Case cases[] = {
        {"\"a\"=dword:123456789", "dword"},
        {"\"a\"=dword:xyz", "dword"},
        {"\"a\"=\"unterminated", "string"},
        {"\"a\"=\"text\" trailing", "string"},
        {"\"a\"=hex:1g,02", "hex byte"},
        {"\"a\"=hex:100", "hex byte"},
        {"\"a\"=hex(zz):00", "hex type"},
        {"\"a\"=hex(2", "hex type"},
        {"\"a\"=hexadecimal", "':'"},
        {"\"a\"=word:1", "unknown data"},
        {"\"a\" dword:1", "'='"},
        {"\"a=dword:1", "closing quote"},
        {"garbage", "not a key section"},
        {"[HKEY_LOCAL_MACHINE\\Software\\Open", "closing bracket"},
        {"[HKEY_NOWHERE\\Software]", "root key"},
        {"[HKEY_LOCAL_MACHINE\\Software\\\\Double]", "empty key name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const QByteArray text = QByteArray("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\K]\n") +
                                c.line + "\n[HKEY_LOCAL_MACHINE\\Software\\K]\n\"ok\"=dword:7\n";
        const RegStore store = RegStore::parse(text);
        ASSERT_EQ(store.issues().size(), 1u);
        EXPECT_EQ(store.issues()[0].line, 3);
        EXPECT_TRUE(store.issues()[0].message.contains(QLatin1String(c.issueContains)))
            << store.issues()[0].message.toStdString();
        EXPECT_FALSE(store.value(QStringLiteral("Software\\K"), QStringLiteral("a")));
        EXPECT_EQ(store.value(QStringLiteral("Software\\K"), QStringLiteral("ok"))->dword(), 7u);
    }

    // A value before any section belongs to no key.
    const RegStore orphan = RegStore::parse("REGEDIT4\n\"a\"=dword:1\n");
    ASSERT_EQ(orphan.issues().size(), 1u);
    EXPECT_EQ(orphan.issues()[0].line, 2);

    // Values under a bad section are not put into the key before it.
    const RegStore bad = RegStore::parse(
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n[HKEY_LOCAL_MACHINE\\B\n\"v\"=dword:1\n");
    EXPECT_FALSE(bad.value(QStringLiteral("A"), QStringLiteral("v")));
}

TEST(RegStore, RejectsFilesThatAreNotExports) {
    for (const QByteArray& text :
         {QByteArray(), QByteArray("[HKEY_LOCAL_MACHINE\\Software]\n"), QByteArray("REGEDIT5\n"),
          QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)}) {
        const RegStore store = RegStore::parse(text);
        EXPECT_FALSE(store.error().isEmpty());
        EXPECT_FALSE(store.keyExists(QStringLiteral("Software")));
    }
}

TEST(RegStore, DecodesUtf16AndAnsiFiles) {
    const QString text = QStringLiteral(
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Caf\u00e9]\r\n"
        "\"Name\"=\"\u00c9t\u00e9 \u65e5\u672c\"\r\n");
    const RegStore wide = RegStore::parse(utf16le(text));
    EXPECT_TRUE(wide.issues().empty());
    EXPECT_EQ(wide.value(QStringLiteral("software\\CAF\u00c9"), QStringLiteral("name"))->text(),
              QStringLiteral("\u00c9t\u00e9 \u65e5\u672c"));

    const RegStore utf8 = RegStore::parse("\xEF\xBB\xBF" + text.toUtf8());
    EXPECT_EQ(utf8.value(QStringLiteral("Software\\Caf\u00e9"), QStringLiteral("Name"))->text(),
              QStringLiteral("\u00c9t\u00e9 \u65e5\u672c"));

    // REGEDIT4 in the 8-bit ANSI code page.
    const RegStore ansi =
        RegStore::parse("REGEDIT4\n[HKEY_LOCAL_MACHINE\\S]\n\"n\"=\"\xe9t\xe9\"\n");
    EXPECT_EQ(ansi.value(QStringLiteral("S"), QStringLiteral("n"))->text(),
              QStringLiteral("\u00e9t\u00e9"));

    // A UTF-16 file cut in the middle of a unit still yields its whole lines.
    QByteArray cut = utf16le(text + "\"Tail\"=dword:1\r\n");
    cut.chop(1);
    const RegStore truncated = RegStore::parse(cut);
    EXPECT_FALSE(truncated.issues().empty());
    EXPECT_TRUE(truncated.value(QStringLiteral("Software\\Caf\u00e9"), QStringLiteral("Name")));
}

TEST(RegStore, LoadsFromTheMachinePathOrTheOverride) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("machine.reg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Selvane]\n\"Build Number\"=dword:0003009d\n");
    file.close();

    ASSERT_EQ(unsetenv(platform::kMachineRegistryEnv), 0);
    EXPECT_EQ(RegStore::machineStorePath(), QLatin1String(platform::kMachineRegistryPath));

    ASSERT_EQ(setenv(platform::kMachineRegistryEnv, path.toLocal8Bit().constData(), 1), 0);
    EXPECT_EQ(RegStore::machineStorePath(), path);
    const RegStore machine = RegStore::openMachine();
    EXPECT_TRUE(machine.error().isEmpty());
    EXPECT_EQ(machine.value(QStringLiteral("Software\\Selvane\\"), QStringLiteral("build number"))
                  ->dword(),
              0x0003009Du);

    // Missing file and a folder: an error and no keys, never a crash.
    for (const QString& bad : {dir.filePath(QStringLiteral("none.reg")), dir.path()}) {
        ASSERT_EQ(setenv(platform::kMachineRegistryEnv, bad.toLocal8Bit().constData(), 1), 0);
        const RegStore store = RegStore::openMachine();
        EXPECT_FALSE(store.error().isEmpty());
        EXPECT_FALSE(store.keyExists(QStringLiteral("Software\\Selvane")));
    }
    unsetenv(platform::kMachineRegistryEnv);
}

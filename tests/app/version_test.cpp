// tests/app/version_test.cpp — the product version probe over machine stores written here:
// which key it reads, the former maker's hexadecimal digits, numbers that do not fit their
// 16-bit field, damaged store files, and what each run leaves in the log; and the two
// registry reads it is built on.
#include "app/registryapi.h"
#include "app/utilities_version.h"

#include "applog/classlog.h"
#include "applog/logtestenv.h"
#include "base/error.h"
#include "base/value.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Entries = std::vector<std::string>;

// A log in a folder of the test's own, with a clock that stands still at 15:04:05, so that
// every exit line reads "Start: 54245 End: 54245 - Elapsed: 0.0".
class ProbeEnv {
  public:
    ProbeEnv() {
        auto log = logEnv.make();
        logFile = log->strLogFile();
        previous = applog::installLog(std::move(log));
        storePath = dir.filePath(QStringLiteral("registry.reg"));
        qputenv(platform::kMachineRegistryEnv, storePath.toLocal8Bit());
    }
    ~ProbeEnv() {
        applog::installLog(std::move(previous));
        qunsetenv(platform::kMachineRegistryEnv);
    }

    void writeStore(const QByteArray& bytes) const {
        QFile file(storePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The entries after the header and the retention report, each as
    // "level|procedure|text", the text with its indent.
    Entries entries() const {
        applog::gLog().closeLog();
        QFile file(logFile);
        if (!file.open(QIODevice::ReadOnly))
            return {"<no log>"};
        const QStringList lines = QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"));
        Entries out;
        for (qsizetype i = 5; i < lines.size(); ++i) {
            const QString& line = lines[i];
            if (line.size() < 65)
                continue;
            out.push_back(
                (line.mid(9, 7).trimmed() + u'|' + line.mid(18, 45).trimmed() + u'|' + line.mid(65))
                    .toStdString());
        }
        return out;
    }

    applogtest::LogTestEnv logEnv;
    QTemporaryDir dir;
    QString logFile;
    QString storePath;
    std::unique_ptr<applog::classLog> previous;
};

const std::string kEnter = "Info|[Utilities]getVersion|Entering [Utilities]getVersion_0";
const std::string kExit =
    "Info|[Utilities]getVersion|Exiting [Utilities]getVersion_0 Start: 54245 End: 54245 - "
    "Elapsed: 0.0";
const std::string kOverflow =
    "ERROR|[Utilities]getVersion|  Err.Number = 6 Err.Description = Overflow";

struct VersionCase {
    const char* name;
    const char* store;  // nullptr: no store file at all
    int major, minor, release, build;
    const char* version;
    Entries between;  // entries between the entry and exit lines
};

TEST(getVersion, ReadsTheCurrentKeyElseTheFormerMakersDigits) {
    const VersionCase cases[] = {
        {"no store file: neither key", nullptr, 0, 0, 0, 0, "0.0(0.0)", {}},
        {"store without either key",
         "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n\"MajorVersion\"=dword:"
         "00000009\r\n",
         0,
         0,
         0,
         0,
         "0.0(0.0)",
         {}},
        {"current key with all five values",
         "Windows Registry Editor Version 5.00\r\n\r\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvell Systems\\Korvell Vantor]\r\n"
         "\"MajorVersion\"=dword:00000009\r\n\"MinorVersion\"=dword:00000001\r\n"
         "\"ReleaseVersion\"=dword:00000002\r\n\"BuildVersion\"=dword:00000159\r\n"
         "\"Version\"=\"9.1.2.345\"\r\n"
         // The former maker's key is not read when the current one exists.
         "[HKEY_LOCAL_MACHINE\\Software\\Selvane]\r\n\"Version Number\"=dword:00040002\r\n",
         9,
         1,
         2,
         345,
         "9.1.2.345",
         {}},
        {"current key without MajorVersion: not the server",
         "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\Korvell Systems\\Korvell Vantor]\r\n"
         "\"MinorVersion\"=dword:00000005\r\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Selvane]\r\n\"Version Number\"=dword:00040002\r\n",
         0,
         5,
         0,
         0,
         "",
         {}},
        {"current key present only as the parent of another",
         "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\Korvell Systems\\Korvell Vantor\\Ports]\r\n",
         0,
         0,
         0,
         0,
         "",
         {}},
        {"former maker: 0004 0002 and 0003 009D",
         "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\Selvane]\r\n"
         "\"Version Number\"=dword:00040002\r\n\"Build Number\"=dword:0003009d\r\n",
         4,
         2,
         3,
         157,
         "4.2(3.157)",
         {}},
        {"former maker: 000A 0001 reads the digits before the A",
         "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\Selvane]\r\n"
         "\"Version Number\"=dword:000a0001\r\n",
         0,
         1,
         0,
         0,
         "0.1(0.0)",
         {}},
        {"former maker: only a build number, 0012 and hexadecimal FF",
         "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\Selvane]\r\n"
         "\"Build Number\"=dword:001200ff\r\n",
         0,
         0,
         12,
         255,
         "0.0(12.255)",
         {}},
        {"DWORD above 32,767: logged, the field stays 0, the next value is read",
         "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\Korvell Systems\\Korvell Vantor]\r\n"
         "\"MajorVersion\"=dword:00008000\r\n\"MinorVersion\"=dword:00007fff\r\n"
         // Read as a signed Long, FFFFFFFF is -1, which fits.
         "\"BuildVersion\"=dword:ffffffff\r\n\"ReleaseVersion\"=dword:80000000\r\n",
         0,
         32767,
         0,
         -1,
         "",
         {kOverflow, kOverflow}},
        {"former maker: build digits 8000 do not fit",
         "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\Selvane]\r\n"
         "\"Version Number\"=dword:00040002\r\n\"Build Number\"=dword:00038000\r\n",
         4,
         2,
         3,
         0,
         "4.2(3.0)",
         {kOverflow}},
        {"values of the wrong type or size are not read",
         "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\Korvell Systems\\Korvell Vantor]\r\n"
         "\"MajorVersion\"=\"9\"\r\n\"MinorVersion\"=hex(4):01,00\r\n\"Version\"=dword:"
         "00000001\r\n",
         0,
         0,
         0,
         0,
         "",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeEnv env;
        if (c.store != nullptr)
            env.writeStore(c.store);
        const app::ProductVersion v = app::getVersion();
        EXPECT_EQ(v.MajorVersion, c.major);
        EXPECT_EQ(v.MinorVersion, c.minor);
        EXPECT_EQ(v.ReleaseVersion, c.release);
        EXPECT_EQ(v.BuildVersion, c.build);
        EXPECT_EQ(v.Version.toStdString(), c.version);
        Entries expected{kEnter};
        expected.insert(expected.end(), c.between.begin(), c.between.end());
        expected.push_back(kExit);
        EXPECT_EQ(env.entries(), expected);
    }
}

TEST(getVersion, DamagedStoreIsReadAsFarAsValidAndEachFaultLogged) {
    {
        ProbeEnv env;
        env.writeStore(
            "REGEDIT4\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Korvell Systems\\Korvell Vantor]\r\n"
            "\"MajorVersion\"=dword:0000000b\r\n"
            "\"MinorVersion\"=dword:zz\r\n"  // line 4
            "this is no statement\r\n"       // line 5
            "\"Version\"=\"11.0\"\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Korvell Systems\\Korvell Vantor\r\n"  // line 7
            "\"BuildVersion\"=dword:00000003\r\n");
        const app::ProductVersion v = app::getVersion();
        EXPECT_EQ(v.MajorVersion, 11);
        EXPECT_EQ(v.MinorVersion, 0);
        EXPECT_EQ(v.Version, QStringLiteral("11.0"));
        const Entries entries = env.entries();
        ASSERT_GE(entries.size(), 5u);
        EXPECT_EQ(entries.front(), kEnter);
        EXPECT_EQ(entries.back(), kExit);
        std::vector<std::string> lines;
        for (size_t i = 1; i + 1 < entries.size(); ++i) {
            const std::string prefix = "Warning|[Utilities]getVersion|  Machine registry store \"" +
                                       env.storePath.toStdString() + "\", line ";
            ASSERT_EQ(entries[i].rfind(prefix, 0), 0u) << entries[i];
            lines.push_back(entries[i].substr(prefix.size(), 1));
        }
        EXPECT_EQ(lines, (std::vector<std::string>{"4", "5", "7"}));
    }
    for (const QByteArray& notAStore :
         {QByteArray("hello\r\n[HKEY_LOCAL_MACHINE\\Software\\Selvane]\r\n"),
          QByteArray("\xff\xfe\x00\xd8garbage", 11), QByteArray()}) {
        ProbeEnv env;
        env.writeStore(notAStore);
        const app::ProductVersion v = app::getVersion();
        EXPECT_EQ(v.MajorVersion, 0);
        EXPECT_EQ(v.Version, QStringLiteral("0.0(0.0)"));
        const Entries entries = env.entries();
        ASSERT_GE(entries.size(), 3u);
        EXPECT_EQ(entries[1].rfind("Warning|[Utilities]getVersion|  Machine registry store", 0), 0u)
            << entries[1];
        EXPECT_EQ(entries.back(), kExit);
    }
}

TEST(RegistryApi, ReadsTextAndDwordAndRefusesOtherTypes) {
    const QString key = QStringLiteral("Software\\Test");
    const QByteArray longText = "\"Long\"=\"" + QByteArray(1023, 'x') + "\"\r\n\"TooLong\"=\"" +
                                QByteArray(1024, 'x') + "\"\r\n";
    const platform::RegStore store = platform::RegStore::parse(
        "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\Test]\r\n\"Text\"=\"a \\\"b\\\"\"\r\n"
        "\"Empty\"=\"\"\r\n\"NoData\"=hex(1):\r\n\"Number\"=dword:00000010\r\n" +
        longText);
    ASSERT_TRUE(store.issues().empty());
    const base::Value fallback = std::string("default");
    const auto read = [&](const char* name, std::int16_t type, std::uint32_t root,
                          const QString& path) {
        return app::getKeyValue(store, root, path, QString::fromLatin1(name), type, fallback);
    };
    const auto hklm = app::HKEY_LOCAL_MACHINE;
    EXPECT_EQ(read("Text", app::REG_SZ, hklm, key), base::Value(std::string("a \"b\"")));
    EXPECT_EQ(read("Empty", app::REG_SZ, hklm, key), base::Value(std::string()));
    EXPECT_EQ(read("NoData", app::REG_SZ, hklm, key), fallback);
    EXPECT_EQ(read("Long", app::REG_SZ, hklm, key), base::Value(std::string(1023, 'x')));
    EXPECT_EQ(read("TooLong", app::REG_SZ, hklm, key), fallback);
    EXPECT_EQ(read("Number", app::REG_DWORD, hklm, key), base::Value(std::int32_t{16}));
    EXPECT_EQ(read("Missing", app::REG_DWORD, hklm, key), fallback);
    EXPECT_EQ(read("Number", app::REG_DWORD, hklm, QStringLiteral("Software\\Other")), fallback);
    EXPECT_EQ(read("Number", app::REG_DWORD, app::HKEY_CURRENT_USER, key), fallback);
    EXPECT_TRUE(app::keyExists(store, hklm, QStringLiteral("SOFTWARE\\test\\")));
    EXPECT_FALSE(app::keyExists(store, app::HKEY_CURRENT_USER, key));
    EXPECT_FALSE(app::keyExists(store, hklm, QStringLiteral("Software\\Test\\Sub")));

    try {
        read("Number", 3, hklm, key);
        ADD_FAILURE() << "type 3 was read";
    } catch (const base::Error& e) {
        EXPECT_EQ(e.number(), 1001);
        EXPECT_EQ(e.description(), "Unsupported value type");
    }
    // A key that cannot be opened gives the default before the type is looked at.
    EXPECT_EQ(read("Number", 3, hklm, QStringLiteral("Software\\Other")), fallback);
}

}  // namespace

// Tests of the PE string-table reader on modules built here from small resource scripts
// with the mingw resource compiler and linker, and on damaged copies of them.
#include "platform/peresources.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>

using platform::PeStringTable;

namespace {

// Builds a resource-only DLL from a resource script; empty when the tools are missing.
class ModuleBuilder {
  public:
    // A tool that isn't found leaves its path empty, which is what available() tests.
    ModuleBuilder() {
        windres_ = QStandardPaths::findExecutable(QStringLiteral("x86_64-w64-mingw32-windres"));
        ld_ = QStandardPaths::findExecutable(QStringLiteral("x86_64-w64-mingw32-ld"));
        cpp_ = QStandardPaths::findExecutable(QStringLiteral("cpp"));
    }
    bool available() const { return !windres_.isEmpty() && !ld_.isEmpty() && !cpp_.isEmpty(); }

    // Writes the script to a file, compiles it to an object and links that into a DLL. All three
    // files lie in dir_, so the returned path is good only while this builder lives. Any failed
    // step gives an empty string, which the tests assert against before they load.
    QString build(const QString& name, const QByteArray& script) {
        const QString rc = dir_.filePath(name + ".rc");
        const QString obj = dir_.filePath(name + ".o");
        const QString dll = dir_.filePath(name + ".dll");
        QFile file(rc);
        if (!file.open(QIODevice::WriteOnly)) {
            return {};
        }
        file.write("#pragma code_page(65001)\n" + script);
        file.close();
        // execute() waits for the tool and returns a negative value if it can't start or crashes,
        // so comparing with 0 covers those cases too. The linker gets entry point 0 because the
        // module holds no code.
        if (QProcess::execute(windres_, {"--preprocessor=" + cpp_, "--preprocessor-arg=-P", "-i",
                                         rc, "-o", obj}) != 0 ||
            QProcess::execute(ld_, {"--dll", "-e", "0", "-s", "-o", dll, obj}) != 0) {
            return {};
        }
        return dll;
    }

  private:
    QTemporaryDir dir_;
    QString windres_, ld_, cpp_;
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads a little-endian value, highest byte first: 18 00 00 80 becomes 0x80000018. The cast to
// unsigned char keeps bytes from 0x80 up from being sign-extended over the others. The caller must
// make sure that four bytes exist at the offset.
std::uint32_t get32(const QByteArray& b, qsizetype at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    }
    return v;
}
void put32(QByteArray& b, qsizetype at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}
// Changes exactly two bytes, so a 16-bit header field can be damaged without touching its
// neighbour.
void put16(QByteArray& b, qsizetype at, std::uint32_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// Where the parts of a small module lie, for the damage tests. Follows the first entry of
// each resource directory level, which is the first string block in these modules.
struct Layout {
    // All of these are offsets into the file, not addresses in the loaded image.
    qsizetype pe = 0, optional = 0, sections = 0, rsrc = 0;
    qsizetype rootEntry = 0, blockDir = 0, dataEntry = 0, blockData = 0;

    explicit Layout(const QByteArray& b) {
        pe = get32(b, 0x3C);
        // The signature takes 4 bytes and the COFF header 20. The optional header's size is the
        // 16-bit field at pe + 20, so the mask drops the flags that follow it.
        optional = pe + 24;
        sections = optional + (get32(b, pe + 20) & 0xFFFF);
        // The section count is the upper half of this word; the lower half is the machine type.
        const std::uint32_t count = get32(b, pe + 4) >> 16;
        std::uint32_t rsrcRva = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            const qsizetype s = sections + i * 40;
            if (b.mid(s, 5) == ".rsrc") {
                rsrc = get32(b, s + 20);
                rsrcRva = get32(b, s + 12);
            }
        }
        // A directory has a 16-byte header followed by 8-byte entries, each an id and an offset.
        // The offset counts from the start of the resources, and its top bit marks a subdirectory,
        // so it is masked off on the way down.
        rootEntry = rsrc + 16;
        blockDir = rsrc + (get32(b, rootEntry + 4) & 0x7FFFFFFF);
        const qsizetype langDir = rsrc + (get32(b, blockDir + 16 + 4) & 0x7FFFFFFF);
        dataEntry = rsrc + get32(b, langDir + 16 + 4);
        // Unlike the directory offsets, a data entry holds an RVA. With the section at RVA 0x1000
        // and file offset 0x400, RVA 0x10A0 gives 0x4A0.
        blockData = rsrc + (get32(b, dataEntry) - rsrcRva);
    }
};

// Strings are stored in blocks of 16 ids, so id 5 lies in the first block, ids 0 to 15. The empty
// 1003 doesn't count as a string, which leaves six. The language pair gives id 0x0407, that is (1
// << 10) | 7.
const QByteArray kStrings = R"(
LANGUAGE 0x07, 0x01
STRINGTABLE
BEGIN
  5 "first block"
  1000 "  Zeile "
  1001 "Größe ""quoted"""
  1015 "end of block 63"
  1016 "start of block 64"
  1003 ""
  65535 "last id"
END
)";

}  // namespace

class PeStringTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!builder_.available()) {
            GTEST_SKIP() << "x86_64-w64-mingw32-windres, -ld or cpp not found";
        }
    }
    ModuleBuilder builder_;
};

TEST_F(PeStringTableTest, ReadsEveryStringOfTheModule) {
    const QByteArray longText(1300, 'x');
    const QString dll = builder_.build(
        "strings", kStrings + "STRINGTABLE\nBEGIN\n 2000 \"" + longText + "\"\nEND\n");
    ASSERT_FALSE(dll.isEmpty());
    const PeStringTable table = PeStringTable::load(dll);
    ASSERT_TRUE(table.ok()) << table.error().toStdString();

    EXPECT_EQ(table.lookup(5), QStringLiteral("first block"));
    EXPECT_EQ(table.lookup(1000), QStringLiteral("  Zeile "));  // blanks kept
    EXPECT_EQ(table.lookup(1001), QStringLiteral("Gr\u00f6\u00dfe \"quoted\""));
    EXPECT_EQ(table.lookup(1015), QStringLiteral("end of block 63"));
    EXPECT_EQ(table.lookup(1016), QStringLiteral("start of block 64"));
    EXPECT_EQ(table.lookup(65535), QStringLiteral("last id"));
    // The reader gives the whole stored text; any cut belongs to the caller.
    EXPECT_EQ(table.lookup(2000)->size(), 1300);
    // Missing and empty strings are both absent.
    EXPECT_EQ(table.lookup(1002), std::nullopt);
    EXPECT_EQ(table.lookup(1003), std::nullopt);
    // Id 4 shares a block with id 5, so its slot exists with length 0.
    EXPECT_EQ(table.lookup(4), std::nullopt);
    // Six strings from kStrings plus the long one.
    EXPECT_EQ(table.strings().size(), 7u);
}

// Both tables hold id 1000, so one block gets two language entries. French comes first in the
// script but 0x0407 sorts before 0x040C, so the fallback to German shows that script order doesn't
// count.
TEST_F(PeStringTableTest, PicksTheRequestedLanguageOfABlock) {
    const QString dll = builder_.build("languages", R"(
LANGUAGE 0x0C, 0x01
STRINGTABLE
BEGIN
  1000 "francais"
END
LANGUAGE 0x07, 0x01
STRINGTABLE
BEGIN
  1000 "deutsch"
END
)");
    ASSERT_FALSE(dll.isEmpty());
    EXPECT_EQ(PeStringTable::load(dll, 0x040C).lookup(1000), QStringLiteral("francais"));
    EXPECT_EQ(PeStringTable::load(dll, 0x0407).lookup(1000), QStringLiteral("deutsch"));
    // Without the requested language, the first in the directory (sorted by id).
    EXPECT_EQ(PeStringTable::load(dll, 0x0409).lookup(1000), QStringLiteral("deutsch"));
}

TEST_F(PeStringTableTest, ModuleWithoutStringsIsEmptyNotAnError) {
    const QString dll = builder_.build("nostrings", "1 RCDATA { \"data\" }\n");
    ASSERT_FALSE(dll.isEmpty());
    const PeStringTable table = PeStringTable::load(dll);
    EXPECT_TRUE(table.ok()) << table.error().toStdString();
    EXPECT_TRUE(table.strings().empty());
}

TEST_F(PeStringTableTest, TruncatedModuleNeverYieldsPartialStrings) {
    const QString dll = builder_.build("cut", kStrings);
    ASSERT_FALSE(dll.isEmpty());
    const QByteArray whole = readAll(dll);
    const auto full = PeStringTable::parse(whole).strings();
    ASSERT_EQ(full.size(), 6u);
    // Tries each shorter length, from the empty input up to one byte less than the whole.
    for (qsizetype n = 0; n < whole.size(); ++n) {
        const PeStringTable cut = PeStringTable::parse(whole.left(n));
        if (cut.ok()) {
            // Only the padding after the last resource byte may go.
            EXPECT_EQ(cut.strings(), full) << "cut at " << n;
        } else {
            EXPECT_TRUE(cut.strings().empty());
            EXPECT_FALSE(cut.error().isEmpty());
        }
    }
    // Four bytes hold just the lengths of slots 0 and 1 of the first block, so this cut must fail.
    // It makes sure that the error branch above is really reached.
    EXPECT_FALSE(PeStringTable::parse(whole.left(Layout(whole).blockData + 4)).ok());
}

TEST_F(PeStringTableTest, DamagedModuleGivesAClearError) {
    const QString dll = builder_.build("damaged", kStrings);
    ASSERT_FALSE(dll.isEmpty());
    const QByteArray good = readAll(dll);
    const Layout at(good);
    ASSERT_GT(at.rsrc, 0);
    // 6 is the resource type of string tables, and kStrings defines no other type.
    ASSERT_EQ(get32(good, at.rootEntry), 6u);  // the layout walk found the string table

    struct Case {
        const char* what;
        std::function<void(QByteArray&)> damage;
        const char* errorContains;
    };
    // Each case damages one field, so the error text shows which check caught it. In the 64-bit
    // optional header the data directories start at 112, and the resource one is the third, at 112
    // + 16. For the string directory, 0x80000000 means a subdirectory at offset 0, the root
    // itself, while 0x18 lacks the top bit and so reads as a leaf.
    const Case cases[] = {
        {"no MZ", [](QByteArray& b) { b[0] = 'X'; }, "MZ"},
        {"PE offset past the end", [](QByteArray& b) { put32(b, 0x3C, 0xFFFFFFF0u); }, "PE"},
        {"section count too large", [&](QByteArray& b) { put16(b, at.pe + 6, 0xFFFF); },
         "section table"},
        {"unknown optional header", [&](QByteArray& b) { put16(b, at.optional, 0x999); },
         "optional header"},
        {"optional header larger than the file",
         [&](QByteArray& b) { put16(b, at.pe + 20, 0xFFFF); }, "optional header"},
        {"resource directory RVA unmapped",
         [&](QByteArray& b) { put32(b, at.optional + 112 + 16, 0x7FFF0000u); }, "outside"},
        {"root entry count too large", [&](QByteArray& b) { put16(b, at.rsrc + 14, 0xFFFF); },
         "run past"},
        {"string directory points at the root",
         [&](QByteArray& b) { put32(b, at.rootEntry + 4, 0x80000000u); }, "back into itself"},
        {"string directory far outside",
         [&](QByteArray& b) { put32(b, at.rootEntry + 4, 0xFFFFFFF0u); }, "outside"},
        {"string type is a leaf", [&](QByteArray& b) { put32(b, at.rootEntry + 4, 0x00000018u); },
         "not a directory"},
        {"block data RVA unmapped", [&](QByteArray& b) { put32(b, at.dataEntry, 0x7FFFFFFFu); },
         "outside the file"},
        {"block size larger than its section",
         [&](QByteArray& b) { put32(b, at.dataEntry + 4, 0x10000000u); }, "outside the file"},
        {"string longer than its block", [&](QByteArray& b) { put16(b, at.blockData, 0xFFFF); },
         "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case keeps the damage from adding up; writing to it detaches it
        // from good.
        QByteArray bad = good;
        c.damage(bad);
        const PeStringTable table = PeStringTable::parse(bad);
        EXPECT_FALSE(table.ok());
        EXPECT_TRUE(table.error().contains(QLatin1String(c.errorContains)))
            << table.error().toStdString();
        EXPECT_TRUE(table.strings().empty());
    }

    // Any single damaged byte: an error or a table, never a crash or a hang.
    for (qsizetype i = 0; i < good.size(); ++i) {
        for (char v : {'\0', '\x7F', '\xFF'}) {
            QByteArray bad = good;
            bad[i] = v;
            (void)PeStringTable::parse(bad);
        }
    }
}

// Needs no built module, so it doesn't use the fixture and runs even without the tools.
TEST(PeStringTableFiles, MissingOrSpecialFileGivesAnError) {
    QTemporaryDir dir;
    // /dev/zero never ends, so load() must not try to read it to the end.
    for (const QString& path :
         {dir.filePath(QStringLiteral("absent.dll")), dir.path(), QStringLiteral("/dev/zero")}) {
        const PeStringTable table = PeStringTable::load(path);
        EXPECT_FALSE(table.ok()) << path.toStdString();
        EXPECT_TRUE(table.strings().empty());
    }
    const PeStringTable text = PeStringTable::parse(
        "just some text, not a module at all......"
        "..........................................");
    EXPECT_FALSE(text.ok());
}

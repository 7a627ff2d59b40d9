// Reading compiled help files: the user guide's settings, pages and context map; names of
// stored files; files that are not compiled help; and damaged copies of the guide, which
// must give errors and never bring the program down.
#include "help/chmfile.h"
#include "help/helpwindow.h"
#include "helptest.h"

#include <QImage>
#include <QRandomGenerator>

#include <functional>

namespace {

using help::ChmFile;

TEST(ChmFile, ReadsTheGuide) {
    if (!helptest::haveGuide())
        return;
    ChmFile chm;
    QString error;
    ASSERT_TRUE(chm.open(helptest::guidePath(), &error)) << error.toStdString();
    EXPECT_EQ(chm.systemInfo().defaultTopic, QStringLiteral("/index.htm"));
    EXPECT_EQ(chm.systemInfo().contentsFile, QStringLiteral("/contents.hhc"));
    EXPECT_EQ(chm.systemInfo().indexFile, QStringLiteral("/keywords.hhk"));
    EXPECT_EQ(chm.systemInfo().title, QStringLiteral("Vantor Diagnostic Viewer Help"));

    const std::optional<QByteArray> page = chm.read(QStringLiteral("find.htm"));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->contains("<h1>Finding text</h1>"));
    const std::optional<QByteArray> image = chm.read(QStringLiteral("/images/sorting.png"));
    ASSERT_TRUE(image);
    EXPECT_EQ(QImage::fromData(*image).size(), QSize(360, 70));
    EXPECT_FALSE(chm.read(QStringLiteral("/no-such-page.htm")));
    EXPECT_FALSE(chm.contains(QStringLiteral("/no-such-page.htm")));

    // The numbers of the project's [MAP] section, each with its [ALIAS] topic.
    const std::map<std::int32_t, QString> expected = {
        {10, "/index.htm"},      {20, "/opening.htm"},     {30, "/grid.htm"},
        {40, "/filters.htm"},    {50, "/macrotraces.htm"}, {60, "/find.htm"},
        {70, "/export.htm"},     {80, "/log.htm"},         {90, "/commandline.htm"},
        {100, "/languages.htm"}, {110, "/textfilter.htm"}, {120, "/copying.htm"},
        {130, "/timeandcalls.htm"},
    };
    EXPECT_EQ(chm.contextMap(), expected);
}

TEST(ChmFile, NamesOfStoredFiles) {
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"a.htm", "/a.htm"},
        {"/a.htm", "/a.htm"},
        {"sub\\b.htm", "/sub/b.htm"},
        {"/sub/../a.htm", "/a.htm"},
        {"../../a.htm", "/a.htm"},  // never above the root
        {"./x/./y.png", "/x/y.png"},
        {"..name.htm", "/..name.htm"},
        {"", ""},
        {"/", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChmFile::objectPath(QString::fromUtf8(c.name)).toStdString(), c.path) << c.name;
    EXPECT_TRUE(ChmFile::objectPath(QString(600, QLatin1Char('x'))).isEmpty());
}

TEST(ChmFile, RefusesWhatIsNotCompiledHelp) {
    QTemporaryDir dir;
    QByteArray header(0x60, '\0');
    header.replace(0, 4, "ITSF");
    header[4] = 3;
    header[8] = 0x60;
    QByteArray badVersion = header;
    badVersion[4] = 9;
    QByteArray directoryOutside = header;
    directoryOutside[0x48] = '\x7f';  // the directory would start past the end
    directoryOutside[0x50] = 0x54;
    const struct {
        const char* what;
        QString path;
    } cases[] = {
        {"missing", dir.filePath("missing.chm")},
        {"folder", dir.path()},
        {"empty", helptest::writeFile(dir.filePath("empty.chm"), "")},
        {"text", helptest::writeFile(dir.filePath("text.chm"), "<html>not compiled</html>")},
        {"short header", helptest::writeFile(dir.filePath("short.chm"), "ITSF\3\0\0\0")},
        {"unknown version", helptest::writeFile(dir.filePath("version.chm"), badVersion)},
        {"directory outside", helptest::writeFile(dir.filePath("outside.chm"), directoryOutside)},
    };
    for (const auto& c : cases) {
        ChmFile chm;
        QString error;
        EXPECT_FALSE(chm.open(c.path, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_FALSE(chm.isOpen()) << c.what;
        EXPECT_FALSE(chm.read(QStringLiteral("/index.htm"))) << c.what;
    }
}

// Little-endian patches and the places in the guide where chmlib takes its numbers from.
void put32(QByteArray& bytes, qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}
quint32 get32(const QByteArray& bytes, qsizetype at) {
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}
struct GuidePlaces {
    qsizetype directory = -1;   // the ITSP header
    qsizetype control = -1;     // the LZXC control data
    qsizetype resetTable = -1;  // the LZX reset table
};
GuidePlaces findPlaces(const QByteArray& guide) {
    GuidePlaces places;
    places.directory = get32(guide, 0x48);
    places.control = guide.indexOf("LZXC") - 4;
    // The reset table: version 2, its block offsets at 0x28, blocks of 0x8000 bytes.
    for (qsizetype at = 0; at + 0x28 < guide.size(); ++at) {
        if (get32(guide, at) == 2 && get32(guide, at + 0x0C) == 0x28 &&
            get32(guide, at + 0x20) == 0x8000 && get32(guide, at + 0x24) == 0) {
            places.resetTable = at;
            break;
        }
    }
    return places;
}

// Each copy carries one header field that chmlib would divide by, allocate from, index
// with or follow for ever; each must be refused before chmlib sees it, with the reason.
TEST(ChmFile, HeaderFieldsChmlibTrustsAreCheckedFirst) {
    if (!helptest::haveGuide())
        return;
    const QByteArray guide = helptest::readAll(helptest::guidePath());
    const GuidePlaces at = findPlaces(guide);
    ASSERT_GT(at.control, 0);
    ASSERT_GT(at.resetTable, 0);
    ASSERT_EQ(guide.mid(at.directory, 4), "ITSP");
    const qsizetype chunk = at.directory + 0x54;  // the first directory chunk
    const auto rootIndexLoopingOnItself = [&](QByteArray& b) {
        // An index chunk whose one entry ("/", before every name) points back at itself.
        QByteArray index(4096, '\0');
        index.replace(0, 4, "PMGI");
        put32(index, 4, 4096 - 8 - 3);
        index[8] = 1;
        index[9] = '/';
        index[10] = 0;
        b.replace(chunk, 4096, index);
        put32(b, at.directory + 0x1C, 0);
    };
    const struct {
        const char* what;  // what chmlib would do with the field
        std::function<void(QByteArray&)> patch;
        const char* reason;
    } cases[] = {
        {"allocate 2 GB per look-up",
         [&](QByteArray& b) { put32(b, at.directory + 0x10, 0x7FFFFFFF); }, "chunk size"},
        {"read names from a chunk of 0 bytes",
         [&](QByteArray& b) { put32(b, at.directory + 0x10, 0); }, "chunk size"},
        {"read entries from the chunk's free space", [&](QByteArray& b) { put32(b, chunk + 4, 0); },
         "directory is damaged"},
        {"read a chunk far outside the directory",
         [&](QByteArray& b) { put32(b, at.directory + 0x20, 9); }, "outside the directory"},
        {"look names up for ever", rootIndexLoopingOnItself, "circle"},
        {"divide by a window size of 0 when opening",
         [&](QByteArray& b) { put32(b, at.control + 0x10, 0); }, "window"},
        {"use a decoder that failed to start (window 2^22)",
         [&](QByteArray& b) { put32(b, at.control + 0x10, 0x80); }, "window"},
        {"divide block numbers by 0 blocks between resets",
         [&](QByteArray& b) { put32(b, at.control + 0x14, 0); }, "between resets"},
        {"divide offsets by a block size of 0",
         [&](QByteArray& b) { put32(b, at.resetTable + 0x20, 0); }, "block size"},
        {"read block offsets from before the table",
         [&](QByteArray& b) { put32(b, at.resetTable + 4, 0); }, "block count"},
        {"read a last block far larger than its buffer",
         [&](QByteArray& b) { put32(b, at.resetTable + 0x18, 0x7FFFFFFF); }, "compressed length"},
        {"read a block larger than its buffer",
         [&](QByteArray& b) { put32(b, at.resetTable + 0x28 + 8, 0x10000); }, "block offsets"},
        {"read block offsets after the table",
         [&](QByteArray& b) { put32(b, at.resetTable + 0x10, 0x7FFFFFFF); },
         "more data than blocks"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        QByteArray bytes = guide;
        c.patch(bytes);
        ASSERT_EQ(bytes.size(), guide.size()) << c.what;
        ChmFile chm;
        QString error;
        EXPECT_FALSE(chm.open(helptest::writeFile(dir.filePath("patched.chm"), bytes), &error))
            << c.what;
        EXPECT_TRUE(error.contains(QLatin1String(c.reason)))
            << c.what << ": " << error.toStdString();
    }
}

// Everything the help window would read from a file.
void readEverything(const QString& path) {
    ChmFile chm;
    QString error;
    if (!chm.open(path, &error)) {
        EXPECT_FALSE(error.isEmpty());
        return;
    }
    for (const char* name : {"/#SYSTEM", "/contents.hhc", "/keywords.hhk", "/index.htm",
                             "/find.htm", "/images/window.png", "/guide.css"})
        (void)chm.read(QString::fromLatin1(name));
    help::HelpWindow window;
    if (window.openFile(path)) {
        window.showDefaultTopic();
        window.showContext(60);
        (void)window.browser()->document()->size();  // lays the page out, images included
    }
}

TEST(ChmFile, DamagedCopiesOfTheGuideGiveErrorsNotCrashes) {
    if (!helptest::haveGuide())
        return;
    const QByteArray guide = helptest::readAll(helptest::guidePath());
    ASSERT_GT(guide.size(), 4096);
    QTemporaryDir dir;
    const QString copy = dir.filePath("damaged.chm");

    for (qsizetype length = 0; length < guide.size(); length += length < 512 ? 37 : 1499) {
        SCOPED_TRACE("truncated to " + std::to_string(length));
        readEverything(helptest::writeFile(copy, guide.left(length)));
    }
    QRandomGenerator random(20261218);  // fixed: a failure can be repeated
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = guide;
        // Most damage goes to the headers and directory at the start, where sizes live.
        const int flips = 1 + static_cast<int>(random.bounded(4));
        for (int i = 0; i < flips; ++i) {
            const qsizetype limit = random.bounded(4) == 0 ? bytes.size() : 0x2000;
            const auto at = static_cast<qsizetype>(random.bounded(static_cast<quint64>(limit)));
            bytes[at] = static_cast<char>(bytes[at] ^ (1 << random.bounded(8)));
        }
        SCOPED_TRACE("flip round " + std::to_string(round));
        readEverything(helptest::writeFile(copy, bytes));
    }
}

TEST(ChmFile, ACutCopyGivesWholePagesOrNone) {
    if (!helptest::haveGuide())
        return;
    const QByteArray guide = helptest::readAll(helptest::guidePath());
    const QStringList objects = {"/contents.hhc", "/index.htm",         "/find.htm",
                                 "/log.htm",      "/images/window.png", "/guide.css"};
    ChmFile whole;
    ASSERT_TRUE(whole.open(helptest::guidePath(), nullptr));
    QTemporaryDir dir;
    int refused = 0;
    for (const qsizetype length : {guide.size() / 3, guide.size() / 2, guide.size() * 2 / 3}) {
        ChmFile cut;
        if (!cut.open(helptest::writeFile(dir.filePath("cut.chm"), guide.left(length)), nullptr))
            continue;
        EXPECT_FALSE(cut.damage().isEmpty()) << length;
        // After a failed read chmlib can serve the next object from stale buffers; what is
        // returned must be the real page.
        for (const QString& object : objects) {
            const std::optional<QByteArray> got = cut.read(object);
            if (!got)
                ++refused;
            else
                EXPECT_EQ(*got, *whole.read(object)) << object.toStdString() << " at " << length;
        }
    }
    EXPECT_GT(refused, 0);
}

TEST(ChmFile, AGuideCutShortShowsAnErrorInTheWindow) {
    if (!helptest::haveGuide())
        return;
    // The headers and the directory come first, the compressed pages last: a copy cut in
    // half opens, but is known to be damaged before any page is read.
    const QByteArray guide = helptest::readAll(helptest::guidePath());
    QTemporaryDir dir;
    const QString copy =
        helptest::writeFile(dir.filePath("half.chm"), guide.left(guide.size() / 2));
    help::HelpWindow window;
    ASSERT_TRUE(window.openFile(copy));
    window.showDefaultTopic();
    EXPECT_TRUE(window.currentTopic().isEmpty());
    EXPECT_TRUE(window.errorText().contains(QStringLiteral("damaged")))
        << window.errorText().toStdString();
    EXPECT_TRUE(window.browser()->toPlainText().contains(QStringLiteral("cut short")));
}

}  // namespace

// Reading compiled help files: the user guide's settings, pages and context map; names of
// stored files; files that are not compiled help; and damaged copies of the guide, which
// must give errors and never bring the program down.
#include "help/chmfile.h"
#include "help/helpwindow.h"
#include "helptest.h"

#include <QImage>
#include <QRandomGenerator>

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
        {100, "/languages.htm"},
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

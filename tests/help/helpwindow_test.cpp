// The help window on the user guide and on small files of our own: the default topic,
// contents, links, images, Back and Forward, context numbers, and what it will not load.
#include "help/helpwindow.h"
#include "helptest.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTranslator>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>

namespace {

using help::HelpWindow;

QString fixture(const char* name) {
    return QStringLiteral(VDV_HELP_FIXTURES "/") + QLatin1String(name) + QStringLiteral(".chm");
}

// The images of the page shown, and the link targets, in document order.
QStringList imagesOf(const QTextDocument* doc) {
    QStringList names;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                names << it.fragment().charFormat().toImageFormat().name();
    return names;
}

QStringList linksOf(const QTextDocument* doc) {
    QStringList links;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                links << it.fragment().charFormat().anchorHref();
    links.removeDuplicates();
    return links;
}

// The image the page really shows for `name`, loaded through the document.
QImage shownImage(HelpWindow& window, const QString& name) {
    QTextDocument* doc = window.browser()->document();
    (void)doc->size();  // layout loads the images
    const QVariant resource = doc->resource(QTextDocument::ImageResource, QUrl(name));
    // The text view keeps the images it has loaded as pixmaps.
    if (resource.userType() == QMetaType::QPixmap)
        return resource.value<QPixmap>().toImage();
    if (resource.userType() == QMetaType::QImage)
        return resource.value<QImage>();
    return QImage::fromData(resource.toByteArray());
}

void click(HelpWindow& window, const QString& href) {
    emit window.browser()->anchorClicked(QUrl(href));
}

class GuideWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!helptest::haveGuide())
            GTEST_SKIP();
        ASSERT_TRUE(window.openFile(helptest::guidePath()));
    }
    HelpWindow window;
};

TEST_F(GuideWindow, OpensAtTheDefaultTopicWithItsContents) {
    window.showDefaultTopic();
    EXPECT_EQ(window.currentTopic(), QStringLiteral("/index.htm"));
    EXPECT_TRUE(window.errorText().isEmpty());
    EXPECT_TRUE(
        window.browser()->toPlainText().startsWith(QStringLiteral("Vantor Diagnostic Viewer")));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Vantor Diagnostic Viewer Help"));

    QTreeWidget* tree = window.contentsTree();
    ASSERT_EQ(tree->topLevelItemCount(), 11);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Overview"));
    QTreeWidgetItem* filtering = tree->topLevelItem(3);
    ASSERT_EQ(filtering->childCount(), 3);
    EXPECT_EQ(filtering->child(1)->text(0), QStringLiteral("Macro traces"));
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));  // the tree follows the page

    // A click in the contents opens its page.
    emit tree->itemClicked(filtering->child(1), 0);
    EXPECT_EQ(window.currentTopic(), QStringLiteral("/macrotraces.htm"));
    EXPECT_TRUE(
        window.browser()->toPlainText().contains(QStringLiteral("Add Selected Macro Traces")));
}

TEST_F(GuideWindow, TheIndexFindsKeywordsAndOpensTheirTopics) {
    window.showDefaultTopic();
    QListWidget* index = window.indexList();
    // Every keyword of the guide as this test was written; commands added later add more.
    ASSERT_GE(index->count(), 51);
    window.indexFilter()->setText(QStringLiteral("exp"));
    emit window.indexFilter()->textEdited(QStringLiteral("exp"));
    ASSERT_NE(index->currentItem(), nullptr);
    EXPECT_EQ(index->currentItem()->text(), QStringLiteral("Export Data"));
    emit window.indexFilter()->returnPressed();
    EXPECT_EQ(window.currentTopic(), QStringLiteral("/export.htm"));
    const QList<QListWidgetItem*> apply = index->findItems(QStringLiteral("Apply Filter"),
                                                           Qt::MatchExactly);
    ASSERT_EQ(apply.size(), 1);
    emit index->itemClicked(apply.first());
    EXPECT_EQ(window.currentTopic(), QStringLiteral("/filters.htm"));
}

TEST_F(GuideWindow, FollowsLinksBackAndForward) {
    window.showDefaultTopic();
    EXPECT_FALSE(window.backAction()->isEnabled());
    ASSERT_TRUE(linksOf(window.browser()->document()).contains(QStringLiteral("find.htm")));

    click(window, QStringLiteral("find.htm"));
    EXPECT_EQ(window.currentTopic(), QStringLiteral("/find.htm"));
    EXPECT_TRUE(window.browser()->toPlainText().contains(QStringLiteral("Where a search starts")));
    EXPECT_EQ(window.contentsTree()->currentItem()->text(0), QStringLiteral("Finding text"));
    click(window, QStringLiteral("export.htm"));
    EXPECT_EQ(window.currentTopic(), QStringLiteral("/export.htm"));

    ASSERT_TRUE(window.backAction()->isEnabled());
    window.backAction()->trigger();
    EXPECT_EQ(window.currentTopic(), QStringLiteral("/find.htm"));
    window.backAction()->trigger();
    EXPECT_EQ(window.currentTopic(), QStringLiteral("/index.htm"));
    EXPECT_FALSE(window.backAction()->isEnabled());
    ASSERT_TRUE(window.forwardAction()->isEnabled());
    window.forwardAction()->trigger();
    EXPECT_EQ(window.currentTopic(), QStringLiteral("/find.htm"));
    EXPECT_TRUE(window.browser()->toPlainText().contains(QStringLiteral("Where a search starts")));
}

TEST_F(GuideWindow, ShowsTheImagesOfAPage) {
    ASSERT_TRUE(window.showTopic(QStringLiteral("/grid.htm")));
    const QStringList images = imagesOf(window.browser()->document());
    ASSERT_EQ(images, QStringList{QStringLiteral("images/sorting.png")});
    EXPECT_EQ(shownImage(window, images.at(0)).size(), QSize(360, 70));
}

TEST_F(GuideWindow, ContextNumbersOpenTheirTopics) {
    const struct {
        std::int32_t context;
        const char* topic;
    } cases[] = {
        {60, "/find.htm"},  {70, "/export.htm"},   {80, "/log.htm"},
        {10, "/index.htm"}, {12345, "/index.htm"},  // not in the map: the default topic
        {-1, "/index.htm"},
    };
    for (const auto& c : cases) {
        window.showContext(c.context);
        EXPECT_EQ(window.currentTopic().toStdString(), c.topic) << c.context;
    }
}

TEST_F(GuideWindow, LoadsNothingFromOutsideTheFile) {
    window.showDefaultTopic();
    help::HelpBrowser* browser = window.browser();
    const QVariant page = browser->loadResource(QTextDocument::HtmlResource,
                                                QUrl(QStringLiteral("file:///etc/hostname")));
    EXPECT_TRUE(page.toString().contains(QStringLiteral("cannot be read")));
    EXPECT_FALSE(
        browser
            ->loadResource(QTextDocument::ImageResource,
                           QUrl(QStringLiteral("file:///usr/share/pixmaps/debian-logo.png")))
            .isValid());
    EXPECT_FALSE(browser
                     ->loadResource(QTextDocument::ImageResource,
                                    QUrl(QStringLiteral("../../../etc/hostname")))
                     .isValid());
    // A link to a page the file lacks shows a notice in place of the page.
    click(window, QStringLiteral("no-such-page.htm"));
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Topic not available")));
}

TEST(HelpWindow, DefaultTopicFromTheContentsThenIndexHtml) {
    HelpWindow withContents;
    ASSERT_TRUE(withContents.openFile(fixture("nodefault")));
    withContents.showDefaultTopic();
    // The first entry names a page the file lacks; the first stored one is taken.
    EXPECT_EQ(withContents.currentTopic(), QStringLiteral("/sub/first.htm"));

    HelpWindow bare;
    ASSERT_TRUE(bare.openFile(fixture("bare")));
    bare.showDefaultTopic();
    EXPECT_EQ(bare.currentTopic(), QStringLiteral("/index.html"));
    EXPECT_FALSE(bare.contentsTree()->isVisibleTo(&bare));  // no contents, no empty tree
    bare.showContext(10);                                   // no context map at all
    EXPECT_EQ(bare.currentTopic(), QStringLiteral("/index.html"));
}

TEST(HelpWindow, LinksAndImagesAcrossFolders) {
    HelpWindow window;
    ASSERT_TRUE(window.openFile(fixture("nodefault")));
    ASSERT_TRUE(window.showTopic(QStringLiteral("/sub/first.htm")));
    ASSERT_EQ(imagesOf(window.browser()->document()),
              QStringList{QStringLiteral("../img/dot.png")});
    EXPECT_EQ(shownImage(window, QStringLiteral("../img/dot.png")).size(), QSize(7, 5));
    click(window, QStringLiteral("../a.htm"));
    EXPECT_EQ(window.currentTopic(), QStringLiteral("/a.htm"));
    click(window, QStringLiteral("sub/first.htm"));
    EXPECT_EQ(window.currentTopic(), QStringLiteral("/sub/first.htm"));
}

}  // namespace

// The window's own words follow the program's language while it is open; the guide's pages
// stay those of the file.
TEST_F(GuideWindow, ItsOwnWordsFollowTheLanguage) {
    window.showDefaultTopic();
    const auto* tabs = window.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Contents"));
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(VDV_BIN_DIR "/VantorDiagnosticViewer_DEU.qm")))
        << "build the target translations";
    QCoreApplication::installTranslator(&german);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Inhalt"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Index"));
    EXPECT_EQ(window.backAction()->text(), QString::fromUtf8("Zurück"));
    EXPECT_EQ(window.indexFilter()->placeholderText(), QStringLiteral("Stichwort eingeben"));
    EXPECT_TRUE(window.browser()->toPlainText().startsWith(QStringLiteral("Vantor Diagnostic Viewer")));
    QCoreApplication::removeTranslator(&german);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Contents"));
}

// Tests of the font table and the font routines on real widgets.
#include "localize/fonts.h"
#include "uitest_env.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRawFont>
#include <QTimer>

using namespace localize;

namespace {

bool japaneseFamilyInstalled() {
    return !QFontDatabase::families(QFontDatabase::Japanese).isEmpty();
}

}  // namespace

TEST(FontTable, RowsByLanguageId) {
    // The faces as the table writes them, here as UTF-8 text: a wrong code point in the
    // table shows as a difference.
    const struct {
        std::int32_t id;
        std::int32_t charset;
        const char* face;
    } cases[] = {
        {1042, 129, "굴림"},
        {1028, 136, "新細明體"},
        {1041, 128, "ＭＳ Ｐゴシック"},
        {2052, 134, "宋体"},
        {1033, 1, ""},
        {1031, 1, ""},
        {0, 1, ""},
        {-1, 1, ""},
    };
    for (const auto& c : cases) {
        const FontTableEntry entry = fontTableEntry(c.id);
        EXPECT_EQ(entry.charset, c.charset) << c.id;
        EXPECT_EQ(entry.faceName, QString::fromUtf8(c.face)) << c.id;
    }
    EXPECT_EQ(fontTableEntry(1041).faceName.size(), 8);
}

TEST(FontTable, FamilyCoversTheScript) {
    EXPECT_TRUE(fontFamilyFor(1031).isEmpty());
    if (!japaneseFamilyInstalled())
        GTEST_SKIP() << "no Japanese font installed (fonts-noto-cjk)";
    const struct {
        std::int32_t id;
        QFontDatabase::WritingSystem script;
    } cases[] = {{1041, QFontDatabase::Japanese},
                 {1042, QFontDatabase::Korean},
                 {1028, QFontDatabase::TraditionalChinese},
                 {2052, QFontDatabase::SimplifiedChinese}};
    for (const auto& c : cases) {
        const QString family = fontFamilyFor(c.id);
        EXPECT_TRUE(QFontDatabase::writingSystems(family).contains(c.script))
            << c.id << " " << family.toStdString();
        // A caption face: proportional, not a fixed-pitch one.
        EXPECT_FALSE(QFontDatabase::isFixedPitch(family)) << family.toStdString();
    }
}

class FontRoutines : public LocalizeEnv {
  protected:
    // A window with controls of several kinds, objects that have no font, a text box in
    // a fixed-pitch face of its own, and a dialog of its own.
    void SetUp() override {
        LocalizeEnv::SetUp();
        window = std::make_unique<QMainWindow>();
        auto* central = new QWidget(window.get());
        window->setCentralWidget(central);
        label = new QLabel(QStringLiteral("Label"), central);
        button = new QPushButton(QStringLiteral("Button"), central);
        trace = new QPlainTextEdit(central);
        QFont fixed(QStringLiteral("DejaVu Sans Mono"));
        trace->setFont(fixed);
        menu = window->menuBar()->addMenu(QStringLiteral("File"));
        action = menu->addAction(QStringLiteral("Exit"));
        timer = new QTimer(window.get());
        dialog = new QDialog(window.get());
        dialogButton = new QPushButton(QStringLiteral("OK"), dialog);
        appFamily = QApplication::font().family();
    }
    void TearDown() override {
        window.reset();
        LocalizeEnv::TearDown();
    }

    std::unique_ptr<QMainWindow> window;
    QLabel* label = nullptr;
    QPushButton* button = nullptr;
    QPlainTextEdit* trace = nullptr;
    QMenu* menu = nullptr;
    QAction* action = nullptr;
    QTimer* timer = nullptr;
    QDialog* dialog = nullptr;
    QPushButton* dialogButton = nullptr;
    QString appFamily;
};

TEST_F(FontRoutines, JapaneseOnEveryControlThenBack) {
    if (!japaneseFamilyInstalled())
        GTEST_SKIP() << "no Japanese font installed (fonts-noto-cjk)";
    gCurrentLangID() = 1041;
    localizeFormFonts(*window);
    const QString family = fontFamilyFor(1041);
    for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(button),
                       static_cast<QWidget*>(trace), static_cast<QWidget*>(menu)}) {
        EXPECT_EQ(w->property(kCharsetProperty).toInt(), 128) << w->metaObject()->className();
        EXPECT_EQ(w->font().family(), family) << w->metaObject()->className();
        // The face draws Japanese itself, without falling back to another font.
        EXPECT_TRUE(QRawFont::fromFont(w->font()).supportsCharacter(0x30B4u));
    }
    // The dialog is a window of its own: its controls are localised with it, not here.
    EXPECT_FALSE(dialogButton->property(kCharsetProperty).isValid());

    // A language of the default row: character set 1, and every control back to the
    // family it was built with, the fixed-pitch text box too.
    gCurrentLangID() = 1031;
    localizeFormFonts(*window);
    EXPECT_EQ(label->property(kCharsetProperty).toInt(), 1);
    EXPECT_EQ(label->font().family(), appFamily);
    EXPECT_EQ(button->font().family(), appFamily);
    EXPECT_EQ(trace->font().family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_FALSE(QRawFont::fromFont(label->font()).supportsCharacter(0x30B4u));
}

TEST_F(FontRoutines, ObjectsWithoutAFontArePassedOver) {
    gCurrentLangID() = 1041;
    localizeControlFont(nullptr);
    localizeControlFont(timer);
    localizeControlFont(action);
    EXPECT_FALSE(timer->property(kCharsetProperty).isValid());
    EXPECT_FALSE(action->property(kCharsetProperty).isValid());
    // One control alone.
    localizeControlFont(button);
    EXPECT_EQ(button->property(kCharsetProperty).toInt(), 128);
    EXPECT_FALSE(label->property(kCharsetProperty).isValid());
}

TEST_F(FontRoutines, LoadedWindowsIncludeHiddenOnesButNoMenus) {
    const QList<QWidget*> windows = loadedWindows();
    EXPECT_TRUE(windows.contains(window.get()));
    EXPECT_TRUE(windows.contains(dialog));
    EXPECT_FALSE(windows.contains(menu));
    gCurrentLangID() = 2052;
    localizeLoadedWindowsFonts();
    EXPECT_EQ(dialogButton->property(kCharsetProperty).toInt(), 134);
    EXPECT_EQ(label->property(kCharsetProperty).toInt(), 134);
}

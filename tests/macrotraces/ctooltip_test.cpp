// tests/macrotraces/ctooltip_test.cpp — the tooltip wrapper: its members before and after
// Create, the registrations, how a tip is laid out and shown, and its release.
#include "macrotraces/ctooltip.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using macrotraces::cTooltip;
using macrotraces::TipWindow;

namespace {

// Lets queued events and due timers run until the condition holds (or a generous limit
// passes, so that a fault fails the test instead of hanging it).
bool eventually(const std::function<bool()>& condition) {
    QDeadlineTimer limit(10000);
    while (!condition() && !limit.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return condition();
}

void sendEnter(QWidget* control) {
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(control, &enter);
}

void sendLeave(QWidget* control) {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(control, &leave);
}

struct Form {
    QWidget window;
    QLabel* first = new QLabel(QStringLiteral("first"), &window);
    QLabel* second = new QLabel(QStringLiteral("second"), &window);
};

TEST(cTooltipTest, EveryMemberAnswersNothingBeforeCreate) {
    Form form;
    cTooltip tip;
    // Writes first: none of them may bring a tip window or a registration into being.
    tip.setBackColor(0x00123456);
    tip.setForeColor(0x00654321);
    tip.setDelayTime(3, 700);
    tip.setMargin(1, 5);
    tip.setMaxTipWidth(400);
    tip.setToolText(form.first, QStringLiteral("x"));
    EXPECT_FALSE(tip.AddTool(form.first));
    EXPECT_FALSE(tip.AddTool(form.second, QStringLiteral("text")));
    EXPECT_FALSE(tip.RemoveTool(form.first));

    EXPECT_EQ(tip.hWnd(), 0);
    EXPECT_EQ(tip.tipWindow(), nullptr);
    EXPECT_EQ(tip.ToolCount(), 0);
    EXPECT_TRUE(tip.ToolText(form.first).isEmpty());
    EXPECT_EQ(tip.BackColor(), 0u);
    EXPECT_EQ(tip.ForeColor(), 0u);
    EXPECT_EQ(tip.MaxTipWidth(), 0);
    for (int32_t which = 0; which < 4; ++which) {
        EXPECT_EQ(tip.DelayTime(which), 0) << which;
        EXPECT_EQ(tip.Margin(which), 0) << which;
    }
}

TEST(cTooltipTest, CreateMakesOneWindowWithAHandleOfItsOwn) {
    Form form;
    cTooltip a;
    cTooltip b;
    ASSERT_TRUE(a.Create(&form.window));
    const int32_t handle = a.hWnd();
    TipWindow* window = a.tipWindow();
    EXPECT_NE(handle, 0);
    EXPECT_TRUE(a.Create(&form.window));  // a second call creates nothing
    EXPECT_EQ(a.hWnd(), handle);
    EXPECT_EQ(a.tipWindow(), window);
    ASSERT_TRUE(b.Create(&form.window));
    EXPECT_NE(b.hWnd(), 0);
    EXPECT_NE(b.hWnd(), handle);
    EXPECT_FALSE(window->isVisible());  // nothing shows before the mouse rests on a tool
}

TEST(cTooltipTest, PropertiesReadBackWhatWasWritten) {
    Form form;
    cTooltip tip;
    ASSERT_TRUE(tip.Create(&form.window));

    // Colours are COLORREF values, the top byte included.
    tip.setBackColor(0x00E1FFFF);
    tip.setForeColor(0x01000005);
    EXPECT_EQ(tip.BackColor(), 0x00E1FFFFu);
    EXPECT_EQ(tip.ForeColor(), 0x01000005u);

    struct DelayCase {
        const char* what;
        int32_t which;
        int32_t value;
        int32_t readWhich;
        int32_t expected;
    };
    const DelayCase delays[] = {
        {"initial", 3, 700, 3, 700},
        {"reshow", 1, 50, 1, 50},
        {"auto-pop", 2, 9000, 2, 9000},
        {"which 6 is auto-pop", 6, 1234, 2, 1234},
        {"read through which 7", 3, 321, 7, 321},
        {"automatic sets initial", 0, 400, 3, 400},
        {"automatic sets auto-pop to ten times", 0, 400, 2, 4000},
        {"automatic sets reshow to a fifth", 0, 400, 1, 80},
        {"automatic reads the initial delay", 0, 400, 0, 400},
    };
    for (const DelayCase& c : delays) {
        tip.setDelayTime(c.which, c.value);
        EXPECT_EQ(tip.DelayTime(c.readWhich), c.expected) << c.what;
    }
    // A negative value restores the default, which derives from the double-click time.
    tip.setDelayTime(0, -1);
    const int32_t initial = tip.DelayTime(3);
    EXPECT_GT(initial, 0);
    EXPECT_EQ(tip.DelayTime(2), 10 * initial);
    EXPECT_EQ(tip.DelayTime(1), initial / 5);

    // Margins: each of the four on its own; any other which reads 0 and changes nothing.
    for (int32_t which = 0; which < 4; ++which)
        tip.setMargin(which, 10 + which);
    tip.setMargin(4, 99);
    tip.setMargin(-1, 99);
    for (int32_t which = 0; which < 4; ++which)
        EXPECT_EQ(tip.Margin(which), 10 + which) << which;
    EXPECT_EQ(tip.Margin(4), 0);
    EXPECT_EQ(tip.Margin(-1), 0);

    struct WidthCase {
        int16_t written;
        int16_t read;
    };
    for (const WidthCase c : {WidthCase{400, 400}, WidthCase{1, 1}, WidthCase{0, -1},
                              WidthCase{-7, -1}, WidthCase{32767, 32767}}) {
        tip.setMaxTipWidth(c.written);
        EXPECT_EQ(tip.MaxTipWidth(), c.read) << c.written;
    }
}

TEST(cTooltipTest, ToolsAreRegisteredOnceWithDefaultTexts) {
    Form form;
    auto* third = new QLabel(&form.window);
    auto* outsider = new QLabel(&form.window);
    cTooltip tip;
    ASSERT_TRUE(tip.Create(&form.window));

    EXPECT_TRUE(tip.AddTool(form.first));
    EXPECT_TRUE(tip.AddTool(form.second, QString()));
    EXPECT_EQ(tip.ToolText(form.first), QStringLiteral("Tool1"));
    EXPECT_EQ(tip.ToolText(form.second), QStringLiteral("Tool2"));
    EXPECT_EQ(tip.ToolCount(), 2);

    // A second registration is refused and leaves the text.
    EXPECT_FALSE(tip.AddTool(form.first, QStringLiteral("other")));
    EXPECT_EQ(tip.ToolText(form.first), QStringLiteral("Tool1"));
    EXPECT_FALSE(tip.AddTool(nullptr, QStringLiteral("nothing")));
    EXPECT_EQ(tip.ToolCount(), 2);

    // An unregistered control reads empty and ignores a write.
    tip.setToolText(outsider, QStringLiteral("ignored"));
    EXPECT_TRUE(tip.ToolText(outsider).isEmpty());
    EXPECT_EQ(tip.ToolCount(), 2);

    // A written text replaces the old one; it ends at a NUL, as a C string would.
    tip.setToolText(form.second, QStringLiteral("Macro\r\nline"));
    EXPECT_EQ(tip.ToolText(form.second), QStringLiteral("Macro\r\nline"));
    tip.setToolText(form.second, QString::fromUtf16(u"cut\0here", 8));
    EXPECT_EQ(tip.ToolText(form.second), QStringLiteral("cut"));

    EXPECT_TRUE(tip.RemoveTool(form.first));
    EXPECT_FALSE(tip.RemoveTool(form.first));
    EXPECT_TRUE(tip.ToolText(form.first).isEmpty());
    EXPECT_EQ(tip.ToolCount(), 1);
    // The default text counts the tools there are now, not those ever added.
    EXPECT_TRUE(tip.AddTool(third));
    EXPECT_EQ(tip.ToolText(third), QStringLiteral("Tool2"));

    // A control that is destroyed leaves no registration behind.
    delete third;
    EXPECT_EQ(tip.ToolCount(), 1);
    EXPECT_EQ(tip.ToolText(form.second), QStringLiteral("cut"));
}

TEST(cTooltipTest, LineBreaksTakeEffectOnlyUnderAMaximumWidth) {
    Form form;
    cTooltip tip;
    ASSERT_TRUE(tip.Create(&form.window));
    const QString words = QStringLiteral(
        "Component MsgStore Level 3 Source Kernel with a description long enough that it "
        "cannot fit on one line of four hundred pixels in any usual tip font");
    const QString text = QStringLiteral("First line\r\nSecond line\r\n") + words;
    ASSERT_TRUE(tip.AddTool(form.first, text));
    TipWindow* window = tip.tipWindow();
    const QFontMetrics metrics(window->font());

    tip.setMaxTipWidth(400);
    window->popUp(form.first, QPoint(10, 10));
    ASSERT_TRUE(window->isVisible());
    const QStringList lines = window->shownLines();
    ASSERT_GE(lines.size(), 4);  // two short lines, then the long one wrapped
    EXPECT_EQ(lines.at(0), QStringLiteral("First line"));
    EXPECT_EQ(lines.at(1), QStringLiteral("Second line"));
    EXPECT_EQ(lines.mid(2).join(QChar(u' ')), words);
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), 400) << line.toStdString();
    EXPECT_LE(window->width(), 400 + 2 * 3);
    EXPECT_GE(window->height(), lines.size() * metrics.lineSpacing());

    // Without a maximum the same text is one line, its breaks shown as blanks.
    tip.setMaxTipWidth(0);
    const QStringList single = window->shownLines();
    ASSERT_EQ(single.size(), 1);
    // (cut with an ellipsis where the screen is narrower than the line)
    const QString whole = QStringLiteral("First line Second line ") + words;
    EXPECT_TRUE(single.at(0) == whole || (single.at(0).endsWith(QChar(0x2026)) &&
                                          whole.startsWith(single.at(0).chopped(1))))
        << single.at(0).toStdString();
    EXPECT_GT(window->width(), 400);
    EXPECT_LT(window->height(), 2 * metrics.lineSpacing() + 2 * 3);
}

TEST(cTooltipTest, RestingMouseShowsTheTipAndNewTextUpdatesIt) {
    Form form;
    form.window.show();
    cTooltip tip;
    ASSERT_TRUE(tip.Create(&form.window));
    ASSERT_TRUE(tip.AddTool(form.first, QStringLiteral("Welcome macro")));
    ASSERT_TRUE(tip.AddTool(form.second, QString()));
    tip.setDelayTime(3, 0);
    TipWindow* window = tip.tipWindow();

    sendEnter(form.first);
    ASSERT_TRUE(eventually([&] { return window->isVisible(); }));
    EXPECT_EQ(window->shownTool(), form.first);
    EXPECT_EQ(window->shownText(), QStringLiteral("Welcome macro"));

    // The picker rewrites the text as the mouse moves over its entries: the tip follows.
    tip.setToolText(form.first, QStringLiteral("Voice mail\r\nall levels"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->shownText(), QStringLiteral("Voice mail\r\nall levels"));
    // Another tool's text does not touch the tip on show.
    tip.setToolText(form.second, QStringLiteral("other"));
    EXPECT_EQ(window->shownText(), QStringLiteral("Voice mail\r\nall levels"));

    sendLeave(form.first);
    EXPECT_FALSE(window->isVisible());

    // A click hides the tip and keeps it away until the mouse enters again.
    sendEnter(form.second);
    ASSERT_TRUE(eventually([&] { return window->isVisible(); }));
    EXPECT_EQ(window->shownText(), QStringLiteral("other"));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.second, &press);
    EXPECT_FALSE(window->isVisible());

    // An empty text shows no tip; emptying the text of a tip on show hides it.
    sendEnter(form.second);
    ASSERT_TRUE(eventually([&] { return window->isVisible(); }));
    tip.setToolText(form.second, QString());
    EXPECT_FALSE(window->isVisible());

    // The auto-pop delay takes a tip away by itself.
    tip.setDelayTime(2, 0);
    sendEnter(form.first);
    ASSERT_TRUE(eventually([&] { return window->shownTool() == form.first; }));
    EXPECT_TRUE(eventually([&] { return !window->isVisible(); }));
}

// The picker's one tool stands for many entries: each new text under the resting mouse
// brings its own tip, also after an earlier tip timed out; the same text does not come back
// until the next entry; an empty text brings none.
TEST(cTooltipTest, ANewTextUnderTheRestingMouseBringsANewTipAfterOneTimedOut) {
    Form form;
    form.window.show();
    cTooltip tip;
    ASSERT_TRUE(tip.Create(&form.window));
    ASSERT_TRUE(tip.AddTool(form.first, QStringLiteral("entry 1")));
    tip.setDelayTime(3, 0);
    tip.setDelayTime(2, 30);
    TipWindow* window = tip.tipWindow();

    sendEnter(form.first);
    ASSERT_TRUE(eventually([&] { return window->isVisible(); }));
    ASSERT_TRUE(eventually([&] { return !window->isVisible(); }));  // timed out

    tip.setToolText(form.first, QStringLiteral("entry 1"));  // the mouse moves on the same entry
    QThread::msleep(60);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible());

    tip.setToolText(form.first, QStringLiteral("entry 2"));
    ASSERT_TRUE(eventually([&] { return window->isVisible(); }));
    EXPECT_EQ(window->shownText(), QStringLiteral("entry 2"));

    tip.setDelayTime(2, 100000);
    tip.setToolText(form.first, QString());  // empty area
    EXPECT_FALSE(window->isVisible());
    QThread::msleep(20);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
}

// A tip larger than the screen is cut to it: inside the screen's available area, never over
// the cursor, the last line it has room for ending in an ellipsis; a line wider than the
// screen is cut too.
TEST(cTooltipTest, ATipLargerThanTheScreenIsCutToIt) {
    Form form;
    form.window.show();
    cTooltip tip;
    ASSERT_TRUE(tip.Create(&form.window));
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    QStringList many;
    for (int i = 0; i < 2000; ++i)
        many << QStringLiteral("CompA Levels: %1").arg(i);
    const struct {
        const char* kind;
        QString text;
        int16_t maxWidth;
        QPoint cursor;
    } cases[] = {
        {"2,000 lines, mouse at the top", many.join(QStringLiteral("\r\n")), 400,
         area.topLeft() + QPoint(10, 10)},
        {"2,000 lines, mouse near the bottom", many.join(QStringLiteral("\r\n")), 400,
         area.bottomLeft() + QPoint(10, -10)},
        {"one line wider than the screen", QString(20000, u'W'), -1, area.center()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_TRUE(tip.AddTool(form.first, c.text));
        tip.setMaxTipWidth(c.maxWidth);
        TipWindow* window = tip.tipWindow();
        window->popUp(form.first, c.cursor);
        ASSERT_TRUE(window->isVisible());
        EXPECT_TRUE(area.contains(window->geometry())) << window->geometry().height();
        EXPECT_FALSE(window->geometry().contains(c.cursor));
        ASSERT_FALSE(window->shownLines().isEmpty());
        EXPECT_TRUE(window->shownLines().back().endsWith(QChar(0x2026)));
        EXPECT_LT(window->shownLines().size(), many.size());
        window->popDown();
        ASSERT_TRUE(tip.RemoveTool(form.first));
    }
}

TEST(cTooltipTest, ReleaseDestroysTheTipWindow) {
    Form form;
    QPointer<TipWindow> window;
    {
        cTooltip tip;
        ASSERT_TRUE(tip.Create(&form.window));
        ASSERT_TRUE(tip.AddTool(form.first, QStringLiteral("text")));
        window = tip.tipWindow();
        window->popUp(form.first, QPoint(5, 5));
        ASSERT_FALSE(window.isNull());
    }
    EXPECT_TRUE(window.isNull());
    // The tools no longer carry anything of the released object.
    sendEnter(form.first);
    QCoreApplication::processEvents();
}

TEST(cTooltipTest, AParentFormThatGoesFirstTakesTheTipWindowWithIt) {
    auto form = std::make_unique<Form>();
    cTooltip tip;
    ASSERT_TRUE(tip.Create(&form->window));
    ASSERT_TRUE(tip.AddTool(form->first));
    form.reset();
    // As before Create: nothing answers, nothing crashes, and the release is harmless.
    EXPECT_EQ(tip.hWnd(), 0);
    EXPECT_EQ(tip.ToolCount(), 0);
    EXPECT_EQ(tip.MaxTipWidth(), 0);
    Form other;
    EXPECT_TRUE(tip.Create(&other.window));  // a new form can have a new one
    EXPECT_NE(tip.hWnd(), 0);
}

}  // namespace

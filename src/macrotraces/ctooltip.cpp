// macrotraces/ctooltip.cpp — cTooltip and its tip window (see ctooltip.h for the contract).
#include "macrotraces/ctooltip.h"
#include "run/run.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <limits>

namespace macrotraces {

namespace {

// Inside the border the text keeps this much room on every side, besides the margins set
// by the program (the Windows control, too, draws its text a little off its frame).
constexpr int kBorder = 1;
constexpr int kPadding = 2;
// Below the cursor's hot spot, so that the tip does not sit under the pointer.
constexpr int kCursorOffset = 20;

QColor fromColorref(uint32_t colorref) {
    // 0x00BBGGRR; the top byte (palette-index and "default" flags) plays no part here.
    return QColor(static_cast<int>(colorref & 0xFFu), static_cast<int>((colorref >> 8) & 0xFFu),
                  static_cast<int>((colorref >> 16) & 0xFFu));
}

uint32_t toColorref(const QColor& color) {
    return static_cast<uint32_t>(color.red()) | (static_cast<uint32_t>(color.green()) << 8) |
           (static_cast<uint32_t>(color.blue()) << 16);
}

// The Windows defaults of the three delays all derive from the double-click time.
int32_t defaultInitialDelay() {
    return static_cast<int32_t>(QApplication::doubleClickInterval());
}

int32_t nextHandle() {
    static const run::Slot<int32_t> handle;
    int32_t& last = handle.get();
    last = last >= std::numeric_limits<int32_t>::max() ? 1 : last + 1;
    return last;
}

// A tip text ends at its first NUL, as a C string handed to the Windows control does.
QString storedText(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

QString withoutTrailingBlanks(QString text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------- TipWindow

TipWindow::TipWindow(QWidget* owner, int32_t handle)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                         Qt::WindowDoesNotAcceptFocus),
      handle_(handle),
      backColor_(toColorref(QToolTip::palette().color(QPalette::ToolTipBase))),
      foreColor_(toColorref(QToolTip::palette().color(QPalette::ToolTipText))) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(QToolTip::font());
    setDelay(0, -1);

    showTimer_.setSingleShot(true);
    autoPopTimer_.setSingleShot(true);
    QObject::connect(&showTimer_, &QTimer::timeout, this, [this] {
        if (hoverTool_ && !silenced_)
            popUp(hoverTool_.data(), QCursor::pos());
    });
    QObject::connect(&autoPopTimer_, &QTimer::timeout, this, [this] { popDown(); });

    // One watcher over the application's events sees the mouse enter and leave the tools
    // (also from and into their child widgets, such as a tree's viewport) and a click or
    // the wheel anywhere, which hides the tip.
    if (qApp != nullptr)
        qApp->installEventFilter(this);
}

TipWindow::~TipWindow() {
    if (qApp != nullptr)
        qApp->removeEventFilter(this);
}

int TipWindow::findTool(const QObject* control) const {
    if (control == nullptr)
        return -1;
    for (std::size_t i = 0; i < tools_.size(); ++i) {
        if (static_cast<const QObject*>(tools_[i].control.data()) == control)
            return static_cast<int>(i);
    }
    return -1;
}

bool TipWindow::addTool(QWidget* control, const QString& text) {
    if (control == nullptr || findTool(control) >= 0)
        return false;
    // The default text counts the tools before this one: the first unnamed tool is Tool1.
    QString tipText = storedText(text);
    if (tipText.isEmpty())
        tipText = QStringLiteral("Tool") + QString::number(tools_.size() + 1);
    tools_.push_back(Tool{control, tipText});
    // A control that goes away can never be named again; its registration goes with it
    // instead of lingering as a dangling entry.
    QObject::connect(control, &QObject::destroyed, this,
                     [this](QObject* gone) { forgetDestroyed(gone); });
    return true;
}

bool TipWindow::removeTool(QWidget* control) {
    const int index = findTool(control);
    if (index < 0)
        return false;
    tools_.erase(tools_.begin() + index);
    QObject::disconnect(control, &QObject::destroyed, this, nullptr);
    if (hoverTool_ == control) {
        hoverTool_ = nullptr;
        showTimer_.stop();
    }
    if (shownTool_ == control)
        popDown();
    return true;
}

void TipWindow::forgetDestroyed(const QObject* control) {
    // By now the weak pointer of the gone control reads null.
    std::erase_if(tools_, [control](const Tool& tool) {
        return tool.control.isNull() || static_cast<const QObject*>(tool.control.data()) == control;
    });
    if (hoverTool_.isNull())
        showTimer_.stop();
    if (shownTool_.isNull() && isVisible())
        popDown();
}

QString TipWindow::toolText(const QWidget* control) const {
    const int index = findTool(control);
    return index < 0 ? QString() : tools_[static_cast<std::size_t>(index)].text;
}

void TipWindow::setToolText(QWidget* control, const QString& text) {
    const int index = findTool(control);
    if (index < 0)
        return;
    QString& stored = tools_[static_cast<std::size_t>(index)].text;
    const QString now = storedText(text);
    const bool changed = now != stored;
    stored = now;
    if (hoverTool_ != control && shownTool_ != control)
        return;
    // An empty text shows no tip (the picker empties it over the tree's empty area).
    if (now.isEmpty()) {
        showTimer_.stop();
        if (shownTool_ == control)
            popDown();
        return;
    }
    if (!changed)
        return;  // the same entry: a tip that timed out stays away until the next one
    if (shownTool_ == control && isVisible()) {
        // A tip on show follows its tool's new text at once, at the mouse, for its full
        // time again.
        popUp(control, QCursor::pos());
    } else if (hoverTool_ == control && !silenced_) {
        // The mouse rests on the tool and its text changed (the picker's next entry): a
        // new tip comes after the delay, also after an earlier one timed out.
        showTimer_.start(std::max(0, initialDelay_));
    }
}

int32_t TipWindow::delay(int32_t which) const {
    switch (which & 3) {
        case 1:
            return reshowDelay_;
        case 2:
            return autoPopDelay_;
        default:  // 3 initial; 0 "automatic" answers the initial delay it derives from
            return initialDelay_;
    }
}

void TipWindow::setDelay(int32_t which, int32_t milliseconds) {
    const int32_t base = defaultInitialDelay();
    switch (which & 3) {
        case 0:
            initialDelay_ = milliseconds < 0 ? base : milliseconds;
            autoPopDelay_ = initialDelay_ > std::numeric_limits<int32_t>::max() / 10
                                ? std::numeric_limits<int32_t>::max()
                                : initialDelay_ * 10;
            reshowDelay_ = initialDelay_ / 5;
            break;
        case 1:
            reshowDelay_ = milliseconds < 0 ? base / 5 : milliseconds;
            break;
        case 2:
            autoPopDelay_ = milliseconds < 0 ? base * 10 : milliseconds;
            break;
        default:
            initialDelay_ = milliseconds < 0 ? base : milliseconds;
            break;
    }
}

void TipWindow::popUp(QWidget* tool, const QPoint& globalPos) {
    const int index = findTool(tool);
    if (index < 0)
        return;
    const QString& text = tools_[static_cast<std::size_t>(index)].text;
    if (text.isEmpty()) {
        popDown();
        return;
    }
    shownTool_ = tool;
    shownText_ = text;

    // Below the cursor, or above it where there is more room, inside the screen the cursor
    // is on and never over the cursor itself (a tip under the mouse would take it from the
    // tool, hide and show again). A tip larger than that room is cut to it.
    QPoint topLeft = globalPos + QPoint(0, kCursorOffset);
    QScreen* screen = QGuiApplication::screenAt(globalPos);
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const QRect area = screen->availableGeometry();
        const int below = area.bottom() - topLeft.y() + 1;
        const int above = globalPos.y() - kPadding - area.top();
        bounds_ = QSize(area.width(), std::max({below, above, 1}));
        relayout();
        topLeft.setX(std::clamp(topLeft.x(), area.left(),
                                std::max(area.left(), area.right() - width() + 1)));
        if (height() > below)
            topLeft.setY(std::max(area.top(), globalPos.y() - kPadding - height()));
    } else {
        bounds_ = QSize();
        relayout();
    }
    move(topLeft);
    show();
    autoPopTimer_.start(std::max(0, autoPopDelay_));
}

void TipWindow::popDown() {
    autoPopTimer_.stop();
    hide();
}

void TipWindow::relayout() {
    const QFontMetrics metrics(font());
    lines_.clear();
    int widest = 0;
    if (maxWidth_ < 1) {
        // No maximum: one line, whatever breaks the text holds.
        QString line = shownText_;
        line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        line.replace(QChar(u'\r'), QChar(u' '));
        line.replace(QChar(u'\n'), QChar(u' '));
        lines_.push_back(line);
        widest = metrics.horizontalAdvance(line);
    } else {
        QString text = shownText_;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QChar(u'\r'), QChar(u'\n'));
        const QStringList paragraphs = text.split(QChar(u'\n'));
        QTextOption option;
        // A word longer than the maximum is broken too: the tip never grows past it.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        for (const QString& paragraph : paragraphs) {
            if (paragraph.isEmpty()) {
                lines_.push_back(QString());
                continue;
            }
            QTextLayout layout(paragraph, font());
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(maxWidth_);
                const QString piece =
                    withoutTrailingBlanks(paragraph.mid(line.textStart(), line.textLength()));
                lines_.push_back(piece);
                widest = std::max(widest, metrics.horizontalAdvance(piece));
            }
            layout.endLayout();
        }
    }
    const int left = std::max(0, margins_[0]);
    const int top = std::max(0, margins_[1]);
    const int right = std::max(0, margins_[2]);
    const int bottom = std::max(0, margins_[3]);
    const int frame = 2 * (kBorder + kPadding);
    if (bounds_.isValid()) {
        // Cut to the room on the screen: the lines that fit, the last of them ending in an
        // ellipsis, and every line no wider than the screen.
        const int roomWidth = std::max(1, bounds_.width() - left - right - frame);
        const int roomHeight = bounds_.height() - top - bottom - frame;
        const int fitting =
            std::max(1, (roomHeight - metrics.height()) / std::max(1, metrics.lineSpacing()) + 1);
        const QString ellipsis(QChar(0x2026));
        if (lines_.size() > fitting) {
            lines_.resize(fitting);
            lines_.back() += ellipsis;
        }
        widest = 0;
        for (QString& line : lines_) {
            if (metrics.horizontalAdvance(line) > roomWidth)
                line = metrics.elidedText(line, Qt::ElideRight, roomWidth);
            widest = std::max(widest, metrics.horizontalAdvance(line));
        }
    }
    const int lineCount = static_cast<int>(lines_.size());
    const int textHeight = (lineCount - 1) * metrics.lineSpacing() + metrics.height();
    resize(widest + left + right + frame, textHeight + top + bottom + frame);
    update();
}

void TipWindow::setAppearanceChanged() {
    if (isVisible())
        relayout();
}

bool TipWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            // A click silences the tool until the mouse leaves it, as with the Windows
            // control; clicks elsewhere only hide the tip.
            if (hoverTool_ || isVisible()) {
                showTimer_.stop();
                silenced_ = hoverTool_ != nullptr;
                popDown();
            }
            return false;
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::Hide:
        case QEvent::ToolTip:
            break;
        default:
            return false;
    }
    const int index = findTool(watched);
    if (index < 0)
        return false;
    QWidget* control = tools_[static_cast<std::size_t>(index)].control.data();
    switch (event->type()) {
        case QEvent::Enter:
            hoverTool_ = control;
            silenced_ = false;
            // Moving from one tool to another while a tip shows takes the shorter delay.
            showTimer_.start(std::max(0, isVisible() ? reshowDelay_ : initialDelay_));
            break;
        case QEvent::Leave:
        case QEvent::Hide:
            if (hoverTool_ == control) {
                hoverTool_ = nullptr;
                silenced_ = false;
                showTimer_.stop();
            }
            if (shownTool_ == control)
                popDown();
            break;
        case QEvent::ToolTip:
            return true;  // our tip stands for the control's own
        default:
            break;
    }
    return false;
}

void TipWindow::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QColor fore = fromColorref(foreColor_);
    painter.fillRect(rect(), fromColorref(backColor_));
    painter.setPen(fore);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const QFontMetrics metrics(font());
    const int x = kBorder + kPadding + std::max(0, margins_[0]);
    int y = kBorder + kPadding + std::max(0, margins_[1]) + metrics.ascent();
    for (const QString& line : lines_) {
        painter.drawText(x, y, line);
        y += metrics.lineSpacing();
    }
}

// ----------------------------------------------------------------------------- cTooltip

cTooltip::~cTooltip() {
    // Releasing the object destroys its tip window, whoever its owner is.
    delete tip_.data();
}

bool cTooltip::Create(QWidget* parentForm) {
    if (tip_.isNull())
        tip_ = new TipWindow(parentForm, nextHandle());
    return !tip_.isNull();
}

bool cTooltip::AddTool(QWidget* control, const QString& text) {
    return tip_ ? tip_->addTool(control, text) : false;
}

bool cTooltip::RemoveTool(QWidget* control) {
    return tip_ ? tip_->removeTool(control) : false;
}

QString cTooltip::ToolText(const QWidget* control) const {
    return tip_ ? tip_->toolText(control) : QString();
}

void cTooltip::setToolText(QWidget* control, const QString& text) {
    if (tip_)
        tip_->setToolText(control, text);
}

int16_t cTooltip::ToolCount() const {
    if (!tip_)
        return 0;
    return static_cast<int16_t>(
        std::min<std::size_t>(tip_->tools_.size(), std::numeric_limits<int16_t>::max()));
}

uint32_t cTooltip::BackColor() const {
    return tip_ ? tip_->backColor_ : 0;
}

void cTooltip::setBackColor(uint32_t colorref) {
    if (!tip_)
        return;
    tip_->backColor_ = colorref;
    tip_->update();
}

uint32_t cTooltip::ForeColor() const {
    return tip_ ? tip_->foreColor_ : 0;
}

void cTooltip::setForeColor(uint32_t colorref) {
    if (!tip_)
        return;
    tip_->foreColor_ = colorref;
    tip_->update();
}

int32_t cTooltip::DelayTime(int32_t which) const {
    return tip_ ? tip_->delay(which) : 0;
}

void cTooltip::setDelayTime(int32_t which, int32_t milliseconds) {
    if (tip_)
        tip_->setDelay(which, milliseconds);
}

int32_t cTooltip::Margin(int32_t which) const {
    if (!tip_ || which < 0 || which > 3)
        return 0;
    return tip_->margins_[static_cast<std::size_t>(which)];
}

void cTooltip::setMargin(int32_t which, int32_t pixels) {
    if (!tip_ || which < 0 || which > 3)
        return;
    tip_->margins_[static_cast<std::size_t>(which)] = pixels;
    tip_->setAppearanceChanged();
}

int16_t cTooltip::MaxTipWidth() const {
    return tip_ ? tip_->maxWidth_ : 0;
}

void cTooltip::setMaxTipWidth(int16_t width) {
    if (!tip_)
        return;
    tip_->maxWidth_ = width < 1 ? int16_t{-1} : width;
    tip_->setAppearanceChanged();
}

int32_t cTooltip::hWnd() const {
    return tip_ ? tip_->handle() : 0;
}

}  // namespace macrotraces

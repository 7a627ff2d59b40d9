// viewer/mainstatusbar.cpp — the status bar's panels and the clock.
#include "viewer/mainstatusbar.h"

#include "strings/languagestate.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QStyle>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace viewer {

namespace {

constexpr double kTwipsPerInch = 1440.0;

double dotsPerInch(const QWidget& w) {
    const QScreen* s = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchX() : 96.0;
}

}  // namespace

int px(const QWidget& w, double twips) {
    return static_cast<int>(std::lround(twips * dotsPerInch(w) / kTwipsPerInch));
}

double twips(const QWidget& w, int pixels) {
    return pixels * kTwipsPerInch / dotsPerInch(w);
}

ClockPanel::ClockPanel(QWidget* parent) : QLabel(parent) {
    showTime();
    startTimer(1000);
}

void ClockPanel::timerEvent(QTimerEvent*) {
    showTime();
}

void ClockPanel::showTime() {
    setText(QLocale().toString(QTime::currentTime(), QLocale::ShortFormat));
}

MainStatusBar::MainStatusBar(QWidget* parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("statusbarMain"));
    for (QLabel*& panel : panels_) {
        panel = new QLabel();
        panel->setFrameShape(QFrame::StyledPanel);
    }
    panels_[0]->setObjectName(QStringLiteral("keyPanel1"));
    panels_[1]->setObjectName(QStringLiteral("keyPanel2"));
    panels_[2]->setObjectName(QStringLiteral("keyPanel4"));
    clock_ = new ClockPanel();
    clock_->setObjectName(QStringLiteral("keyPanel5"));
    clock_->setFrameShape(QFrame::StyledPanel);
    unsaved_ = new QLabel();
    unsaved_->setObjectName(QStringLiteral("unsavedMark"));
    retranslate();
    unsaved_->setStyleSheet(QStringLiteral(
        "QLabel { color: #8a3b00; border: 1px solid #d08000; border-radius: 3px; padding: 0 4px; }"));
    unsaved_->setVisible(false);
    marksCount_ = new QLabel();
    marksCount_->setObjectName(QStringLiteral("marksCount"));
    marksCount_->setVisible(false);
    addWidget(panels_[0], 1);
    addWidget(unsaved_);
    addWidget(marksCount_);
    addWidget(panels_[1]);
    addWidget(panels_[2]);
    addWidget(clock_);
    panels_[1]->setFixedWidth(px(*this, 3528));
    fitPanels();
}

void MainStatusBar::fitPanels() {
    const auto needs = [](const QLabel* panel, int least) {
        const int frame = 2 * panel->frameWidth() + panel->margin() * 2 + 8;
        return std::max(least, panel->fontMetrics().horizontalAdvance(panel->text()) + frame);
    };
    panels_[2]->setMinimumWidth(needs(panels_[2], px(*this, 1773)));
    clock_->setMinimumWidth(needs(clock_, px(*this, 1773)));
    // Panel 1 takes the remaining width, at least 7056 twips where there is room; in a
    // narrow window it gives way (its text cut short) rather than run over the others.
    const int others = panels_[1]->width() + panels_[2]->minimumWidth() + clock_->minimumWidth() +
                       4 * style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) + 40 +
                       (unsaved_->isHidden() ? 0 : unsaved_->sizeHint().width()) +
                       (marksCount_->isHidden() ? 0 : marksCount_->sizeHint().width());
    panels_[0]->setMinimumWidth(std::clamp(width() - others, 0, px(*this, 7056)));
    panels_[0]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void MainStatusBar::resizeEvent(QResizeEvent* event) {
    fitPanels();
    QStatusBar::resizeEvent(event);
}

void MainStatusBar::retranslate() {
    unsaved_->setText(tr("not saved"));
    unsaved_->setToolTip(tr("Bookmarks and notes made in this file are kept until the program "
                            "ends, but the file cannot be written: they are not saved in it."));
}

void MainStatusBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    if (event->type() == QEvent::FontChange)
        fitPanels();
    QStatusBar::changeEvent(event);
}

void MainStatusBar::setPanelText(int panel, const QString& text) {
    if (panel >= 1 && panel <= 3)
        panels_[panel - 1]->setText(text);
    if (panel == 3)
        fitPanels();
}

void MainStatusBar::showLoading(bool loading) {
    // The line has no entry in the language modules: it reads the same in every language.
    setPanelText(1, loading ? QStringLiteral("Loading diagnostic, data is not sorted by date "
                                             "until completely loaded.")
                            : QString());
}

void MainStatusBar::showPosition(long position, long count) {
    setPanelText(3, positionText(position, count));
}

QString MainStatusBar::positionText(long position, long count) {
    return localize::myLoadResString(1000) + QString::number(position) +
           localize::myLoadResString(1005) + QString::number(count) + QStringLiteral("  ");
}

void MainStatusBar::setUnsavedMark(bool on) {
    if (on == !unsaved_->isHidden())
        return;
    unsaved_->setVisible(on);
    fitPanels();
}

bool MainStatusBar::unsavedMarkShown() const {
    return !unsaved_->isHidden();
}

void MainStatusBar::setMarksCount(const QString& text) {
    if (text == marksCount_->text() && text.isEmpty() == marksCount_->isHidden())
        return;
    marksCount_->setText(text);
    marksCount_->setVisible(!text.isEmpty());
    fitPanels();
}

QString MainStatusBar::marksCount() const {
    return marksCount_->isHidden() ? QString() : marksCount_->text();
}

QString MainStatusBar::panelText(int panel) const {
    if (panel >= 1 && panel <= 3)
        return panels_[panel - 1]->text();
    return panel == 4 ? clock_->text() : QString();
}

}  // namespace viewer

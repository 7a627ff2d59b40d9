// viewer/mainstatusbar.cpp — the status bar's panels and the clock.
#include "viewer/mainstatusbar.h"

#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QTime>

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
    addWidget(panels_[0], 1);
    addWidget(panels_[1]);
    addWidget(panels_[2]);
    addWidget(clock_);
    panels_[0]->setMinimumWidth(px(*this, 7056));
    panels_[1]->setFixedWidth(px(*this, 3528));
    panels_[2]->setMinimumWidth(px(*this, 1773));
    clock_->setMinimumWidth(px(*this, 1773));
}

void MainStatusBar::setPanelText(int panel, const QString& text) {
    if (panel >= 1 && panel <= 3)
        panels_[panel - 1]->setText(text);
}

QString MainStatusBar::panelText(int panel) const {
    if (panel >= 1 && panel <= 3)
        return panels_[panel - 1]->text();
    return panel == 4 ? clock_->text() : QString();
}

}  // namespace viewer

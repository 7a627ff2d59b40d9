// viewer/mainstatusbar.h — the main window's status bar (statusbarMain) with its four
// panels: 1 messages (takes the remaining width), 2 empty, 3 the position, 4 the time of
// day, which the panel keeps up to date by itself. After panel 1, a small "not saved" mark
// shows while bookmarks or notes are held in memory only (their file cannot be written),
// long after the notice that said so has been closed; beside it, while the marks panel
// shows, that panel's count.
#pragma once

#include <QCoreApplication>
#include <QLabel>
#include <QStatusBar>
#include <QString>

namespace viewer {

// Twips to pixels and back, through the logical resolution of W's screen (1440 twips per
// inch).
int px(const QWidget& w, double twips);
double twips(const QWidget& w, int pixels);

// The fourth status-bar panel: the time of day, kept up to date by the panel itself.
class ClockPanel : public QLabel {
  public:
    explicit ClockPanel(QWidget* parent = nullptr);

  protected:
    void timerEvent(QTimerEvent* event) override;

  private:
    void showTime();
};

class MainStatusBar : public QStatusBar {
    Q_DECLARE_TR_FUNCTIONS(MainStatusBar)

  public:
    explicit MainStatusBar(QWidget* parent = nullptr);

    // Panel text, numbered from 1; the clock's panel 4 is read only.
    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;
    // Panel 1 while the trace rows load (LOADING): that they are not yet in date order;
    // cleared when the load is over.
    void showLoading(bool loading);
    // Panel 3: the current row's number POSITION (0 for none) among COUNT rows.
    void showPosition(long position, long count);
    // "  Line 17 of 250  ", from the language module's words.
    static QString positionText(long position, long count);
    // The "not saved" mark shown (ON) or not.
    void setUnsavedMark(bool on);
    bool unsavedMarkShown() const;
    // The marks panel's count ("12 marks") in a small label of its own; empty: hidden.
    void setMarksCount(const QString& text);
    QString marksCount() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // The panels' least widths for the bar's width and font: the position and the clock
    // as wide as their texts need, panel 1 what the others leave it.
    void fitPanels();
    void retranslate();
    QLabel* panels_[3];
    QLabel* unsaved_;
    QLabel* marksCount_;
    ClockPanel* clock_;
};

}  // namespace viewer

// macrotraces/ctooltip.h — cTooltip, the tooltip wrapper of the macro-trace picker: one tip
// window of our own, controls registered as tools, and the tip window's colours, delays,
// margins and maximum width as properties.
//
// The members keep the contract of the Windows tooltip control the program was written
// against:
//   - every member but Create and hWnd does nothing and answers 0, false or empty text
//     while no tip window exists (before Create, or after the parent form took the tip
//     window with it);
//   - a tool is a control (a QWidget), registered once; while the mouse rests over it for
//     the initial delay, the tip shows its text below the cursor and hides after the
//     auto-pop delay, when the mouse leaves, on a click or on the wheel;
//   - a text written with setToolText takes effect at once, also on a tip that is showing
//     (the picker changes the text while the mouse moves over its tree entries); a new
//     text for the tool the mouse rests on brings a tip after the initial delay, also
//     after an earlier tip timed out, and an empty text shows none;
//   - a tip stays inside the screen the cursor is on, never over the cursor: a tip taller
//     or wider than the room there is cut, its last line ending in an ellipsis;
//   - colours are Windows COLORREF values, 0x00BBGGRR, read back as written;
//   - line breaks (CR LF, CR or LF) break the tip only while a maximum width is set; long
//     lines then wrap at that width. Without a maximum the tip is one line, each line
//     break shown as a blank;
//   - releasing the object destroys its tip window, and with it all registrations.
// Tip texts are shown as plain text: they come from the database and are never read as
// markup.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

namespace macrotraces {

class TipWindow;

class cTooltip {
  public:
    cTooltip() = default;
    ~cTooltip();
    cTooltip(const cTooltip&) = delete;
    cTooltip& operator=(const cTooltip&) = delete;

    // Creates the tip window for the parent form once (the tip window belongs to the form
    // and goes with it); true when a tip window exists afterwards.
    bool Create(QWidget* parentForm);

    // Registers the control with the text, or with "Tool" & (ToolCount + 1) when the text
    // is empty; false when the control is already registered (its text stays), is null,
    // or there is no tip window.
    bool AddTool(QWidget* control, const QString& text = QString());
    // Unregisters the control; true when it was registered.
    bool RemoveTool(QWidget* control);

    // Tip text of a registered control; empty for any other control.
    QString ToolText(const QWidget* control) const;
    // Replaces the tip text of a registered control; an unregistered control is ignored.
    void setToolText(QWidget* control, const QString& text);

    int16_t ToolCount() const;

    uint32_t BackColor() const;
    void setBackColor(uint32_t colorref);
    uint32_t ForeColor() const;
    void setForeColor(uint32_t colorref);

    // which, reduced to its two lowest bits: 0 automatic, 1 reshow, 2 auto-pop, 3 initial;
    // values in milliseconds. Writing "automatic" sets the other three from one value
    // (initial = value, auto-pop = 10 × value, reshow = value / 5), as the Windows control
    // does; reading it answers the initial delay. A negative value restores the default.
    int32_t DelayTime(int32_t which) const;
    void setDelayTime(int32_t which, int32_t milliseconds);

    // which: 0 left, 1 top, 2 right, 3 bottom, in pixels; any other which reads 0 and
    // writes nothing.
    int32_t Margin(int32_t which) const;
    void setMargin(int32_t which, int32_t pixels);

    // The maximum tip width in pixels, -1 for none; writing a value below 1 removes it.
    int16_t MaxTipWidth() const;
    void setMaxTipWidth(int16_t width);

    // The handle of our tip window: a small number, unique in this run and never 0, given
    // to each tip window when it is created; 0 while none exists. It stands where the
    // Windows window handle stood and identifies the window only to this program.
    int32_t hWnd() const;

    // The tip window itself, null while none exists (for the picker's placement and for
    // tests that look at what is shown).
    TipWindow* tipWindow() const { return tip_.data(); }

  private:
    QPointer<TipWindow> tip_;
};

// The tip window: a frameless tool-tip window that paints its lines itself, so that the
// wrapping, colours and margins are exactly the ones set through cTooltip. It holds the
// registrations, so that they go with it.
class TipWindow : public QWidget {
  public:
    TipWindow(QWidget* owner, int32_t handle);
    ~TipWindow() override;

    int32_t handle() const { return handle_; }

    // What the window shows now: the text of the tool it shows (or last showed) and the
    // lines that text is laid out in.
    QString shownText() const { return shownText_; }
    QStringList shownLines() const { return lines_; }
    const QWidget* shownTool() const { return shownTool_.data(); }

    // Shows the tip of a registered tool now, at `globalPos` (the cursor's position when
    // the initial delay runs out); does nothing for an unregistered tool or an empty text.
    void popUp(QWidget* tool, const QPoint& globalPos);
    void popDown();

  private:
    friend class cTooltip;

    struct Tool {
        QPointer<QWidget> control;
        QString text;
    };

    int findTool(const QObject* control) const;
    bool addTool(QWidget* control, const QString& text);
    bool removeTool(QWidget* control);
    QString toolText(const QWidget* control) const;
    void setToolText(QWidget* control, const QString& text);
    void forgetDestroyed(const QObject* control);
    int32_t delay(int32_t which) const;
    void setDelay(int32_t which, int32_t milliseconds);
    void setAppearanceChanged();
    void relayout();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    int32_t handle_;
    std::vector<Tool> tools_;
    uint32_t backColor_;
    uint32_t foreColor_;
    std::array<int32_t, 4> margins_{};  // left, top, right, bottom
    int16_t maxWidth_ = -1;
    int32_t initialDelay_ = 0;
    int32_t autoPopDelay_ = 0;
    int32_t reshowDelay_ = 0;

    // The tool the mouse is over, waiting for the initial (or reshow) delay, and whether a
    // click has silenced it until the mouse leaves.
    QPointer<QWidget> hoverTool_;
    bool silenced_ = false;
    QPointer<QWidget> shownTool_;
    QString shownText_;
    QStringList lines_;
    // The room a tip may take on the screen where it shows (invalid: no screen, no bound).
    QSize bounds_;
    QTimer showTimer_;
    QTimer autoPopTimer_;
};

}  // namespace macrotraces

// find/dlgfind.h — dlgFind, the modeless Find dialog, and the two searches for a text in
// the trace texts: the dialog's (either direction, with its history) and the main
// window's Find Next (always downwards, for the dialog's current text).
//
// A row matches when its Trace contains the text as it is typed (quotes, "*" and "?" are
// plain characters), letter case ignored, as the data layer's find compares; with Match
// case the letter case counts, with Regular expression the text is a pattern
// (viewer::TextPattern). Count says how many rows match. Only the rows the grid shows
// (after the text filter) are searched; the text found is highlighted in the grid. The search
// runs on a clone of the trace recordset that shares its rows and order, from the grid's
// current row, and only at the end moves the grid to the row found; nothing is loaded,
// sorted or filtered again. With no database, no rows or no match the status bar says
// the text was not found and the current row stays. Rows still arriving from the load
// are searched as far as they have arrived.
//
// Where a dialog search starts: a text new to the history starts at the current row
// (which is found when it matches); each further Find Next starts one row on; Cancel
// makes the next one start at the current row again (blnFindNext).
//
// The dialog is created at its first use and then only shown and hidden; closing it
// through its window frame discards it, and the next Find shows a fresh one (empty box
// and history, Down chosen). Its captions are fixed English texts.
#pragma once

#include "viewer/commands.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace find {

// The text of the dialog's search box, updated at every change of it whether or not a
// search follows; what the main window's Find Next looks for. Kept for the whole run.
QString& gFindText();

class dlgFind : public QDialog {
  public:
    // The dialog, created at its first use (and again after it was closed by its frame).
    static dlgFind& instance();
    static bool exists();

    dlgFind();
    ~dlgFind() override;

    // The dialog search for the search box's text. FINDNEXT: start one row past the
    // current one; a text new to the history sets it (the caller's variable) to false.
    void myfindText(bool& findNext);

    void cmdFindNext_Click();
    void CancelButton_Click();
    void comboFindWhat_Change();

    QLabel* const lblFindWhat;
    QComboBox* const comboFindWhat;  // the text and the history, newest first
    QGroupBox* const frmDirection;
    QRadioButton* const optionDirectionUp;    // index 0, "&Up"
    QRadioButton* const optionDirectionDown;  // index 1, "&Down", the first choice
    QPushButton* const cmdFindNext;           // default button (Enter)
    QPushButton* const CancelButton;          // Escape
    QCheckBox* const chkMatchCase;
    QCheckBox* const chkRegularExpression;
    QPushButton* const cmdCount;  // how many rows match
    QLabel* const lblCount;
    void cmdCount_Click();

    bool blnFindNext = false;

    // The grid the dialog searches and the status bar it tells of the search in (given by
    // each Find; none until then: all rows of the trace recordset, no word of it).
    void setTarget(const viewer::CommandTarget& target);

  protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape: the Cancel button.
    void reject() override;

  private:
    void updateFindHistory();
    // A pattern's error in the count's place (the dialog keeps its size), and its end once
    // the text or the options make the pattern valid.
    void showPatternError(const QString& error);
    void clearPatternError();
    bool patternError_ = false;
    viewer::CommandTarget target_;
};

// Edit ▸ Find (Ctrl+F): shows the dialog, modeless and without owner, searching the rows
// of TARGET's grid and telling of it in TARGET's status bar.
void mnuFind_Click(const viewer::CommandTarget& target);
// The main window's search. FINDNEXT false: Edit ▸ Find; true: Edit ▸ Find Next (F3),
// gFindText from the row after the current one, downwards whatever the dialog's direction.
void myfindText(const viewer::CommandTarget& target, bool findNext);

}  // namespace find

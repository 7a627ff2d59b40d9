// viewer/notedialog.h — the dialog of Edit > Note...: the current row's note in a text box,
// at most 255 characters as Jet counts them (UTF-16 code units), with a live "n / 255"
// count. An edit that would take the note past that length (typing on at the limit, or a
// paste too long) is refused as a whole, and the dialog says so beside the count: nothing
// is cut off unseen. Ctrl+Enter is OK, as Enter is a line break in the note.
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QPlainTextEdit;

namespace viewer {

class NoteDialog : public QDialog {
    Q_DECLARE_TR_FUNCTIONS(NoteDialog)

  public:
    NoteDialog(QWidget* parent, const QString& note);
    QString note() const;
    // "N / 255".
    QString countText() const;
    // Why the last edit was refused; empty once an edit is taken.
    QString refusalText() const;
    QPlainTextEdit* editor() const { return editor_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void edited();

    QPlainTextEdit* const editor_;
    QLabel* const count_;
    QLabel* const refused_;
    QString accepted_;  // the text as it was before the last edit
    int acceptedCursor_ = 0;
};

// Shows the dialog modally over PARENT; the new note, or none when cancelled.
std::optional<QString> editNote(QWidget* parent, const QString& note);

}  // namespace viewer

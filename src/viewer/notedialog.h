// viewer/notedialog.h — the dialog of Edit > Note...: the current row's note in a text box,
// at most 255 characters as Jet counts them (UTF-16 code units), with how many remain.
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
    // "N characters left".
    QString remainingText() const;
    QPlainTextEdit* editor() const { return editor_; }

  private:
    void limit();

    QPlainTextEdit* const editor_;
    QLabel* const remaining_;
};

// Shows the dialog modally over PARENT; the new note, or none when cancelled.
std::optional<QString> editNote(QWidget* parent, const QString& note);

}  // namespace viewer

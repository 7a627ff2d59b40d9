// viewer/notedialog.cpp — the note dialog (see notedialog.h).
#include "viewer/notedialog.h"

#include "ado/rowmarks.h"
#include "strings/languagestate.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QVBoxLayout>

namespace viewer {

namespace {
constexpr qsizetype kMaxChars = static_cast<qsizetype>(ado::kMaxNoteChars);
}

NoteDialog::NoteDialog(QWidget* parent, const QString& note)
    : QDialog(parent), editor_(new QPlainTextEdit(this)), remaining_(new QLabel(this)) {
    setObjectName(QStringLiteral("dlgNote"));
    setWindowTitle(tr("Note"));
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(tr("Note on this row (empty: no note):"), this);
    layout->addWidget(caption);
    layout->addWidget(editor_);
    layout->addWidget(remaining_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The modules' words for them (Qt's own buttons would say them in English).
    buttons->button(QDialogButtonBox::Ok)->setText(localize::myLoadResString(1034));
    buttons->button(QDialogButtonBox::Cancel)->setText(localize::myLoadResString(1018));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    editor_->setTabChangesFocus(true);  // Tab reaches the buttons
    editor_->setPlainText(note.left(kMaxChars));
    editor_->moveCursor(QTextCursor::End);
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] { limit(); });
    limit();
}

QString NoteDialog::note() const {
    return editor_->toPlainText();
}

QString NoteDialog::remainingText() const {
    return remaining_->text();
}

void NoteDialog::limit() {
    QString text = editor_->toPlainText();
    if (text.size() > kMaxChars) {
        // What is typed or pasted past the column's length is cut off (a surrogate pair is
        // not split: Jet would count both of its halves).
        qsizetype keep = kMaxChars;
        if (text.at(keep - 1).isHighSurrogate())
            --keep;
        text.truncate(keep);
        const QSignalBlocker quiet(editor_);
        editor_->setPlainText(text);
        editor_->moveCursor(QTextCursor::End);
    }
    remaining_->setText(tr("%1 characters left").arg(kMaxChars - text.size()));
}

std::optional<QString> editNote(QWidget* parent, const QString& note) {
    NoteDialog dialog(parent, note);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.note();
}

}  // namespace viewer

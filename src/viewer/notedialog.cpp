// viewer/notedialog.cpp — the note dialog (see notedialog.h).
#include "viewer/notedialog.h"

#include "ado/rowmarks.h"
#include "strings/languagestate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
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
    : QDialog(parent),
      editor_(new QPlainTextEdit(this)),
      count_(new QLabel(this)),
      refused_(new QLabel(this)) {
    setObjectName(QStringLiteral("dlgNote"));
    setWindowTitle(tr("Note"));
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(tr("Note on this row (empty: no note):"), this);
    caption->setBuddy(editor_);
    layout->addWidget(caption);
    layout->addWidget(editor_);
    auto* counts = new QHBoxLayout();
    refused_->setObjectName(QStringLiteral("noteRefused"));
    refused_->setWordWrap(true);
    refused_->setStyleSheet(QStringLiteral("QLabel { color: #b00000; }"));
    count_->setObjectName(QStringLiteral("noteCount"));
    count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    counts->addWidget(refused_, 1);
    counts->addWidget(count_);
    layout->addLayout(counts);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The modules' words for them (Qt's own buttons would say them in English).
    buttons->button(QDialogButtonBox::Ok)->setText(localize::myLoadResString(1034));
    buttons->button(QDialogButtonBox::Cancel)->setText(localize::myLoadResString(1018));
    buttons->button(QDialogButtonBox::Ok)->setToolTip(tr("OK (Ctrl+Enter)"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    editor_->setTabChangesFocus(true);  // Tab reaches the buttons
    editor_->installEventFilter(this);
    // A note read from a file written elsewhere may be longer: it shows whole, and only
    // an edit that shortens it to the limit can be saved.
    editor_->setPlainText(note);
    editor_->moveCursor(QTextCursor::End);
    accepted_ = editor_->toPlainText();
    acceptedCursor_ = editor_->textCursor().position();
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] { edited(); });
    connect(editor_, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (editor_->toPlainText() == accepted_)
            acceptedCursor_ = editor_->textCursor().position();
    });
    count_->setText(QStringLiteral("%1 / %2").arg(accepted_.size()).arg(kMaxChars));
}

QString NoteDialog::note() const {
    return editor_->toPlainText().left(kMaxChars);
}

QString NoteDialog::countText() const {
    return count_->text();
}

QString NoteDialog::refusalText() const {
    return refused_->text();
}

void NoteDialog::edited() {
    const QString text = editor_->toPlainText();
    // Longer than the column holds, and longer than before: the edit is taken back whole.
    if (text.size() > kMaxChars && text.size() > accepted_.size()) {
        const QSignalBlocker quiet(editor_);
        editor_->setPlainText(accepted_);
        QTextCursor cursor = editor_->textCursor();
        cursor.setPosition(std::min<int>(acceptedCursor_, static_cast<int>(accepted_.size())));
        editor_->setTextCursor(cursor);
        refused_->setText(tr("Not taken: a note holds at most %1 characters, and this one would "
                             "have %2.")
                              .arg(kMaxChars)
                              .arg(text.size()));
        QApplication::beep();
        return;
    }
    accepted_ = text;
    acceptedCursor_ = editor_->textCursor().position();
    refused_->clear();
    count_->setText(QStringLiteral("%1 / %2").arg(text.size()).arg(kMaxChars));
}

bool NoteDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & Qt::ControlModifier)) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

std::optional<QString> editNote(QWidget* parent, const QString& note) {
    NoteDialog dialog(parent, note);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.note();
}

}  // namespace viewer

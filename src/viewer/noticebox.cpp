// viewer/noticebox.cpp — the non-blocking notice window of the main window.
#include "viewer/noticebox.h"

#include <QPushButton>

namespace viewer {

NoticeBox::NoticeBox(QWidget* parent, std::function<void()> reload)
    : QMessageBox(QMessageBox::Warning, QString(), QString(), QMessageBox::Close, parent) {
    setObjectName(QStringLiteral("noticeBox"));
    setWindowModality(Qt::NonModal);
    reload_ = addButton(QString(), QMessageBox::AcceptRole);
    connect(this, &QMessageBox::buttonClicked, this,
            [this, reload = std::move(reload)](QAbstractButton* button) {
                if (button == reload_ && reload)
                    reload();
            });
}

void NoticeBox::notice(const QString& text, bool offerReload) {
    const bool shown = isVisible();
    setWindowTitle(parentWidget() ? parentWidget()->windowTitle() : QString());
    setText(shown ? this->text() + QStringLiteral("\n\n") + text : text);
    // The box lives on: its buttons speak the language of the moment.
    reload_->setText(tr("Reload"));
    button(QMessageBox::Close)->setText(tr("Close"));
    reload_->setVisible(offerReload || (shown && reload_->isVisible()));
    show();
    raise();
}

}  // namespace viewer

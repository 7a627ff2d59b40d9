// viewer/conditionchips.cpp — the chips of the row conditions above the grid.
#include "viewer/conditionchips.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace viewer {

ConditionChips::ConditionChips(QWidget* parent) : QWidget(parent), layout_(new QHBoxLayout(this)) {
    setObjectName(QStringLiteral("conditionChips"));
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(6);
    layout_->addStretch(1);
    setVisible(false);
}

void ConditionChips::setChips(const QStringList& texts) {
    texts_ = texts;
    while (layout_->count() > 1) {
        QLayoutItem* item = layout_->takeAt(0);
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < texts.size(); ++i) {
        auto* chip = new QToolButton(this);
        chip->setObjectName(QStringLiteral("chip%1").arg(i));
        chip->setText(texts[i] + QStringLiteral("  \u2715"));
        chip->setToolTip(tr("Remove this condition"));
        chip->setAutoRaise(false);
        connect(chip, &QToolButton::clicked, this, [this, i] { removeChip(i); });
        layout_->insertWidget(i, chip);
    }
    setVisible(!texts.isEmpty());
}

void ConditionChips::removeChip(int index) {
    if (index >= 0 && index < texts_.size() && remove_)
        remove_(index);
}

}  // namespace viewer

// viewer/markdelegate.cpp — the bookmark band on selected rows (see markdelegate.h).
#include "viewer/markdelegate.h"

#include <QPainter>

namespace viewer {

void MarkDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    HighlightDelegate::paint(painter, option, index);
    if (!(option.state & QStyle::State_Selected))
        return;
    // The model answers a background only for a bookmarked row: its own colour, which the
    // selection hides, drawn as a band three pixels high.
    const QVariant background = index.data(Qt::BackgroundRole);
    if (!background.isValid())
        return;
    const QRect band(option.rect.left(), option.rect.bottom() - 2, option.rect.width(), 3);
    painter->fillRect(band, background.value<QColor>());
}

}  // namespace viewer

// viewer/markdelegate.h — the grid's cells as HighlightDelegate draws them, and on the
// selected rows (the current row among them), which the selection colours cover, a band
// of the bookmark colour along the bottom of a bookmarked row's cells, so that the mark
// still shows there.
#pragma once

#include "viewer/highlightdelegate.h"

namespace viewer {

class MarkDelegate : public HighlightDelegate {
  public:
    using HighlightDelegate::HighlightDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

}  // namespace viewer

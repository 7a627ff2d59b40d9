// viewer/highlightdelegate.h — the grid's cells with the matches of the text filter and of
// the last find drawn on a highlight background. A cell without a match is drawn as any
// other; a cell with one is laid out as the default cell would be (wrapped to its width,
// cut at its height), only the first few thousand characters, since no cell shows more.
#pragma once

#include "viewer/textpattern.h"

#include <QStyledItemDelegate>

#include <functional>
#include <vector>

namespace viewer {

class HighlightDelegate : public QStyledItemDelegate {
  public:
    using Patterns = std::function<std::vector<const TextPattern*>()>;
    HighlightDelegate(Patterns patterns, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The colour behind a match: readable on light and dark palettes alike.
    static QColor matchBackground();

  private:
    Patterns patterns_;
};

}  // namespace viewer

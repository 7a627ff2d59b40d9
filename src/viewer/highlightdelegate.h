// viewer/highlightdelegate.h — the grid's cells with the matches of the text filter and of
// the last find drawn on a highlight background. A cell without a match is drawn as any
// other; a cell with one is drawn exactly as the item view draws text (its line breaks,
// CR LF among them, its alignment, wrapping at word boundaries, the last line that shows
// cut with "…"), only the first few thousand characters, since no cell shows more; the
// matches keep their background where their characters show.
#pragma once

#include "viewer/textpattern.h"

#include <QStyledItemDelegate>
#include <QTextOption>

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

    // The text a cell of AREA shows of TEXT (line feeds already line separators), as the
    // item views lay it out, and where it starts; its pieces tell which characters of
    // TEXT each stretch of it holds (an ellipsis belongs to none).
    struct ShownText {
        struct Piece {
            int at;      // in the shown text
            int source;  // in TEXT
            int length;
        };
        QString text;
        QPointF origin;
        std::vector<Piece> pieces;
    };
    static ShownText shownText(const QString& text, const QTextOption& textOption,
                               const QFont& font, const QRect& area, Qt::Alignment alignment);

  private:
    Patterns patterns_;
};

}  // namespace viewer

// viewer/highlightdelegate.cpp — matches drawn inside the grid's cells.
#include "viewer/highlightdelegate.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace viewer {

namespace {

// No cell shows more than this many characters of its text: a longer text is cut before it
// is laid out.
constexpr qsizetype kShownCharacters = 4000;

// TEXT laid out in lines of WIDTH, each line at the left, one under the other.
void layOut(QTextLayout& layout, qreal width) {
    layout.beginLayout();
    qreal y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

}  // namespace

HighlightDelegate::HighlightDelegate(Patterns patterns, QObject* parent)
    : QStyledItemDelegate(parent), patterns_(std::move(patterns)) {}

QColor HighlightDelegate::matchBackground() {
    // A strong yellow, with the text drawn black on it whatever the palette.
    return QColor(255, 214, 0);
}

HighlightDelegate::ShownText HighlightDelegate::shownText(const QString& text,
                                                          const QTextOption& textOption,
                                                          const QFont& font, const QRect& area,
                                                          Qt::Alignment alignment) {
    // As the item views draw a cell's text: every line that shows at least half its height,
    // the last of them (and any line wider than the cell) cut with "…".
    QTextLayout layout(text, font);
    layout.setTextOption(textOption);
    layOut(layout, area.width());
    const QSizeF size = layout.boundingRect().size();
    // A text taller than the cell starts at its top (its first lines show, not its middle
    // ones); a shorter one is placed as the alignment says.
    const Qt::Alignment vertical = size.height() > area.height()
                                       ? Qt::Alignment(Qt::AlignTop)
                                       : alignment & Qt::AlignVertical_Mask;
    const QRect placed =
        QStyle::alignedRect(Qt::LayoutDirectionAuto, vertical, size.toSize(), area);
    ShownText out;
    out.origin = QPointF(area.x(), placed.top());
    const QFontMetrics metrics(font);
    qreal height = 0;
    const int lines = layout.lineCount();
    for (int i = 0; i < lines; ++i) {
        const QTextLine line = layout.lineAt(i);
        height += line.height();
        if (height + placed.top() <= area.top()) {
            out.origin.ry() += line.height();  // above the cell
            continue;
        }
        const int start = line.textStart();
        QString part = text.mid(start, line.textLength());
        const bool tooWide = line.naturalTextWidth() > area.width();
        bool lastShown = false;
        if (!tooWide && i + 1 < lines) {
            // Less than half of the next line would show: this one is the last.
            const qreal next = height + layout.lineAt(i + 1).height() / 2;
            lastShown = next + placed.top() > area.height() + area.top();
        }
        if (tooWide || lastShown) {
            const bool separator = part.endsWith(QChar::LineSeparator);
            if (separator)
                part.chop(1);
            const QString whole = lastShown ? part + QChar(0x2026) : part;
            const QString cut = metrics.elidedText(whole, Qt::ElideRight, area.width());
            // What stays of the line is its beginning, then (when cut) the ellipsis.
            const qsizetype kept = cut == whole ? part.size() : std::max<qsizetype>(0, cut.size() - 1);
            out.pieces.push_back({static_cast<int>(out.text.size()), start, static_cast<int>(kept)});
            out.text += cut;
            // A line cut for its width is followed by the next one; the last line shown
            // by nothing, not even an empty line.
            if (!lastShown && i < lines - 1 && !out.text.endsWith(QChar::LineSeparator))
                out.text += QChar::LineSeparator;
        } else {
            out.pieces.push_back({static_cast<int>(out.text.size()), start, static_cast<int>(part.size())});
            out.text += part;
        }
        if (height + placed.top() >= area.bottom() || lastShown)
            break;
    }
    return out;
}

void HighlightDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const auto patterns = patterns_ ? patterns_() : std::vector<const TextPattern*>{};
    if (patterns.empty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The matches are looked for in the cell's own text; the text drawn is the one the view
    // would draw (its line feeds made line breaks), of the same length.
    QString text = index.data(Qt::DisplayRole).toString();
    if (text.size() > kShownCharacters)
        text.truncate(kShownCharacters);
    std::vector<std::pair<int, int>> spans;
    for (const TextPattern* p : patterns)
        for (const auto& [start, length] : p->spans(text))
            spans.emplace_back(static_cast<int>(start), static_cast<int>(length));
    if (spans.empty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The cell's frame and background as the style draws them, without its text.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString drawn = opt.text.left(text.size());
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The text as the style places it (its margins; the place is that of the cell's text,
    // so it is taken before the text is left out): alignment, wrapping and elision follow.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget)
                           .adjusted(margin, 0, -margin, 0);
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    QTextOption textOption;
    textOption.setWrapMode(opt.features & QStyleOptionViewItem::WrapText ? QTextOption::WordWrap
                                                                          : QTextOption::ManualWrap);
    textOption.setTextDirection(opt.direction);
    textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
    const ShownText shown = shownText(drawn, textOption, opt.font, area, opt.displayAlignment);

    // Each match where its characters stayed in the shown text.
    QTextCharFormat match;
    match.setBackground(matchBackground());
    match.setForeground(Qt::black);
    QList<QTextLayout::FormatRange> ranges;
    for (const auto& [start, length] : spans)
        for (const ShownText::Piece& piece : shown.pieces) {
            const int from = std::max(start, piece.source);
            const int to = std::min(start + length, piece.source + piece.length);
            if (from < to)
                ranges.append({piece.at + from - piece.source, to - from, match});
        }
    QTextLayout layout(shown.text, opt.font);
    layout.setTextOption(textOption);
    layout.setFormats(ranges);
    layOut(layout, area.width());
    // The lines that show are placed in the cell as the alignment says (centred, for the
    // grid), as a block.
    // A block taller than the cell starts at its top.
    const QSize block(area.width(), static_cast<int>(layout.boundingRect().height()));
    const QPointF origin(shown.origin.x(),
                         block.height() > area.height()
                             ? area.top()
                             : QStyle::alignedRect(opt.direction, opt.displayAlignment, block, area)
                                   .top());

    painter->save();
    painter->setClipRect(opt.rect);
    QPalette::ColorGroup group =
        opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
        group = QPalette::Inactive;
    painter->setPen(opt.palette.color(
        group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    layout.draw(painter, origin);
    painter->restore();
}

}  // namespace viewer

// viewer/highlightdelegate.cpp — matches drawn inside the grid's cells.
#include "viewer/highlightdelegate.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>

namespace viewer {

namespace {

// No cell shows more than this many characters of its text: a longer text is cut before it
// is laid out.
constexpr qsizetype kShownCharacters = 4000;

}  // namespace

HighlightDelegate::HighlightDelegate(Patterns patterns, QObject* parent)
    : QStyledItemDelegate(parent), patterns_(std::move(patterns)) {}

QColor HighlightDelegate::matchBackground() {
    // A strong yellow, with the text drawn black on it whatever the palette.
    return QColor(255, 214, 0);
}

void HighlightDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const auto patterns = patterns_ ? patterns_() : std::vector<const TextPattern*>{};
    if (patterns.empty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QString text = index.data(Qt::DisplayRole).toString();
    if (text.size() > kShownCharacters)
        text.truncate(kShownCharacters);
    QList<QTextLayout::FormatRange> ranges;
    QTextCharFormat match;
    match.setBackground(matchBackground());
    match.setForeground(Qt::black);
    for (const TextPattern* p : patterns)
        for (const auto& [start, length] : p->spans(text))
            ranges.append({static_cast<int>(start), static_cast<int>(length), match});
    if (ranges.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The cell's frame and background as the style draws them, without its text.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QRect area =
        style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(2, 0, -2, 0);
    QTextLayout layout(text, opt.font);
    QTextOption textOption(Qt::AlignLeft | Qt::AlignTop);
    textOption.setWrapMode(opt.features & QStyleOptionViewItem::WrapText
                               ? QTextOption::WrapAtWordBoundaryOrAnywhere
                               : QTextOption::NoWrap);
    layout.setTextOption(textOption);
    layout.setFormats(ranges);
    layout.beginLayout();
    qreal y = 0;
    const qreal height = area.height();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(area.width());
        line.setPosition(QPointF(0, y));
        y += line.height();
        if (y > height + line.height())
            break;
    }
    layout.endLayout();
    painter->save();
    painter->setClipRect(area);
    const bool selected = opt.state & QStyle::State_Selected;
    painter->setPen(
        opt.palette.color(QPalette::Normal, selected ? QPalette::HighlightedText : QPalette::Text));
    layout.draw(painter, area.topLeft());
    painter->restore();
}

}  // namespace viewer

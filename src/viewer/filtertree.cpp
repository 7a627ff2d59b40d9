// viewer/filtertree.cpp — the filter tree over the catalogue, and its node keys.
#include "viewer/filtertree.h"

#include "tracedb/moddatabase.h"

#include <QFont>
#include <QSignalBlocker>

namespace viewer {

namespace {

const QString kItemPrefix = QStringLiteral("Item:");
const QString kComponentPrefix = QStringLiteral("c-");
constexpr int kKeyRole = Qt::UserRole;
constexpr int kTagRole = Qt::UserRole + 1;

Qt::CheckState check(bool on) {
    return on ? Qt::Checked : Qt::Unchecked;
}

// Writes NODE's tick to the selection flag of the row its key names.
void storeFlag(const QTreeWidgetItem* node) {
    const long row = FilterKeys::rowOfKey(FilterKeys::nodeKey(node));
    if (row >= 0)
        tracedb::gUniqueTraces()[static_cast<size_t>(row)].selected =
            node->checkState(0) == Qt::Checked;
}

}  // namespace

// ---- keys ----

QString FilterKeys::componentKey(const QString& component) {
    return kComponentPrefix + component;
}

QString FilterKeys::kindKey(size_t row) {
    return kItemPrefix + QString::number(row);
}

bool FilterKeys::isComponentKey(const QString& key) {
    return key.startsWith(kComponentPrefix);
}

bool FilterKeys::isKindKey(const QString& key) {
    return key.startsWith(kItemPrefix);
}

QString FilterKeys::nodeKey(const QTreeWidgetItem* node) {
    return node ? node->data(0, kKeyRole).toString() : QString();
}

QString FilterKeys::nodeTag(const QTreeWidgetItem* node) {
    return node ? node->data(0, kTagRole).toString() : QString();
}

long FilterKeys::rowOfKey(const QString& key) {
    if (!isKindKey(key))
        return -1;
    bool ok = false;
    const long row = key.mid(kItemPrefix.size()).toLong(&ok);
    return ok && row >= 0 && static_cast<size_t>(row) < tracedb::gUniqueTraces().size() ? row : -1;
}

QString FilterKeys::kindNodeText(const QString& process, const QString& level,
                                 const QString& source) {
    return (process + QStringLiteral(" Process")).leftJustified(33) + QStringLiteral("  ") +
           (QStringLiteral("Level: ") + level).leftJustified(10) + QStringLiteral("   Source: ") +
           source;
}

// ---- the tree ----

FilterTree::FilterTree(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("tvUniqueTraces"));
    setHeaderHidden(true);
    QFont courier(QStringLiteral("Courier New"));
    courier.setPointSizeF(8.25);
    courier.setStyleHint(QFont::Monospace);
    courier.setFixedPitch(true);
    setFont(courier);
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (!settingChecks_)
            nodeChecked(item);
    });
}

void FilterTree::populate() {
    settingChecks_ = true;
    clear();
    QString lastComponent;
    QTreeWidgetItem* componentNode = nullptr;
    bool allTicked = true;
    const auto flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    for (size_t i = 0; i < tracedb::gUniqueTraces().size(); ++i) {
        const tracedb::UniqueTrace& kind = tracedb::gUniqueTraces()[i];
        if (!componentNode || kind.component != lastComponent) {
            if (componentNode)
                componentNode->setCheckState(0, check(allTicked));
            componentNode = new QTreeWidgetItem(this);
            componentNode->setFlags(flags);
            componentNode->setData(0, kKeyRole, FilterKeys::componentKey(kind.component));
            componentNode->setText(0, kind.component + QStringLiteral(" Component"));
            allTicked = true;
        }
        auto* node = new QTreeWidgetItem(componentNode);
        node->setFlags(flags);
        node->setData(0, kKeyRole, FilterKeys::kindKey(i));
        node->setData(0, kTagRole, kind.jolIndex);
        node->setText(
            0, FilterKeys::kindNodeText(
                   kind.process, kind.traceLevel ? QString::number(*kind.traceLevel) : QString(),
                   kind.source));
        node->setCheckState(0, check(kind.selected));
        if (!kind.selected)
            allTicked = false;
        lastComponent = kind.component;
    }
    if (componentNode)
        componentNode->setCheckState(0, check(allTicked));
    collapseAll();
    settingChecks_ = false;
}

void FilterTree::nodeChecked(QTreeWidgetItem* node) {
    if (!node)
        return;
    if (FilterKeys::isKindKey(FilterKeys::nodeKey(node))) {
        storeFlag(node);
        setParentNodeCheck(node->parent());
    } else {
        setChildNodeChecks(node);
    }
}

void FilterTree::setChildNodeChecks(QTreeWidgetItem* node) {
    if (!node)
        return;
    const bool was = settingChecks_;
    settingChecks_ = true;
    for (int i = 0; i < node->childCount(); ++i) {
        QTreeWidgetItem* child = node->child(i);
        child->setCheckState(0, check(node->checkState(0) == Qt::Checked));
        storeFlag(child);
    }
    settingChecks_ = was;
}

void FilterTree::setParentNodeCheck(QTreeWidgetItem* node) {
    if (!node)
        return;
    const bool was = settingChecks_;
    settingChecks_ = true;
    Qt::CheckState state = Qt::Checked;
    for (int i = 0; i < node->childCount(); ++i) {
        if (node->child(i)->checkState(0) != Qt::Checked) {
            state = Qt::Unchecked;
            break;
        }
    }
    node->setCheckState(0, state);
    settingChecks_ = was;
}

void FilterTree::setEveryFlag(bool selected) {
    for (tracedb::UniqueTrace& kind : tracedb::gUniqueTraces())
        kind.selected = selected;
    populate();
}

// Hidden while it changes, so that it is drawn once.
void FilterTree::expandAllNodes() {
    setVisible(false);
    expandAll();
    setVisible(true);
}

void FilterTree::collapseAllNodes() {
    setVisible(false);
    collapseAll();
    setVisible(true);
}

QTreeWidgetItem* FilterTree::nodeByKey(const QString& key) const {
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* component = topLevelItem(i);
        if (FilterKeys::nodeKey(component) == key)
            return component;
        for (int j = 0; j < component->childCount(); ++j)
            if (FilterKeys::nodeKey(component->child(j)) == key)
                return component->child(j);
    }
    return nullptr;
}

QTreeWidgetItem* FilterTree::componentNode(const QString& component) const {
    // Only component nodes carry the "c-" key; the kind nodes below them are never taken
    // for one.
    const QString wanted = component.toLower();
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = topLevelItem(i);
        const QString key = FilterKeys::nodeKey(node);
        if (FilterKeys::isComponentKey(key) && key.mid(kComponentPrefix.size()).toLower() == wanted)
            return node;
    }
    return nullptr;
}

void FilterTree::tickKindsTagged(QTreeWidgetItem* componentNode, const QString& text) {
    if (!componentNode || componentNode->treeWidget() != this)
        return;
    // The check handler would re-tick the component from its kinds; the component's tick
    // stays as it is, so the tree's signals are held here.
    const QSignalBlocker quiet(this);
    for (int i = 0; i < componentNode->childCount(); ++i) {
        QTreeWidgetItem* item = componentNode->child(i);
        if (!FilterKeys::nodeTag(item).contains(text, Qt::CaseSensitive))
            continue;
        item->setCheckState(0, Qt::Checked);
        const long row = FilterKeys::rowOfKey(FilterKeys::nodeKey(item));
        if (row >= 0)
            tracedb::gUniqueTraces()[static_cast<size_t>(row)].selected = true;
    }
}

}  // namespace viewer

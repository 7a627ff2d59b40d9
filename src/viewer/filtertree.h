// viewer/filtertree.h — the Filters page's tree of trace kinds (tvUniqueTraces) and the
// codec of its node keys.
//
// The tree mirrors the catalogue gUniqueTraces: one component node per run of rows with
// the same Component, one kind node per row below it, each ticked when its row's selection
// flag is set. The flags are the truth; the ticks follow them, and a tick the user changes
// is written back to its row at once.
//
// Keys: a component node's key is "c-" & component; a kind node's key is "Item:" & its row
// of gUniqueTraces and its tag is the row's jolIndex. The macro-trace picker reads the
// tree through these keys only.
#pragma once

#include <QString>
#include <QTreeWidget>

#include <cstdint>

namespace viewer {

// The node keys and tags of the filter tree.
struct FilterKeys {
    static QString componentKey(const QString& component);
    static QString kindKey(size_t row);
    static bool isComponentKey(const QString& key);
    static bool isKindKey(const QString& key);
    static QString nodeKey(const QTreeWidgetItem* node);
    static QString nodeTag(const QTreeWidgetItem* node);
    // The catalogue row a kind node's key names; -1 for a component node, a bad key, or a
    // row the catalogue does not have.
    static long rowOfKey(const QString& key);
    // A kind node's text: process padded to 33, two blanks, level padded to 10, source.
    static QString kindNodeText(const QString& process, const QString& level,
                                const QString& source);
};

class FilterTree : public QTreeWidget {
  public:
    explicit FilterTree(QWidget* parent = nullptr);

    // Builds the tree anew from gUniqueTraces, every node collapsed.
    void populate();
    // The user ticked or cleared NODE: a kind node writes its flag and re-ticks its
    // component; a component node passes its tick on to its kinds.
    void nodeChecked(QTreeWidgetItem* node);
    void setChildNodeChecks(QTreeWidgetItem* node);
    void setParentNodeCheck(QTreeWidgetItem* node);
    // Every flag set (or cleared), and the tree built anew (named apart from
    // QAbstractItemView::selectAll, which it would otherwise hide).
    void setEveryFlag(bool selected);
    void expandAllNodes();
    void collapseAllNodes();

    // The node with KEY, null when there is none.
    QTreeWidgetItem* nodeByKey(const QString& key) const;
    // The component node of COMPONENT, letter case ignored; null when there is none.
    QTreeWidgetItem* componentNode(const QString& component) const;
    // Ticks every kind node below COMPONENTNODE whose tag contains TEXT (letter case
    // counting) and sets its row's flag. The component's own tick stays as it is.
    void tickKindsTagged(QTreeWidgetItem* componentNode, const QString& text);

  private:
    bool settingChecks_ = false;  // check changes made by the program, not the user
};

}  // namespace viewer

// viewer/gridmenu.h — the trace grid's context menu, built in sections so that each
// feature puts its entries in its own place: the row's marks (Toggle Bookmark, Note...),
// copying (Copy rows, Copy cell), the kind filter (Show only this kind, Hide this kind),
// and filters by the row's values (a command that shows only the rows sharing a value of
// the row goes there). A section without entries leaves no separator behind.
#pragma once

#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QPoint;
class QWidget;

namespace viewer {

class GridMenu {
  public:
    enum class Section { Marks, Copy, Kinds, Values };

    // Adds an entry TEXT to SECTION (after those already there) that runs ACTION; an entry
    // may also be a window action, shown with its key.
    void add(Section section, const QString& text, std::function<void()> action,
             bool enabled = true);
    void add(Section section, QAction* action);
    // The entries' texts in the menu's order, sections apart by an empty string.
    QStringList texts() const;
    // The menu over PARENT, the sections in their order with separators between them.
    QMenu* build(QWidget* parent) const;

  private:
    struct Entry {
        Section section;
        QString text;
        std::function<void()> action;
        bool enabled = true;
        QAction* windowAction = nullptr;
    };
    std::vector<Entry> ordered() const;
    std::vector<Entry> entries_;
};

}  // namespace viewer

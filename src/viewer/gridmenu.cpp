// viewer/gridmenu.cpp — the grid's context menu in sections (see gridmenu.h).
#include "viewer/gridmenu.h"

#include <QAction>
#include <QMenu>
#include <QStringList>

#include <algorithm>

namespace viewer {

void GridMenu::add(Section section, const QString& text, std::function<void()> action,
                   bool enabled) {
    entries_.push_back({section, text, std::move(action), enabled, nullptr});
}

void GridMenu::add(Section section, QAction* action) {
    entries_.push_back({section, action->text(), {}, action->isEnabled(), action});
}

std::vector<GridMenu::Entry> GridMenu::ordered() const {
    std::vector<Entry> out = entries_;
    std::stable_sort(out.begin(), out.end(),
                     [](const Entry& a, const Entry& b) { return a.section < b.section; });
    return out;
}

QStringList GridMenu::texts() const {
    QStringList out;
    const std::vector<Entry> entries = ordered();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0 && entries[i].section != entries[i - 1].section)
            out << QString();
        out << entries[i].text;
    }
    return out;
}

QMenu* GridMenu::build(QWidget* parent) const {
    auto* menu = new QMenu(parent);
    const std::vector<Entry> entries = ordered();
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (i > 0 && e.section != entries[i - 1].section)
            menu->addSeparator();
        if (e.windowAction) {
            menu->addAction(e.windowAction);
            continue;
        }
        QAction* a = menu->addAction(e.text);
        a->setEnabled(e.enabled);
        QObject::connect(a, &QAction::triggered, menu, e.action);
    }
    return menu;
}

}  // namespace viewer

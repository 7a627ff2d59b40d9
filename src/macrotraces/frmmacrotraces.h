// macrotraces/frmmacrotraces.h — frmMacroTraces, the macro-trace picker: a modal window that
// shows the groups and macro traces of gMacroTracesDoc as a two-level check-box tree with a
// tooltip per entry and, on "Add Selected Macro Traces", ticks the main window's filter-tree
// items that the ticked macro traces name and sets their selection flags in gUniqueTraces.
// It never applies the filter: the grid keeps its rows until the user does.
//
// Picker tree entries (key in Qt::UserRole, tag in Qt::UserRole + 1, as on the filter tree):
//   group        root, label GA/@NAME, key NAME or NAME & " - " & DESCRIPTION, tag = the key
//                as stored, bold, collapsed; groups with a DONTSHOW attribute (any value) are
//                left out with their macro traces
//   macro trace  child, label TRACE/@NAME, key NAME & " - " & DESCRIPTION, tag = its tooltip
//                text: one line "component Levels: l1, l2, …" per DIAG, joined by CR LF;
//                built by constructToolTipText when the tag is first read (the first time
//                the mouse rests on the entry), so that opening the picker over tens of
//                thousands of macro traces builds and traces none of them. The picker is
//                modal: the document and the language cannot change before that reading.
// Keys are unique in the tree; an entry whose key is taken (or cannot be built) has none.
//
// What the picker reads of the filter tree (viewer::FilterTree and its FilterKeys): component
// entries keyed "c-" & component, their children keyed "Item:" & row of gUniqueTraces and
// tagged with the row's jolIndex.
//
// The window is loaded afresh at every opening and destroyed when it closes, whichever way.
#pragma once

#include "macrotraces/ctooltip.h"
#include "tracedb/macrotracesdoc.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace viewer {
class FilterTree;
}

namespace macrotraces {

// The trace level a FLAG's ID stands for: the leading number of the text (0 when there is
// none), rounded half to even; none when that lies outside the 16-bit signed range.
std::optional<int16_t> flagLevel(const QString& id);

class frmMacroTraces : public QDialog {
    Q_DECLARE_TR_FUNCTIONS(frmMacroTraces)

  public:
    // Loads the picker over the filter tree FILTERTREE (the main window's tvUniqueTraces,
    // handed over by its Filters page; may be null, as for the constructor), shows it
    // modally without owner, and returns once it has closed and been destroyed.
    static void showModal(viewer::FilterTree* filterTree);
    // The loaded picker, null while none is open.
    static frmMacroTraces* loaded();

    // FILTERTREE may be null: Add then finds no components and changes nothing.
    explicit frmMacroTraces(viewer::FilterTree* filterTree);
    ~frmMacroTraces() override;

    // Fonts, captions, the tree from gMacroTracesDoc, the tooltip object.
    void Form_Load();
    // Releases the tooltip object (its window goes with it).
    void Form_Unload();
    // Captions in the current language (strings 1015, 1018, 1016).
    void frmMacroTraces_Auto_Init();

    void populateMacroTracesTreeview();
    QString constructToolTipText(QTreeWidgetItem* Node);
    void overlayMacroTrace(const tracedb::MacroElement& trace);
    QTreeWidgetItem* getComponentNode(const QString& component) const;
    void selectComponentLevel(QTreeWidgetItem* componentNode, int16_t level);

    void cmdAdd_Click();
    void cmdCancel_Click();
    // The user changed the tick of NODE.
    void treeviewMacroTrace_NodeCheck(QTreeWidgetItem* Node);
    // The mouse moved to POS (viewport pixels) over the tree.
    void treeviewMacroTrace_MouseMove(Qt::MouseButtons Button, Qt::KeyboardModifiers Shift,
                                      const QPoint& pos);

    // An entry's key and tag; empty for an entry without.
    static QString nodeKey(const QTreeWidgetItem* node);
    static QString nodeTag(const QTreeWidgetItem* node);

    // The window's tooltip object, null before Form_Load and after Form_Unload.
    cTooltip* objTooltip() const { return objTooltip_.get(); }

    QTreeWidget* const treeviewMacroTrace;
    QPushButton* const cmdAdd;
    QPushButton* const cmdCancel;

    // Every way of closing (the buttons, the window frame, Escape) ends here.
    void done(int result) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void checkChildNodes(QTreeWidgetItem* Node, bool state);
    void addSelectedMacroTraces();
    // Stores KEY on NODE unless an earlier entry has it; throws when it is taken.
    void setUniqueKey(QTreeWidgetItem* node, const QString& key);
    // The first TRACE named TRACENAME of the first GA named GROUP (exact comparisons); null
    // when there is none. Reads the index that populateMacroTracesTreeview builds.
    tracedb::MacroElement findTrace(const QString& group, const QString& traceName) const;
    void indexMacroTraces();

    viewer::FilterTree* const filterTree_;
    std::unique_ptr<cTooltip> objTooltip_;
    QSet<QString> keys_;
    QHash<std::pair<QString, QString>, tracedb::MacroElement> traceIndex_;
    bool settingChecks_ = false;  // tick changes made by the program, not the user
};

// The picker's caption procedure, for the language switch: captions of the loaded picker;
// nothing while none is open.
void frmMacroTraces_Auto_Init();

}  // namespace macrotraces

// macrotraces/frmmacrotraces.cpp — frmMacroTraces: filling the picker from the merged
// macro-trace document, the entries' tooltips, the tick logic, and adding the ticked macro
// traces to the main window's filter selection.
#include "macrotraces/frmmacrotraces.h"

#include "applog/procedure.h"
#include "applog/runtimeerrors.h"
#include "base/error.h"
#include "localize/fonts.h"
#include "localize/formregistry.h"
#include "strings/languagestate.h"
#include "tracedb/mdltraces.h"
#include "tracedb/moddatabase.h"
#include "viewer/filtertree.h"
#include "viewer/filtertree.h"
#include "run/run.h"

#include <QCursor>
#include <QFont>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

using applog::Form;
using applog::Line;
using applog::Procedure;
using applog::Trace;

namespace macrotraces {

namespace {

const QString kPopulateProc = QStringLiteral("[frmMacroTraces]populateMacroTracesTreeview");
const QString kToolTipProc = QStringLiteral("[frmMacroTraces]constructToolTipText");

// The run time's failures that filling the tree meets, numbered as the log's readers know
// them: reading what is not there, cutting an empty level list, a level past 16 bits, and
// a tree key given twice.
using applog::kInvalidCall;
using applog::kObjectNotSet;
using applog::kOverflow;
constexpr int32_t kKeyNotUnique = 35602;

constexpr int kKeyRole = Qt::UserRole;
constexpr int kTagRole = Qt::UserRole + 1;

// The longest tip line before it wraps, in pixels.
constexpr int16_t kMaxTipWidth = 400;
// The window's size in twips.
constexpr double kFormWidthTwips = 6000;
constexpr double kFormHeightTwips = 6600;

[[noreturn]] void throwNotSet() {
    throw base::Error(kObjectNotSet, "Object variable or With block variable not set");
}

// An attribute the fragment format requires; its absence is a failure of the step that
// reads it, which then goes on with empty text.
QString requiredAttribute(const tracedb::MacroElement& element, QStringView name) {
    if (!element.hasAttribute(name))
        throwNotSet();
    return element.attribute(name);
}

// The leading number of TEXT as the run time reads one: blanks before it skipped, a sign,
// digits with one decimal point, an exponent; 0 when the text starts with none.
double leadingNumber(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    const auto isDigit = [&](qsizetype k) {
        return k < n && text[k] >= QLatin1Char('0') && text[k] <= QLatin1Char('9');
    };
    bool digits = false;
    while (isDigit(i)) {
        ++i;
        digits = true;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        while (isDigit(i)) {
            ++i;
            digits = true;
        }
    }
    if (!digits)
        return 0;
    qsizetype end = i;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        qsizetype k = i + 1;
        if (k < n && (text[k] == QLatin1Char('+') || text[k] == QLatin1Char('-')))
            ++k;
        if (isDigit(k)) {
            while (isDigit(k))
                ++k;
            end = k;
        }
    }
    // Nearly every ID is a few plain digits: read those without the general conversion.
    if (end - start <= 9) {
        qsizetype k = start;
        const bool negative = text[k] == QLatin1Char('-');
        if (negative || text[k] == QLatin1Char('+'))
            ++k;
        long whole = 0;
        while (k < end && isDigit(k))
            whole = whole * 10 + (text[k++].unicode() - u'0');
        if (k == end)
            return static_cast<double>(negative ? -whole : whole);
    }
    QString number = text.mid(start, end - start);
    if (number.endsWith(QLatin1Char('.')))
        number.chop(1);
    bool ok = false;
    const double value = number.toDouble(&ok);  // the C locale's decimal point, always
    if (ok)
        return value;
    // Out of the double range: an exponent too large; the sign tells which way.
    return number.startsWith(QLatin1Char('-')) ? -HUGE_VAL : HUGE_VAL;
}

// A FLAG's level, or the overflow failure of the step that reads it.
int16_t levelOrThrow(const QString& id) {
    const std::optional<int16_t> level = flagLevel(id);
    if (!level)
        throw base::Error(kOverflow, "Overflow");
    return *level;
}

// A macro-trace entry, whose tag is its tooltip text, built at the first reading of the tag.
class MacroTraceEntry : public QTreeWidgetItem {
  public:
    MacroTraceEntry(frmMacroTraces& form, QTreeWidgetItem* group)
        : QTreeWidgetItem(group), form_(form) {}

    QVariant data(int column, int role) const override {
        if (column != 0 || role != kTagRole)
            return QTreeWidgetItem::data(column, role);
        if (!tag_) {
            tag_ = QString();  // a reading of the tag while it is built finds it empty
            tag_ = form_.constructToolTipText(const_cast<MacroTraceEntry*>(this));
        }
        return *tag_;
    }

  private:
    frmMacroTraces& form_;
    mutable std::optional<QString> tag_;
};

frmMacroTraces*& theForm() {
    static const run::Slot<frmMacroTraces*> form;  // value-initialised: null
    return form.get();
}

}  // namespace

std::optional<int16_t> flagLevel(const QString& id) {
    // Halves go to the even neighbour (2.5 is 2, 3.5 is 4), as the run time's conversion
    // to a 16-bit integer rounds; the range is checked after rounding.
    const double rounded = std::nearbyint(leadingNumber(id));
    if (!(rounded >= -32768.0 && rounded <= 32767.0))
        return std::nullopt;
    return static_cast<int16_t>(rounded);
}

// ---- finding a macro trace by its labels ----

void frmMacroTraces::indexMacroTraces() {
    // One pass over the document: the first GA of each name, and in it the first TRACE of
    // each name (exact comparisons), so that every lookup is one step, however many groups
    // and macro traces the definitions hold.
    traceIndex_.clear();
    QSet<QString> groupsSeen;
    const tracedb::MacroElement root = tracedb::gMacroTracesDoc().documentElement();
    for (tracedb::MacroElement ga = root.firstChildElement(QStringLiteral("GA")); !ga.isNull();
         ga = ga.nextSiblingElement(QStringLiteral("GA"))) {
        if (!ga.hasAttribute(QStringLiteral("NAME")))
            continue;
        const QString group = ga.attribute(QStringLiteral("NAME"));
        if (groupsSeen.contains(group))
            continue;  // a later GA of the same name is never consulted
        groupsSeen.insert(group);
        for (tracedb::MacroElement t = ga.firstChildElement(QStringLiteral("TRACE")); !t.isNull();
             t = t.nextSiblingElement(QStringLiteral("TRACE"))) {
            if (!t.hasAttribute(u"NAME"))
                continue;
            std::pair<QString, QString> key{group, t.attribute(u"NAME")};
            if (!traceIndex_.contains(key))
                traceIndex_.insert(std::move(key), t);
        }
    }
}

tracedb::MacroElement frmMacroTraces::findTrace(const QString& group,
                                                const QString& traceName) const {
    const auto found = traceIndex_.find({group, traceName});
    return found == traceIndex_.end() ? tracedb::MacroElement() : found.value();
}

// ---- creation and lifecycle ----

void frmMacroTraces::showModal(viewer::FilterTree* filterTree) {
    // No owner: the dialog is modal for the whole application.
    auto* form = new frmMacroTraces(filterTree);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->Form_Load();
    form->exec();  // deletes the window when it returns
}

frmMacroTraces* frmMacroTraces::loaded() {
    return theForm();
}

frmMacroTraces::frmMacroTraces(viewer::FilterTree* filterTree)
    : QDialog(nullptr),
      treeviewMacroTrace(new QTreeWidget(this)),
      cmdAdd(new QPushButton(this)),
      cmdCancel(new QPushButton(this)),
      filterTree_(filterTree) {
    setObjectName(QStringLiteral("frmMacroTraces"));
    setModal(true);
    treeviewMacroTrace->setObjectName(QStringLiteral("treeviewMacroTrace"));
    cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    treeviewMacroTrace->setHeaderHidden(true);
    treeviewMacroTrace->setRootIsDecorated(true);
    // Move events without a pressed button: the tooltip follows the entry under the mouse.
    treeviewMacroTrace->viewport()->setMouseTracking(true);
    treeviewMacroTrace->viewport()->installEventFilter(this);
    treeviewMacroTrace->installEventFilter(this);
    cmdAdd->setAutoDefault(false);
    cmdCancel->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdAdd);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(treeviewMacroTrace);
    layout->addLayout(buttons);

    const double dpiX = logicalDpiX() > 0 ? logicalDpiX() : 96;
    const double dpiY = logicalDpiY() > 0 ? logicalDpiY() : 96;
    resize(static_cast<int>(kFormWidthTwips * dpiX / 1440.0),
           static_cast<int>(kFormHeightTwips * dpiY / 1440.0));

    connect(cmdAdd, &QPushButton::clicked, this, [this] { cmdAdd_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(treeviewMacroTrace, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int) {
                if (!settingChecks_)
                    treeviewMacroTrace_NodeCheck(item);
            });
    theForm() = this;
}

frmMacroTraces::~frmMacroTraces() {
    Form_Unload();
    if (theForm() == this)
        theForm() = nullptr;
}

void frmMacroTraces::Form_Load() {
    localize::localizeFormFonts(*this);
    frmMacroTraces_Auto_Init();
    localize::registerForm(QStringLiteral("frmMacroTraces"), this,
                           [this] { frmMacroTraces_Auto_Init(); });
    populateMacroTracesTreeview();
    objTooltip_ = std::make_unique<cTooltip>();
    objTooltip_->Create(this);
    objTooltip_->setMaxTipWidth(kMaxTipWidth);
    objTooltip_->AddTool(treeviewMacroTrace);  // its text: the default Tool1
}

void frmMacroTraces::Form_Unload() {
    objTooltip_.reset();
}

void frmMacroTraces::done(int result) {
    Form_Unload();
    QDialog::done(result);
}

void frmMacroTraces::frmMacroTraces_Auto_Init() {
    setWindowTitle(localize::myLoadResString(1015));
    cmdCancel->setText(localize::myLoadResString(1018));
    cmdAdd->setText(localize::myLoadResString(1016));
}

void frmMacroTraces_Auto_Init() {
    if (frmMacroTraces* form = frmMacroTraces::loaded())
        form->frmMacroTraces_Auto_Init();
}

// ---- keys and tags ----

QString frmMacroTraces::nodeKey(const QTreeWidgetItem* node) {
    return node ? node->data(0, kKeyRole).toString() : QString();
}

QString frmMacroTraces::nodeTag(const QTreeWidgetItem* node) {
    return node ? node->data(0, kTagRole).toString() : QString();
}

void frmMacroTraces::setUniqueKey(QTreeWidgetItem* node, const QString& key) {
    if (keys_.contains(key))
        throw base::Error(kKeyNotUnique, "Key is not unique in collection");
    keys_.insert(key);
    node->setData(0, kKeyRole, key);
}

// ---- filling the tree ----

void frmMacroTraces::populateMacroTracesTreeview() {
    Procedure proc(kPopulateProc, Form::Counted, Trace::Yes, Line::Yes);
    const bool was = settingChecks_;
    settingChecks_ = true;
    const auto flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;

    proc.step(20, [&] {
        treeviewMacroTrace->clear();
        keys_.clear();
        indexMacroTraces();
    });
    // The entries are made outside the tree and go into it together at the end, in one
    // insertion: an entry added to a tree on show costs the tree's model work that grows
    // with the entries already there.
    QList<QTreeWidgetItem*> groups;
    const tracedb::MacroElement root = tracedb::gMacroTracesDoc().documentElement();
    for (tracedb::MacroElement ga = root.firstChildElement(QStringLiteral("GA"));
         !ga.isNull() && proc.running(); ga = ga.nextSiblingElement(QStringLiteral("GA"))) {
        // DONTSHOW hides the group whatever its value, even an empty one.
        if (ga.hasAttribute(QStringLiteral("DONTSHOW")))
            continue;
        QTreeWidgetItem* group = nullptr;
        QString name;
        tracedb::MacroElement description;
        proc.step(30, [&] {
            group = new QTreeWidgetItem();
            groups.push_back(group);
            group->setFlags(flags);
            group->setCheckState(0, Qt::Unchecked);
        });
        proc.step(40, [&] { name = requiredAttribute(ga, QStringLiteral("NAME")); });
        proc.step(50, [&] { description = ga.firstChildElement(QStringLiteral("DESCRIPTION")); });
        proc.step(60, [&] {
            group->setExpanded(false);
            group->setText(0, name);
            QFont bold = group->font(0);
            bold.setBold(true);
            group->setFont(0, bold);
        });
        proc.step(70, [&] {
            setUniqueKey(group, description.isNull()
                                    ? name
                                    : name + QStringLiteral(" - ") + description.text());
        });
        proc.step(80, [&] { group->setData(0, kTagRole, nodeKey(group)); });

        for (tracedb::MacroElement trace = ga.firstChildElement(QStringLiteral("TRACE"));
             !trace.isNull() && proc.running();
             trace = trace.nextSiblingElement(QStringLiteral("TRACE"))) {
            QTreeWidgetItem* entry = nullptr;
            QString traceName;
            proc.step(90, [&] {
                entry = new MacroTraceEntry(*this, group);
                entry->setFlags(flags);
                entry->setCheckState(0, Qt::Unchecked);
            });
            proc.step(100, [&] { traceName = requiredAttribute(trace, QStringLiteral("NAME")); });
            proc.step(110, [&] { entry->setText(0, traceName); });
            proc.step(120, [&] {
                const tracedb::MacroElement traceDescription =
                    trace.firstChildElement(QStringLiteral("DESCRIPTION"));
                if (traceDescription.isNull())
                    throwNotSet();
                setUniqueKey(entry, traceName + QStringLiteral(" - ") + traceDescription.text());
            });
            // Step 130, the entry's tag: at its first reading (MacroTraceEntry).
        }
    }
    treeviewMacroTrace->addTopLevelItems(groups);  // collapsed, as a new entry is
    proc.step(140, [&] {
        QTreeWidgetItem* first = treeviewMacroTrace->topLevelItem(0);
        if (!first)
            throwNotSet();
        treeviewMacroTrace->scrollToItem(first);
    });
    settingChecks_ = was;
}

QString frmMacroTraces::constructToolTipText(QTreeWidgetItem* Node) {
    Procedure proc(kToolTipProc, Form::Counted, Trace::Yes, Line::Yes);
    QString text;
    tracedb::MacroElement trace;
    proc.step(20, [&] {
        if (!Node || !Node->parent())
            throwNotSet();
        trace = findTrace(Node->parent()->text(0), Node->text(0));
        if (trace.isNull())
            throwNotSet();
    });
    const QString levelsCaption = localize::myLoadResString(1002);
    for (tracedb::MacroElement diag = trace.firstChildElement(QStringLiteral("DIAG"));
         !diag.isNull() && proc.running(); diag = diag.nextSiblingElement(QStringLiteral("DIAG"))) {
        QString component;
        QString levels;
        proc.step(30, [&] { component = requiredAttribute(diag, QStringLiteral("GROUP")); });
        for (tracedb::MacroElement flag = diag.firstChildElement(QStringLiteral("FLAG"));
             !flag.isNull() && proc.running();
             flag = flag.nextSiblingElement(QStringLiteral("FLAG"))) {
            QString id;
            proc.step(40, [&] { id = requiredAttribute(flag, QStringLiteral("ID")); });
            proc.step(50,
                      [&] { levels += QString::number(levelOrThrow(id)) + QStringLiteral(", "); });
        }
        proc.step(60, [&] {
            if (levels.size() < 2)
                throw base::Error(kInvalidCall, "Invalid procedure call or argument");
            levels.chop(2);  // the last ", "
        });
        proc.step(70, [&] { text += component + levelsCaption + levels + QStringLiteral("\r\n"); });
    }
    if (!proc.running())
        return text;
    // The last line's CR LF.
    if (text.size() > 2)
        text.chop(2);
    else
        text.clear();
    return text;
}

// ---- ticking in the picker ----

void frmMacroTraces::treeviewMacroTrace_NodeCheck(QTreeWidgetItem* Node) {
    if (Node && Node->childCount() > 0)
        checkChildNodes(Node->child(0), Node->checkState(0) == Qt::Checked);
}

void frmMacroTraces::checkChildNodes(QTreeWidgetItem* Node, bool state) {
    // The entry, its children, then its following siblings: all entries below a group get
    // the group's new state, and each is brought into view (its group expands).
    const bool was = settingChecks_;
    settingChecks_ = true;
    for (QTreeWidgetItem* entry = Node; entry;) {
        entry->setCheckState(0, state ? Qt::Checked : Qt::Unchecked);
        for (QTreeWidgetItem* up = entry->parent(); up; up = up->parent())
            up->setExpanded(true);
        treeviewMacroTrace->scrollToItem(entry);
        if (entry->childCount() > 0)
            checkChildNodes(entry->child(0), state);
        QTreeWidgetItem* parent = entry->parent();
        const int index =
            parent ? parent->indexOfChild(entry) : treeviewMacroTrace->indexOfTopLevelItem(entry);
        const int count = parent ? parent->childCount() : treeviewMacroTrace->topLevelItemCount();
        entry = index + 1 < count ? (parent ? parent->child(index + 1)
                                            : treeviewMacroTrace->topLevelItem(index + 1))
                                  : nullptr;
    }
    settingChecks_ = was;
}

void frmMacroTraces::treeviewMacroTrace_MouseMove(Qt::MouseButtons, Qt::KeyboardModifiers,
                                                  const QPoint& pos) {
    // The tip of the entry under the mouse, and none over the tree's empty area (the tool's
    // own text, Tool1, names nothing the user could want).
    QTreeWidgetItem* entry = treeviewMacroTrace->itemAt(pos);
    if (objTooltip_)
        objTooltip_->setToolText(treeviewMacroTrace, entry ? nodeTag(entry) : QString());
}

bool frmMacroTraces::eventFilter(QObject* watched, QEvent* event) {
    QWidget* viewport = treeviewMacroTrace->viewport();
    if (watched == viewport && event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        treeviewMacroTrace_MouseMove(move->buttons(), move->modifiers(),
                                     move->position().toPoint());
    } else if ((watched == treeviewMacroTrace && event->type() == QEvent::Enter) ||
               (watched == viewport && event->type() == QEvent::Leave)) {
        // Entering the tree (also over its frame) and leaving the entries' area: the tip
        // follows where the mouse is now.
        treeviewMacroTrace_MouseMove(Qt::NoButton, Qt::NoModifier,
                                     viewport->mapFromGlobal(QCursor::pos()));
    }
    return QDialog::eventFilter(watched, event);
}

// ---- adding to the filter ----

void frmMacroTraces::cmdAdd_Click() {
    addSelectedMacroTraces();
    close();
}

void frmMacroTraces::cmdCancel_Click() {
    close();
}

void frmMacroTraces::addSelectedMacroTraces() {
    // Only the macro-trace entries' ticks count; a group's own tick is not consulted.
    for (int g = 0; g < treeviewMacroTrace->topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = treeviewMacroTrace->topLevelItem(g);
        for (int t = 0; t < group->childCount(); ++t) {
            const QTreeWidgetItem* entry = group->child(t);
            if (entry->checkState(0) != Qt::Checked)
                continue;
            const tracedb::MacroElement trace = findTrace(group->text(0), entry->text(0));
            if (!trace.isNull())
                overlayMacroTrace(trace);
        }
    }
}

void frmMacroTraces::overlayMacroTrace(const tracedb::MacroElement& trace) {
    // A DIAG without GROUP, a FLAG without ID or with a level past 16 bits is skipped; the
    // rest of the macro trace still applies.
    for (tracedb::MacroElement diag = trace.firstChildElement(QStringLiteral("DIAG"));
         !diag.isNull(); diag = diag.nextSiblingElement(QStringLiteral("DIAG"))) {
        if (!diag.hasAttribute(QStringLiteral("GROUP")))
            continue;
        QTreeWidgetItem* component = getComponentNode(diag.attribute(QStringLiteral("GROUP")));
        if (!component)
            continue;  // a component this database has no traces of
        for (tracedb::MacroElement flag = diag.firstChildElement(QStringLiteral("FLAG"));
             !flag.isNull(); flag = flag.nextSiblingElement(QStringLiteral("FLAG"))) {
            if (!flag.hasAttribute(QStringLiteral("ID")))
                continue;
            if (const std::optional<int16_t> level =
                    flagLevel(flag.attribute(QStringLiteral("ID"))))
                selectComponentLevel(component, *level);
        }
    }
}

QTreeWidgetItem* frmMacroTraces::getComponentNode(const QString& component) const {
    // Component names are compared without regard to letter case.
    return filterTree_ ? filterTree_->componentNode(component) : nullptr;
}

void frmMacroTraces::selectComponentLevel(QTreeWidgetItem* componentNode, int16_t level) {
    // The level is looked for anywhere in the item's whole jolIndex, case counting: level 1
    // also ticks levels 10 to 19, 21, … and every kind whose names contain the digit. The
    // component entries' ticks stay as they are.
    if (filterTree_)
        filterTree_->tickKindsTagged(componentNode, QString::number(level));
}

}  // namespace macrotraces

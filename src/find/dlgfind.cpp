// find/dlgfind.cpp — the Find dialog and the searches (contract in dlgfind.h).
#include "find/dlgfind.h"

#include "ado/recordset.h"
#include "run/run.h"
#include "strings/languagestate.h"
#include "tracedb/classdiags.h"
#include "viewer/frmmain.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace find {

QString& gFindText() {
    static const run::Slot<QString> text;
    return text.get();
}

namespace {

using viewer::frmMain;

// The dialog made at its first use goes with the run.
run::Owned<dlgFind>& dialogSlot() {
    static const run::Slot<run::Owned<dlgFind>> dialog;
    return dialog.get();
}

dlgFind*& theDialog() {
    return dialogSlot().object;
}

void setPanel1(const QString& text) {
    if (frmMain::exists())
        frmMain::instance().setPanelText(1, text);
}

// A cursor shown over a window for as long as the search runs.
class WaitCursor {
  public:
    explicit WaitCursor(QWidget& window) : window_(window) { window_.setCursor(Qt::WaitCursor); }
    ~WaitCursor() { window_.unsetCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

  private:
    QWidget& window_;
};

// The trace recordset when there is one to search.
ado::Recordset* traces() {
    if (!tracedb::gDiags() || !tracedb::gDiags()->rsDiags.isOpen())
        return nullptr;
    return &tracedb::gDiags()->rsDiags;
}

// A working copy of RS on the same rows, in the same order, at the same row (or before the
// first, past the last). The clone already shares the order; setting the sort again would
// also take in rows that arrived after the last sort, which the grid shows after the
// sorted ones, and the positions would no longer be the grid's.
std::unique_ptr<ado::Recordset> workingCopy(ado::Recordset& rs) {
    auto copy = rs.clone();
    if (copy->sort() != rs.sort())
        copy->setSort(rs.sort());
    const long position = rs.absolutePosition();
    if (position > 0) {
        copy->setAbsolutePosition(position);
    } else if (position == ado::kPositionEof) {
        copy->moveLast();
        copy->moveNext();
    } else if (position == ado::kPositionBof) {
        copy->moveFirst();
        copy->movePrevious();
    }
    return copy;
}

// Makes POSITION (1-based) the current row of RS and of the grid that shows it.
void moveTo(ado::Recordset& rs, long position) {
    rs.setAbsolutePosition(position);
    if (frmMain::exists())
        frmMain::instance().showTracePosition(rs, position);
}

// The search both procedures share: TEXT from the current row of the trace recordset in
// DIRECTION, one row on first when STEP (if there is a row to step to), then the grid on
// the row found or the not-found text.
void searchTraces(const QString& text, ado::SearchDirection direction, bool step) {
    const QByteArray needle = text.toUtf8();
    std::unique_ptr<ado::Recordset> copy;
    const ado::RowStore* rows = nullptr;
    long found = 0;
    try {
        if (ado::Recordset* rs = traces()) {
            copy = workingCopy(*rs);
            rows = &copy->store();
        }
        // Once, so that the wait cursor is drawn.
        QCoreApplication::processEvents();
        setPanel1(localize::myLoadResString(1038) + text + QStringLiteral("..."));
        if (copy && copy->recordCount() > 0) {
            const bool forward = direction == ado::SearchDirection::Forward;
            if (step && forward && !copy->eof())
                copy->moveNext();
            else if (step && !forward && !copy->bof())
                copy->movePrevious();
            copy->find("Trace",
                       std::string_view(needle.constData(), static_cast<size_t>(needle.size())),
                       direction);
            if (!copy->eof() && !copy->bof())
                found = copy->absolutePosition();
        }
        // The pending events may have replaced the trace recordset (a filter applied,
        // another database opened): a row found in the old one means nothing in the new.
        ado::Recordset* rs = traces();
        if (found > 0 && rs && &rs->store() == rows && found <= rs->recordCount()) {
            setPanel1(QString());
            moveTo(*rs, found);
            copy->close();
            return;
        }
    } catch (const std::exception&) {
        // A recordset closed under the search: nothing was found in it.
    }
    setPanel1(text + localize::myLoadResString(1004));
    if (copy)
        copy->close();
}

}  // namespace

// ---- the dialog ----

dlgFind& dlgFind::instance() {
    return dialogSlot().made();
}

bool dlgFind::exists() {
    return theDialog() != nullptr;
}

dlgFind::dlgFind()
    : QDialog(nullptr),
      lblFindWhat(new QLabel(QStringLiteral("Find What:"))),
      comboFindWhat(new QComboBox()),
      frmDirection(new QGroupBox(QStringLiteral("Direction"))),
      optionDirectionUp(new QRadioButton(QStringLiteral("&Up"))),
      optionDirectionDown(new QRadioButton(QStringLiteral("&Down"))),
      cmdFindNext(new QPushButton(QStringLiteral("Find &Next"))),
      CancelButton(new QPushButton(QStringLiteral("Cancel"))) {
    dialogSlot().registerMadeElsewhere(this);
    setObjectName(QStringLiteral("dlgFind"));
    setWindowTitle(QStringLiteral("Find"));
    setModal(false);

    lblFindWhat->setObjectName(QStringLiteral("lblFindWhat"));
    comboFindWhat->setObjectName(QStringLiteral("comboFindWhat"));
    comboFindWhat->setEditable(true);
    // The history is kept by updateFindHistory alone, compared exactly: no entries added
    // on Enter, and no completion that would turn a typed "abc" into a listed "ABC".
    comboFindWhat->setInsertPolicy(QComboBox::NoInsert);
    comboFindWhat->setCompleter(nullptr);
    comboFindWhat->setDuplicatesEnabled(true);
    comboFindWhat->setMinimumContentsLength(24);
    lblFindWhat->setBuddy(comboFindWhat);
    frmDirection->setObjectName(QStringLiteral("frmDirection"));
    optionDirectionUp->setObjectName(QStringLiteral("optionDirection0"));
    optionDirectionDown->setObjectName(QStringLiteral("optionDirection1"));
    optionDirectionDown->setChecked(true);
    cmdFindNext->setObjectName(QStringLiteral("cmdFindNext"));
    cmdFindNext->setDefault(true);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setAutoDefault(false);

    auto* direction = new QHBoxLayout(frmDirection);
    direction->addWidget(optionDirectionUp);
    direction->addWidget(optionDirectionDown);
    auto* buttons = new QVBoxLayout();
    buttons->addWidget(cmdFindNext);
    buttons->addWidget(CancelButton);
    buttons->addStretch();
    auto* layout = new QGridLayout(this);
    layout->addWidget(lblFindWhat, 0, 0);
    layout->addWidget(comboFindWhat, 0, 1);
    layout->addWidget(frmDirection, 1, 1);
    layout->addLayout(buttons, 0, 2, 2, 1);
    setTabOrder(comboFindWhat, frmDirection);
    setTabOrder(frmDirection, cmdFindNext);
    setTabOrder(cmdFindNext, CancelButton);
    comboFindWhat->setFocus();

    connect(cmdFindNext, &QPushButton::clicked, this, [this] { cmdFindNext_Click(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButton_Click(); });
    connect(comboFindWhat, &QComboBox::editTextChanged, this, [this] { comboFindWhat_Change(); });
}

dlgFind::~dlgFind() {
    if (theDialog() == this)
        theDialog() = nullptr;
}

void dlgFind::cmdFindNext_Click() {
    myfindText(blnFindNext);
    blnFindNext = true;
}

void dlgFind::CancelButton_Click() {
    blnFindNext = false;
    hide();
}

void dlgFind::comboFindWhat_Change() {
    gFindText() = comboFindWhat->currentText();
}

void dlgFind::reject() {
    CancelButton_Click();
}

void dlgFind::closeEvent(QCloseEvent* event) {
    // Closed through its frame: the dialog goes, with its text, history and direction.
    event->accept();
    if (theDialog() == this)
        theDialog() = nullptr;
    deleteLater();
}

void dlgFind::updateFindHistory() {
    const QString text = comboFindWhat->currentText();
    for (int i = 0; i < comboFindWhat->count(); ++i) {
        if (comboFindWhat->itemText(i) == text) {
            comboFindWhat->setCurrentIndex(i);
            return;
        }
    }
    comboFindWhat->insertItem(0, text);
    comboFindWhat->setCurrentIndex(0);
    blnFindNext = false;
}

void dlgFind::myfindText(bool& findNext) {
    const QString text = comboFindWhat->currentText();
    if (text.isEmpty())
        return;
    updateFindHistory();
    const WaitCursor wait(*this);
    searchTraces(text,
                 optionDirectionUp->isChecked() ? ado::SearchDirection::Backward
                                                : ado::SearchDirection::Forward,
                 findNext);
}

// ---- the main window's side ----

void mnuFind_Click() {
    dlgFind& dialog = dlgFind::instance();
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
}

void myfindText(bool findNext) {
    if (!findNext) {
        mnuFind_Click();
        return;
    }
    const QString text = gFindText();
    if (text.isEmpty())
        return;
    if (!frmMain::exists()) {
        searchTraces(text, ado::SearchDirection::Forward, true);
        return;
    }
    const WaitCursor wait(frmMain::instance());
    searchTraces(text, ado::SearchDirection::Forward, true);
}

}  // namespace find

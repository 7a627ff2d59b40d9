// find/dlgfind.cpp — the Find dialog and the searches (contract in dlgfind.h).
#include "find/dlgfind.h"

#include "ado/recordset.h"
#include "jobs/jobs.h"
#include "run/run.h"
#include "strings/languagestate.h"
#include "tracedb/classdiags.h"
#include "viewer/commands.h"
#include "viewer/mainstatusbar.h"
#include "viewer/gridpage.h"
#include "viewer/textpattern.h"
#include "viewer/textscan.h"
#include "viewer/tracegridmodel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace find {

QString& gFindText() {
    static const run::Slot<QString> text;
    return text.get();
}

viewer::TextPattern::Options& gFindOptions() {
    static const run::Slot<viewer::TextPattern::Options> options;
    return options.get();
}

namespace {

using viewer::CommandTarget;

// The dialog made at its first use goes with the run.
run::Owned<dlgFind>& dialogSlot() {
    static const run::Slot<run::Owned<dlgFind>> dialog;
    return dialog.get();
}

dlgFind*& theDialog() {
    return dialogSlot().object;
}

void setPanel1(const CommandTarget& target, const QString& text) {
    if (target.panels)
        target.panels->setPanelText(1, text);
}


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
void moveTo(const CommandTarget& target, ado::Recordset& rs, long position) {
    rs.setAbsolutePosition(position);
    if (target.grid)
        target.grid->showTracePosition(rs, position);
}

// The rows TARGET's grid shows of RS: every row, or those the text filter lets through.
std::optional<std::vector<uint32_t>> shownPositions(const CommandTarget& target,
                                                    const ado::Recordset& rs) {
    if (!target.grid || target.grid->gridRecordset() != &rs)
        return std::nullopt;
    const std::vector<uint32_t>* shown = target.grid->filteredPositions();
    if (!shown)
        return std::nullopt;
    return *shown;
}

// The scan for the first row from FROM (1-based; inclusive) in DIRECTION whose Trace
// matches PATTERN, among the rows the grid shows; none when there is nothing to scan.
std::optional<viewer::TextScan> scanFrom(const CommandTarget& target, const ado::Recordset& rs,
                                         long from, bool forward,
                                         const viewer::TextPattern& pattern) {
    const int traceColumn = rs.fieldIndex("Trace");
    if (traceColumn < 0 || rs.recordCount() == 0)
        return std::nullopt;
    const std::vector<size_t> columns{static_cast<size_t>(traceColumn)};
    const auto count = static_cast<size_t>(rs.recordCount());
    const size_t start = static_cast<size_t>(std::clamp<long>(from, 1, rs.recordCount()) - 1);
    viewer::TextScan scan;
    if (auto shown = shownPositions(target, rs)) {
        std::vector<uint32_t> range;
        for (const uint32_t p : *shown)
            if (p < count && (forward ? p >= start : p <= start))
                range.push_back(p);
        scan = viewer::TextScan::ofPositions(rs, range, columns, pattern);
    } else {
        scan = forward ? viewer::TextScan::of(rs, start, count, columns, pattern)
                       : viewer::TextScan::of(rs, 0, start + 1, columns, pattern);
    }
    return scan;
}

// The search both procedures share: TEXT from the current row of the trace recordset in
// DIRECTION, one row on first when STEP (if there is a row to step to), then the grid on
// the row found or the not-found text. Only the rows the grid shows are searched.
void searchTraces(const CommandTarget& target, const QString& text,
                  ado::SearchDirection direction, bool step) {
    const viewer::TextPattern pattern(text, gFindOptions());
    if (target.grid)
        target.grid->setFindHighlight(pattern);
    const auto notFound = [target, text] {
        setPanel1(target, text + localize::myLoadResString(1004));
    };
    std::optional<viewer::TextScan> scan;
    bool forward = direction == ado::SearchDirection::Forward;
    try {
        ado::Recordset* rs = traces();
        if (rs && rs->recordCount() > 0 && pattern.isValid()) {
            const std::unique_ptr<ado::Recordset> copy = workingCopy(*rs);
            long from = copy->absolutePosition();
            if (copy->eof())
                from = forward ? 0 : copy->recordCount();
            else if (copy->bof())
                from = forward ? 1 : 0;
            if (step && forward && !copy->eof())
                ++from;
            else if (step && !forward && !copy->bof())
                --from;
            if (from >= 1 && from <= copy->recordCount())
                scan = scanFrom(target, *copy, from, forward, pattern);
            copy->close();
        }
    } catch (const std::exception&) {
        // A recordset closed under the search: nothing is found in it.
    }
    if (!scan) {
        notFound();
        return;
    }
    setPanel1(target, localize::myLoadResString(1038) + text + QStringLiteral("..."));
    // Over a million rows: a job, while the window goes on (the scan reads a snapshot of
    // the rows). A newer search replaces it.
    auto shared = std::make_shared<viewer::TextScan>(std::move(*scan));
    jobs::Reports reports;
    reports.failed = [notFound](const base::Error&) { notFound(); };
    jobs::Runner::instance().start(
        QStringLiteral("find"),
        [shared, forward](jobs::Context&) -> std::optional<uint32_t> {
            const std::optional<size_t> hit = shared->first(forward);
            return hit ? std::optional<uint32_t>(shared->positionAt(*hit)) : std::nullopt;
        },
        [target, shared, notFound](std::optional<uint32_t> hit) {
            // Meanwhile the trace recordset may have been replaced (a filter applied,
            // another database opened): a row found in the old one means nothing in it.
            ado::Recordset* rs = traces();
            const long found = hit ? static_cast<long>(*hit) + 1 : 0;
            if (found > 0 && rs && rs->isOpen() && rs->sharedStore() == shared->store &&
                found <= rs->recordCount()) {
                setPanel1(target, QString());
                moveTo(target, *rs, found);
                return;
            }
            notFound();
        },
        std::move(reports));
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
      CancelButton(new QPushButton(QStringLiteral("Cancel"))),
      chkMatchCase(new QCheckBox(QStringLiteral("Match &case"))),
      chkRegularExpression(new QCheckBox(QStringLiteral("&Regular expression"))),
      cmdCount(new QPushButton(QStringLiteral("C&ount"))),
      lblCount(new QLabel()) {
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
    chkMatchCase->setObjectName(QStringLiteral("chkMatchCase"));
    chkRegularExpression->setObjectName(QStringLiteral("chkRegularExpression"));
    cmdCount->setObjectName(QStringLiteral("cmdCount"));
    cmdCount->setAutoDefault(false);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    // The count or a pattern's error in two lines at most, as wide as the dialog already is:
    // a long error neither widens nor lengthens the dialog (its whole text is the tip).
    lblCount->setWordWrap(true);
    lblCount->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    lblCount->setFixedHeight(2 * lblCount->fontMetrics().lineSpacing() + 2);
    lblCount->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* buttons = new QVBoxLayout();
    buttons->addWidget(cmdFindNext);
    buttons->addWidget(cmdCount);
    buttons->addWidget(CancelButton);
    buttons->addStretch();
    auto* options = new QHBoxLayout();
    options->addWidget(chkMatchCase);
    options->addWidget(chkRegularExpression);
    auto* layout = new QGridLayout(this);
    layout->addWidget(lblFindWhat, 0, 0);
    layout->addWidget(comboFindWhat, 0, 1);
    layout->addWidget(frmDirection, 1, 1);
    layout->addLayout(options, 2, 1);
    layout->addWidget(lblCount, 3, 1);
    layout->addLayout(buttons, 0, 2, 4, 1);
    setTabOrder(comboFindWhat, frmDirection);
    setTabOrder(frmDirection, chkMatchCase);
    setTabOrder(chkMatchCase, chkRegularExpression);
    setTabOrder(chkRegularExpression, cmdFindNext);
    setTabOrder(cmdFindNext, cmdCount);
    setTabOrder(cmdCount, CancelButton);
    comboFindWhat->setFocus();

    connect(cmdFindNext, &QPushButton::clicked, this, [this] { cmdFindNext_Click(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButton_Click(); });
    connect(comboFindWhat, &QComboBox::editTextChanged, this, [this] {
        comboFindWhat_Change();
        clearPatternError();
    });
    connect(cmdCount, &QPushButton::clicked, this, [this] { cmdCount_Click(); });
    for (QCheckBox* box : {chkMatchCase, chkRegularExpression})
        connect(box, &QCheckBox::toggled, this, [this] {
            gFindOptions() = {chkMatchCase->isChecked(), false, chkRegularExpression->isChecked()};
            blnFindNext = false;
            clearPatternError();
        });
}

void dlgFind::showPatternError(const QString& error) {
    patternError_ = true;
    const QString text = QCoreApplication::translate("dlgFind", "Invalid pattern: ") + error;
    lblCount->setText(text);
    lblCount->setToolTip(text);
}

void dlgFind::clearPatternError() {
    // Once the text (or an option) makes the pattern valid, its old error goes.
    if (!patternError_ || !viewer::TextPattern(comboFindWhat->currentText(), gFindOptions()).isValid())
        return;
    patternError_ = false;
    lblCount->clear();
    lblCount->setToolTip(QString());
}

void dlgFind::cmdCount_Click() {
    const QString text = comboFindWhat->currentText();
    const viewer::TextPattern pattern(text, gFindOptions());
    if (text.isEmpty()) {
        lblCount->clear();
        return;
    }
    if (!pattern.isValid()) {
        showPatternError(pattern.errorString());
        return;
    }
    patternError_ = false;
    lblCount->setToolTip(QString());
    std::shared_ptr<const viewer::TextScan> scan;
    try {
        if (ado::Recordset* rs = traces()) {
            const int traceColumn = rs->fieldIndex("Trace");
            if (traceColumn >= 0) {
                const std::vector<size_t> columns{static_cast<size_t>(traceColumn)};
                const auto count = static_cast<size_t>(rs->recordCount());
                const auto shown = shownPositions(target_, *rs);
                scan = std::make_shared<const viewer::TextScan>(
                    shown ? viewer::TextScan::ofPositions(*rs, *shown, columns, pattern)
                          : viewer::TextScan::of(*rs, 0, count, columns, pattern));
            }
        }
    } catch (const std::exception&) {
        // A recordset closed under the count: it holds no rows.
    }
    if (target_.grid)
        target_.grid->setFindHighlight(pattern);
    const auto show = [label = QPointer<QLabel>(lblCount)](size_t matches) {
        if (label)
            label->setText(matches == 1 ? QStringLiteral("1 row matches")
                                        : QStringLiteral("%1 rows match").arg(matches));
    };
    if (!scan) {
        show(0);
        return;
    }
    // A job, while the window goes on; a newer count replaces it.
    lblCount->setText(QStringLiteral("Counting..."));
    jobs::Reports reports;
    reports.failed = [label = QPointer<QLabel>(lblCount)](const base::Error& e) {
        if (label)
            label->setText(QString::fromStdString(e.description()));
    };
    jobs::Runner::instance().start(
        QStringLiteral("count"), [scan](jobs::Context&) { return scan->count(); }, show,
        std::move(reports));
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
    if (const viewer::TextPattern pattern(text, gFindOptions()); !pattern.isValid())
        showPatternError(pattern.errorString());
    searchTraces(target_, text,
                 optionDirectionUp->isChecked() ? ado::SearchDirection::Backward
                                                : ado::SearchDirection::Forward,
                 findNext);
}

// ---- the main window's side ----

void dlgFind::setTarget(const viewer::CommandTarget& target) {
    target_ = target;
}

void mnuFind_Click(const CommandTarget& target) {
    dlgFind& dialog = dlgFind::instance();
    dialog.setTarget(target);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
}

void myfindText(const CommandTarget& target, bool findNext) {
    if (!findNext) {
        mnuFind_Click(target);
        return;
    }
    const QString text = gFindText();
    if (text.isEmpty())
        return;
    searchTraces(target, text, ado::SearchDirection::Forward, true);
}

}  // namespace find

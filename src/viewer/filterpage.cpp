// viewer/filterpage.cpp — the Filters tab: its controls and layout, the kinds' condition
// and Apply Filter.
#include "viewer/filterpage.h"

#include "viewer/commands.h"
#include "viewer/filtertree.h"
#include "viewer/gridpage.h"
#include "viewer/mainstatusbar.h"

#include "applog/classlog.h"
#include "applog/procedure.h"
#include "localize/formregistry.h"
#include "strings/languagestate.h"
#include "tracedb/classdiags.h"
#include "tracedb/moddatabase.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <limits>

#include <algorithm>

namespace viewer {

FilterPage::FilterPage(GridPage& grid, std::function<void(ado::Recordset*)> show, QWidget* parent)
    : QWidget(parent),
      grid_(grid),
      show_(std::move(show)),
      lblTimeRange(new QLabel(this)),
      chkFrom(new QCheckBox(this)),
      dtFrom(new QDateTimeEdit(this)),
      chkTo(new QCheckBox(this)),
      dtTo(new QDateTimeEdit(this)),
      spinAround(new QSpinBox(this)),
      cmdAroundCurrentRow(new QPushButton(this)),
      cmdApplyFilter(new QPushButton(this)),
      cmdAddMacroTraceToFilter(new QPushButton(this)),
      tvUniqueTraces(new FilterTree(this)),
      cmdExpandAll(new QPushButton(QStringLiteral("+"), this)),
      cmdCollapseAll(new QPushButton(QStringLiteral("-"), this)),
      cmdSelectAllUniqueTraces(new QPushButton(this)),
      cmdClearAllUniqueTraces(new QPushButton(this)),
      chkBookmarkedOnly(new QCheckBox(this)) {
    connect(cmdApplyFilter, &QPushButton::clicked, this, [this] { cmdApplyFilter_Click(); });
    connect(cmdAddMacroTraceToFilter, &QPushButton::clicked, this,
            [this] { cmdAddMacroTraceToFilter_Click(); });
    connect(cmdExpandAll, &QPushButton::clicked, this, [this] { cmdExpandAll_Click(); });
    connect(cmdCollapseAll, &QPushButton::clicked, this, [this] { cmdCollapseAll_Click(); });
    connect(cmdSelectAllUniqueTraces, &QPushButton::clicked, this,
            [this] { cmdSelectAllUniqueTraces_Click(); });
    connect(cmdClearAllUniqueTraces, &QPushButton::clicked, this,
            [this] { cmdClearAllUniqueTraces_Click(); });
    cmdApplyFilter->setObjectName(QStringLiteral("cmdApplyFilter"));
    cmdAddMacroTraceToFilter->setObjectName(QStringLiteral("cmdAddMacroTraceToFilter"));
    cmdExpandAll->setObjectName(QStringLiteral("cmdExpandAll"));
    cmdCollapseAll->setObjectName(QStringLiteral("cmdCollapseAll"));
    cmdSelectAllUniqueTraces->setObjectName(QStringLiteral("cmdSelectAllUniqueTraces"));
    cmdClearAllUniqueTraces->setObjectName(QStringLiteral("cmdClearAllUniqueTraces"));
    chkBookmarkedOnly->setObjectName(QStringLiteral("chkBookmarkedOnly"));
    chkFrom->setObjectName(QStringLiteral("chkFrom"));
    chkTo->setObjectName(QStringLiteral("chkTo"));
    dtFrom->setObjectName(QStringLiteral("dtFrom"));
    dtTo->setObjectName(QStringLiteral("dtTo"));
    spinAround->setObjectName(QStringLiteral("spinAround"));
    cmdAroundCurrentRow->setObjectName(QStringLiteral("cmdAroundCurrentRow"));
    for (QDateTimeEdit* edit : {dtFrom, dtTo}) {
        // Jet's dates are plain calendar fields, shown as they are.
        edit->setTimeSpec(Qt::UTC);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        edit->setCalendarPopup(true);
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this] { timeRangeChanged(); });
    }
    for (QCheckBox* check : {chkFrom, chkTo})
        connect(check, &QCheckBox::toggled, this, [this] { timeRangeChanged(); });
    spinAround->setRange(1, 24 * 3600);
    spinAround->setValue(60);
    spinAround->setPrefix(QStringLiteral("\u00B1 "));
    connect(cmdAroundCurrentRow, &QPushButton::clicked, this, [this] { cmdAroundCurrentRow_Click(); });
}

void FilterPage::layOut(double pw, double ph) {
    const auto clamp0 = [](double v) { return std::max(0.0, v); };
    const auto px = [this](double twips) { return viewer::px(*this, twips); };
    cmdApplyFilter->setGeometry(px(120), px(60), px(1875), px(435));
    cmdAddMacroTraceToFilter->setGeometry(px(2100), px(60), px(4035), px(435));
    chkBookmarkedOnly->setGeometry(px(6240), px(60), px(3200), px(435));
    const double rangeTop = 600;
    lblTimeRange->setGeometry(px(120), px(rangeTop), px(1300), px(375));
    chkFrom->setGeometry(px(1440), px(rangeTop), px(900), px(375));
    dtFrom->setGeometry(px(2340), px(rangeTop), px(2700), px(375));
    chkTo->setGeometry(px(5160), px(rangeTop), px(700), px(375));
    dtTo->setGeometry(px(5860), px(rangeTop), px(2700), px(375));
    spinAround->setGeometry(px(8700), px(rangeTop), px(1500), px(375));
    cmdAroundCurrentRow->setGeometry(px(10260), px(rangeTop), px(3400), px(375));
    const double treeTop = rangeTop + 480;
    const double treeHeight = clamp0(ph - treeTop - 315 - 180);
    tvUniqueTraces->setGeometry(px(120), px(treeTop), px(clamp0(pw - 240)), px(treeHeight));
    const double buttonsTop = treeTop + treeHeight + 60;
    cmdExpandAll->setGeometry(px(180), px(buttonsTop), px(315), px(315));
    cmdCollapseAll->setGeometry(px(540), px(buttonsTop), px(315), px(315));
    cmdSelectAllUniqueTraces->setGeometry(px(960), px(buttonsTop), px(1695), px(315));
    cmdClearAllUniqueTraces->setGeometry(px(2760), px(buttonsTop), px(1755), px(315));
}

void FilterPage::retranslate() {
    using localize::myLoadResString;
    cmdApplyFilter->setText(myLoadResString(1017));
    cmdAddMacroTraceToFilter->setText(myLoadResString(1014));
    cmdSelectAllUniqueTraces->setText(myLoadResString(1039));
    cmdClearAllUniqueTraces->setText(myLoadResString(1021));
    chkBookmarkedOnly->setText(tr("Bookmarked rows only"));
    lblTimeRange->setText(tr("Time range:"));
    chkFrom->setText(tr("From"));
    chkTo->setText(tr("To"));
    spinAround->setSuffix(tr(" s"));
    cmdAroundCurrentRow->setText(tr("Around the current row"));
}

void FilterPage::timeRangeChanged() {
    // A box ticked before the edits hold a moment of the rows starts at the current row's.
    if ((chkFrom->isChecked() || chkTo->isChecked()) && !momentsSet_) {
        const QDateTime current = grid_.currentRowDate();
        if (current.isValid()) {
            momentsSet_ = true;
            const QSignalBlocker a(dtFrom), b(dtTo);
            dtFrom->setDateTime(current);
            dtTo->setDateTime(current);
        }
    }
    if (!chkFrom->isChecked() && !chkTo->isChecked()) {
        grid_.setTimeRange(std::nullopt);
        return;
    }
    TimeRange range{-std::numeric_limits<double>::infinity(),
                    std::numeric_limits<double>::infinity()};
    if (chkFrom->isChecked())
        range.from = jetDaysOf(dtFrom->dateTime());
    // The edits show whole seconds: "To" takes in the whole of its second.
    if (chkTo->isChecked())
        range.to = jetDaysOf(dtTo->dateTime().addMSecs(999));
    grid_.setTimeRange(range);
}

void FilterPage::cmdAroundCurrentRow_Click() {
    const QDateTime current = grid_.currentRowDate();
    if (!current.isValid())
        return;
    momentsSet_ = true;
    {
        const QSignalBlocker a(dtFrom), b(dtTo), c(chkFrom), d(chkTo);
        dtFrom->setDateTime(current.addSecs(-spinAround->value()));
        dtTo->setDateTime(current.addSecs(spinAround->value()));
        chkFrom->setChecked(true);
        chkTo->setChecked(true);
    }
    timeRangeChanged();
}

void FilterPage::populateUniqueTracesTreeview() {
    tvUniqueTraces->populate();
}

void FilterPage::tvUniqueTraces_NodeCheck(QTreeWidgetItem* Node) {
    tvUniqueTraces->nodeChecked(Node);
}

QString FilterPage::constructFilters() {
    QString filter;
    bool allSelected = true;
    for (const tracedb::UniqueTrace& kind : tracedb::gUniqueTraces()) {
        if (kind.selected) {
            if (!filter.isEmpty())
                filter += QStringLiteral(" OR ");
            // The key is written as an SQL string literal: its quotes doubled.
            QString key = kind.jolIndex;
            key.replace(QLatin1Char('\''), QStringLiteral("''"));
            filter += QStringLiteral(" ( jolIndex = '") + key + QStringLiteral("' ) ");
        } else {
            allSelected = false;
        }
    }
    const QString result = allSelected ? QStringLiteral("-1") : filter;
    applog::gLog().log(QStringLiteral("WHERE ") + result, applog::kVerInfo,
                       QStringLiteral("[frmMain]constructFilters"));
    return result;
}

void FilterPage::cmdApplyFilter_Click() {
    grid_.setBookmarkedOnly(chkBookmarkedOnly->isChecked());
    const QString filter = constructFilters();
    const QString where =
        filter.isEmpty() ? QStringLiteral("WHERE -1 = 1") : QStringLiteral("WHERE ") + filter;
    tracedb::openDiagRecordset(where);
    if (show_)
        show_(tracedb::gDiags() ? &tracedb::gDiags()->rsDiags : nullptr);
}

void FilterPage::cmdSelectAllUniqueTraces_Click() {
    tvUniqueTraces->setEveryFlag(true);
}

void FilterPage::cmdClearAllUniqueTraces_Click() {
    tvUniqueTraces->setEveryFlag(false);
}

void FilterPage::cmdExpandAll_Click() {
    tvUniqueTraces->expandAllNodes();
}

void FilterPage::cmdCollapseAll_Click() {
    tvUniqueTraces->collapseAllNodes();
}

void FilterPage::cmdAddMacroTraceToFilter_Click() {
    // The picker works on the tree and the flags directly; the grid is not reloaded.
    if (windowCommands().addMacroTraces)
        windowCommands().addMacroTraces(filterTree());
}

}  // namespace viewer

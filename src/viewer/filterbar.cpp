// viewer/filterbar.cpp — the text filter's controls.
#include "viewer/filterbar.h"

#include "strings/languagestate.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

namespace viewer {

namespace {

// The pause after the last keystroke before the rows are filtered again.
constexpr int kTypingPauseMs = 250;
// Texts kept in the history, newest first.
constexpr int kHistory = 20;
// The column choice's data for "every column".
const QString kAllColumns = QStringLiteral("*");

// A toggle with its key (Alt and a letter, shown in its tip): pressed in and coloured while
// it is on, so that its state shows at a glance and not only in the style's subtle shading.
QToolButton* toggle(const QString& text, Qt::Key key, const QString& name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setCheckable(true);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::TabFocus);
    b->setShortcut(QKeySequence(Qt::ALT | key));
    b->setStyleSheet(QStringLiteral(
        "QToolButton:checked { background: palette(highlight); color: palette(highlighted-text);"
        " font-weight: bold; border: 1px solid palette(dark); border-radius: 3px; }"));
    QObject::connect(b, &QToolButton::toggled, b, [b] { FilterBar::showToggleState(b); });
    return b;
}

}  // namespace

void FilterBar::showToggleState(QToolButton* b) {
    // "Match case (Alt+C): on".
    b->setToolTip(QStringLiteral("%1 (%2): %3")
                      .arg(b->property("tip").toString(),
                           b->shortcut().toString(QKeySequence::NativeText),
                           b->isChecked() ? tr("on") : tr("off")));
}

FilterBar::FilterBar(QWidget* parent)
    : QWidget(parent),
      text_(new QComboBox(this)),
      column_(new QComboBox(this)),
      matchCase_(toggle(QStringLiteral("Aa"), Qt::Key_C, QStringLiteral("filterMatchCase"), this)),
      wholeWord_(toggle(QStringLiteral("W"), Qt::Key_W, QStringLiteral("filterWholeWord"), this)),
      regex_(toggle(QStringLiteral(".*"), Qt::Key_R, QStringLiteral("filterRegex"), this)),
      label_(new QLabel(this)),
      count_(new QLabel(this)),
      pause_(new QTimer(this)) {
    setObjectName(QStringLiteral("filterBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    text_->setEditable(true);
    text_->setInsertPolicy(QComboBox::NoInsert);
    text_->setMaxCount(kHistory);
    text_->setObjectName(QStringLiteral("filterText"));
    text_->lineEdit()->setClearButtonEnabled(true);
    // The keys reach the combo box (its line edit's focus proxy), which hands them to the
    // line edit without its event filters: Escape and Enter are taken from both.
    text_->installEventFilter(this);
    text_->lineEdit()->installEventFilter(this);
    text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    label_->setBuddy(text_);
    column_->setObjectName(QStringLiteral("filterColumn"));
    count_->setObjectName(QStringLiteral("filterCount"));
    // As wide as the widest count of a million-row file: a count that grows or shrinks
    // moves nothing beside it.
    count_->setMinimumWidth(
        count_->fontMetrics().horizontalAdvance(QStringLiteral("00,000,000 of 00,000,000 rows")));
    count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(label_);
    layout->addWidget(text_, 1);
    layout->addWidget(column_);
    layout->addWidget(matchCase_);
    layout->addWidget(wholeWord_);
    layout->addWidget(regex_);
    layout->addWidget(count_);
    retranslate();

    pause_->setSingleShot(true);
    pause_->setInterval(kTypingPauseMs);
    connect(pause_, &QTimer::timeout, this, [this] { apply(); });
    connect(text_, &QComboBox::editTextChanged, this, [this] { edited(); });
    connect(column_, &QComboBox::currentIndexChanged, this, [this] { apply(); });
    for (QToolButton* b : {matchCase_, wholeWord_, regex_})
        connect(b, &QToolButton::toggled, this, [this] { apply(); });
}

void FilterBar::setChangedHandler(std::function<void()> handler) {
    changed_ = std::move(handler);
}

TextPattern FilterBar::pattern() const {
    return TextPattern(text_->currentText(),
                       {matchCase_->isChecked(), wholeWord_->isChecked(), regex_->isChecked()});
}

QStringList FilterBar::fields() const {
    const QString field = column_->currentData().toString();
    return field == kAllColumns ? QStringList{} : QStringList{field};
}

void FilterBar::setColumns(const QList<std::pair<QString, QString>>& columns) {
    const QString chosen = column_->currentData().toString();
    const QSignalBlocker quiet(column_);
    column_->clear();
    // The trace text first: the column users filter by.
    columns_ = columns;
    column_->addItem(localize::myLoadResString(1056), QStringLiteral("Trace"));
    for (const auto& [field, caption] : columns)
        if (field != QLatin1String("Trace"))
            column_->addItem(caption, field);
    column_->addItem(tr("All columns"), kAllColumns);
    const int at = column_->findData(chosen.isEmpty() ? QStringLiteral("Trace") : chosen);
    column_->setCurrentIndex(at >= 0 ? at : 0);
}

void FilterBar::setText(const QString& text) {
    text_->setEditText(text);
    apply(true);
}

void FilterBar::clear() {
    setText(QString());
}

QString FilterBar::text() const {
    return text_->currentText();
}

void FilterBar::setCount(const QString& text) {
    count_->setText(text);
}

void FilterBar::edited() {
    // Invalid at once, filtered after the pause.
    const TextPattern p = pattern();
    text_->lineEdit()->setStyleSheet(
        p.isValid() ? QString()
                    : QStringLiteral("QLineEdit { background: #ffb0b0; color: black; }"));
    text_->setToolTip(p.isValid() ? QString() : p.errorString());
    pause_->start();
}

void FilterBar::apply(bool remember) {
    const TextPattern p = pattern();
    edited();
    pause_->stop();
    if (remember && !p.isEmpty() && p.isValid()) {
        // The history: newest first, each text once.
        const QString text = p.text();
        const QSignalBlocker quiet(text_);
        const int old = text_->findText(text);
        if (old >= 0)
            text_->removeItem(old);
        text_->insertItem(0, text);
        text_->setCurrentIndex(0);
        text_->setEditText(text);
    }
    if (p == applied_ && fields() == appliedFields_)
        return;
    applied_ = p;
    appliedFields_ = fields();
    if (changed_)
        changed_();
}

void FilterBar::retranslate() {
    label_->setText(tr("Filter:"));
    text_->lineEdit()->setPlaceholderText(tr("Filter rows by text"));
    column_->setToolTip(tr("The column the filter looks in"));
    matchCase_->setProperty("tip", tr("Match case"));
    wholeWord_->setProperty("tip", tr("Whole word"));
    regex_->setProperty("tip", tr("Regular expression"));
    for (QToolButton* b : {matchCase_, wholeWord_, regex_})
        showToggleState(b);
    setColumns(columns_);
}

void FilterBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

bool FilterBar::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == text_ || watched == text_->lineEdit()) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            clear();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            apply(true);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace viewer

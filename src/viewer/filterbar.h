// viewer/filterbar.h — the text filter's bar above the grid: the text (with the history
// of texts filtered by), the column it looks in (Diagnostic, the trace text, by default;
// any other column, or all of them), and the toggles Match case, Whole word and Regular
// expression. What the user types takes effect a moment after the typing stops; Escape
// or the box's clear button removes the filter. An invalid regular expression is shown
// as invalid (the box in red, the error as its tip) and filters nothing.
//
// Its labels come from the translation table of the language and follow a change of it.
#pragma once

#include "viewer/textpattern.h"

#include <QCoreApplication>
#include <QStringList>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QTimer;
class QToolButton;

namespace viewer {

class FilterBar : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(FilterBar)

  public:
    explicit FilterBar(QWidget* parent = nullptr);

    // Called when the pattern or the columns changed (after the typing pause).
    void setChangedHandler(std::function<void()> handler);
    TextPattern pattern() const;
    // The fields to look in; empty: every column.
    QStringList fields() const;
    // The grid's columns, as (field, caption), for the column choice.
    void setColumns(const QList<std::pair<QString, QString>>& columns);
    // Sets the text (and applies it at once), for the context menu and tests.
    void setText(const QString& text);
    void clear();
    QString text() const;
    // The filter's "N of M rows" beside the box.
    void setCount(const QString& text);

    // A toggle's tip: what it does, its key and whether it is on.
    static void showToggleState(QToolButton* toggle);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void retranslate();
    void edited();
    // REMEMBER: the text goes into the history (Enter, or a text set from outside).
    void apply(bool remember = false);

    QComboBox* const text_;
    QComboBox* const column_;
    QToolButton* const matchCase_;
    QToolButton* const wholeWord_;
    QToolButton* const regex_;
    QLabel* const label_;
    QLabel* const count_;
    QTimer* const pause_;
    std::function<void()> changed_;
    TextPattern applied_;
    QStringList appliedFields_;
    QList<std::pair<QString, QString>> columns_;  // as last set, for a change of language
};

}  // namespace viewer

// viewer/conditionchips.h — the row above the grid that shows each condition of the time
// range and the value filters as a chip with its wording; the chip's button takes that
// condition away. The row is hidden while there is no condition.
#pragma once

#include <QCoreApplication>
#include <QStringList>
#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace viewer {

class ConditionChips : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(ConditionChips)

  public:
    explicit ConditionChips(QWidget* parent = nullptr);

    // One chip per text, in order; REMOVE is called with the index of the chip whose button
    // was pressed.
    void setChips(const QStringList& texts);
    void setRemoveHandler(std::function<void(int index)> remove) { remove_ = std::move(remove); }
    const QStringList& chips() const { return texts_; }
    // Presses the button of chip INDEX (the keyboard's way and the tests').
    void removeChip(int index);

  private:
    QHBoxLayout* const layout_;
    QStringList texts_;
    std::function<void(int)> remove_;
};

}  // namespace viewer

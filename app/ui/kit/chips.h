// Chips: a rounded label button, and a row of them where one choice is selected.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <vector>


namespace vora {

class FlowLayout;

// A rounded label chip; a selected chip is filled with the primary colour.
class Chip : public QAbstractButton {
  Q_OBJECT

 public:
  explicit Chip(QWidget* parent = nullptr);

  bool selected() const { return selected_; }
  // Fades the fill to the new colours over 200 ms.
  void setSelected(bool selected);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QColor fillFor(bool selected) const;

  bool selected_ = false;
  QColor fill_;
  QVariantAnimation fade_;
};

// A row of chips, 8 px apart and packed to the left, wrapping onto more rows when narrow; clicking one calls `onChoose` with its
// index. Which chip shows selected is the owner's call (`select`), so the row always shows
// what the state holds.
class ChoiceChips : public QWidget {
  Q_OBJECT

 public:
  explicit ChoiceChips(std::function<void(int)> onChoose, QWidget* parent = nullptr);

  // Appends a chip named `objectName`; the owner sets its text (or binds it).
  Chip* add(const QString& objectName);
  // Selects the chip at `index`, or none for an index out of range.
  void select(int index);
  const std::vector<Chip*>& chips() const { return chips_; }

 protected:
  bool event(QEvent* event) override;

 private:
  std::function<void(int)> onChoose_;
  FlowLayout* row_;
  std::vector<Chip*> chips_;
};

}  // namespace vora

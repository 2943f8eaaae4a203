// The tip chooser: the tip choices as chips and an "Other amount" field. Every choice goes
// through the state's setTip, then `onChanged` runs.
#pragma once

#include <QWidget>

#include <functional>
#include <vector>

class QLineEdit;

namespace vora {

class Screen;
class Chip;
class ChoiceChips;

class TipChoices : public QWidget {
  Q_OBJECT

 public:
  TipChoices(Screen& owner, std::function<void()> onChanged = {}, QWidget* parent = nullptr);

  const std::vector<Chip*>& chips() const;
  QLineEdit* otherAmount() const { return other_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void refresh();
  void chose(double usd);

  Screen& owner_;
  std::function<void()> onChanged_;
  ChoiceChips* chips_;
  QLineEdit* other_;
};

}  // namespace vora

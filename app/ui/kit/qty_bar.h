// The quantity bar: chips for the preset quantities up to a maximum, and a "Quantity" field.
// Every new quantity is reported once.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

class QLineEdit;

namespace vora {

class ChoiceChips;
class Screen;

// The quantity a wish of `n` gives under `max`: 1 for n of 0 or less, else the smaller of n and max.
int64_t boundedQuantity(int64_t n, int64_t max);
// The trimmed text as a whole number, or nothing when it is not one.
std::optional<int64_t> wholeNumberOf(std::string_view text);

class QtyBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int64_t kPresets[] = {1, 10, 100, 1000, 10000, 100000};

  QtyBar(Screen& owner, int64_t max, std::function<void(int64_t)> onChange, QWidget* parent = nullptr);

  int64_t quantity() const { return quantity_; }
  QLineEdit* field() const { return field_; }
  ChoiceChips* chips() const { return chips_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void apply(int64_t n, bool fromChip);

  int64_t max_;
  std::function<void(int64_t)> onChange_;
  int64_t quantity_ = 1;
  int presetCount_ = 0;
  ChoiceChips* chips_;
  QLineEdit* field_;
};

}  // namespace vora

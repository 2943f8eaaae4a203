/*
 * Keeps a quantity between 1 and a maximum, chosen either with preset chips or by typing. Both
 * paths go through apply. It clamps the value, rewrites the field when the value came from a chip
 * or had to change, and selects the matching chip or none. It calls onChange only when the
 * quantity differs from the last one.
 */
#include "app/ui/kit/qty_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>

#include "app/core/text.h"
#include "app/ui/kit/chips.h"
#include "app/ui/screen.h"
#include "app/ui/theme.h"

namespace vora {

namespace {

inline constexpr Text kQuantity{"ចំនួន", "Quantity"};

}  // namespace

// For example, with max 50: -3 and 0 give 1, 70 gives 50, and 20 gives 20.
int64_t boundedQuantity(int64_t n, int64_t max) { return n <= 0 ? 1 : std::min(n, max); }

std::optional<int64_t> wholeNumberOf(std::string_view text) {
  const std::string trimmed = text::trim(text);
  if (trimmed.empty()) return std::nullopt;
  int64_t n = 0;
  const char* end = trimmed.data() + trimmed.size();
  const auto [ptr, ec] = std::from_chars(trimmed.data(), end, n);
  // Trailing characters such as "12a", or a value beyond int64, give nothing, so the typed text
  // stays and the quantity is unchanged.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return n;
}

QtyBar::QtyBar(Screen& owner, int64_t max, std::function<void(int64_t)> onChange, QWidget* parent)
    : QWidget(parent), max_(std::max<int64_t>(1, max)), onChange_(std::move(onChange)) {
  setObjectName(QStringLiteral("qty_bar"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  chips_ = new ChoiceChips([this](int i) { apply(kPresets[i], true); }, this);
  for (int64_t preset : kPresets) {
    // kPresets ascend, so the first one above max ends the list; max_ is at least 1, so the chip
    // for 1 is always added.
    if (preset > max_) break;
    chips_->add(QStringLiteral("qty_%1").arg(preset))->setText(QString::number(preset));
    ++presetCount_;
  }
  chips_->select(0);

  auto* label = new QLabel(this);
  owner.bindText(label, kQuantity);
  field_ = new QLineEdit(QStringLiteral("1"), this);
  field_->setObjectName(QStringLiteral("qty_field"));
  field_->setInputMethodHints(Qt::ImhDigitsOnly);
  label->setBuddy(field_);
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& typed) {
    if (const auto n = wholeNumberOf(typed.toStdString())) apply(*n, false);
  });
  column->addWidget(chips_);
  column->addWidget(label);
  column->addWidget(field_);
}

void QtyBar::apply(int64_t n, bool fromChip) {
  const int64_t q = boundedQuantity(n, max_);
  // Typed text that is already in range is left alone, so the cursor does not jump while the user
  // types.
  if (fromChip || q != n) {
    const QString shown = QString::number(q);
    if (field_->text() != shown) {
      field_->setText(shown);
      field_->setCursorPosition(static_cast<int>(shown.size()));
    }
  }
  int selected = -1;
  for (int i = 0; i < presetCount_; ++i) {
    if (kPresets[i] == q) selected = i;
  }
  chips_->select(selected);
  if (q == quantity_) return;
  quantity_ = q;
  if (onChange_) onChange_(q);
}

bool QtyBar::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora

// A message block for empty, waiting and error states: a gold icon, the message, an optional
// detail line and an optional filled button.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "app/l10n/l10n.h"
#include "app/ui/icons.h"

class QLabel;
class QPushButton;

namespace vora {

class Status : public QWidget {
  Q_OBJECT

 public:
  // The button shows only when both a label and an action are given.
  Status(Icon icon, Text message, std::optional<Text> detail = std::nullopt,
         std::optional<Text> buttonLabel = std::nullopt, std::function<void()> action = {},
         QWidget* parent = nullptr);
  void retranslate(const AppLocalizations& l10n);
  QPushButton* button() const { return button_; }

 protected:
  bool event(QEvent* event) override;

 private:
  Text message_;
  std::optional<Text> detail_;
  std::optional<Text> buttonLabel_;
  QLabel* messageLabel_;
  QLabel* detailLabel_ = nullptr;
  QPushButton* button_ = nullptr;
};

}  // namespace vora

// Money as the app shows it: "$3.50", "$3.50 · ៛14350", and "label  $3.50" lines.
#pragma once

#include <QLabel>

#include <optional>

#include "app/l10n/l10n.h"
#include "app/ui/paragraph.h"

namespace vora {

class Screen;

namespace kit {

// "$" and two decimals.
QString usdText(double usd);
// The dollars, " · ", and the riel.
QString usdKhrText(double usd);

// A label showing an amount in dollars and riel ($ · ៛), or in dollars only, selectable.
class MoneyLabel : public Paragraph {
  Q_OBJECT

 public:
  enum class Shows { usdAndKhr, usd };
  explicit MoneyLabel(Shows shows = Shows::usdAndKhr, QWidget* parent = nullptr);
  void setUsd(double usd);
  std::optional<double> usd() const { return usd_; }

 private:
  Shows shows_;
  std::optional<double> usd_;
};

// One line of a bill: the label, two spaces and the amount ("Food  $4.00"), in dollars unless
// told to add the riel ("Total  $4.00 · ៛16400").
class AmountLine : public Paragraph {
  Q_OBJECT

 public:
  AmountLine(Screen& owner, Text label, QWidget* parent = nullptr,
             MoneyLabel::Shows shows = MoneyLabel::Shows::usd);
  void setUsd(double usd);

 private:
  void show(const AppLocalizations& l10n);

  Screen& owner_;
  Text label_;
  MoneyLabel::Shows shows_;
  double usd_ = 0;
};

}  // namespace kit
}  // namespace vora

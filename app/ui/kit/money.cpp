/*
 * Formats dollar amounts as text: two free functions build it, MoneyLabel shows an amount in one
 * of two forms, and AmountLine puts a localized label before the amount and redraws whenever its
 * owning screen rebuilds.
 */
#include "app/ui/kit/money.h"

#include "app/market/market_config.h"
#include "app/ui/screen.h"

namespace vora::kit {

QString usdText(double usd) { return QString::fromStdString(moneyUsd(usd)); }

QString usdKhrText(double usd) {
  return usdText(usd) + QStringLiteral(" · ") + QString::fromStdString(moneyKhr(usd));
}

MoneyLabel::MoneyLabel(Shows shows, QWidget* parent) : Paragraph(parent), shows_(shows) {
  setWordWrap(false);
  setSelectableOnPress();
}

void MoneyLabel::setUsd(double usd) {
  usd_ = usd;
  setText(shows_ == Shows::usd ? usdText(usd) : usdKhrText(usd));
}

AmountLine::AmountLine(Screen& owner, Text label, QWidget* parent, MoneyLabel::Shows shows)
    : Paragraph(parent), owner_(owner), label_(label), shows_(shows) {
  setWordWrap(false);
  // A language switch repaints through this callback with the kept amount, which stays 0 until
  // setUsd is first called.
  owner.onRebuild(this, [this](const AppLocalizations& l10n) { show(l10n); });
}

void AmountLine::setUsd(double usd) {
  usd_ = usd;
  show(owner_.l10n());
}

void AmountLine::show(const AppLocalizations& l10n) {
  setText(l10n.text(label_) + QStringLiteral("  ") +
          (shows_ == MoneyLabel::Shows::usd ? usdText(usd_) : usdKhrText(usd_)));
}

}  // namespace vora::kit

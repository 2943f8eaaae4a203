// The bargain panel of a ride or delivery chat: the bids so far, the agreed price, the pending
// offer, and the field and buttons to propose, counter, allow or end.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "app/core/chat_kinds.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vora {

namespace kit {
class AmountLine;
}

class Screen;

class FareNegotiate : public QWidget {
  Q_OBJECT

 public:
  struct Actions {
    std::function<void(double usd, FareSide side)> onAsk;
    std::function<void(double usd)> onAllow;
    std::function<void()> onEnd;
  };

  FareNegotiate(Screen& owner, std::string fareKey, double appUsd, Actions actions,
                QWidget* parent = nullptr);

  QLineEdit* field() const { return field_; }
  QPushButton* proposeButton() const { return propose_; }
  QPushButton* allowButton() const { return allow_; }
  QPushButton* endButton() const { return end_; }
  // The texts of the bid lines, oldest first.
  QStringList bidLines() const;

 private:
  void refresh();
  void propose();
  void allow();
  void end();

  Screen& owner_;
  std::string key_;
  double appUsd_;
  Actions actions_;
  QVBoxLayout* bids_;
  kit::AmountLine* agreed_;
  QLabel* pending_;
  QLabel* ended_;
  QLineEdit* field_;
  QPushButton* propose_;
  QPushButton* allow_;
  QPushButton* end_;
  QLabel* ownPending_;
  QLabel* theirOffer_;
};

// "Driver" or "Customer" in the language of `l10n`.
QString fareSideName(const class AppLocalizations& l10n, FareSide side);
// "Driver proposes $5.00. The app price applies until the other side allows it."
QString proposalText(const class AppLocalizations& l10n, FareSide side, double usd);

}  // namespace vora

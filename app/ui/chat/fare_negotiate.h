// The bargain panel of a ride or delivery chat: the bids so far, the agreed price, the pending
// offer, and the field and buttons to propose, counter, allow or end. What a bargain not yet
// begun does not show (the lines, Allow, End) is made when it first shows: most panels are
// opened on offers nobody has bargained over.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "app/core/chat_kinds.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vora {

namespace kit {
class AmountLine;
class Button;
class FieldBox;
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

  // When its price field is made: with the panel, or when first used (a panel among many, on
  // offers mostly not bargained over).
  enum class FieldMade { now, whenUsed };

  // What the panel does it records on the state; `actions` are told after.
  FareNegotiate(Screen& owner, std::string fareKey, double appUsd, Actions actions,
                QWidget* parent = nullptr, FieldMade made = FieldMade::now);

  // Shows the bargain kept under `fareKey` for the app price `appUsd` instead; a draft in the
  // field stays.
  void retarget(std::string fareKey, double appUsd);

  // The price field, made now if it was not.
  QLineEdit* field();
  kit::Button* proposeButton() const { return propose_; }
  // Null until they first show.
  kit::Button* allowButton() const { return allow_; }
  kit::Button* endButton() const { return end_; }
  // The texts of the bid lines, oldest first.
  QStringList bidLines() const;

 protected:
  bool event(QEvent* event) override;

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
  QVBoxLayout* above_;  // the agreed price, then the pending and ended lines
  QHBoxLayout* row_;    // the field, Propose, Allow and End
  QVBoxLayout* below_;  // the own-pending and their-offer lines
  kit::AmountLine* agreed_ = nullptr;
  QLabel* pending_ = nullptr;
  QLabel* ended_ = nullptr;
  kit::FieldBox* field_;
  kit::Button* propose_;
  kit::Button* allow_ = nullptr;
  kit::Button* end_ = nullptr;
  QLabel* ownPending_ = nullptr;
  QLabel* theirOffer_ = nullptr;
};

// "Driver" or "Customer" in the language of `l10n`.
QString fareSideName(const class AppLocalizations& l10n, FareSide side);
// "Driver proposes $5.00. The app price applies until the other side allows it."
QString proposalText(const class AppLocalizations& l10n, FareSide side, double usd);

}  // namespace vora

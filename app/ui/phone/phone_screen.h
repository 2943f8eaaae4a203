// The phone page: the own number to copy, dialling by pasted number or name (with choices when a
// name fits several people), the call in progress, the fault line, contacts and recent calls.
#pragma once

#include <optional>
#include <vector>

#include <QCoroTask>

#include "app/core/records.h"
#include "app/l10n/locale_code.h"
#include "app/phone/phone_numbers.h"
#include "app/ui/page.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vora {

class Handset;
namespace kit {
class ListCard;
}
class LiveCall;

class PhoneScreen : public Page {
  Q_OBJECT

 public:
  explicit PhoneScreen(AppContext& ctx, QWidget* parent = nullptr);

  // Calls `chosen`, or without one, whoever the dial field's text resolves to: several people
  // become the choices, nobody the "unreachable" note.
  QCoro::Task<> place(std::optional<PhoneAddress> chosen = std::nullopt);

  const std::vector<PhoneAddress>& choices() const { return choices_; }

 protected:
  void refresh() override;

 private:
  QWidget* buildNumberCard();
  void refreshCall();
  void refreshLists();
  void showChoices();
  void copyNumber();

  Handset& handset_;
  QLabel* wireLine_;
  QLabel* card_;
  QPushButton* copy_;
  LiveCall* live_;
  QLabel* fault_;
  QLineEdit* dial_;
  QPushButton* call_;
  kit::ListCard* choiceList_;
  kit::ListCard* contacts_;
  QLabel* recentTitle_;
  kit::ListCard* recent_;

  std::vector<PhoneAddress> choices_;
  bool lookupUnreachable_ = false;
};

// Adds the phone screen to the routes.
void addPhoneScreens(RouteTable& routes);

}  // namespace vora

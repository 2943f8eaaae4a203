// Where every purchase ends: what is paid (the partner coming, the amount, the booking or the
// cart's lines, the fee, the tip, the note, the rail) beside the payment code and "I have paid".
// The code and the confirmation are the flow's; this screen shows them and asks the questions.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/pay/pay_flow.h"
#include "app/ui/icons.h"
#include "app/ui/page.h"

class QDialog;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace vora {

class ChoiceChips;
class PartnerCard;
class QrView;
class RouteTable;
class Status;
class TipChoices;
class TrafficMinutes;
class TwoColumns;
namespace kit {
class AmountLine;
class Button;
class NoteBox;
}

class PayScreen : public Page {
  Q_OBJECT

 public:
  explicit PayScreen(AppContext& ctx, PayFlow::Timing timing = {}, QWidget* parent = nullptr);

  PayFlow& flow() { return *flow_; }
  // The open tip question or receipt, if any.
  QDialog* tipQuestion() const { return tipQuestion_; }
  QDialog* receipt() const { return receipt_; }
  // The pane beside the details: a status, or the code.
  QWidget* currentPane() const;

 protected:
  void refresh() override;

 private:
  QWidget* buildDetails();
  QWidget* buildPane();
  void buildBookingLines();
  void buildCartLines();
  Status* statusPane(Status*& pane, const char* name, Icon icon, Text message,
                     std::optional<Text> detail = std::nullopt, std::optional<Text> button = std::nullopt,
                     std::function<void()> action = {});
  void showPane();
  void fillCodePane();
  // The red line saying the payment is not recorded, made on first use.
  QLabel* notRecordedLine();
  void showOnly(QWidget* pane);
  void refreshBooking();
  void refreshCart();
  void refreshPartner();
  void paid();
  void askForTip();
  void record();
  void showReceipt();
  // The Talk room; `onOrder` backs its Order button, shown once a price is agreed there.
  void openTalk(const std::string& room, std::optional<std::string> fareKey, double appUsd,
                std::function<void()> onOrder = {});
  QString hint() const;

  PayFlow* flow_;
  TwoColumns* columns_ = nullptr;
  bool recording_ = false;

  // details
  QVBoxLayout* partnerHolder_ = nullptr;
  PartnerCard* partner_ = nullptr;
  kit::AmountLine* amount_ = nullptr;
  QVBoxLayout* purchaseHolder_ = nullptr;
  QWidget* bookingBox_ = nullptr;
  QLabel* bookingTitle_ = nullptr;
  kit::AmountLine* bookingAppPrice_ = nullptr;
  kit::AmountLine* agreedPrice_ = nullptr;
  QLabel* bookingProof_ = nullptr;
  kit::Button* bookingTalk_ = nullptr;
  QWidget* cartBox_ = nullptr;
  kit::AmountLine* food_ = nullptr;
  kit::AmountLine* delivery_ = nullptr;
  kit::AmountLine* deliveryAppPrice_ = nullptr;
  QLabel* deliveryProof_ = nullptr;
  kit::Button* cartTalk_ = nullptr;
  QVBoxLayout* minutesHolder_ = nullptr;
  TrafficMinutes* minutes_ = nullptr;
  std::string minutesKitchen_;
  kit::AmountLine* fee_ = nullptr;
  QVBoxLayout* tipsHolder_ = nullptr;
  TipChoices* tips_ = nullptr;
  kit::NoteBox* note_ = nullptr;
  ChoiceChips* rails_ = nullptr;

  // the code side
  QWidget* pane_ = nullptr;
  QStackedLayout* panes_ = nullptr;
  Status* emptyPane_ = nullptr;
  Status* loadingPane_ = nullptr;
  Status* amountErrorPane_ = nullptr;
  Status* codeErrorPane_ = nullptr;
  QWidget* codePane_ = nullptr;
  QLabel* scanTitle_ = nullptr;
  QrView* code_ = nullptr;
  QLabel* hint_ = nullptr;
  QLabel* notRecorded_ = nullptr;
  kit::Button* paidButton_ = nullptr;

  QDialog* tipQuestion_ = nullptr;
  kit::Button* addTip_ = nullptr;
  QDialog* receipt_ = nullptr;
};

// Pays for `booking`: it becomes the purchase, in place of the cart, and the pay screen opens.
void payFor(AppContext& ctx, Booking booking);

// The pay screen, behind route::Pay.
void addPayScreens(RouteTable& routes);

}  // namespace vora

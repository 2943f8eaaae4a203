// Every way in on one scrolling page, fastest first: face and passkey, e-mail, this device's key,
// WhatsApp and the five outside providers. Shows the sign-in's progress and error, and closes
// itself once a session exists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/core/vora_state.h"
#include "app/ui/page.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vora {

class Spinner;

// The WhatsApp handle from the country-code and number fields: their digits only; with country
// digits, "+" + country + the number without one leading "0", else the number's digits alone.
std::string whatsappHandle(std::string_view country, std::string_view number);

class SignInScreen : public Page {
  Q_OBJECT

 public:
  explicit SignInScreen(AppContext& ctx, QWidget* parent = nullptr);

  // The handle the WhatsApp button signs in with.
  std::string phoneHandle() const;

 protected:
  void refresh() override;

 private:
  QWidget* buildFastWays();
  QWidget* buildEmail();
  QWidget* buildDevice();
  QWidget* buildWhatsApp();
  QWidget* buildProviders();
  // A filled or outlined button that starts a sign-in and is disabled while one runs.
  QPushButton* signInButton(const char* objectName, QWidget* parent, bool outlined = false);
  // Starts a sign-in unless one is running.
  void start(std::string handle, std::string method, VoraState::SignInOptions options = {});
  void prefillKeyName();

  QWidget* column_;
  Spinner* progress_;
  QLabel* error_;
  QLineEdit* email_;
  QLineEdit* password_;
  QLineEdit* name_;
  QPushButton* emailButton_;
  QPushButton* registerToggle_;
  QLineEdit* keyName_;
  QLineEdit* country_;
  QLineEdit* number_;
  QLabel* devCode_;
  // The Facebook button's text, a label beside its mark.
  QLabel* facebookText_ = nullptr;
  QLineEdit* code_;
  QPushButton* whatsappButton_;
  std::vector<QPushButton*> signInButtons_;

  bool register_ = false;
  bool keyNameFilled_ = false;
  bool closeScheduled_ = false;
};

// Adds the sign-in screen to the routes.
void addSignInScreens(RouteTable& routes);

}  // namespace vora

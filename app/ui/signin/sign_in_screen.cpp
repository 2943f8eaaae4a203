/*
 * Builds the sign-in page: face and passkey, email with a register toggle, a device key, a
 * WhatsApp code and outside providers. Every way ends in start(), which passes a handle, a method
 * name and options to VoraState::signIn, unless a sign-in is already under way. refresh() reads
 * the state's sign-in fields to show the spinner, the error, the code field and the button texts.
 * It also disables each sign-in button while signing in, and pops the screen once a session
 * exists. errorText turns the state's error codes into sentences.
 */
#include "app/ui/signin/sign_in_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/l10n/shell_texts.h"
#include "app/ui/art/facebook_mark.h"
#include "app/ui/icons.h"
#include "app/ui/kit/box.h"
#include "app/ui/kit/cards.h"
#include "app/ui/navigator.h"
#include "app/ui/signin/sign_in_texts.h"
#include "app/ui/spinner.h"
#include "app/ui/theme.h"

namespace vora {

namespace sign_in_text {

// Linear search of a fixed table; both "sms_unconfigured" and "whatsapp_unconfigured" map to the
// same sentence.
Text errorText(std::string_view code) {
  struct Entry {
    std::string_view code;
    Text text;
  };
  static constexpr Entry kSentences[] = {
      {"phone_invalid", kPhoneInvalid},
      {"code_invalid", kCodeInvalid},
      {"handle_empty", kHandleEmpty},
      {"face_unavailable", kFaceUnavailable},
      {"face_denied", kFaceDenied},
      {"passkey_unavailable", kPasskeyUnavailable},
      {"passkey_cancelled", kPasskeyCancelled},
      {"provider_unconfigured", kProviderUnconfigured},
      {"sms_unconfigured", kWhatsAppUnconfigured},
      {"whatsapp_unconfigured", kWhatsAppUnconfigured},
      {"email_invalid", kEmailInvalid},
      {"password_short", kPasswordShort},
      {"email_taken", kEmailTaken},
      {"credentials_invalid", kCredentialsInvalid},
      {"session_lost", kSessionLost},
  };
  for (const Entry& e : kSentences) {
    if (e.code == code) return e.text;
  }
  // Any unlisted code, the empty one included, gets the general failure sentence.
  return kCouldNotSignIn;
}

}  // namespace sign_in_text

namespace {

namespace t = sign_in_text;

constexpr int kColumnWidth = 480;

// Keeps ASCII digits only: "+855" gives "855", and "012 345 678" gives "012345678".
std::string digitsOf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c >= '0' && c <= '9') out.push_back(c);
  }
  return out;
}

// A provider's sample handle; the provider flow does not send it.
struct Provider {
  // Passed to signIn as the method name.
  const char* method;
  const char* objectName;
  Text label;
  const char* sampleHandle;
};

constexpr Provider kProviders[] = {
    {"google", "signin_google", t::kGoogle, "someone@gmail.com"},
    {"facebook", "signin_facebook", t::kFacebook, "facebook.user"},
    {"telegram", "signin_telegram", t::kTelegram, "@telegram_user"},
    {"x", "signin_x", t::kX, "@x_user"},
    {"wechat", "signin_wechat", t::kWeChat, "wechat_user"},
};

QWidget* card(QWidget* parent) { return kit::card(parent, {20, 18, 20, 20}, 10); }

QLineEdit* field(const char* objectName, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(objectName));
  return edit;
}

std::string textOf(const QLineEdit* edit) { return edit->text().toStdString(); }

}  // namespace

// Worked through: country "+855" and number "012 345 678" give "855" and "012345678"; one leading
// zero is dropped, and the result is "+85512345678".
std::string whatsappHandle(std::string_view country, std::string_view number) {
  const std::string countryDigits = digitsOf(country);
  std::string numberDigits = digitsOf(number);
  // With no country digits the number's digits are returned as they are, leading zero kept.
  if (countryDigits.empty()) return numberDigits;
  if (!numberDigits.empty() && numberDigits.front() == '0') numberDigits.erase(0, 1);
  return "+" + countryDigits + numberDigits;
}

SignInScreen::SignInScreen(AppContext& ctx, QWidget* parent)
    : Page(ctx, shell_text::kVora, parent) {
  setObjectName(QStringLiteral("sign_in_screen"));
  // Only session changes are watched here; watch() adds language and load changes itself.
  watch(Change::session);

  column_ = new kit::Box(this);
  column_->setMaximumWidth(kColumnWidth);
  column_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* col = new QVBoxLayout(column_);
  col->setContentsMargins(0, 8, 0, 0);
  col->setSpacing(14);
  // Inserted before the list's last item instead of appended after it.
  list()->insertWidget(list()->count() - 1, column_, 0, Qt::AlignHCenter);

  auto* tagline = new QLabel(column_);
  tagline->setObjectName(QStringLiteral("signin_tagline"));
  tagline->setFont(theme::appFont(theme::kTaglinePixels, QFont::Bold));
  tagline->setWordWrap(true);
  bindText(tagline, t::kTagline);
  auto* fastest = new QLabel(column_);
  fastest->setWordWrap(true);
  theme::setTextColour(fastest, theme::kInkSecondary);
  bindText(fastest, t::kFastest);
  auto* lead = new QVBoxLayout;
  lead->setSpacing(4);
  lead->addWidget(tagline);
  lead->addWidget(fastest);
  col->addLayout(lead);

  progress_ = new Spinner(column_);
  progress_->setObjectName(QStringLiteral("signin_progress"));
  col->addWidget(progress_, 0, Qt::AlignHCenter);

  error_ = new QLabel(column_);
  error_->setObjectName(QStringLiteral("signin_error"));
  error_->setWordWrap(true);
  theme::makeErrorBox(error_);
  col->addWidget(error_);

  col->addWidget(buildFastWays());

  auto* other = new QLabel(column_);
  other->setObjectName(QStringLiteral("signin_other_ways"));
  other->setAlignment(Qt::AlignCenter);
  other->setFont(theme::appFont(theme::kSmallPixels, QFont::Medium));
  theme::setTextColour(other, theme::kInkFaint);
  bindText(other, t::kOtherWays);
  col->addSpacing(4);
  col->addWidget(other);

  col->addWidget(buildEmail());
  col->addWidget(buildDevice());
  col->addWidget(buildWhatsApp());
  col->addWidget(buildProviders());

  auto* language = new QPushButton(column_);
  language->setObjectName(QStringLiteral("signin_language"));
  language->setProperty("text_button", true);
  language->setCursor(Qt::PointingHandCursor);
  bindText(language, shell_text::kOtherLanguage);
  bindToolTip(language, shell_text::kChangeLanguage);
  connect(language, &QPushButton::clicked, this, [this] { state().toggleLocale(); });
  col->addWidget(language, 0, Qt::AlignHCenter);

  // Runs before the first refresh so the device field shows a stored key name at once.
  prefillKeyName();
  refresh();
}

QPushButton* SignInScreen::signInButton(const char* objectName, QWidget* parent, bool outlined) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QString::fromLatin1(objectName));
  button->setCursor(Qt::PointingHandCursor);
  if (outlined) button->setProperty("outline", true);
  // Every button made here is recorded so refresh() can disable them all during a sign-in.
  signInButtons_.push_back(button);
  return button;
}

QWidget* SignInScreen::buildFastWays() {
  auto* box = new kit::Box(column_);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 4, 0, 0);
  layout->setSpacing(10);

  auto* face = signInButton("signin_face", box);
  face->setIcon(makeIcon(Icon::face, theme::color(theme::kOnPrimary)));
  face->setIconSize({theme::kRowIconPixels, theme::kRowIconPixels});
  bindText(face, t::kFace);
  connect(face, &QPushButton::clicked, this,
          [this] { start("", "face", {.name = textOf(keyName_)}); });

  auto* passkey = signInButton("signin_passkey", box);
  passkey->setIcon(makeIcon(Icon::vpnKey, theme::color(theme::kOnPrimary)));
  passkey->setIconSize({theme::kRowIconPixels, theme::kRowIconPixels});
  bindText(passkey, t::kPasskey);
  connect(passkey, &QPushButton::clicked, this,
          [this] { start("", "passkey", {.name = textOf(keyName_)}); });

  layout->addWidget(face);
  layout->addWidget(passkey);
  return box;
}

QWidget* SignInScreen::buildEmail() {
  QWidget* box = card(column_);
  auto* layout = static_cast<QVBoxLayout*>(box->layout());
  auto* title = kit::sectionTitle(box);
  bindText(title, t::kEmail);

  email_ = field("signin_email", box);
  email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText |
                              Qt::ImhNoAutoUppercase);
  bindPlaceholder(email_, t::kEmailHint);
  password_ = field("signin_password", box);
  password_->setEchoMode(QLineEdit::Password);
  bindPlaceholder(password_, t::kPasswordHint);
  name_ = field("signin_name", box);
  bindPlaceholder(name_, t::kYourName);

  emailButton_ = signInButton("signin_email_button", box);
  connect(emailButton_, &QPushButton::clicked, this, [this] {
    // register_ decides whether an account is created; the name is read even while its field is
    // hidden.
    start(textOf(email_), "email",
          {.name = textOf(name_), .password = textOf(password_), .createAccount = register_});
  });
  registerToggle_ = signInButton("signin_register_toggle", box);
  registerToggle_->setProperty("text_button", true);
  connect(registerToggle_, &QPushButton::clicked, this, [this] {
    // Ignored during a sign-in; otherwise refresh() shows or hides the name field and swaps the
    // two button texts.
    if (state().signingIn) return;
    register_ = !register_;
    refresh();
  });

  layout->addWidget(title);
  layout->addWidget(email_);
  layout->addWidget(password_);
  layout->addWidget(name_);
  layout->addSpacing(2);
  layout->addWidget(emailButton_);
  layout->addWidget(registerToggle_, 0, Qt::AlignHCenter);
  return box;
}

QWidget* SignInScreen::buildDevice() {
  QWidget* box = card(column_);
  auto* layout = static_cast<QVBoxLayout*>(box->layout());
  auto* title = kit::sectionTitle(box);
  bindText(title, t::kThisDevice);
  auto* line = new QLabel(box);
  line->setWordWrap(true);
  theme::setTextColour(line, theme::kInkSecondary);
  bindText(line, t::kThisDeviceLine);

  keyName_ = field("signin_key_name", box);
  bindPlaceholder(keyName_, t::kKeyNameHint);
  auto* button = signInButton("signin_key_button", box);
  button->setIcon(makeIcon(Icon::smartphone, theme::color(theme::kOnPrimary)));
  button->setIconSize({theme::kSmallIconPixels, theme::kSmallIconPixels});
  bindText(button, t::kContinueWithDevice);
  connect(button, &QPushButton::clicked, this,
          [this] { start("", "key", {.name = textOf(keyName_)}); });

  layout->addWidget(title);
  layout->addWidget(line);
  layout->addWidget(keyName_);
  layout->addSpacing(2);
  layout->addWidget(button);
  return box;
}

QWidget* SignInScreen::buildWhatsApp() {
  QWidget* box = card(column_);
  auto* layout = static_cast<QVBoxLayout*>(box->layout());
  auto* title = kit::sectionTitle(box);
  bindText(title, t::kWhatsApp);

  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  country_ = field("signin_country", box);
  country_->setText(QStringLiteral("+855"));
  country_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  country_->setFixedWidth(84);
  // The country field has no placeholder, so only its accessible name is bound.
  onRebuild(country_, [this](const AppLocalizations& l) { country_->setAccessibleName(l.text(t::kCountryCode)); });
  number_ = field("signin_phone", box);
  number_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  bindPlaceholder(number_, t::kNumberHint);
  row->addWidget(country_);
  row->addWidget(number_, 1);

  devCode_ = new QLabel(box);
  devCode_->setObjectName(QStringLiteral("signin_dev_code"));
  devCode_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  devCode_->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(theme::css(theme::kSecondary)));
  code_ = field("signin_code", box);
  code_->setInputMethodHints(Qt::ImhDigitsOnly);
  bindPlaceholder(code_, t::kCodeHint);

  whatsappButton_ = signInButton("signin_whatsapp_button", box);
  connect(whatsappButton_, &QPushButton::clicked, this,
          [this] { start(phoneHandle(), "whatsapp", {.code = textOf(code_)}); });

  layout->addWidget(title);
  layout->addLayout(row);
  layout->addWidget(devCode_);
  layout->addWidget(code_);
  layout->addSpacing(2);
  layout->addWidget(whatsappButton_);
  return box;
}

QWidget* SignInScreen::buildProviders() {
  auto* box = new kit::Box(column_);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  for (const Provider& p : kProviders) {
    QPushButton* button = signInButton(p.objectName, box, /*outlined=*/true);
    if (std::string_view(p.method) == "facebook") {
      // The mark stands before the text, so the text is a label inside the button.
      auto* inside = new QHBoxLayout(button);
      inside->setContentsMargins(16, 0, 16, 0);
      inside->setSpacing(10);
      auto* label = new QLabel(button);
      label->setObjectName(QStringLiteral("signin_facebook_text"));
      facebookText_ = label;
      label->setFont(theme::appFont(theme::kBodyPixels, QFont::Medium));
      // Clicks on the label pass through to the button under it.
      label->setAttribute(Qt::WA_TransparentForMouseEvents);
      inside->addStretch(1);
      inside->addWidget(new FacebookMark(button), 0, Qt::AlignVCenter);
      inside->addWidget(label, 0, Qt::AlignVCenter);
      inside->addStretch(1);
      onRebuild(label, [button, label, text = p.label](const AppLocalizations& l) {
        label->setText(l.text(text));
        button->setAccessibleName(l.text(text));
        // The button's height follows the label, so a taller line in either language still fits.
        button->setMinimumHeight(label->sizeHint().height() + 22);
      });
    } else {
      bindText(button, p.label);
    }
    connect(button, &QPushButton::clicked, this,
            [this, p] { start(p.sampleHandle, p.method); });
    layout->addWidget(button);
  }
  return box;
}

void SignInScreen::start(std::string handle, std::string method,
                         VoraState::SignInOptions options) {
  // A press that arrives before the buttons were disabled is dropped too.
  if (state().signingIn) return;
  state().signIn(std::move(handle), std::move(method), std::move(options));
}

std::string SignInScreen::phoneHandle() const {
  return whatsappHandle(textOf(country_), textOf(number_));
}

void SignInScreen::prefillKeyName() {
  // Fills only once, only from a non-empty stored name, and never over text already typed;
  // keyNameFilled_ keeps a field the user cleared from being filled again.
  if (keyNameFilled_ || state().keyName.empty() || !keyName_->text().isEmpty()) return;
  keyName_->setText(QString::fromStdString(state().keyName));
  keyNameFilled_ = true;
}

void SignInScreen::refresh() {
  Page::refresh();
  const VoraState& s = state();
  prefillKeyName();

  progress_->setVisible(s.signingIn);
  error_->setVisible(s.signInError.has_value());
  if (s.signInError) error_->setText(text(t::errorText(*s.signInError)));

  name_->setVisible(register_);
  emailButton_->setText(text(register_ ? t::kCreateAccount : t::kSignInWithEmail));
  registerToggle_->setText(text(register_ ? t::kHaveAccount : t::kNeedAccount));

  // The code label shows only after a code was sent and while the state holds one.
  devCode_->setVisible(s.codeSent && s.devCode.has_value());
  if (s.devCode) {
    devCode_->setText(text(t::kDevelopmentCode).arg(QString::fromStdString(*s.devCode)));
  }
  code_->setVisible(s.codeSent);
  // The button reads "Send code" until a code was sent, then "Verify".
  whatsappButton_->setText(text(s.codeSent ? t::kVerify : t::kSendCode));

  for (QPushButton* b : signInButtons_) b->setEnabled(!s.signingIn);
  if (s.signingIn) {
    // The Facebook text is a label, not the button's own text, so it is greyed by hand while
    // signing in and its style sheet is cleared afterwards.
    theme::setTextColour(facebookText_, theme::kInkDisabled);
  } else {
    facebookText_->setStyleSheet(QString());
  }

  // closeScheduled_ keeps later refreshes from scheduling a second pop.
  if (s.session && !closeScheduled_) {
    closeScheduled_ = true;
    // Deferred to the event loop, so the pop does not happen inside the refresh that saw the
    // session.
    QTimer::singleShot(0, this, [this] {
      Navigator& nav = ctx().nav;
      // Pops only when this screen is on top and not the only one on the stack.
      if (nav.depth() > 1 && nav.top() == this) nav.pop();
    });
  }
}

void addSignInScreens(RouteTable& routes) {
  routes.add<route::SignIn>([](AppContext& c, const route::SignIn&) -> Screen* { return new SignInScreen(c); });
}

}  // namespace vora

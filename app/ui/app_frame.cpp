#include "app/ui/app_frame.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include <stdexcept>

#include "app/chat/talk_log.h"
#include "app/platform/face_gate.h"
#include "app/platform/location.h"
#include "app/platform/passkeys.h"
#include "app/platform/storage.h"
#include "app/platform/url_opener.h"
#include "app/phone/phone_boot.h"
#include "app/ui/account/account_screen.h"
#include "app/ui/book/book_screen.h"
#include "app/ui/chat/talk_screen.h"
#include "app/ui/directory/directory_screens.h"
#include "app/ui/driver/drive_screen.h"
#include "app/ui/food/restaurant_screen.h"
#include "app/ui/front_gate.h"
#include "app/ui/listing/listing_screens.h"
#include "app/ui/map/map_screen.h"
#include "app/ui/navigator.h"
#include "app/ui/pay/pay_screen.h"
#include "app/ui/phone/phone_screen.h"
#include "app/ui/phone/phone_shell.h"
#include "app/ui/screen.h"
#include "app/ui/shop/shop_screen.h"
#include "app/ui/signin/sign_in_screen.h"
#include "app/ui/trust/charter_screen.h"

namespace vora {

namespace {

VoraApp* makeRoot(PlatformRegistry& platform) {
  auto* prefs = platform.find<PreferencesStore>(plugins::kPreferences);
  auto* secrets = platform.find<SecretStore>(plugins::kSecrets);
  if (!prefs || !secrets) {
    throw std::invalid_argument("the app needs the \"preferences\" and \"secrets\" plug-ins");
  }
  return new VoraApp(*prefs, *secrets, platform.find<TalkLogs>(plugins::kTalkLogs));
}

}  // namespace

AppFrame::AppFrame(PlatformRegistry& platform, QWidget* parent)
    : QWidget(parent), app_(makeRoot(platform)) {
  setObjectName(QStringLiteral("app_frame"));
  setAttribute(Qt::WA_StyledBackground);
  // The sign-in flows reach the browser, the passkeys and the face check through these.
  app_->state().setPlatform({.urlOpener = platform.find<UrlOpener>(plugins::kUrlOpener),
                             .passkeys = platform.find<PasskeyClient>(plugins::kPasskeys),
                             .faceGate = platform.find<FaceGate>(plugins::kBiometricPrompt),
                             .location = platform.find<LocationProvider>(plugins::kLocation)});
  phone_ = std::make_unique<PhoneBoot>(*app_, platform);
  nav_ = new Navigator;
  ctx_ = std::make_unique<AppContext>(*app_, platform, *nav_);
  ctx_->phone = phone_.get();
  setLocale(ctx_->l10n().locale());
  addShellScreens(ctx_->routes);
  addSignInScreens(ctx_->routes);
  addAccountScreens(ctx_->routes);
  addPhoneScreens(ctx_->routes);
  addChatScreens(ctx_->routes);
  addPayScreens(ctx_->routes);
  addTrustScreens(ctx_->routes);
  addBookScreens(ctx_->routes);
  addDirectoryScreens(ctx_->routes);
  addMapScreens(ctx_->routes);
  addShopScreens(ctx_->routes);
  addFoodScreens(ctx_->routes);
  addListingScreens(ctx_->routes);
  addDriverScreens(ctx_->routes);

  // The phone wraps the whole page stack once, so its call banner shows over every page.
  phoneShell_ = new PhoneShell(*ctx_, nav_, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(phoneShell_);

  connect(nav_, &Navigator::rebuilding, this, [this](Changes what) {
    if (what & Change::locale) {
      const QLocale locale = ctx_->l10n().locale();
      if (this->locale() != locale) setLocale(locale);
    }
  });
  connect(nav_, &Navigator::rebuilt, this, [this] {
    if (app_->state().loaded && !loadedShown_) {
      loadedShown_ = true;
      emit loaded();
    }
  });

  nav_->push(new FrontGate(*ctx_));
}

AppFrame::~AppFrame() {
  // Screens hold the state and the handset: close them before the phone and the root object go.
  delete phoneShell_;
  app_->dispose();
  phone_.reset();
}

void AppFrame::rebuildNow() { nav_->rebuildNow(); }

bool AppFrame::rebuildPending() const { return nav_->rebuildPending(); }

void AppFrame::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (window_) return;
  window_ = window();
  window_->installEventFilter(this);
  window_->setWindowTitle(QStringLiteral("Vora"));
  app_->start();
}

bool AppFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Close) {
    // The state is written before the window goes; the frame itself lives on until the host
    // releases it.
    app_->dispose();
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vora

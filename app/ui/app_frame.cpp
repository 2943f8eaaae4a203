#include "app/ui/app_frame.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include <stdexcept>

#include "app/chat/talk_log.h"
#include "app/platform/face_gate.h"
#include "app/platform/location.h"
#include "app/platform/notifier.h"
#include "app/platform/passkeys.h"
#include "app/platform/storage.h"
#include "app/platform/url_opener.h"
#include "app/chat/chat_alerts.h"
#include "app/chat/talk_room.h"
#include "app/identity/refused_tokens.h"
#include "app/l10n/toolkit_texts.h"
#include "app/phone/call_alerts.h"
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

// Desktop notes for a ringing call and chat lines while the window is in the background, when the
// platform has a notifier.
void raiseAlerts(AppFrame* frame, PlatformRegistry& platform) {
  auto* notifier = platform.find<Notifier>(plugins::kNotifier);
  if (!notifier) return;
  auto away = [frame] { return !frame->window()->isActiveWindow(); };
  auto language = [frame]() -> const AppLocalizations& { return frame->context().l10n(); };
  auto raise = [frame] {
    QWidget* w = frame->window();
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
    w->raise();
    w->activateWindow();
  };
  // A room's lines only come in while its screen is in the stack: close what covers it.
  auto openRoom = [frame, raise](const std::string& room) {
    Navigator& nav = frame->navigator();
    raise();
    auto shows = [&room](QWidget* w) {
      auto* talk = qobject_cast<TalkScreen*>(w);
      return talk && talk->room().options().room == room;
    };
    bool held = false;
    for (int i = 0; i < nav.count(); ++i) held = held || shows(nav.widget(i));
    while (held && nav.depth() > 1 && !shows(nav.top())) nav.pop();
  };
  new CallAlerts(frame->phone().handset(), *notifier, away, language, raise, frame);
  new ChatAlerts(frame->app().state(), *notifier, away, language, openRoom, frame);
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
  applyToolkitLanguage(app_->state().lang());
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
      if (this->locale() != locale) {
        setLocale(locale);
        applyToolkitLanguage(app_->state().lang());
      }
    }
  });
  connect(nav_, &Navigator::rebuilt, this, [this] {
    if (app_->state().loaded && !loadedShown_) {
      loadedShown_ = true;
      emit loaded();
    }
  });

  nav_->push(new FrontGate(*ctx_));
  raiseAlerts(this, platform);

  // The service no longer knows the session (its data was reset, the session revoked): the
  // sign-in screen, which says so, opens over what was open, so a payment the service refused to
  // record can be recorded from its screen once signed in again. Queued: a refusal is reported
  // from inside a reply.
  connect(&RefusedTokens::instance(), &RefusedTokens::refused, this, [this](const std::string& token) {
    if (!endLostSession(app_->state(), token)) return;
    ctx_->open(route::SignIn{});
  }, Qt::QueuedConnection);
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

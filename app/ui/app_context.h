// What every screen is handed: the root object and its state, the platform plug-ins, the
// navigation stack and the screens the routes lead to.
#pragma once

#include "app/core/vora_app.h"
#include "app/l10n/l10n.h"
#include "app/platform/registry.h"
#include "app/ui/routes.h"

class QAbstractButton;

namespace vora {

class Handset;
class Navigator;
class PhoneBoot;

class AppContext {
 public:
  // The stack follows the state from here on: its top screen is rebuilt after notifications.
  AppContext(VoraApp& app, PlatformRegistry& platform, Navigator& nav);

  VoraApp& app;
  VoraState& state;
  PlatformRegistry& platform;
  Navigator& nav;
  // The app's phone, set by the frame that wraps the page stack in it.
  PhoneBoot* phone = nullptr;
  // The screens the routes lead to; empty until the features add theirs.
  RouteTable routes;

  // The one handset every page reaches; throws std::logic_error("PhoneScope missing") when the
  // page stack has no phone around it.
  Handset& handset() const;

  // The texts of the state's language.
  const AppLocalizations& l10n() const { return localizationsFor(state.lang()); }

  // Pushes the screen of `route`; false when no screen serves it.
  bool open(const Route& route);
  // Makes `button` open `route` when clicked; the button is disabled while no screen serves it.
  void link(QAbstractButton* button, Route route);
};

}  // namespace vora

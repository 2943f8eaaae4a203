// What every screen is handed: the root object and its state, the platform plug-ins and the
// navigation stack.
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
  AppContext(VoraApp& app, PlatformRegistry& platform, Navigator& nav)
      : app(app), state(app.state()), platform(platform), nav(nav) {}

  VoraApp& app;
  VoraState& state;
  PlatformRegistry& platform;
  Navigator& nav;
  // The app's phone, set by the frame that wraps the page stack in it.
  PhoneBoot* phone = nullptr;

  // The one handset every page reaches; throws std::logic_error("PhoneScope missing") when the
  // page stack has no phone around it.
  Handset& handset() const;

  // The texts of the state's language.
  const AppLocalizations& l10n() const { return localizationsFor(state.lang()); }

  // Pushes the screen of `dest`; false when no screen serves it.
  bool open(Dest dest);
  // Makes `button` open `dest` when clicked; the button is disabled while no screen serves it.
  void link(QAbstractButton* button, Dest dest);
  // The same for a screen about one place.
  bool open(PlaceDest dest, const std::string& placeId, const std::string& title);
  void link(QAbstractButton* button, PlaceDest dest, std::string placeId, std::string title);
};

}  // namespace vora

// The platform plug-ins the state calls, registered by the host. The state does not own them.
#pragma once

namespace vora {

class FaceGate;
class LocationProvider;
class PasskeyClient;
class UrlOpener;

struct PlatformServices {
  UrlOpener* urlOpener = nullptr;
  PasskeyClient* passkeys = nullptr;
  FaceGate* faceGate = nullptr;
  LocationProvider* location = nullptr;
};

}  // namespace vora

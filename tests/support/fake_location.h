// A scripted stand-in for the platform location plug-in.
#pragma once

#include <optional>
#include <stdexcept>

#include <QCoroTask>

#include "app/platform/location.h"

namespace vora::testing {

// Each answer comes from a public field that a test sets before the call; requests counts how
// often permission was asked.
class FakeLocation : public LocationProvider {
 public:
  bool enabled = true;
  Permission current = Permission::granted;
  Permission afterRequest = Permission::granted;
  std::optional<TripFix> position = TripFix{13.36, 103.86};
  bool throws = false;
  int requests = 0;

  bool serviceEnabled() override { return enabled; }
  Permission permission() override { return current; }
  QCoro::Task<Permission> requestPermission() override {
    ++requests;
    co_return afterRequest;
  }
  QCoro::Task<std::optional<TripFix>> currentPosition() override {
    // Setting throws makes the position request end in an exception instead of yielding the fix or
    // the empty position.
    if (throws) throw std::runtime_error("no fix");
    co_return position;
  }
};

}  // namespace vora::testing

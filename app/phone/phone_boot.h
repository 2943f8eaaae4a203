// Attaches the app's one phone: makes the handset with its link and gear, runs it while a user
// is signed in, publishes its number and address to the service's phone directory, and stops it
// with the root.
//
//   auto* phone = new PhoneBoot(root, platform, &root);  // once, at start-up
//   phone->handset();                                     // what the phone screens drive
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <QCoroTask>
#include <QObject>

#include "app/phone/handset.h"

namespace vora {

class PlatformRegistry;
class VoraApp;
class VoraState;

class PhoneBoot : public QObject {
  Q_OBJECT

 public:
  struct Parts {
    std::shared_ptr<PhoneGear> gear;
    std::shared_ptr<PhoneLink> link;
  };
  using PartsMaker = std::function<Parts()>;

  // The running app's phone: the platform link and gear, syncing with the root's state and
  // stopping when the root stops.
  PhoneBoot(VoraApp& root, PlatformRegistry& platform, QObject* parent = nullptr);
  // A phone over `state` whose handset is made from `parts` at first use.
  PhoneBoot(VoraState& state, PartsMaker parts, QObject* parent = nullptr);
  ~PhoneBoot() override;

  // The handset, made at first use.
  Handset& handset();

  // The phone runs while the state is loaded and has a session: turns it on or off on a change.
  void sync();
  // Opens the handset with the device key.
  QCoro::Task<> boot();
  // Publishes the own endpoint and address at the service once per distinct pair; a failed
  // publication is tried again at the next report.
  QCoro::Task<> list(std::string endpoint, std::string addr);
  // For good (the root is going away): closes the handset.
  void stop();

  bool phoneOn() const { return phoneOn_; }
  uint64_t phoneGeneration() const { return phoneGeneration_; }
  const std::string& listedPhone() const { return listedPhone_; }

 private:
  VoraState& state_;
  PartsMaker parts_;
  std::unique_ptr<Handset> handset_;
  bool phoneOn_ = false;
  uint64_t phoneGeneration_ = 0;
  std::string listedPhone_;
  bool stopped_ = false;
};

}  // namespace vora

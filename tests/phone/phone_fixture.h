// Shared pieces of the handset tests: a test gear that speaks synthetic frames and records what
// it is asked to do, and handsets with their logs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QByteArray>

#include "app/phone/handset.h"
#include "tests/p2p/p2p_test_support.h"

namespace vora::phonetest {

using p2p::test::run;
using p2p::test::spin;
using p2p::test::spinUntil;

// Records rings, ups, downs and heard frames; speaks frames on demand.
class TestGear : public PhoneGear {
 public:
  QCoro::Task<> up() override {
    ++ups;
    if (failUp) throw GearError("mic");
    co_return;
  }
  QCoro::Task<> down() override {
    ++downs;
    co_return;
  }
  QCoro::Task<> ring(std::string mode) override {
    rings.push_back(mode);
    co_return;
  }
  void hear(const QByteArray& frame) override { heard.push_back(frame); }

  // A 160-byte frame whose bytes all hold `tag`.
  static QByteArray frame(uint8_t tag) { return QByteArray(160, static_cast<char>(tag)); }
  void speak(const QByteArray& f) { emit mic(f); }

  std::vector<std::string> rings;
  std::vector<QByteArray> heard;
  int ups = 0;
  int downs = 0;
  bool failUp = false;
};

// A handset with its test gear and what its callbacks were told.
struct Phone {
  std::shared_ptr<TestGear> gear = std::make_shared<TestGear>();
  std::shared_ptr<PhoneLink> link;
  std::vector<PhoneContact> remembered;
  std::vector<CallRecord> log;
  std::vector<std::pair<std::string, std::string>> listed;
  std::unique_ptr<Handset> handset;

  explicit Phone(std::shared_ptr<PhoneLink> l) : link(std::move(l)) {
    handset = std::make_unique<Handset>(
        gear, link, [this](const std::string& e, const std::string& a) { listed.emplace_back(e, a); },
        [this](const PhoneContact& c) { remembered.push_back(c); },
        [this](const CallRecord& r) { log.push_back(r); });
  }
  Handset* operator->() { return handset.get(); }
  Handset& operator*() { return *handset; }
  // How another phone dials this one.
  PhoneAddress address(std::string name = {}) const {
    return PhoneAddress{handset->number(), handset->addr(), std::move(name)};
  }
};

inline bool phaseIs(Phone& p, CallPhase phase) { return p->phase() == phase; }

}  // namespace vora::phonetest

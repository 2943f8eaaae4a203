// Shared pieces of the peer hub tests: hubs on loopback, a temporary trace file, line catchers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/core/json_read.h"
#include "app/identity/key_rules.h"
#include "app/peer/iroh_hub.h"
#include "p2p/endpoint.h"
#include "tests/p2p/p2p_test_support.h"

namespace vora::peertest {

using p2p::test::run;
using p2p::test::spin;
using p2p::test::spinUntil;

inline std::vector<uint8_t> seedBytes(uint8_t fill, size_t size = 32) { return std::vector<uint8_t>(size, fill); }

// The endpoint id text a 32-byte seed gives.
inline std::string idOfSeed(uint8_t fill) {
  Seed seed;
  seed.fill(fill);
  return p2p::keyText(DeviceKey::fromSeed(seed).publicKey());
}

inline Json peerEntry(const std::string& endpoint, const std::string& addr) {
  return Json{{"endpoint", endpoint}, {"addr", addr}};
}

// The same address with its direct socket addresses removed: only the relay reaches it.
inline std::string relayOnly(const std::string& addrText) {
  auto a = p2p::EndpointAddr::fromText(addrText);
  if (!a) return {};
  a->direct.clear();
  return a->toText();
}

// Every line a hub hands to a handler slot, with the peer it came from.
struct Heard {
  std::vector<std::pair<std::string, std::string>> lines;
  IrohHub::LineHandler handler() {
    return [this](const std::string& peer, const std::string& line) { lines.emplace_back(peer, line); };
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& [peer, line] : lines) out.push_back(line);
    return out;
  }
  bool has(const std::string& line) const {
    for (const auto& [p, l] : lines) {
      if (l == line) return true;
    }
    return false;
  }
};

// Points the debug trace file at a fresh temporary folder for the life of the fixture.
class TraceFile {
 public:
  // The hub's own records are only appended to an existing folder: `makeFolder` creates it.
  explicit TraceFile(bool makeFolder = true) : path_(dir_.filePath(QStringLiteral("trace/peer.jsonl"))) {
    if (makeFolder) QDir(dir_.path()).mkpath(QStringLiteral("trace"));
    qputenv("VORA_TRACE_FILE", path_.toUtf8());
  }
  ~TraceFile() { qunsetenv("VORA_TRACE_FILE"); }

  const QString& path() const { return path_; }
  QString folder() const { return dir_.path(); }

  std::vector<Json> records() const {
    std::vector<Json> out;
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
      if (line.isEmpty()) continue;
      if (auto j = jr::parse(line.toStdString())) out.push_back(*j);
    }
    return out;
  }
  std::vector<Json> withMessage(const std::string& message) const {
    std::vector<Json> out;
    for (const Json& r : records()) {
      if (jr::textOr(r, "message", "") == message) out.push_back(r);
    }
    return out;
  }

 private:
  QTemporaryDir dir_;
  QString path_;
};

// Hubs of their own on loopback, released (and so shut down) at the end of each test.
class HubTest : public ::testing::Test {
 protected:
  void SetUp() override { p2p::test::ensureApp(); }
  void TearDown() override {
    for (auto& hub : hubs_) {
      hub->onTalkLine = nullptr;
      hub->onPhoneLine = nullptr;
      hub->onPhoneAudio = nullptr;
      while (hub->users() > 0) run(hub->release());
      run(hub->release());
    }
    hubs_.clear();
    spin(20);  // lets the closed connections' loops end
  }

  std::shared_ptr<IrohHub> makeHub(IrohHub::Options options = {}) {
    hubs_.push_back(IrohHub::create(std::move(options)));
    return hubs_.back();
  }
  // A hub bound with the seed of `fill`.
  std::shared_ptr<IrohHub> boundHub(uint8_t fill, IrohHub::Options options = {}) {
    auto hub = makeHub(std::move(options));
    run(hub->acquire(seedBytes(fill)));
    return hub;
  }

  static std::string idOf(const IrohHub& hub) { return hub.endpointId().value_or(""); }
  static std::string addrOf(const IrohHub& hub) { return hub.addressText().value_or(""); }

  // `from` dials `to` on the talk protocol and both sides hold a writer for each other.
  void linkTalk(IrohHub& from, IrohHub& to) {
    from.noteTalkPeers(Json::array({peerEntry(idOf(to), addrOf(to))}));
    ASSERT_TRUE(spinUntil([&] { return from.hasTalkWriter(idOf(to)) && to.hasTalkWriter(idOf(from)); }));
  }

  TraceFile trace_;
  std::vector<std::shared_ptr<IrohHub>> hubs_;
};

}  // namespace vora::peertest

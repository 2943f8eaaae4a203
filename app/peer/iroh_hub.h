// The app's peer endpoint: one QUIC endpoint per process whose identity is the device key, with
// two application protocols:
//   "vora-talk/1"   one bidirectional stream per peer carrying newline-framed UTF-8 lines
//                   (swarm frames of the chat seat);
//   "vora-phone/1"  one bidirectional stream per peer for signal lines, plus unreliable
//                   datagrams for audio.
// Peers are named by their endpoint id text (z-base-32 of the public key, 52 characters);
// addresses travel as the peer library's address text (standard base64), opaque here.
//
// Users (the chat seat, the phone link) set their handler slots, acquire, listen; on leaving they
// unlisten, clear their slots and release. The hub counts them and shuts the endpoint down with
// the last release. Everything runs on the Qt event loop.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QMetaObject>
#include <QUrl>
#include <QCoro/QCoroTask>

#include "app/core/json_read.h"
#include "p2p/connection.h"
#include "p2p/endpoint.h"

namespace vora {

inline constexpr std::string_view kTalkAlpn = "vora-talk/1";
inline constexpr std::string_view kPhoneAlpn = "vora-phone/1";
// The first line a dialler writes on a new talk stream.
inline constexpr std::string_view kTalkGreeting = "{\"kind\":\"hello\",\"text\":\"joined\"}\n";

// A failure of the hub itself: "down" (not bound), "addr_invalid" (an address text that does not
// decode) or "addr_mismatch" (an address that belongs to another endpoint id).
class IrohHubError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IrohHub : public std::enable_shared_from_this<IrohHub> {
  struct Private {};

 public:
  using Secret = std::optional<std::vector<uint8_t>>;
  using LineHandler = std::function<void(const std::string& peer, const std::string& line)>;
  using AudioHandler = std::function<void(const std::string& peer, const QByteArray& bytes)>;
  using AddressListener = std::function<void(const std::string& endpoint, const std::string& addr)>;

  struct Options {
    // The packet relay the endpoint registers with and names in its address; empty: direct
    // paths only.
    QUrl relayUrl;
    // The UDP port to bind; 0 picks a free one.
    quint16 port = 0;
  };

  // The process-wide hub, made on first use; its relay is the service's packet relay.
  static std::shared_ptr<IrohHub> instance();
  // A hub of its own (a test runs two in one process).
  static std::shared_ptr<IrohHub> create(Options options);

  IrohHub(Private, Options options);
  ~IrohHub();
  IrohHub(const IrohHub&) = delete;
  IrohHub& operator=(const IrohHub&) = delete;

  // Counts a user in and binds the endpoint if it is not bound. `secret` is the device key's
  // 32-byte seed; anything else (none, or another length) binds a random identity. Throws the
  // bind error (and then does not count the user). Acquires and releases run one at a time, in
  // the order they were called.
  QCoro::Task<void> acquire(Secret secret);
  // acquire, with a failure given as its text ("failed" when it has none); empty on success.
  QCoro::Task<std::string> acquireOrError(Secret secret);
  // Counts a user out; when none is left (also without any acquire) shuts the endpoint down.
  QCoro::Task<void> release();

  // Adds a listener told (id text, address text) of every new own address, and at once when
  // both are known. Gives the operation that removes it again.
  std::function<void()> listen(AddressListener listener);

  // Learns talk peers from a JSON list of {"endpoint", "addr"} and dials the new ones.
  void noteTalkPeers(const Json& peers);
  // Writes one talk line (a line feed is added when missing) to every talk peer but `except`.
  void sendTalkFrame(std::string_view frame, const std::optional<std::string>& except = std::nullopt);

  // Opens the phone stream to a peer (nothing when one is open). Throws IrohHubError "down" when
  // the hub is not bound, and the address or connect failure otherwise.
  QCoro::Task<void> connectPhone(std::string peer, std::string addrText);
  // Writes one signal line to the peer's phone stream; nothing without one.
  void sendPhone(const std::string& peer, std::string_view line);
  // Forgets the peer's phone stream and closes its phone connection (code 0, reason "bye").
  void dropPhone(const std::string& peer);
  // Sends one audio datagram; dropped silently without a phone connection.
  void sendPhoneAudio(const std::string& peer, const QByteArray& bytes);

  // Adds a talk-line handler; every handler hears every talk line (each room's swarm keeps the
  // lines of its own topic). Gives the operation that removes it again.
  std::function<void()> addTalkHandler(LineHandler handler);
  size_t talkHandlerCount() const { return talkHandlers_.size(); }

  // Handler slots, set and cleared by their users. onTalkLine hears talk lines beside the added
  // handlers.
  LineHandler onTalkLine;
  LineHandler onPhoneLine;
  AudioHandler onPhoneAudio;

  // --- state, for status display and tests ---
  int users() const { return users_; }
  bool live() const { return live_; }
  bool bound() const { return endpoint_ != nullptr; }
  const std::optional<std::string>& endpointId() const { return endpointId_; }
  const std::optional<std::string>& addressText() const { return addressText_; }
  bool hasTalkWriter(const std::string& peer) const { return talkWriters_.count(peer) != 0; }
  bool hasPhoneWriter(const std::string& peer) const { return phoneWriters_.count(peer) != 0; }
  bool hasPhoneConnection(const std::string& peer) const { return phoneConns_.count(peer) != 0; }
  bool dialled(const std::string& peer) const { return dialled_.count(peer) != 0; }

 private:
  // One step of the lifecycle chain; the next step waits until it has finished.
  struct LifecycleStep;
  struct LifecycleTurn;
  using LineSink = void (IrohHub::*)(const std::string& peer, const std::string& line);

  void deliverTalk(const std::string& peer, const std::string& line);
  void deliverPhone(const std::string& peer, const std::string& line);

  LifecycleTurn lifecycleTurn();
  void _bind(const Secret& secret);
  void shutdown();
  void publish(const p2p::EndpointAddr& address);
  std::optional<p2p::EndpointAddr> lookUp(const p2p::PublicKey& key) const;
  void remember(const std::string& peer, p2p::EndpointAddr address);
  bool current(uint64_t generation) const { return live_ && generation == generation_; }

  QCoro::Task<void> _serveTalk(p2p::Connection conn);
  QCoro::Task<void> _servePhone(p2p::Connection conn);
  QCoro::Task<void> _dialTalk();
  QCoro::Task<void> readLines(p2p::RecvStream recv, std::string peer, LineSink sink, uint64_t generation);
  QCoro::Task<void> readDatagrams(p2p::Connection conn, std::string peer, uint64_t generation);

  Options options_;
  // Peer id text -> address, in the order first learned.
  std::vector<std::string> bookOrder_;
  std::map<std::string, p2p::EndpointAddr> book_;
  std::vector<std::pair<uint64_t, AddressListener>> listeners_;
  uint64_t nextListener_ = 0;
  std::map<std::string, p2p::SendStream> talkWriters_;
  std::map<uint64_t, LineHandler> talkHandlers_;
  uint64_t talkHandlerSerial_ = 0;
  std::set<std::string> dialled_;
  std::map<std::string, p2p::SendStream> phoneWriters_;
  std::map<std::string, p2p::Connection> phoneConns_;
  std::unique_ptr<p2p::Endpoint> endpoint_;
  std::unique_ptr<p2p::Router> router_;
  QMetaObject::Connection addressSubscription_;
  std::shared_ptr<LifecycleStep> lifecycleTail_;
  int users_ = 0;
  bool live_ = false;
  // Raised by every bind, so loops of an earlier endpoint never touch the current one.
  uint64_t generation_ = 0;
  std::optional<std::string> endpointId_;
  std::optional<std::string> addressText_;
};

}  // namespace vora

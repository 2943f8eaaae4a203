// One open chat room on this device: the room relay connection, the talk seat on the peer hub and
// the swarm that bridges them, with what the room knows of its members. The chat screen owns one
// for as long as it is open and shows what it holds; every decision about what to send, show and
// store is made here.
#pragma once

#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/chat/room_frames.h"
#include "app/chat/swarm.h"
#include "app/chat/talk_chain.h"
#include "app/core/records.h"

namespace vora {

class IrohHub;
class IrohSeat;
class RoomRelay;
class VoraState;

inline constexpr std::string_view kFrontRoom = "front";

class TalkRoom : public QObject {
  Q_OBJECT

 public:
  struct Options {
    std::string room;
    std::optional<std::string> fareKey;
    double appUsd = 0;
    // The hub the talk seat sits on; none: the process-wide hub.
    std::shared_ptr<IrohHub> hub;
  };

  TalkRoom(VoraState& state, Options options, QObject* parent = nullptr);
  // Leaves the room.
  ~TalkRoom() override;

  // Makes the swarm, joins the room relay (once), then starts the seat with the device key.
  QCoro::Task<> open();
  // Closes the relay and the seat; nothing arrives afterwards.
  void leave();

  // What the Send, Voice, Video and "Reply as the business" buttons do: "voice" and "video" flip
  // their toggle and say "open" or "close"; "text" says the trimmed text, nothing when empty.
  void send(MessageKind kind, std::string_view text, bool asBusiness);
  // A price line of the bargain, sent as a chat message of kind "price".
  void sendPrice(std::string_view op, FareSide side, double usd);
  // The chat face and radius; each is announced on the relay.
  void setFace(ChatFace face);
  void setRadius(double km);

  // The radius filter: in the front room only the people listed (when any are), the user and
  // senders without a tag; everybody elsewhere.
  bool admitted(std::string_view who) const;
  // The same with the user's own tag already at hand.
  bool admits(std::string_view who, std::string_view ownWho) const;
  // Nothing can be sent from the front room while the face is "hide".
  bool canSend() const;
  bool front() const { return options_.room == kFrontRoom; }

  // The first peer the relay named with an address: (endpoint, address, name or "").
  struct CallPeer {
    std::string endpoint, addr, name;
  };
  std::optional<CallPeer> firstCallPeer() const;

  const Options& options() const { return options_; }
  bool live() const { return live_; }
  bool linked() const { return linked_; }
  bool opened() const { return opened_; }
  bool voiceOpen() const { return voiceOpen_; }
  bool videoOpen() const { return videoOpen_; }
  const std::vector<std::string>& names() const { return names_; }
  const std::vector<ChatNear>& people() const { return people_; }
  const std::vector<std::pair<std::string, std::string>>& peerNames() const { return peerNames_; }
  const std::vector<std::pair<std::string, std::string>>& peerAddresses() const { return peerAddrs_; }
  const TalkSwarm* swarmOrNull() const { return swarm_.get(); }
  // The session's display name, or "Guest".
  std::string shownName() const;

  // Older lines for the top of the list: the next page of the room's log on this device; when
  // that has none and the room's first held line is above 1, a page asked of the relay (one ask
  // at a time).
  void requestOlder();
  bool olderAsked() const { return olderAsked_; }

  // Handles one text message of the relay (public for the wire tests).
  void onRelayFrame(const std::string& text);

 signals:
  // Something shown changed (the state's own changes are announced by the state).
  void changed();
  // The opening ended (relay tried, seat started or not).
  void openEnded();
  // The relay refused a text said here (too many too fast, or it could not store it): the text
  // was not sent.
  void textRefused(const QString& text);

 private:
  TalkSwarm& swarm();
  QCoro::Task<> joinRelay();
  void relayGone();
  void onSwarm(std::string_view frame, std::string_view link);
  void show(const SwarmMessage& message);
  void emitMessage(MessageKind kind, std::string_view text, bool asBusiness);
  void applyPrice(const TalkLine& line);
  void takePeers(const Json* peers);
  void takePeople(const Json* people);
  void onWelcome(const Json& frame);
  void onEntry(const Json& frame);
  void onHistory(const Json& frame);
  void announcePlace();
  RoomPlace place() const;
  static void setEntry(std::vector<std::pair<std::string, std::string>>& map,
                       const std::string& key, const std::string& value);

  VoraState& state_;
  Options options_;
  std::unique_ptr<IrohSeat> seat_;
  std::shared_ptr<RoomRelay> relay_;
  std::unique_ptr<TalkSwarm> swarm_;
  std::unordered_set<std::string> shownIds_;
  // Swarm ids of says sent as the business through the relay, until their entry comes back.
  std::unordered_set<std::string> businessSays_;
  // Texts said through the relay and not yet answered, by say id.
  std::unordered_map<std::string, std::string> textsInFlight_;
  std::vector<std::string> names_;
  std::vector<ChatNear> people_;
  std::vector<std::pair<std::string, std::string>> peerNames_;  // endpoint -> name
  std::vector<std::pair<std::string, std::string>> peerAddrs_;  // endpoint -> address
  bool live_ = false;
  bool linked_ = false;
  bool opened_ = false;
  bool left_ = false;
  bool voiceOpen_ = false;
  bool videoOpen_ = false;
  // A page before the first held line is asked of the relay.
  bool olderAsked_ = false;
  // The welcome started past the last held line: pages after it are being fetched.
  bool fillingGap_ = false;
};

}  // namespace vora

// The in-process phone link the app uses under the test harness: links find each other by
// number on the process-wide party line, and signals and audio are handed over on the event loop.
//
// A link joins the party line when it starts, under the number of its secret (the z-base-32
// endpoint id of the device key made from the 32-byte seed, as the peer hub would have it). A
// harness can also put a link on the line under any number with PartyLine::join.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/phone/phone_link.h"

namespace vora {

class MemoryPhoneLink;

class PartyLine {
 public:
  // The process-wide line.
  static PartyLine& instance();

  void join(std::string number, MemoryPhoneLink* link);
  // The first link registered under the number; nullptr when nobody holds it.
  MemoryPhoneLink* find(std::string_view number) const;
  // Removes every registration of the link.
  void leave(MemoryPhoneLink* link);

 private:
  std::vector<std::pair<std::string, MemoryPhoneLink*>> links_;
};

class MemoryPhoneLink : public PhoneLink {
 public:
  explicit MemoryPhoneLink(PartyLine& line = PartyLine::instance());
  ~MemoryPhoneLink() override;

  // Joins the party line under the secret's number (when the secret is a 32-byte seed), turns
  // the data path on and reports an empty number and address.
  QCoro::Task<> start(AudioHandler onAudio, AddressHandler onAddress, SignalHandler onSignal,
                      Secret secret) override;
  bool dataPath() const override { return dataPath_; }
  // Throws PhoneUnreachable when nobody holds the number.
  QCoro::Task<> invite(std::string peerAddr, std::string callId, std::string peer, std::string ownName,
                       std::string ownAddr) override;
  void reply(const std::string& callId, const std::string& peer, std::string_view op) override;
  void drop(const std::string& peer) override;
  void audio(const std::string& peer, const QByteArray& packet) override;
  // Leaves the party line, forgets the handlers and turns the data path off.
  QCoro::Task<> stop() override;

  // The number this link sends from ("" until it is known).
  const std::string& number() const { return number_; }
  void setNumber(std::string number) { number_ = std::move(number); }

 private:
  // Hands a signal line to the link holding `peer`, on the next turn of the event loop.
  bool _send(const std::string& peer, const std::string& line);

  PartyLine& line_;
  std::string number_;
  AudioHandler onAudio_;
  SignalHandler onSignal_;
  bool dataPath_ = false;
};

}  // namespace vora

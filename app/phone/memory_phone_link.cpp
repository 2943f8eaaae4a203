/*
 * Runs phone links inside one process for tests. PartyLine is a list of number-to-link
 * registrations, and each send looks up the target by number. Delivery is deferred to the event
 * loop and the number is looked up again at that point, so a link that stopped or was destroyed in
 * between receives nothing. Links leave the line on stop() and on destruction.
 */
#include "app/phone/memory_phone_link.h"

#include <QCoreApplication>
#include <QTimer>

#include "app/identity/key_rules.h"
#include "app/phone/phone_numbers.h"
#include "p2p/endpoint_addr.h"

namespace vora {

PartyLine& PartyLine::instance() {
  static PartyLine line;
  return line;
}

void PartyLine::join(std::string number, MemoryPhoneLink* link) {
  link->setNumber(number);
  // Duplicates are not refused; find() returns the earliest registration of a number.
  links_.emplace_back(std::move(number), link);
}

MemoryPhoneLink* PartyLine::find(std::string_view number) const {
  for (const auto& [n, link] : links_) {
    if (n == number) return link;
  }
  return nullptr;
}

void PartyLine::leave(MemoryPhoneLink* link) {
  std::erase_if(links_, [link](const auto& entry) { return entry.second == link; });
}

MemoryPhoneLink::MemoryPhoneLink(PartyLine& line) : line_(line) {}

MemoryPhoneLink::~MemoryPhoneLink() { line_.leave(this); }

QCoro::Task<> MemoryPhoneLink::start(AudioHandler onAudio, AddressHandler onAddress, SignalHandler onSignal,
                                     Secret secret) {
  onAudio_ = std::move(onAudio);
  onSignal_ = std::move(onSignal);
  if (secret) {
    // A secret that is not a valid seed leaves number_ as it was, whether empty or set by join().
    if (auto seed = seedFromBytes(*secret)) number_ = p2p::keyText(DeviceKey::fromSeed(*seed).publicKey());
  }
  // Skips joining again when this link already holds the number first, so repeated starts do not
  // pile up registrations.
  if (!number_.empty() && line_.find(number_) != this) line_.join(number_, this);
  dataPath_ = true;
  if (onAddress) onAddress("", "");
  co_return;
}

bool MemoryPhoneLink::_send(const std::string& peer, const std::string& line) {
  if (!line_.find(peer)) return false;
  // Looked up again on delivery: the target may have left meanwhile.
  QTimer::singleShot(0, QCoreApplication::instance(), [&party = line_, peer, from = number_, line] {
    MemoryPhoneLink* target = party.find(peer);
    if (!target || !target->onSignal_) return;
    if (auto signal = phoneSignal(from, line)) target->onSignal_(*signal);
  });
  return true;
}

QCoro::Task<> MemoryPhoneLink::invite(std::string peerAddr, std::string callId, std::string peer,
                                      std::string ownName, std::string ownAddr) {
  (void)peerAddr;
  // Fails when the link is not started or nobody holds the peer's number. The peer's address is
  // not used.
  if (!dataPath_ || !_send(peer, phoneLine(callIdOf(callId), "invite", ownName, ownAddr))) throw PhoneUnreachable();
  co_return;
}

void MemoryPhoneLink::reply(const std::string& callId, const std::string& peer, std::string_view op) {
  if (dataPath_) _send(peer, phoneLine(callIdOf(callId), op));
}

// Nothing to close: the in-process line has no connections.
void MemoryPhoneLink::drop(const std::string&) {}

void MemoryPhoneLink::audio(const std::string& peer, const QByteArray& packet) {
  if (!dataPath_ || !line_.find(peer)) return;
  QTimer::singleShot(0, QCoreApplication::instance(), [&party = line_, peer, from = number_, packet] {
    MemoryPhoneLink* target = party.find(peer);
    if (target && target->onAudio_) target->onAudio_(from, packet);
  });
}

QCoro::Task<> MemoryPhoneLink::stop() {
  line_.leave(this);
  onAudio_ = nullptr;
  onSignal_ = nullptr;
  dataPath_ = false;
  co_return;
}

}  // namespace vora

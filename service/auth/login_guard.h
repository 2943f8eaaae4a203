// Guards for password sign-in: back-off after repeated failures, and a bound on how many
// password hashes run at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace vora::service {

class RedisLink;

// Counts failures per key (an e-mail address, a client address). Past `freeFailures`, the key
// must wait `firstDelay` seconds after its last failure, doubling with each further failure up
// to `maxDelay`. A key's failures are forgotten an hour (or `maxDelay`, if longer) after its
// last one. Kept in memory, or with `shared` in Redis under `name`, so that services sharing it
// count together (in memory again while Redis cannot be reached). Blocking with Redis.
class Backoff {
 public:
  Backoff(int freeFailures, int64_t firstDelay, int64_t maxDelay, size_t capacity = 200000,
          RedisLink* shared = nullptr, std::string name = {});

  // Seconds `key` must still wait before it may try again; 0 when it may try now.
  int64_t wait(const std::string& key, int64_t now);
  void failed(const std::string& key, int64_t now);
  void succeeded(const std::string& key);

 private:
  struct Entry {
    int failures = 0;
    int64_t last = 0;
  };
  bool stale(const Entry& e, int64_t now) const { return now - e.last > memory_; }
  void prune(int64_t now);
  int64_t delayAfter(int failures, int64_t last, int64_t now) const;
  std::string sharedKey(const std::string& key) const;

  const int free_;
  const int64_t first_, max_, memory_;
  const size_t capacity_;
  RedisLink* shared_;
  const std::string name_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

// At most `slots` holders at once and `queue` callers waiting for a slot; a caller beyond that
// is turned away at once, so a flood of sign-ins cannot hold every worker thread in argon2id.
class HashGate {
 public:
  HashGate(int slots, int queue) : slots_(slots), queue_(queue) {}

  class Ticket {
   public:
    explicit Ticket(HashGate* gate) : gate_(gate) {}
    Ticket(Ticket&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    Ticket& operator=(Ticket&&) = delete;
    ~Ticket() {
      if (gate_) gate_->leave();
    }

   private:
    HashGate* gate_;
  };

  // A slot, after waiting for one if need be; nullopt when too many already wait.
  std::optional<Ticket> enter();

 private:
  void leave();

  const int slots_, queue_;
  std::mutex mutex_;
  std::condition_variable freed_;
  int active_ = 0;
  int waiting_ = 0;
};

}  // namespace vora::service

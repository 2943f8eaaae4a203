/*
 * Implements per-key failure back-off and a bounded gate on concurrent password hashing. Backoff's
 * wait and failed first try a Redis hash named by sharedKey, with a 500 ms timeout. They fall back
 * to the mutex-guarded in-memory map when there is no link or the reply is unusable, and succeeded
 * clears both. delayAfter turns a failure count and last-failure time into the remaining wait.
 * HashGate's enter and leave share the active and waiting counters under one mutex, and a Ticket's
 * destructor calls leave, so a slot is held for as long as its ticket lives.
 */
#include "service/auth/login_guard.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "service/cluster/redis_link.h"

namespace vora::service {

namespace {
constexpr auto kSharedTimeout = std::chrono::milliseconds(500);
// Counts a failure: the key's count and time of its last failure, forgotten `memory` seconds on.
constexpr const char* kCountFailure =
    "local n = redis.call('HINCRBY', KEYS[1], 'n', 1) "
    "redis.call('HSET', KEYS[1], 'at', ARGV[1]) "
    "redis.call('EXPIRE', KEYS[1], ARGV[2]) "
    "return n";
}  // namespace

Backoff::Backoff(int freeFailures, int64_t firstDelay, int64_t maxDelay, size_t capacity,
                 RedisLink* shared, std::string name)
    : free_(freeFailures),
      first_(firstDelay),
      max_(maxDelay),
      memory_(std::max<int64_t>(3600, maxDelay)),
      capacity_(capacity),
      shared_(shared),
      name_(std::move(name)) {}

std::string Backoff::sharedKey(const std::string& key) const { return "vora:backoff:" + name_ + ":" + key; }

int64_t Backoff::delayAfter(int failures, int64_t last, int64_t now) const {
  if (failures < free_) return 0;
  int over = failures - free_;
  // Example: free 3, first 2, max 60 and 5 failures give over 2 and 2<<2 = 8 seconds. Capping at
  // 30 shifts keeps the shift in range, and from there the delay is max.
  int64_t delay = over >= 30 ? max_ : std::min(max_, first_ << over);
  // The wait counts from the last failure: with an 8-second delay after a failure at 100, a call
  // at 105 returns 3, and any call from 108 on returns 0.
  return std::max<int64_t>(0, last + delay - now);
}

int64_t Backoff::wait(const std::string& key, int64_t now) {
  if (shared_) {
    auto r = shared_->call({"HMGET", sharedKey(key), "n", "at"}, kSharedTimeout);
    if (r && r->type == RedisReply::Array && r->elements.size() == 2) {
      const auto& n = r->elements[0];
      const auto& at = r->elements[1];
      // A missing Redis hash answers nil fields, which are not strings, so an unknown key waits 0
      // and the in-memory map is not consulted.
      if (n.type != RedisReply::String || at.type != RedisReply::String) return 0;
      return delayAfter(std::atoi(n.text.c_str()), std::atoll(at.text.c_str()), now);
    }
  }
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return 0;
  return delayAfter(it->second.failures, it->second.last, now);
}

void Backoff::failed(const std::string& key, int64_t now) {
  if (shared_) {
    auto r = shared_->call({"EVAL", kCountFailure, "1", sharedKey(key), std::to_string(now),
                            std::to_string(memory_)},
                           kSharedTimeout);
    // Only an integer reply counts as recorded; a timeout or any other reply falls through and the
    // failure is counted in memory instead.
    if (r && r->type == RedisReply::Integer) return;
  }
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    if (entries_.size() >= capacity_) prune(now);
    // Still full: the key goes uncounted rather than pushing out one that is being watched.
    if (entries_.size() >= capacity_) return;
    it = entries_.emplace(key, Entry{}).first;
  } else if (stale(it->second, now)) {
    it->second.failures = 0;
  }
  it->second.failures = std::min(it->second.failures + 1, 1 << 20);
  it->second.last = now;
}

void Backoff::succeeded(const std::string& key) {
  if (shared_) shared_->command({"DEL", sharedKey(key)});
  std::lock_guard lock(mutex_);
  entries_.erase(key);
}

void Backoff::prune(int64_t now) {
  std::erase_if(entries_, [&](const auto& kv) { return stale(kv.second, now); });
}

std::optional<HashGate::Ticket> HashGate::enter() {
  std::unique_lock lock(mutex_);
  if (active_ >= slots_) {
    if (waiting_ >= queue_) return std::nullopt;
    ++waiting_;
    // The predicate is rechecked on every wake, so a wake that finds every slot taken again goes
    // back to waiting.
    freed_.wait(lock, [this] { return active_ < slots_; });
    --waiting_;
  }
  ++active_;
  return Ticket(this);
}

void HashGate::leave() {
  {
    std::lock_guard lock(mutex_);
    --active_;
  }
  freed_.notify_one();
}

}  // namespace vora::service

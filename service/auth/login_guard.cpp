#include "service/auth/login_guard.h"

#include <algorithm>

namespace vora::service {

Backoff::Backoff(int freeFailures, int64_t firstDelay, int64_t maxDelay, size_t capacity)
    : free_(freeFailures),
      first_(firstDelay),
      max_(maxDelay),
      memory_(std::max<int64_t>(3600, maxDelay)),
      capacity_(capacity) {}

int64_t Backoff::wait(const std::string& key, int64_t now) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end() || it->second.failures < free_) return 0;
  int over = it->second.failures - free_;
  int64_t delay = over >= 30 ? max_ : std::min(max_, first_ << over);
  return std::max<int64_t>(0, it->second.last + delay - now);
}

void Backoff::failed(const std::string& key, int64_t now) {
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

// A set of texts that remembers insertion order.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

namespace vora {

// Keeps each text once: index_ answers membership checks while order_ keeps first-insertion order
// for iteration, items() and equality.
class OrderedSet {
 public:
  bool insert(const std::string& v) {
    // A duplicate is rejected before order_ is touched, so both containers always hold the same
    // texts; inserting "a", "b", "a" leaves order_ as a, b.
    if (!index_.insert(v).second) return false;
    order_.push_back(v);
    return true;
  }
  bool contains(const std::string& v) const { return index_.count(v) != 0; }
  void clear() {
    index_.clear();
    order_.clear();
  }
  size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }
  const std::vector<std::string>& items() const { return order_; }
  auto begin() const { return order_.begin(); }
  auto end() const { return order_.end(); }
  // Compares only order_, so two sets holding the same texts in a different order are unequal.
  bool operator==(const OrderedSet& o) const { return order_ == o.order_; }

 private:
  std::unordered_set<std::string> index_;
  std::vector<std::string> order_;
};

}  // namespace vora

// An append-only Merkle tree with RFC 6962 hashing: tree heads and inclusion proofs for any
// earlier tree size.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "service/store/store.h"

namespace vora::service {

class MerkleTree {
 public:
  // SHA-256(0x00 || data).
  static Digest leafHash(std::string_view data);
  // SHA-256(0x01 || left || right).
  static Digest nodeHash(const Digest& left, const Digest& right);

  void append(const Digest& leaf);
  size_t size() const { return levels_.empty() ? 0 : levels_[0].size(); }
  // The tree head over the first `n` leaves (SHA-256 of nothing for n = 0). Needs n <= size().
  Digest root(size_t n) const;
  Digest root() const { return root(size()); }
  // The audit path of leaf `m` in the tree of the first `n` leaves. Needs m < n <= size().
  std::vector<Digest> inclusionProof(size_t m, size_t n) const;

  // Recomputes the head from a leaf, its index, the tree size and its audit path.
  static bool verifyInclusion(const Digest& leaf, size_t m, size_t n,
                              const std::vector<Digest>& proof, const Digest& root);

 private:
  // Head of leaves [begin, end).
  Digest range(size_t begin, size_t end) const;
  void path(size_t m, size_t begin, size_t end, std::vector<Digest>& out) const;

  // levels_[h][i]: head of the perfect subtree of 2^h leaves starting at leaf i * 2^h.
  std::vector<std::vector<Digest>> levels_;
};

}  // namespace vora::service

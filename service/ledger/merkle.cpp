/*
 * Keeps an append-only Merkle tree as levels of complete subtree heads, and derives from them the
 * head and audit path for any earlier tree size. It also verifies such paths. `append` puts a leaf
 * hash on level 0 and climbs, pairing nodes each time a level's count turns even, so `levels_[h]`
 * holds every complete subtree of 2^h leaves so far. `range` computes the head of any leaf span by
 * splitting it at the largest power of two below its length and reusing stored heads for aligned
 * spans; `root` and `path` both rest on it. Leaf and node hashes carry different prefixes, 0x00
 * and 0x01.
 */
#include "service/ledger/merkle.h"

#include <bit>
#include <stdexcept>

#include <sodium.h>

#include "service/core/crypto.h"

namespace vora::service {

Digest MerkleTree::leafHash(std::string_view data) {
  crypto_hash_sha256_state st;
  crypto_hash_sha256_init(&st);
  const unsigned char prefix = 0x00;
  crypto_hash_sha256_update(&st, &prefix, 1);
  crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  Digest d;
  crypto_hash_sha256_final(&st, d.data());
  return d;
}

Digest MerkleTree::nodeHash(const Digest& left, const Digest& right) {
  unsigned char buf[65];
  buf[0] = 0x01;
  std::copy(left.begin(), left.end(), buf + 1);
  std::copy(right.begin(), right.end(), buf + 33);
  return sha256(buf, sizeof buf);
}

void MerkleTree::append(const Digest& leaf) {
  if (levels_.empty()) levels_.emplace_back();
  levels_[0].push_back(leaf);
  // Complete every perfect subtree that this leaf closes.
  for (size_t h = 0; levels_[h].size() % 2 == 0; ++h) {
    if (levels_.size() == h + 1) levels_.emplace_back();
    const auto& below = levels_[h];
    levels_[h + 1].push_back(nodeHash(below[below.size() - 2], below.back()));
  }
}

Digest MerkleTree::range(size_t begin, size_t end) const {
  size_t n = end - begin;
  // An empty span is the head of a zero-size tree.
  if (n == 0) return sha256(std::string_view());
  // A power-of-two span aligned on its own length is a stored subtree. For [4, 8), n = 4 and 4 % 4
  // == 0, so the head is `levels_[2][1]`.
  if (std::has_single_bit(n) && begin % n == 0)
    return levels_[static_cast<size_t>(std::countr_zero(n))][begin / n];
  // n = 6 gives bit_floor(5) = 4, so the spans are [begin, begin+4) and the last 2 leaves. n = 4
  // gives k = 2, an even split; using n itself would give 4 and an empty right side.
  size_t k = std::bit_floor(n - 1);  // largest power of two below n
  return nodeHash(range(begin, begin + k), range(begin + k, end));
}

Digest MerkleTree::root(size_t n) const {
  if (n > size()) throw std::out_of_range("tree size beyond the ledger");
  return range(0, n);
}

void MerkleTree::path(size_t m, size_t begin, size_t end, std::vector<Digest>& out) const {
  size_t n = end - begin;
  if (n <= 1) return;
  size_t k = std::bit_floor(n - 1);
  // The sibling of the side that holds leaf m is pushed after recursing, so the path runs from the
  // leaf's level up to the root.
  if (m < k) {
    path(m, begin, begin + k, out);
    out.push_back(range(begin + k, end));
  } else {
    path(m - k, begin + k, end, out);
    out.push_back(range(begin, begin + k));
  }
}

std::vector<Digest> MerkleTree::inclusionProof(size_t m, size_t n) const {
  if (m >= n || n > size()) throw std::out_of_range("no such leaf in that tree");
  std::vector<Digest> out;
  path(m, 0, n, out);
  return out;
}

bool MerkleTree::verifyInclusion(const Digest& leaf, size_t m, size_t n,
                                 const std::vector<Digest>& proof, const Digest& root) {
  // RFC 9162, 2.1.3.2.
  if (m >= n) return false;
  // `fn` is the node's index and `sn` the last index on the current level. Both halve at each
  // level climbed.
  size_t fn = m, sn = n - 1;
  Digest r = leaf;
  for (const Digest& p : proof) {
    if (sn == 0) return false;
    // The node is a right child, or it is its level's last node, so the proof digest is its left
    // sibling.
    if ((fn & 1) || fn == sn) {
      r = nodeHash(p, r);
      // An even last node was carried up unpaired. Shifting until it becomes odd, or reaches index
      // 0, skips the levels where it had no sibling.
      if (!(fn & 1))
        while (fn != 0 && !(fn & 1)) {
          fn >>= 1;
          sn >>= 1;
        }
    } else {
      r = nodeHash(r, p);
    }
    fn >>= 1;
    sn >>= 1;
  }
  // The proof must be used up exactly at the root level. A path one digest too long or too short
  // fails here even if the hash matched.
  return sn == 0 && r == root;
}

}  // namespace vora::service

/*
 * Checks the ledger's Merkle tree against known tree heads and against an independent recursive
 * reference. The first test appends eight leaves, comparing the head after each append and then
 * asking for every earlier size again through root(size). The second builds a 70-leaf tree and,
 * for every size and index, checks that each inclusion proof passes for its own leaf and index and
 * fails for any other, and that requests past the tree's size throw std::out_of_range.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/core/crypto.h"
#include "service/ledger/merkle.h"

namespace vora::service {
namespace {

// Turns each pair of hex digits into one byte; a trailing odd digit is dropped, and the empty
// string gives no bytes.
std::string bytes(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Straight from the recursive definition, as an independent reference.
Digest referenceHead(const std::vector<Digest>& leaves, size_t begin, size_t end) {
  size_t n = end - begin;
  if (n == 0) return sha256(std::string_view());
  if (n == 1) return leaves[begin];
  // k becomes the largest power of two strictly below n, so the left subtree is full: n=5 gives
  // k=4 (split 4+1), n=2 gives k=1.
  size_t k = 1;
  while (k * 2 < n) k *= 2;
  return MerkleTree::nodeHash(referenceHead(leaves, begin, begin + k),
                              referenceHead(leaves, begin + k, end));
}

TEST(MerkleTree, MatchesPublishedTreeHeads) {
  // The eight-leaf tree used by RFC 6962 implementations' test suites.
  const std::vector<std::string> leaves = {"", "00", "10", "2021", "3031", "40414243",
                                           "5051525354555657",
                                           "606162636465666768696a6b6c6d6e6f"};
  const std::vector<std::string> heads = {
      "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d",
      "fac54203e7cc696cf0dfcb42c92a1d9dbaf70ad9e621f4bd8d98662f00e3c125",
      "aeb6bcfe274b70a14fb067a5e5578264db0fa9b51af5e0ba159158f329e06e77",
      "d37ee418976dd95753c1c73862b9398fa2a2cf9b4ff0fdfe8b30cd95209614b7",
      "4e3bbb1f7b478dcfe71fb631631519a3bca12c9aefca1612bfce4c13a86264d4",
      "76e67dadbcdf1e10e1b74ddc608abd2f98dfb16fbce75277b5232a127f2087ef",
      "ddb89be403809e325750d3d263cd78929c2942b7942a34b77e122c9594a74c8c",
      "5dc9da79a70659a9ad559cb701ded9a2ab9d823aad2f4960cfe370eff4604328"};
  MerkleTree tree;
  EXPECT_EQ(hexOf(tree.root()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  for (size_t i = 0; i < leaves.size(); ++i) {
    tree.append(MerkleTree::leafHash(bytes(leaves[i])));
    EXPECT_EQ(hexOf(tree.root()), heads[i]) << "tree size " << i + 1;
  }
  // Earlier heads stay answerable after the tree grew.
  for (size_t i = 0; i < heads.size(); ++i) EXPECT_EQ(hexOf(tree.root(i + 1)), heads[i]);
}

TEST(MerkleTree, EveryInclusionProofChecksAndOnlyForItsLeaf) {
  std::vector<Digest> leaves;
  MerkleTree tree;
  // Seventy leaves cover many sizes that are not powers of two, where the split is uneven.
  for (int i = 0; i < 70; ++i) {
    leaves.push_back(MerkleTree::leafHash("line " + std::to_string(i)));
    tree.append(leaves.back());
  }
  for (size_t n = 1; n <= leaves.size(); ++n) {
    Digest head = tree.root(n);
    ASSERT_EQ(head, referenceHead(leaves, 0, n)) << "size " << n;
    for (size_t m = 0; m < n; ++m) {
      auto proof = tree.inclusionProof(m, n);
      EXPECT_TRUE(MerkleTree::verifyInclusion(leaves[m], m, n, proof, head)) << m << "/" << n;
      // With one leaf, (m + 1) % n equals m, so the wrong leaf or index would be the right one.
      if (n > 1) {
        EXPECT_FALSE(MerkleTree::verifyInclusion(leaves[(m + 1) % n], m, n, proof, head));
        EXPECT_FALSE(MerkleTree::verifyInclusion(leaves[m], (m + 1) % n, n, proof, head));
      }
    }
  }
  // Only 70 leaves were appended, and index 5 lies outside a tree of size 5.
  EXPECT_THROW(tree.root(71), std::out_of_range);
  EXPECT_THROW(tree.inclusionProof(5, 5), std::out_of_range);
}

}  // namespace
}  // namespace vora::service

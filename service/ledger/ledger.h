// The payment ledger: lines appended in durable group commits by one writer thread, hashed into
// a Merkle tree whose head is answered to every post.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/async_result.hpp>

#include "service/ledger/merkle.h"
#include "service/store/store.h"

namespace vora::service {

class Ledger {
 public:
  struct PostResult {
    LedgerOutcome outcome = LedgerOutcome::Added;
    int64_t seq = 0;
    Digest root{};  // head of the tree that ends with this line
  };
  using PostHandler =
      boost::asio::any_completion_handler<void(std::exception_ptr, PostResult)>;

  struct Proof {
    int64_t index = 0;  // 0-based leaf index
    int64_t treeSize = 0;
    Digest root{};
    Digest leaf{};
    std::string line;
    std::vector<Digest> path;
  };

  explicit Ledger(Store& store);
  ~Ledger();
  Ledger(const Ledger&) = delete;
  Ledger& operator=(const Ledger&) = delete;

  // Completes once the line is durable (or found under its order id), on the handler's executor.
  template <class Token>
  auto asyncPost(LedgerRow row, Token&& token) {
    return boost::asio::async_initiate<Token, void(std::exception_ptr, PostResult)>(
        [this](auto handler, LedgerRow r) { enqueue(std::move(r), PostHandler(std::move(handler))); },
        token, std::move(row));
  }

  // The inclusion proof of an order's line in the current tree, when `accountId` owns it.
  std::optional<Proof> proof(const std::string& orderId, const std::string& accountId);
  size_t size() const;
  // Finishes what is queued, then stops the writer.
  void stop();

 private:
  struct Pending {
    LedgerRow row;
    PostHandler handler;
  };
  void enqueue(LedgerRow row, PostHandler handler);
  void writerLoop();
  // Appends the lines the store has beyond the tree. Needs treeMutex_.
  void catchUpLocked();

  Store& store_;
  mutable std::mutex treeMutex_;
  MerkleTree tree_;
  std::mutex queueMutex_;
  std::condition_variable wake_;
  std::deque<Pending> queue_;
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace vora::service

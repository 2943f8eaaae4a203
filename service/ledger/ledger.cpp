/*
 * Serializes ledger posts through one writer thread. enqueue queues a row with its completion
 * handler, and writerLoop takes up to 1024 rows at a time and writes them to the store in one
 * call. It then extends the Merkle tree under treeMutex_ and answers each handler with its
 * outcome, sequence and root. queueMutex_ guards the queue and stop flag, while treeMutex_ guards
 * the tree that size and proof also read. Whenever the store holds lines the tree lacks,
 * catchUpLocked appends them.
 */
#include "service/ledger/ledger.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/execution.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/system_executor.hpp>

#include "service/core/crypto.h"
#include "service/core/log.h"
#include "service/ops/metrics.h"

namespace vora::service {

namespace asio = boost::asio;

namespace {
constexpr size_t kMaxBatch = 1024;

// Runs the handler on its associated executor, or the system executor when it has none, with work
// tracked so that executor's context keeps outstanding work until the handler has run.
void complete(Ledger::PostHandler handler, std::exception_ptr error, Ledger::PostResult result) {
  auto executor = asio::get_associated_executor(handler, asio::system_executor());
  auto work = asio::prefer(executor, asio::execution::outstanding_work.tracked);
  asio::dispatch(work, [h = std::move(handler), error, result]() mutable {
    std::move(h)(error, result);
  });
}
}  // namespace

// The tree is rebuilt from every stored leaf before the writer starts, so the first batch's
// sequences can line up with the tree size.
Ledger::Ledger(Store& store) : store_(store) {
  for (const Digest& leaf : store_.ledgerLeaves(0)) tree_.append(leaf);
  writer_ = std::thread([this] { writerLoop(); });
}

Ledger::~Ledger() { stop(); }

// Once stopping_ is set, later enqueues fail at once, but the writer still drains what is queued,
// since it returns only on an empty queue.
void Ledger::stop() {
  {
    std::lock_guard lock(queueMutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (writer_.joinable()) writer_.join();
}

size_t Ledger::size() const {
  std::lock_guard lock(treeMutex_);
  return tree_.size();
}

void Ledger::enqueue(LedgerRow row, PostHandler handler) {
  {
    std::lock_guard lock(queueMutex_);
    if (!stopping_) {
      queue_.push_back({std::move(row), std::move(handler)});
      wake_.notify_one();
      return;
    }
  }
  // The handler is completed outside the lock, so a handler dispatched inline never runs while
  // holding queueMutex_.
  complete(std::move(handler), std::make_exception_ptr(std::runtime_error("ledger stopped")), {});
}

void Ledger::writerLoop() {
  for (;;) {
    std::vector<Pending> batch;
    {
      std::unique_lock lock(queueMutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // The wait returned, so the queue being empty here means stopping is set.
      if (queue_.empty()) return;  // stopping with nothing left
      while (!queue_.empty() && batch.size() < kMaxBatch) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    std::vector<LedgerRow> rows;
    rows.reserve(batch.size());
    for (auto& p : batch) rows.push_back(p.row);
    std::vector<LedgerResult> results;
    try {
      // If the append fails, every handler in the batch gets the same exception and the loop moves
      // on to the next batch.
      results = store_.appendLedger(rows, unixNow());
    } catch (const std::exception& e) {
      log::error("ledger_write_failed", {{"what", e.what()}, {"lines", batch.size()}});
      metrics::add(metrics::Counter::LedgerPostsFailed, batch.size());
      auto error = std::current_exception();
      for (auto& p : batch) complete(std::move(p.handler), error, {});
      continue;
    }
    std::vector<PostResult> answers(batch.size());
    try {
      std::lock_guard lock(treeMutex_);
      bool inStep = true;
      // Added rows are appended while each seq equals the tree size plus one. For example, with
      // tree size 10, seqs 11 and 12 append, but seq 14 ends the loop and forces a catch-up.
      for (size_t i = 0; i < batch.size() && inStep; ++i) {
        if (results[i].outcome != LedgerOutcome::Added) continue;
        // Each new line must land right after the tree's last leaf; anything else means another
        // service sharing the database (or a hand) wrote lines since, so the tree catches up.
        inStep = results[i].seq == static_cast<int64_t>(tree_.size()) + 1;
        if (inStep) tree_.append(batch[i].row.leaf);
      }
      // A non-conflict seq beyond the tree also forces a catch-up, for example a row found under
      // its order id, so root(seq) exists.
      for (size_t i = 0; i < batch.size(); ++i)
        if (results[i].outcome != LedgerOutcome::Conflict &&
            results[i].seq > static_cast<int64_t>(tree_.size()))
          inStep = false;
      if (!inStep) catchUpLocked();
      for (size_t i = 0; i < batch.size(); ++i) {
        answers[i].outcome = results[i].outcome;
        answers[i].seq = results[i].seq;
        // Each answer gets the head of the tree ending at its own line, not the current head.
        if (results[i].outcome != LedgerOutcome::Conflict)
          answers[i].root = tree_.root(static_cast<size_t>(results[i].seq));
      }
    } catch (const std::exception& e) {
      // The lines are durable; only their answers failed. A retry answers from the tree.
      log::error("ledger_tree_failed", {{"what", e.what()}, {"lines", batch.size()}});
      auto error = std::current_exception();
      for (auto& p : batch) complete(std::move(p.handler), error, {});
      continue;
    }
    for (size_t i = 0; i < batch.size(); ++i) {
      if (answers[i].outcome == LedgerOutcome::Added) metrics::add(metrics::Counter::LedgerLinesAdded);
      complete(std::move(batch[i].handler), nullptr, answers[i]);
    }
  }
}

void Ledger::catchUpLocked() {
  // The caller must hold treeMutex_; the store returns leaves from index tree_.size() onward.
  for (const Digest& leaf : store_.ledgerLeaves(static_cast<int64_t>(tree_.size())))
    tree_.append(leaf);
}

std::optional<Ledger::Proof> Ledger::proof(const std::string& orderId, const std::string& accountId) {
  auto row = store_.ledgerRow(accountId, orderId);
  if (!row) return std::nullopt;
  Proof p;
  std::lock_guard lock(treeMutex_);
  // Lines other services appended count too, so every service answers the same head.
  catchUpLocked();
  size_t n = tree_.size();
  // seq is 1-based, so seq 1 is leaf 0. A seq of 0 wraps to a huge index and, like a seq beyond
  // the tree, yields nullopt.
  auto m = static_cast<size_t>(row->seq - 1);
  if (m >= n) return std::nullopt;
  p.index = static_cast<int64_t>(m);
  p.treeSize = static_cast<int64_t>(n);
  p.root = tree_.root(n);
  p.leaf = row->leaf;
  p.line = row->line;
  p.path = tree_.inclusionProof(m, n);
  return p;
}

}  // namespace vora::service

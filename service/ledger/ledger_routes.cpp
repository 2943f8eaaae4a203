// POST /v1/ledger and GET /v1/ledger/proof.
#include <boost/asio/use_awaitable.hpp>

#include "service/api/requests.h"
#include "service/auth/sessions.h"
#include "service/core/crypto.h"
#include "service/http/offload.h"
#include "service/ledger/ledger.h"
#include "service/routes.h"

namespace vora::service {

void addLedgerRoutes(Router& router, Context& ctx, Ledger& ledger) {
  Store& store = ctx.store;
  auto& workers = ctx.workers;

  router.addAsync(Method::Post, "/v1/ledger",
                  [&store, &workers, &ledger](const Request& req) -> asio::awaitable<Response> {
    // Looking up the session reads the store, so it runs on the worker pool while this coroutine
    // waits. A missing owner answers 401.
    auto owner = co_await offload(workers, [&] { return authenticate(store, req); });
    if (!owner) co_return unauthorized();
    auto p = parseLedgerLine(req.body);
    if (!p) co_return badRequest(p.error, p.field);
    const LedgerLine& line = *p.value;
    // A line may name only the signed-in account as its sender. Any other `from` is refused with
    // 403, and the field is named.
    if (line.from != owner->account.id) co_return badRequest("ledger_invalid", "from", 403);
    LedgerRow row;
    row.orderId = line.id;
    row.accountId = owner->account.id;
    // The leaf is hashed from exactly the text stored as the row's line. Hashing that same stored
    // text again gives the same leaf.
    row.line = line.canonical();
    row.leaf = MerkleTree::leafHash(row.line);
    // The post is awaited, and only its outcome decides the answer: a conflict is 409, and
    // anything else is 200 with the new head in hex.
    auto result = co_await ledger.asyncPost(std::move(row), asio::use_awaitable);
    if (result.outcome == LedgerOutcome::Conflict) co_return errorResponse(409, "ledger_conflict");
    co_return jsonResponse(200, {{"ok", true}, {"root", hexOf(result.root)}});
  });

  router.add(Method::Get, "/v1/ledger/proof", [&store, &ledger](const Request& req) {
    auto owner = authenticate(store, req);
    if (!owner) return unauthorized();
    std::string id = req.queryParam("id");
    if (id.empty()) return badRequest("id_invalid", "id");
    // The lookup is given the caller's account id along with the order id. When no proof comes
    // back, the answer is 404.
    auto proof = ledger.proof(id, owner->account.id);
    if (!proof) return errorResponse(404, "not_found");
    Json path = Json::array();
    // Each audit-path digest goes out as hex, in the order the tree produced them.
    for (const auto& d : proof->path) path.push_back(hexOf(d));
    Json body = Json::object();
    body["id"] = id;
    body["index"] = proof->index;
    body["treeSize"] = proof->treeSize;
    body["root"] = hexOf(proof->root);
    body["leaf"] = hexOf(proof->leaf);
    body["line"] = proof->line;
    body["proof"] = path;
    return jsonResponse(200, body);
  });
}

}  // namespace vora::service

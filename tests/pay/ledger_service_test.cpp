// Posting the ledger line of a purchase to the real service.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/identity/auth_api.h"
#include "tests/identity/service_fixture.h"

namespace vora {
namespace {

using testing::run;
using testing::ServiceSuite;

class LedgerPost : public ServiceSuite {
 protected:
  // Signs in with a fresh e-mail account through the service and puts its session into a state.
  std::unique_ptr<VoraState> signedInState() {
    const std::string email = unique("payer") + "@example.com";
    Json request = {{"email", email}, {"password", "correct horse"}, {"name", "Payer"}};
    Json answer = run(AuthApi::post("/v1/auth/email/register", request));
    auto state = restoredState();
    state->session = Session{answer["user"]["id"].get<std::string>(), "email", "Payer", email,
                             answer["token"].get<std::string>()};
    return state;
  }

  template <typename T>
  std::string codeOf(QCoro::Task<T> task) {
    try {
      run(std::move(task));
    } catch (const AuthApiException& e) {
      return e.code();
    }
    return "no error";
  }

  std::string token(const VoraState& state) { return *state.session->token; }

  // Requests to "/v1/ledger" in the service's log so far.
  static size_t ledgerRequests() {
    size_t n = 0;
    for (const std::string& line : service_->lines())
      if (line.find(R"("path":"/v1/ledger")") != std::string::npos) ++n;
    return n;
  }
  // The service logs a request once it has answered; give the log a moment to arrive.
  static size_t awaitLedgerRequests(size_t expected) {
    for (int i = 0; i < 500 && ledgerRequests() < expected; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ledgerRequests();
  }
};

TEST_F(LedgerPost, RecordsTheLineAndAnswersTheSameRootOnRetry) {
  auto state = signedInState();
  state->addDish(*findDish("beef_pepper"), *findKitchen("kampot_grill"));
  state->setTip(2);
  const std::string orderId = VoraState::newOrderId();

  const std::optional<std::string> root = run(state->postLedger(orderId));
  ASSERT_TRUE(root);
  EXPECT_EQ(root->size(), 64u);
  EXPECT_EQ(root->find_first_not_of("0123456789abcdef"), std::string::npos) << *root;

  // The service keeps the line exactly as the state built it.
  Json proof = run(AuthApi::get("/v1/ledger/proof?id=" + orderId, token(*state)));
  EXPECT_EQ(proof["line"], state->ledgerLineFor(orderId).dump());
  EXPECT_EQ(proof["root"], *root);

  // Pressing "I have paid" again posts the same order again: nothing new is written.
  EXPECT_EQ(run(state->postLedger(orderId)), root);

  // A different purchase under a recorded order id is refused with the service's own code.
  state->setTip(5);
  EXPECT_EQ(codeOf(state->postLedger(orderId)), "ledger_conflict");
}

TEST_F(LedgerPost, BookingLineIsAccepted) {
  auto state = signedInState();
  Booking ride;
  ride.kind = BookKind::ride;
  ride.title = "Ride to Wat Phnom";
  ride.amountUsd = 3.25;
  ride.detail = "Tuktuk · ទូកទូក, 2.4 km";
  state->setBooking(ride);
  state->setTip(0.5);
  const std::string orderId = VoraState::newOrderId();
  ASSERT_TRUE(run(state->postLedger(orderId)));
  Json stored = Json::parse(
      run(AuthApi::get("/v1/ledger/proof?id=" + orderId, token(*state)))["line"].get<std::string>());
  EXPECT_EQ(stored["kind"], "ride");
  EXPECT_EQ(stored["memo"], "Tuktuk · ទូកទូក, 2.4 km");
  EXPECT_EQ(stored["cents"], 325);
  EXPECT_EQ(stored["feeCents"], 16);
  EXPECT_EQ(stored["tipCents"], 50);
}

TEST_F(LedgerPost, NothingIsPostedWithoutAToken) {
  const size_t before = ledgerRequests();
  auto state = restoredState();
  state->addDish(*findDish("amok"), *findKitchen("angkor_khmer"));
  EXPECT_EQ(run(state->postLedger("VORA1")), std::nullopt);

  state->session = Session{"acct_1", "email", "Dara", "dara@example.com", std::nullopt};
  EXPECT_EQ(run(state->postLedger("VORA1")), std::nullopt);
  state->session->token = "";
  EXPECT_EQ(run(state->postLedger("VORA1")), std::nullopt);

  // The same state with a token does reach the service, and that is the only ledger request.
  state->session->token = "not-a-token";
  EXPECT_EQ(codeOf(state->postLedger("VORA1")), "unauthorized");
  EXPECT_EQ(awaitLedgerRequests(before + 1), before + 1);
}

}  // namespace
}  // namespace vora

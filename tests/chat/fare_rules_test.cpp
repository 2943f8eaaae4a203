/*
 * Checks the fare bargaining rules without any widget: the strict text form of price lines and its
 * round trip through encode, how a FareAsk moves through bid, allow and end, how priceStep turns a
 * received chat line into a step against the stored ask, and which label the price gets.
 */
#include "app/chat/fare_rules.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace vora {
namespace {

// Words are split on single spaces and only the whole line is trimmed; verbs and sides must be
// lower-case. The amount must be a finite plain decimal, optionally signed or with an exponent;
// ask and allow need more than 0, while end takes 0 or -0 and refuses -1.
TEST(PriceLineParse, AcceptsOnlyWellFormedLines) {
  struct Case { const char* text; std::optional<PriceLine> want; };
  const std::vector<Case> cases = {
      {"ask 7.5 driver", PriceLine{"ask", 7.5, FareSide::driver}},
      {"  ask 7.50 customer \n", PriceLine{"ask", 7.5, FareSide::customer}},
      {"allow 7.50 customer", PriceLine{"allow", 7.5, FareSide::customer}},
      {"end 0 customer", PriceLine{"end", 0, FareSide::customer}},
      {"end 0.00 driver", PriceLine{"end", 0, FareSide::driver}},
      {"end -0 driver", PriceLine{"end", 0, FareSide::driver}},
      {"ask +7 driver", PriceLine{"ask", 7, FareSide::driver}},
      {"ask 75e-1 driver", PriceLine{"ask", 7.5, FareSide::driver}},
      {"ask 0 driver", std::nullopt},
      {"ask -1 driver", std::nullopt},
      {"allow 0.00 driver", std::nullopt},
      {"end -1 driver", std::nullopt},
      {"ask 7.50 rider", std::nullopt},
      {"ask  7.50 driver", std::nullopt},
      {"ask 7.50 driver extra", std::nullopt},
      {"ask 7.50", std::nullopt},
      {"bid 7.50 driver", std::nullopt},
      {"ASK 7.50 driver", std::nullopt},
      {"ask NaN driver", std::nullopt},
      {"ask Infinity driver", std::nullopt},
      {"ask 1e400 driver", std::nullopt},
      {"ask 0x10 driver", std::nullopt},
      {"ask 7. driver", std::nullopt},
      {"ask .5 driver", std::nullopt},
      {"ask 7,50 driver", std::nullopt},
      {"ask\t7.50 driver", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(PriceLine::parse(c.text), c.want) << c.text;
}

// encode always writes two decimals, so 7.5 goes out as 7.50 and 0 as 0.00.
TEST(PriceLineEncode, TwoDecimalsAndTwoSides) {
  EXPECT_EQ((PriceLine{"ask", 7.5, FareSide::driver}).encode(), "ask 7.50 driver");
  EXPECT_EQ((PriceLine{"allow", 7.5, FareSide::customer}).encode(), "allow 7.50 customer");
  EXPECT_EQ((PriceLine{"end", 0, FareSide::customer}).encode(), "end 0.00 customer");
  // A side word other than "driver" reads as the customer.
  EXPECT_EQ(fareSideOf("rider"), FareSide::customer);
  // The round trip holds because each value is already whole cents; a finer value would come back
  // changed.
  for (double usd : {0.01, 7.13, 19.99, 1234.56}) {
    PriceLine line{"ask", usd, FareSide::driver};
    EXPECT_EQ(PriceLine::parse(line.encode()), line) << usd;
  }
}

// bid appends to bids and makes the bid pending; allow moves the pending price into agreedUsd and
// clears it, and does nothing when none is pending; end clears pending and sets ended, and a later
// bid clears ended again.
TEST(FareAskSteps, BidAllowEnd) {
  // Fields in order: a text field, the app price, the bids, the pending bid, the agreed price and
  // the ended flag.
  FareAsk ask{"front", 8.0, {}, std::nullopt, std::nullopt, false};
  EXPECT_EQ(ask.allow(), ask);  // nothing pending

  FareAsk a = ask.bid(FareSide::driver, 7.5);
  EXPECT_EQ(a.bids, (std::vector<FareBid>{{7.5, FareSide::driver}}));
  EXPECT_EQ(a.pending, (FareBid{7.5, FareSide::driver}));
  EXPECT_EQ(a.appUsd, 8.0);

  FareAsk agreed = a.allow();
  EXPECT_EQ(agreed.agreedUsd, 7.5);
  EXPECT_FALSE(agreed.pending);
  EXPECT_EQ(agreed.bids.size(), 1u);

  FareAsk reopened = agreed.bid(FareSide::customer, 6.0);
  EXPECT_EQ(reopened.agreedUsd, 7.5);  // stays until a later allow
  EXPECT_EQ(reopened.bids.size(), 2u);

  FareAsk ended = reopened.end();
  EXPECT_TRUE(ended.ended);
  EXPECT_FALSE(ended.pending);
  EXPECT_EQ(ended.agreedUsd, 7.5);
  EXPECT_EQ(ended.bids.size(), 2u);

  FareAsk again = ended.bid(FareSide::driver, 7.0);
  EXPECT_FALSE(again.ended);
  EXPECT_EQ(again.pending, (FareBid{7.0, FareSide::driver}));
}

// Builds a price line from someone else: who other and name Them differ from the own who mine and
// name Me the tests pass to priceStep.
TalkLine priceLine(std::string text, std::string who = "other", std::string name = "Them") {
  TalkLine l;
  l.seq = 1;
  l.kind = "price";
  l.text = std::move(text);
  l.who = std::move(who);
  l.name = std::move(name);
  return l;
}

// A stored ask with app price 8 whose single bid is also the pending one, with no agreed price.
FareAsk pendingAt(double usd, FareSide side, bool ended = false) {
  return FareAsk{"k", 8.0, {{usd, side}}, FareBid{usd, side}, std::nullopt, ended};
}

// An empty FareStep means the line changes nothing. ask proposes unless the same side already has
// that price pending; allow and end need a stored ask that has not ended, allow also a pending
// price near its own, and neither carries a side or price.
TEST(PriceStep, DecidesWhatAReceivedLineDoes) {
  using K = FareStep::Kind;
  struct Case {
    const char* what;
    TalkLine line;
    std::optional<FareAsk> stored;
    FareStep want;
  };
  // Prices within a small tolerance match: 7.505 and 7.495 count as 7.50, while 7.509 and 7.48 do
  // not. allow does not compare sides.
  const std::vector<Case> cases = {
      {"ask with no ask", priceLine("ask 7.50 driver"), std::nullopt, {K::propose, FareSide::driver, 7.5}},
      {"repeat of the pending ask", priceLine("ask 7.50 driver"), pendingAt(7.5, FareSide::driver), {}},
      {"repeat within tolerance", priceLine("ask 7.50 driver"), pendingAt(7.505, FareSide::driver), {}},
      {"same price other side", priceLine("ask 7.50 customer"), pendingAt(7.5, FareSide::driver),
       {K::propose, FareSide::customer, 7.5}},
      {"just outside tolerance", priceLine("ask 7.50 driver"), pendingAt(7.509, FareSide::driver),
       {K::propose, FareSide::driver, 7.5}},
      {"allow near pending", priceLine("allow 7.50 driver"), pendingAt(7.495, FareSide::driver), {K::allow, {}, 0}},
      {"allow side not checked", priceLine("allow 7.50 driver"), pendingAt(7.5, FareSide::customer), {K::allow, {}, 0}},
      {"allow other price", priceLine("allow 7.50 driver"), pendingAt(7.48, FareSide::driver), {}},
      {"allow without ask", priceLine("allow 7.50 driver"), std::nullopt, {}},
      {"allow after end", priceLine("allow 7.50 driver"), pendingAt(7.5, FareSide::driver, true), {}},
      {"end open ask", priceLine("end 0.00 customer"), pendingAt(7.5, FareSide::driver), {K::end, {}, 0}},
      {"end without ask", priceLine("end 0.00 customer"), std::nullopt, {}},
      {"end ended ask", priceLine("end 0.00 customer"), pendingAt(7.5, FareSide::driver, true), {}},
      {"own who", priceLine("ask 9.00 driver", "mine"), std::nullopt, {}},
      {"own name without who", priceLine("ask 9.00 driver", "", "Me"), std::nullopt, {}},
      {"other name without who", priceLine("ask 9.00 driver", "", "Them"), std::nullopt,
       {K::propose, FareSide::driver, 9.0}},
      {"own name but other who", priceLine("ask 9.00 driver", "other", "Me"), std::nullopt,
       {K::propose, FareSide::driver, 9.0}},
      {"unparsable", priceLine("ask 9 rider"), std::nullopt, {}},
  };
  // A line is the user's own when its who equals the own who; the name decides only when who is
  // empty, so a matching name with another who is still someone else's.
  for (const Case& c : cases) {
    EXPECT_EQ(priceStep(c.line, "mine", "Me", c.stored), c.want) << c.what;
  }
  TalkLine text = priceLine("ask 7.50 driver");
  text.kind = "text";
  EXPECT_EQ(priceStep(text, "mine", "Me", std::nullopt), FareStep{}) << "not a price line";
  // Signed out: the own name is "", so an unnamed line without who is the user's own.
  EXPECT_EQ(priceStep(priceLine("ask 7.50 driver", "", ""), "mine", "", std::nullopt), FareStep{});
}

// The label says agreed as soon as an agreed price exists, even with a newer bid pending; a
// pending bid alone keeps the app price label.
TEST(FareLabel, AgreedOrApp) {
  FareAsk agreed = pendingAt(7.5, FareSide::driver).allow();
  EXPECT_EQ(fareLabel("en", std::nullopt), "App price");
  EXPECT_EQ(fareLabel("en", pendingAt(7.5, FareSide::driver)), "App price");
  EXPECT_EQ(fareLabel("en", agreed), "Agreed price");
  EXPECT_EQ(fareLabel("en", agreed.bid(FareSide::driver, 9)), "Agreed price");
  EXPECT_EQ(fareLabel("km", agreed), "តម្លៃព្រមព្រៀង");
  EXPECT_EQ(fareLabel("km", std::nullopt), "តម្លៃកម្មវិធី");
}

}  // namespace
}  // namespace vora

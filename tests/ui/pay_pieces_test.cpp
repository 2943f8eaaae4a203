// The checkout pieces on a page: the cart's bill beside the restaurant's dishes.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/market/catalog.h"
#include "app/market/market_config.h"
#include "app/ui/pay/checkout_summary.h"
#include "tests/ui/ui_support.h"

namespace vora {
namespace {

using testing::named;
using testing::settle;

class PayPiecesTest : public testing::PageTest {
 protected:
  // Builds the bill on the fixture's page with an order callback that counts taps, adds it to the
  // page, and settles so it is laid out before the test inspects it.
  CheckoutSummary* summary() {
    auto* s = new CheckoutSummary(*page_, [this] { ++orders_; });
    page_->addItem(s);
    settle();
    return s;
  }
  std::string textOf(const char* name) { return named<QLabel>(page_, name)->text().toStdString(); }

  int orders_ = 0;
};

TEST_F(PayPiecesTest, CheckoutSummaryFollowsTheCartAndTheDeliveryBargain) {
  // Set before the bill is built, so its first texts are English.
  state().locale = "en";
  CheckoutSummary* bill = summary();
  // With an empty cart there is no order to place and no delivery line.
  EXPECT_FALSE(named<QAbstractButton>(bill, "summary_order")->isEnabled());
  EXPECT_FALSE(named<QLabel>(bill, "summary_delivery")->isVisible());

  const Kitchen& kitchen = *findKitchen("nom_banh_chok");
  state().addDish(*findDish("nbc_khmer"), kitchen);
  state().addDish(*findDish("nbc_khmer"), kitchen);
  settle();
  const TripQuote quote = state().deliveryQuoteOf(kitchen);
  // quote.cents is an integer count of cents; dividing by 100 gives dollars, e.g. 350 cents
  // becomes 3.50.
  const double quoteUsd = static_cast<double>(quote.cents) / 100.0;
  EXPECT_EQ(textOf("summary_food"), "Food  " + moneyUsd(state().subtotalUsd()));
  EXPECT_EQ(textOf("summary_delivery"), "Delivery  " + moneyUsd(quoteUsd));
  // The bill shows only the first 12 characters of the quote's proof.
  EXPECT_EQ(textOf("summary_proof"), "Proof " + quote.proof.substr(0, 12));
  EXPECT_EQ(textOf("summary_fee"), "Service fee  " + moneyUsd(state().feeUsd()));
  EXPECT_EQ(textOf("summary_total"),
            "Total  " + moneyUsd(state().totalUsd()) + " · " + moneyKhr(state().totalUsd()));
  ASSERT_NE(bill->findChild<QLineEdit*>(QStringLiteral("fare_field")), nullptr);

  // An agreed delivery fare moves the total; the bill still shows the quote it came from.
  const std::string key = state().deliveryFareKey(kitchen);
  // The driver proposes one dollar over the quote and allowFare accepts it under the kitchen's
  // fare key. From then on the delivery uses the agreed price, checked to within half a cent.
  state().proposeFare(key, FareSide::driver, quoteUsd, quoteUsd + 1);
  state().allowFare(key);
  settle();
  EXPECT_NEAR(state().deliveryUsd(), quoteUsd + 1, 0.005);
  EXPECT_EQ(textOf("summary_total"),
            "Total  " + moneyUsd(state().totalUsd()) + " · " + moneyKhr(state().totalUsd()));
  EXPECT_EQ(named<QLabel>(bill, "fare_agreed")->text().toStdString(), "Agreed price  " + moneyUsd(quoteUsd + 1));

  QTest::mouseClick(named<QAbstractButton>(bill, "summary_order"), Qt::LeftButton);
  EXPECT_EQ(orders_, 1);

  // In Khmer, and with the cart emptied the delivery goes away.
  state().toggleLocale();
  settle();
  EXPECT_EQ(textOf("summary_food"), "ម្ហូប  " + moneyUsd(state().subtotalUsd()));
  EXPECT_EQ(textOf("summary_proof"), "ភស្តុតាង " + quote.proof.substr(0, 12));
  // Two removes undo the two adds and empty the cart, so the delivery line and the fare field go
  // away and ordering is off again.
  state().removeDish(*findDish("nbc_khmer"));
  state().removeDish(*findDish("nbc_khmer"));
  settle();
  EXPECT_FALSE(named<QLabel>(bill, "summary_delivery")->isVisible());
  EXPECT_EQ(bill->findChild<QLineEdit*>(QStringLiteral("fare_field")), nullptr);
  EXPECT_FALSE(named<QAbstractButton>(bill, "summary_order")->isEnabled());
}

}  // namespace
}  // namespace vora

// The charter: the banner and the service chip lead to the page of clearances.
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "app/directory/directory.h"
#include "app/ui/trust/charter_screen.h"
#include "tests/ui/ui_support.h"

namespace vora {
namespace {

using testing::named;
using testing::settle;

// Reuses PageTest's loaded frame and its empty page, with no service.
class TrustTest : public testing::PageTest {};

TEST_F(TrustTest, CharterListsEveryClearanceInBothLanguages) {
  // The banner is placed on the page, and clicking it should push the charter screen.
  auto* banner = new CharterBanner(*page_);
  page_->addItem(banner);
  settle();
  QTest::mouseClick(banner, Qt::LeftButton);
  settle();
  auto* charter = qobject_cast<CharterScreen*>(frame_->navigator().top());
  ASSERT_NE(charter, nullptr) << "the banner opens the charter";
  // The first pass runs in Khmer, which the check below confirms is the starting locale; toggling
  // at the end of the pass makes the second pass English.
  for (const bool khmer : {true, false}) {
    SCOPED_TRACE(khmer ? "km" : "en");
    EXPECT_EQ(state().lang() == LocaleCode::km, khmer);
    EXPECT_EQ(named<QLabel>(charter, "charter_heading")->text(), khmer ? "បានអនុញ្ញាត" : "Cleared");
    // Each clearance needs a card named "clearance_" plus its id, and the ministry and note must
    // appear among that card's label texts.
    for (const Clearance& c : clearances()) {
      auto* card = named<QWidget>(charter, ("clearance_" + c.id).c_str());
      ASSERT_NE(card, nullptr);
      QStringList texts;
      for (QLabel* label : card->findChildren<QLabel*>()) texts << label->text();
      EXPECT_TRUE(texts.contains(QString::fromStdString(khmer ? c.ministryKm : c.ministry))) << texts.join('|').toStdString();
      EXPECT_TRUE(texts.contains(QString::fromStdString(khmer ? c.noteKm : c.note)));
    }
    testing::screenshot(frame_.get(), khmer ? "charter_km" : "charter_en");
    state().toggleLocale();
    settle();
  }
}

}  // namespace
}  // namespace vora

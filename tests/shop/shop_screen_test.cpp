// The shop screen on a loaded frame, driven by object name: the bare page of an unknown
// business, the lines and item cards, the order box and the booking it hands to the pay screen,
// taking an item down, and the complaint dialog's endings.
#include <QAbstractButton>
#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/ui/navigator.h"
#include "app/ui/shop/shop_screen.h"
#include "tests/ui/ui_support.h"

namespace vora {
namespace {

using testing::named;
using testing::screenshot;
using testing::settle;

// A loopback port nobody answers on: the start's service requests fail at once.
QByteArray deadUrl() {
  // Listening with no port given lets the system choose a free loopback port. Closing it right
  // after leaves that port with no listener, so connections to it are refused.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  const quint16 port = probe.serverPort();
  probe.close();
  return QByteArray("http://127.0.0.1:") + QByteArray::number(port);
}

// A PNG three times as wide as high: red, green and blue thirds.
Bytes stripes() {
  // Green fills the whole 216×72 image, then the loops paint the left 72 columns red and the right
  // 72 blue, leaving only the middle third green.
  QImage image(216, 72, QImage::Format_RGB32);
  image.fill(Qt::green);
  for (int y = 0; y < 72; ++y) {
    for (int x = 0; x < 72; ++x) {
      image.setPixel(x, y, qRgb(255, 0, 0));
      image.setPixel(x + 144, y, qRgb(0, 0, 255));
    }
  }
  // The image is encoded as PNG into memory through a QBuffer and copied into Bytes, the photo
  // type the items take.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return Bytes(png.begin(), png.end());
}

// Returns an empty string when no label of that name exists, so a missing label fails as a text
// mismatch instead of a null dereference.
QString textOf(const QObject* root, const char* name) {
  const auto* label = named<QLabel>(root, name);
  return label ? label->text() : QString();
}

class ShopScreenTest : public testing::PageTest {
 protected:
  void SetUp() override {
    // The dead address is set before the base SetUp runs, so whatever that setup starts already
    // points at it.
    qputenv("VORA_API_URL", deadUrl());
    PageTest::SetUp();
    // b_1 has a seller and three items, one of them (item_3) already taken down; b_2 has no seller
    // name and no items. Notifying and settling afterwards lets the screens see this state.
    BusinessListing books;
    books.id = "b_1";
    books.kind = "books";
    books.name = "Sokha Books";
    books.cityId = "siem_reap";
    books.sellerName = "Sokha";
    books.sellerPhone = "012 345 678";
    BusinessListing empty;
    empty.id = "b_2";
    empty.kind = "shop";
    empty.name = "Dara Shop";
    empty.cityId = "phnom_penh";
    state().businesses = {books, empty};
    state().items = {{"item_1", "b_1", "សៀវភៅ Khmer reader", 2.25, stripes(), false},
                     {"item_2", "b_1", "ប៊ិច pens", 2.5, stripes(), false},
                     {"item_3", "b_1", "ក្រដាស paper", 1, stripes(), true}};
    state().notifyListeners();
    settle();
  }
  void TearDown() override {
    frame_.reset();
    qunsetenv("VORA_API_URL");
  }

  // Pushes the Shop route and returns the top screen as a ShopScreen. When the top is something
  // else, the result is null and the expectation fails.
  ShopScreen* open(const char* businessId) {
    EXPECT_TRUE(frame_->context().open(route::Shop{businessId, "title of the route"}));
    settle();
    auto* screen = qobject_cast<ShopScreen*>(frame_->navigator().top());
    EXPECT_NE(screen, nullptr);
    return screen;
  }
  // toggleLocale only flips, so the code is compared first; this relies on the tests only ever
  // asking for "km" or "en".
  void setLocale(const char* code) {
    if (state().locale != code) state().toggleLocale();
    settle();
  }
  static QString title(Page* page) { return page->titleBar()->titleLabel()->text(); }
  // Selecting all first makes the typed digits replace the current quantity instead of being
  // appended to it.
  static void typeQuantity(QWidget* card, const char* digits) {
    auto* field = named<QLineEdit>(card, "qty_field");
    field->selectAll();
    QTest::keyClicks(field, QString::fromLatin1(digits));
    settle();
  }
  // Gives an empty string when the toast is missing or hidden, so the checks compare only a
  // visible message.
  QString toast() {
    auto* t = frame_->findChild<QLabel*>(QStringLiteral("toast"));
    return t && t->isVisible() ? t->text() : QString();
  }
  // Only consumer reports are counted, because takedowns are filed into the same reports list.
  size_t consumerReports() {
    return std::count_if(state().reports.begin(), state().reports.end(),
                         [](const PlatformReport& r) { return r.kind == "consumer"; });
  }
};

TEST_F(ShopScreenTest, AnUnknownBusinessShowsTheBareShopPage) {
  // The unknown id b_9 is tried in both locales; each pass pops the screen so the next open starts
  // fresh.
  for (const char* code : {"km", "en"}) {
    setLocale(code);
    ShopScreen* screen = open("b_9");
    EXPECT_EQ(title(screen), code == std::string("km") ? "ហាង" : "Shop");
    EXPECT_FALSE(named<QWidget>(screen, "shop_content")->isVisible());
    EXPECT_FALSE(named<QToolButton>(screen, "shop_chat_action")->isVisible());
    frame_->navigator().pop();
    settle();
  }
  // The same for a business the state no longer holds.
  ShopScreen* screen = open("b_2");
  EXPECT_TRUE(named<QWidget>(screen, "shop_content")->isVisible());
  // pop_back drops b_2, the last business, while its screen is open; after the notify the screen
  // falls back to the bare page.
  state().businesses.pop_back();
  state().notifyListeners();
  settle();
  EXPECT_EQ(title(screen), "Shop");
  EXPECT_FALSE(named<QWidget>(screen, "shop_content")->isVisible());
}

TEST_F(ShopScreenTest, LinesItemCardsAndOrderTotals) {
  setLocale("en");
  ShopScreen* screen = open("b_1");
  EXPECT_EQ(title(screen), "Sokha Books");
  EXPECT_TRUE(named<QToolButton>(screen, "shop_chat_action")->isVisible());
  EXPECT_EQ(textOf(screen, "shop_kind"), "books · siem_reap");
  EXPECT_EQ(textOf(screen, "shop_seller"), "Sokha · 012 345 678");
  EXPECT_EQ(textOf(screen, "shop_pay_with"),
            "Pay with ABA Pay, Bakong, ACLEDA, Wing Bank, cash, or Visa, Mastercard, Discover, UnionPay, "
            "and Alipay through Stripe. Vora does not hold a balance.");
  EXPECT_EQ(named<QPushButton>(screen, "consumer_report")->text(), "Complaint");
  EXPECT_EQ(named<QAbstractButton>(screen, "add_item")->text(), "Add item");
  EXPECT_EQ(named<QPushButton>(screen, "shop_chat")->text(), "Chat");
  EXPECT_FALSE(named<QLabel>(screen, "shop_no_items")->isVisible());
  // Taken-down items are not listed.
  EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("item_item_3")), nullptr);

  QWidget* first = named<QWidget>(screen, "item_item_1");
  QWidget* second = named<QWidget>(screen, "item_item_2");
  ASSERT_TRUE(first && second);
  // Each price shows dollars with two decimals plus a riel figure; in both cards the riel is 4100
  // times the dollar amount.
  EXPECT_EQ(textOf(first, "item_price"), "$2.25 · ៛9225");
  EXPECT_EQ(textOf(second, "item_price"), "$2.50 · ៛10250");
  EXPECT_EQ(named<QPushButton>(first, "takedown_item_1")->text(), "Remove item");
  EXPECT_EQ(named<QPushButton>(first, "buy_order")->text(), "Order · $2.25");
  // Three at $2.25 gives the $6.75 total on the order button.
  typeQuantity(first, "3");
  EXPECT_EQ(named<QPushButton>(first, "buy_order")->text(), "Order · $6.75");
  // Typing 9999999 is clamped to 1000000 in the field itself, and the total becomes 2.50 × 1000000
  // = $2500000.00.
  typeQuantity(second, "9999999");
  EXPECT_EQ(named<QLineEdit>(second, "qty_field")->text(), "1000000");
  EXPECT_EQ(named<QPushButton>(second, "buy_order")->text(), "Order · $2500000.00");

  // The photo fills its 72 px square: the wide picture is cropped to its middle (green), not
  // squeezed (red at the left), and the corners are cut round.
  const QImage photo = named<QLabel>(first, "item_photo")->pixmap().toImage();
  // The 216×72 picture scaled to 72 high stays 216 wide, and cropping to the middle 72 columns
  // leaves only green. Pixels 3 and 68 therefore sit near both edges; squeezing would have put red
  // at x 3.
  EXPECT_EQ(photo.size(), QSize(72, 72));
  EXPECT_EQ(photo.pixelColor(3, 36), QColor(Qt::green));
  EXPECT_EQ(photo.pixelColor(68, 36), QColor(Qt::green));
  // A transparent corner pixel shows the corners were cut round.
  EXPECT_EQ(photo.pixelColor(0, 0).alpha(), 0);
  screenshot(frame_.get(), "shop_en");

  // The order boxes keep their quantities when the state notifies.
  state().notifyListeners();
  settle();
  EXPECT_EQ(named<QPushButton>(first, "buy_order")->text(), "Order · $6.75");

  // Switching the locale changes the labels but keeps the quantity, so the total is still $6.75.
  setLocale("km");
  EXPECT_EQ(named<QPushButton>(first, "buy_order")->text(), "បញ្ជាទិញ · $6.75");
  EXPECT_EQ(named<QPushButton>(first, "takedown_item_1")->text(), "ដកទំនិញ");
  EXPECT_EQ(named<QPushButton>(screen, "consumer_report")->text(), "តវ៉ា");
  screenshot(frame_.get(), "shop_km");

  // A business without a seller name or items.
  frame_->navigator().pop();
  // The locale is still km here, which is why the no-items text is first expected in Khmer.
  ShopScreen* empty = open("b_2");
  EXPECT_FALSE(named<QLabel>(empty, "shop_seller")->isVisible());
  EXPECT_TRUE(named<QLabel>(empty, "shop_no_items")->isVisible());
  EXPECT_EQ(textOf(empty, "shop_no_items"), "មិនទាន់មានទំនិញ។");
  setLocale("en");
  EXPECT_EQ(textOf(empty, "shop_no_items"), "No items yet.");
}

TEST_F(ShopScreenTest, OrderSetsTheGoodsBookingAndOpensThePayScreen) {
  const struct Case {
    const char* quantity;
    const char* title;
    double usd;
    const char* detail;
  } cases[] = {
      {"1", "សៀវភៅ Khmer reader", 2.25, "item_1 x1"},
      {"2", "សៀវភៅ Khmer reader × 2", 4.5, "item_1 x2"},
  };
  // Each case opens the shop afresh and ends with popToFirst, so the quantity typed in one case
  // never carries into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quantity);
    ShopScreen* screen = open("b_1");
    QWidget* card = named<QWidget>(screen, "item_item_1");
    typeQuantity(card, c.quantity);
    QTest::mouseClick(named<QPushButton>(card, "buy_order"), Qt::LeftButton);
    settle();
    Screen* top = frame_->navigator().top();
    EXPECT_EQ(top->objectName(), "pay_screen");
    ASSERT_TRUE(state().booking);
    Booking expected;
    expected.kind = BookKind::goods;
    expected.title = c.title;
    expected.amountUsd = c.usd;
    expected.detail = c.detail;
    expected.card = "zwhv-sq-2";
    EXPECT_EQ(*state().booking, expected);
    frame_->navigator().popToFirst();
    settle();
  }
}

TEST_F(ShopScreenTest, RemoveItemTakesItDownAndKeepsTheOthersQuantities) {
  setLocale("en");
  ShopScreen* screen = open("b_1");
  QWidget* second = named<QWidget>(screen, "item_item_2");
  // qty_10 sets the second card to ten, which later shows as 10 × 2.50 = $25.00 after the first
  // card is gone.
  QTest::mouseClick(named<QAbstractButton>(second, "qty_10"), Qt::LeftButton);
  QTest::mouseClick(named<QPushButton>(screen, "takedown_item_1"), Qt::LeftButton);
  // The toast is checked straight after the click, before settling.
  EXPECT_EQ(toast(), "The item was removed.");
  settle();
  EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("item_item_1")), nullptr);
  EXPECT_EQ(named<QPushButton>(second, "buy_order")->text(), "Order · $25.00");
  ASSERT_FALSE(state().reports.empty());
  EXPECT_EQ(state().reports.back().kind, "takedown");
  EXPECT_EQ(state().reports.back().subjectId, "item_1");
  // items[0] is item_1, so the takedown marks the state's own item as removed, besides filing a
  // takedown report with its id.
  EXPECT_TRUE(state().items[0].removed);

  QTest::mouseClick(named<QPushButton>(second, "takedown_item_2"), Qt::LeftButton);
  settle();
  // Taking down item_2 leaves b_1 with nothing listed, since item_3 was already removed.
  EXPECT_TRUE(named<QLabel>(screen, "shop_no_items")->isVisible());
}

TEST_F(ShopScreenTest, ComplaintIsFiledOnlyOnYesWhileTheScreenIsShown) {
  enum class End { yes, no, screenClosed };
  const struct Case {
    const char* name;
    const char* typed;
    End end;
    // For each ending, the cases fix whether a report is filed and with what note.
    const char* note;  // the report filed; nullptr: none
  } cases[] = {
      {"yes files the trimmed text", "  cold soup ", End::yes, "cold soup"},
      {"yes with no text files an empty complaint", "", End::yes, ""},
      {"close files nothing", "cold soup", End::no, nullptr},
      {"the screen closed meanwhile files nothing", "cold soup", End::screenClosed, nullptr},
  };
  setLocale("en");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's notice is still up.
    if (auto* notice = frame_->findChild<QLabel*>(QStringLiteral("toast"))) notice->hide();
    ShopScreen* screen = open("b_1");
    QTest::mouseClick(named<QPushButton>(screen, "consumer_report"), Qt::LeftButton);
    // A QPointer becomes null once the dialog is deleted, so the later EXPECT_FALSE checks that
    // every ending removes it.
    QPointer<QDialog> dialog = named<QDialog>(screen, "complaint_dialog");
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    auto* field = named<QLineEdit>(dialog, "complaint_text");
    EXPECT_EQ(field->placeholderText(), "e.g. no soy sauce, extra chilli");
    EXPECT_EQ(named<QPushButton>(dialog, "complaint_close")->text(), "Close");
    QTest::keyClicks(field, QString::fromLatin1(c.typed));
    // The count is taken after typing and just before the ending, so only a report filed by this
    // ending changes it.
    const size_t before = consumerReports();
    // Popping the screen while its dialog is still open sets up the case where send is pressed
    // after the screen is gone.
    if (c.end == End::screenClosed) frame_->navigator().pop();
    QTest::mouseClick(named<QPushButton>(dialog, c.end == End::no ? "complaint_close" : "complaint_send"),
                      Qt::LeftButton);
    settle();
    EXPECT_FALSE(dialog);
    if (c.note) {
      ASSERT_EQ(consumerReports(), before + 1);
      const PlatformReport& r = state().reports.back();
      EXPECT_EQ(r.category, "complaint");
      EXPECT_EQ(r.subjectId, "b_1");
      EXPECT_EQ(r.status, "recorded");
      EXPECT_EQ(r.note, c.note);
      EXPECT_EQ(toast(), "The complaint is recorded. Vora will review it.");
    } else {
      EXPECT_EQ(consumerReports(), before);
      EXPECT_NE(toast(), "The complaint is recorded. Vora will review it.");
    }
    // The screen is popped only when still on top; in the screen-closed case it was already
    // popped.
    if (frame_->navigator().top() == screen) frame_->navigator().pop();
    settle();
  }
}

TEST_F(ShopScreenTest, ComplaintDialogInKhmer) {
  // No locale is set here, so this runs in the locale the fixture starts with, where Khmer texts
  // are expected.
  ShopScreen* screen = open("b_1");
  QTest::mouseClick(named<QPushButton>(screen, "consumer_report"), Qt::LeftButton);
  auto* dialog = named<QDialog>(screen, "complaint_dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(textOf(dialog, "dialog_title"), "តវ៉ា");
  EXPECT_EQ(named<QLineEdit>(dialog, "complaint_text")->placeholderText(), "ឧទាហរណ៍៖ មិនដាក់ទឹកស៊ីអ៊ីវ បន្ថែមម្ទេស");
  EXPECT_EQ(named<QPushButton>(dialog, "complaint_close")->text(), "បិទ");
  EXPECT_EQ(named<QPushButton>(dialog, "complaint_send")->text(), "តវ៉ា");
  screenshot(dialog, "complaint_km");
  // Sending with the field left empty still files the complaint and shows the Khmer notice.
  QTest::mouseClick(named<QPushButton>(dialog, "complaint_send"), Qt::LeftButton);
  EXPECT_EQ(toast(), "ការតវ៉ាត្រូវបានកត់ត្រា។ Vora នឹងពិនិត្យ។");
}

}  // namespace
}  // namespace vora

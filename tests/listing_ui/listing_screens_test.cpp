// The listing screens on a loaded frame, driven by object name: opening a business (one tap,
// the seller check, the key name), adding items one by one and many at once with a photo from a
// fake picker, listing and selling a vehicle, and the vehicles for sale with buying and removing.
// Each form's record survives a restart; each screen is photographed in both languages.
#include <QAbstractButton>
#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>

#include <gtest/gtest.h>

#include "app/core/vora_state.h"
#include "app/listings/photo.h"
#include "app/ui/kit/chips.h"
#include "app/ui/kit/status.h"
#include "app/ui/listing/listing_parts.h"
#include "app/ui/listing/listing_screens.h"
#include "tests/support/fake_file_picker.h"
#include "tests/ui/ui_support.h"

namespace vora {
namespace {

using testing::named;
using testing::settle;

// A loopback port nobody answers on: the start's service requests fail at once.
QByteArray deadUrl() {
  // The probe is given a free loopback port and then closed, so nothing listens on the returned
  // URL.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  const quint16 port = probe.serverPort();
  probe.close();
  return QByteArray("http://127.0.0.1:") + QByteArray::number(port);
}

// A JPEG of a smooth picture of `size`, as a camera would hand it over.
QByteArray cameraJpeg(QSize size) {
  // Red rises along x, green rises along y and blue stays at 90; at width 64, x = 32 gives red
  // 127. The smooth content compresses like a real photo at quality 95.
  QImage image(size, QImage::Format_RGB888);
  for (int y = 0; y < size.height(); ++y) {
    uchar* line = image.scanLine(y);
    for (int x = 0; x < size.width(); ++x) {
      line[3 * x] = static_cast<uchar>(255 * x / size.width());
      line[3 * x + 1] = static_cast<uchar>(255 * y / size.height());
      line[3 * x + 2] = 90;
    }
  }
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 95);
  return out;
}

// Reads only the image header through QImageReader. Bytes that are not an image give an invalid
// QSize.
QSize imageSize(const Bytes& bytes) {
  QBuffer buffer;
  buffer.setData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  buffer.open(QIODevice::ReadOnly);
  return QImageReader(&buffer).size();
}

class ListingScreensTest : public ::testing::Test {
 protected:
  // The API URL must point at the dead port before the frame is built, so every service request
  // made at start-up fails at once. The fake picker is registered before `voraEntry`, so the
  // screens find it.
  void SetUp() override {
    qputenv("VORA_API_URL", deadUrl());
    testing::uiApp();
    platform_.registry.add<FilePicker>(plugins::kFilePicker, picker_);
    frame_.reset(voraEntry(platform_.registry));
    frame_->resize(1280, 800);
    // The spy is connected before `show()`, so a `loaded` signal sent during show is not missed;
    // the test fails if it has not come within 3 s.
    QSignalSpy loaded(frame_.get(), &AppFrame::loaded);
    frame_->show();
    ASSERT_TRUE(loaded.wait(3000));
    settle();
  }
  // The frame is destroyed before the environment variable is removed, so nothing still running
  // reads a half-restored setup.
  void TearDown() override {
    frame_.reset();
    qunsetenv("VORA_API_URL");
  }

  VoraState& state() { return frame_->app().state(); }
  Screen* top() { return frame_->navigator().top(); }
  void setLocale(const char* code) {
    // Toggles only when the current locale differs, so calling this with the locale already set
    // does nothing.
    if (state().locale != code) state().toggleLocale();
    settle();
  }
  template <class S>
  S* open(const Route& route) {
    EXPECT_TRUE(frame_->context().open(route));
    settle();
    auto* screen = qobject_cast<S*>(top());
    EXPECT_NE(screen, nullptr);
    return screen;
  }
  // Types into a field as an input method would (key clicks cannot carry Khmer).
  static void type(QWidget* root, const char* field, const QString& text) {
    // Clearing and then inserting replaces the whole text, as one commit from an input method
    // would.
    auto* edit = named<QLineEdit>(root, field);
    edit->clear();
    edit->insert(text);
  }
  static void click(QWidget* root, const char* name) {
    QTest::mouseClick(named<QAbstractButton>(root, name), Qt::LeftButton);
    settle();
  }
  static QString shown(QWidget* root, const char* label) {
    auto* l = named<QLabel>(root, label);
    // Returns an empty string when the label is missing or hidden, so a hidden stale error never
    // matches an expected sentence.
    return l && l->isVisible() ? l->text() : QString();
  }
  // Waits for the waiting listing operation to end.
  void awaitSupply() {
    // Waits up to 3 s for `supplyBusy` to drop; the start of the operation must already have set
    // it.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !state().supplyBusy; }, 3000));
    settle();
  }
  // The state a restart would bring back from what the frame saved.
  std::unique_ptr<VoraState> restarted() {
    // Flushes any pending save first, then restores a new state from the same prefs and secrets
    // the frame wrote.
    state().flushSave();
    auto fresh = std::make_unique<VoraState>(*platform_.prefs, *platform_.secrets);
    fresh->restore();
    return fresh;
  }
  // The raw saved blob, read after a flush, for checks on its size.
  std::string savedBlob() {
    state().flushSave();
    return platform_.prefs->values["vora.state"];
  }
  // Takes four screenshots, km and en at widths 1280 and 720, named like `open_business_km_720`.
  // It leaves the frame at 1280 wide with the locale set to en.
  void photograph(const char* name) {
    for (const char* lang : {"km", "en"}) {
      setLocale(lang);
      for (int width : {1280, 720}) {
        frame_->resize(width, 800);
        settle();
        testing::screenshot(frame_.get(), (std::string(name) + "_" + lang + "_" + std::to_string(width)).c_str());
      }
    }
    frame_->resize(1280, 800);
    settle();
  }

  testing::TestPlatform platform_;
  // Shared between the registry and the test, so the test queues answers and reads `asked` and
  // `lastTitle` on the same object the screens use. With no answers queued, a pick acts as
  // cancelled.
  std::shared_ptr<testing::FakeFilePicker> picker_ = std::make_shared<testing::FakeFilePicker>();
  std::unique_ptr<AppFrame> frame_;
};

TEST_F(ListingScreensTest, TheEntriesLeadToTheScreens) {
  // Each route must open the screen with the listed object name; it is popped again so the next
  // case starts from the same place.
  const struct Case {
    Route route;
    const char* screen;
  } cases[] = {
      {route::Business{}, "open_business_screen"},
      {route::AddItem{"b_1"}, "add_item_screen"},
      {route::VehicleListing{}, "list_vehicle_screen"},
      {route::SellVehicle{}, "sell_vehicle_screen"},
      {route::Sale{}, "vehicle_sale_screen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    ASSERT_TRUE(frame_->context().open(c.route));
    settle();
    EXPECT_EQ(top()->objectName(), c.screen);
    frame_->navigator().pop();
    settle();
  }
  // The entries that lead here are live: the account's two buttons.
  auto* account = open<Screen>(route::Account{});
  // The account screen's two entries to these forms must be enabled.
  EXPECT_TRUE(named<QPushButton>(account, "open_business")->isEnabled());
  EXPECT_TRUE(named<QPushButton>(account, "list_vehicle")->isEnabled());
}

// Only the seller fields are filled. The padded seller name comes back trimmed as the business
// name, with the kind "shop".
TEST_F(ListingScreensTest, OpenAShopNowWithOnlyTheSellerOpensAShopNamedAfterThem) {
  setLocale("en");
  auto* screen = open<OpenBusinessScreen>(route::Business{});
  EXPECT_EQ(screen->titleBar()->titleLabel()->text(), "Open a business");
  type(screen, "seller_name", QStringLiteral("  Sokha Dara "));
  type(screen, "seller_phone", QStringLiteral("012 345 678"));
  type(screen, "seller_id", QStringLiteral("123456"));
  click(screen, "open_shop_now");
  // Waiting: the indicator shows and both buttons are off.
  EXPECT_TRUE(state().supplyBusy);
  EXPECT_TRUE(named<QWidget>(screen, "supply_busy")->isVisible());
  EXPECT_FALSE(named<QPushButton>(screen, "open_shop_now")->isEnabled());
  EXPECT_FALSE(named<QPushButton>(screen, "save_business")->isEnabled());
  QPointer<Screen> form(screen);
  awaitSupply();
  // After success the form leaves the top of the stack within 1 s.
  EXPECT_TRUE(QTest::qWaitFor([&] { return top()->objectName() != "open_business_screen"; }, 1000));
  ASSERT_EQ(state().businesses.size(), 1u);
  const BusinessListing b = state().businesses[0];
  EXPECT_EQ(b.kind, "shop");
  EXPECT_EQ(b.name, "Sokha Dara");
  EXPECT_EQ(b.sellerPhone, "012 345 678");

  const auto after = restarted();
  ASSERT_EQ(after->businesses.size(), 1u);
  EXPECT_EQ(after->businesses[0], b);
}

TEST_F(ListingScreensTest, EmptySellerFieldsShowTheSellerSentenceAndStayOpen) {
  // The quick button asks for the seller fields. The full save checks the kind and name first, and
  // each sentence is checked in both languages.
  const struct Case {
    const char* lang;
    const char* button;
    const char* sentence;
  } cases[] = {
      {"en", "open_shop_now", "Enter the seller name, phone, and ID number."},
      {"km", "open_shop_now", "បញ្ចូលឈ្មោះ ទូរស័ព្ទ និងលេខអត្តសញ្ញាណអ្នកលក់។"},
      // The full form refuses a missing name before the seller.
      {"en", "save_business", "Enter a kind and a name."},
      {"km", "save_business", "បញ្ចូលប្រភេទ និងឈ្មោះ។"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + " " + c.button);
    setLocale(c.lang);
    auto* screen = open<OpenBusinessScreen>(route::Business{});
    EXPECT_FALSE(named<QLabel>(screen, "business_error")->isVisible());
    click(screen, c.button);
    // Even a refusal goes through `supplyBusy`. Afterwards the screen stays open, the busy
    // indicator is hidden, and the buttons are enabled again.
    awaitSupply();
    EXPECT_EQ(top(), screen);
    EXPECT_EQ(shown(screen, "business_error"), QString::fromUtf8(c.sentence));
    EXPECT_FALSE(named<QWidget>(screen, "supply_busy")->isVisible());
    EXPECT_TRUE(named<QPushButton>(screen, "open_shop_now")->isEnabled());
    frame_->navigator().pop();
    settle();
  }
  EXPECT_TRUE(state().businesses.empty());
  // An error left from before is gone when the form opens again.
  auto* again = open<OpenBusinessScreen>(route::Business{});
  EXPECT_FALSE(state().supplyError);
  EXPECT_FALSE(named<QLabel>(again, "business_error")->isVisible());
}

TEST_F(ListingScreensTest, SaveBusinessTakesTheKeyNameAndTheKindChips) {
  setLocale("en");
  state().keyName = "Dara";
  auto* screen = open<OpenBusinessScreen>(route::Business{});
  // The device's key name fills the seller name before the user types anything.
  EXPECT_EQ(named<QLineEdit>(screen, "seller_name")->text(), "Dara");
  // Tapping a kind chip writes that chip's kind into the kind field.
  click(screen, "business_kind_pharmacy");
  EXPECT_EQ(named<QLineEdit>(screen, "business_kind")->text(), "pharmacy");
  type(screen, "business_name", QStringLiteral("ឱសថ Dara"));
  type(screen, "seller_phone", QStringLiteral("012345678"));
  type(screen, "seller_id", QStringLiteral("N123456"));
  type(screen, "order_note", QStringLiteral("Open late"));
  photograph("open_business");
  click(screen, "save_business");
  awaitSupply();
  EXPECT_NE(top()->objectName(), "open_business_screen");
  ASSERT_EQ(state().businesses.size(), 1u);
  EXPECT_EQ(state().businesses[0].kind, "pharmacy");
  EXPECT_EQ(state().businesses[0].name, "ឱសថ Dara");
  EXPECT_EQ(state().businesses[0].sellerName, "Dara");
  EXPECT_EQ(state().businesses[0].note, "Open late");
  EXPECT_EQ(restarted()->businesses, state().businesses);
}

TEST_F(ListingScreensTest, AddItemRefusalsShowTheirSentencesAndAddNothing) {
  // Each case opens a new form, can pick a photo, and fills either the single-item fields or the
  // bulk text; the refusal must keep the screen open and add no item.
  const struct Case {
    const char* name;
    bool many;
    bool photo;
    const char* description;
    const char* price;
    const char* en;
  } cases[] = {
      {"bulk line without Khmer", true, true, "", "", "Product information must include Khmer."},
      {"bulk line without Khmer, no photo yet", true, false, "", "", "Product information must include Khmer."},
      {"price abc reads as 0", false, true, "ភួយ", "abc", "Add a photo, a short description, and a price."},
      {"no photo", false, false, "ភួយ", "4.50", "Add a photo, a short description, and a price."},
      {"description without Khmer", false, true, "blanket", "4.50", "Product information must include Khmer."},
  };
  setLocale("en");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* screen = open<AddItemScreen>(route::AddItem{"b_1"});
    if (c.photo) {
      // Exactly one picker answer is queued, so the photo click takes this JPEG.
      picker_->answers = {cameraJpeg({64, 48})};
      click(screen, "item_photo");
      EXPECT_TRUE(named<PhotoArea>(screen, "item_photo")->hasPhoto());
    }
    if (c.many) {
      click(screen, "item_mode_many");
      // The second bulk line has no Khmer, which is why both bulk cases end on the Khmer sentence,
      // with or without a photo.
      named<QPlainTextEdit>(screen, "item_bulk")->insertPlainText(QString::fromUtf8("ភួយ, 4.50\nblanket, 5"));
    } else {
      type(screen, "item_description", QString::fromUtf8(c.description));
      type(screen, "item_price", QString::fromLatin1(c.price));
    }
    click(screen, "save_item");
    EXPECT_EQ(top(), screen);
    EXPECT_EQ(shown(screen, "item_error"), QString::fromUtf8(c.en));
    EXPECT_TRUE(state().items.empty());
    frame_->navigator().pop();
    settle();
  }
}

TEST_F(ListingScreensTest, APickedFileThatIsNotAnImageIsRefusedAndALargePhotoIsKeptBounded) {
  setLocale("km");
  auto* screen = open<AddItemScreen>(route::AddItem{"b_1"});
  auto* area = named<PhotoArea>(screen, "item_photo");
  // The photo area's label is also the title passed to the picker, as `lastTitle` shows below.
  EXPECT_EQ(area->text(), "បន្ថែមរូប");
  testing::screenshot(frame_.get(), "add_item_empty_km_1280");

  // Cancelled: nothing changes.
  click(screen, "item_photo");
  EXPECT_EQ(picker_->asked, 1);
  EXPECT_EQ(picker_->lastTitle, "បន្ថែមរូប");
  EXPECT_FALSE(area->hasPhoto());
  EXPECT_FALSE(named<QLabel>(screen, "item_error")->isVisible());

  // Not an image: refused with the item sentence.
  picker_->answers = {QByteArray("%PDF-1.7 not a photo")};
  // These bytes do not decode as an image, so no photo is kept and the item sentence is shown.
  click(screen, "item_photo");
  EXPECT_FALSE(area->hasPhoto());
  EXPECT_TRUE(screen->form().photo().empty());
  EXPECT_EQ(shown(screen, "item_error"), "បន្ថែមរូប ការពិពណ៌នាខ្លី និងតម្លៃ។");

  // 20 megapixels: kept, at most 1280 px on its longer side.
  const QByteArray camera = cameraJpeg({5472, 3648});
  picker_->answers = {camera};
  click(screen, "item_photo");
  ASSERT_TRUE(area->hasPhoto());
  // 5472 × 3648 scaled to 1280 on its longer side gives 3648 × 1280 / 5472 = 853.3, kept as 853.
  EXPECT_EQ(imageSize(screen->form().photo()), QSize(1280, 853));
  // A later file that is not an image keeps the photo there is.
  picker_->answers = {QByteArray("GIF89a?")};
  // These bytes do not decode either, and a failed pick keeps the photo already in place.
  click(screen, "item_photo");
  EXPECT_EQ(imageSize(screen->form().photo()), QSize(1280, 853));
  photograph("add_item_one");

  type(screen, "item_description", QString::fromUtf8("ភួយ ក្រាស់"));
  // The price is trimmed and read as 4.5. The first item gets the id item_1 and the business id
  // from the route.
  type(screen, "item_price", QStringLiteral(" 4.50 "));
  click(screen, "save_item");
  EXPECT_NE(top(), screen);
  ASSERT_EQ(state().items.size(), 1u);
  const ShopItem item = state().items[0];
  EXPECT_EQ(item.id, "item_1");
  EXPECT_EQ(item.businessId, "b_1");
  EXPECT_EQ(item.description, "ភួយ ក្រាស់");
  EXPECT_EQ(item.usd, 4.5);
  EXPECT_EQ(imageSize(item.photo), QSize(1280, 853));
  // The blob holds the bounded photo (Base64), not the camera's file.
  const size_t blob = savedBlob().size();
  // The blob must be under a quarter of the camera file, and under the Base64 size of the bounded
  // photo (4/3) plus 16 KiB for everything else.
  EXPECT_LT(blob, static_cast<size_t>(camera.size()) / 4);
  EXPECT_LT(blob, item.photo.size() * 4 / 3 + 16 * 1024);
  const auto after = restarted();
  ASSERT_EQ(after->items.size(), 1u);
  EXPECT_EQ(after->items[0], item);
}

TEST_F(ListingScreensTest, ManyAtOnceAddsEveryLineWithTheOnePhotoAndTheBlobStaysSmall) {
  setLocale("en");
  auto* screen = open<AddItemScreen>(route::AddItem{"b_1"});
  const QByteArray camera = cameraJpeg({5472, 3648});
  picker_->answers = {camera};
  click(screen, "item_photo");
  click(screen, "item_mode_many");
  EXPECT_FALSE(named<QWidget>(screen, "item_description")->isVisible());
  auto* bulk = named<QPlainTextEdit>(screen, "item_bulk");
  // The placeholder shows the line format, a description then a price, separated by a comma.
  EXPECT_EQ(bulk->placeholderText(), "ភួយ, 4.50");
  QString lines;
  for (int i = 1; i <= 50; ++i) lines += QStringLiteral("ភួយ %1, %2.25\n").arg(i).arg(i);
  bulk->setPlainText(lines);
  photograph("add_item_many");
  click(screen, "save_item");
  EXPECT_NE(top(), screen);
  ASSERT_EQ(state().items.size(), 50u);
  EXPECT_EQ(state().items[49].id, "item_50");
  EXPECT_EQ(state().items[49].description, "ភួយ 50");
  EXPECT_EQ(state().items[49].usd, 50.25);
  // Fifty copies of the bounded photo: the blob grows by about fifty Base64 photos, far less than
  // fifty camera files would take.
  const size_t photo = state().items[0].photo.size();
  const size_t blob = savedBlob().size();
  // Each of the fifty items may take its Base64 photo plus 200 bytes, with 32 KiB for the rest of
  // the blob.
  EXPECT_LT(blob, 50 * (photo * 4 / 3 + 200) + 32 * 1024);
  EXPECT_LT(blob, 50 * static_cast<size_t>(camera.size()) / 4);
  EXPECT_EQ(restarted()->items, state().items);
}

TEST_F(ListingScreensTest, ListAVehicleNeedsAKindAndTheOwnerCheck) {
  setLocale("en");
  auto* screen = open<ListVehicleScreen>(route::VehicleListing{});
  // A new vehicle form starts with a driver and without the owner confirmation.
  EXPECT_TRUE(named<QCheckBox>(screen, "with_driver")->isChecked());
  EXPECT_FALSE(named<QCheckBox>(screen, "vehicle_owner")->isChecked());
  EXPECT_EQ(named<QCheckBox>(screen, "vehicle_owner")->text(), "I own this vehicle. Vora does not.");
  click(screen, "save_vehicle");
  awaitSupply();
  // With no kind given, the kind is refused first. The owner check is only reached once a kind
  // chip has filled the field.
  EXPECT_EQ(shown(screen, "vehicle_error"), "Enter a vehicle kind.");
  click(screen, "vehicle_kind_boat");
  EXPECT_EQ(named<QLineEdit>(screen, "vehicle_kind")->text(), "boat");
  click(screen, "save_vehicle");
  awaitSupply();
  EXPECT_EQ(top(), screen);
  EXPECT_EQ(shown(screen, "vehicle_error"), "Confirm that you own the vehicle.");
  setLocale("km");
  // The shown error is translated again when the locale changes, without saving a second time.
  EXPECT_EQ(shown(screen, "vehicle_error"), "បញ្ជាក់ថាអ្នកជាម្ចាស់យាន។");
  photograph("list_vehicle");

  named<QCheckBox>(screen, "vehicle_owner")->setChecked(true);
  named<QCheckBox>(screen, "with_driver")->setChecked(false);
  type(screen, "vehicle_note", QStringLiteral("Life jackets"));
  click(screen, "save_vehicle");
  // Straight after a valid save the button is disabled until the operation ends.
  EXPECT_FALSE(named<QPushButton>(screen, "save_vehicle")->isEnabled());
  awaitSupply();
  EXPECT_NE(top()->objectName(), "list_vehicle_screen");
  ASSERT_EQ(state().vehicles.size(), 1u);
  const ListedVehicle v = state().vehicles[0];
  EXPECT_EQ(v.kind, "boat");
  EXPECT_FALSE(v.withDriver);
  EXPECT_EQ(v.note, "Life jackets");
  EXPECT_EQ(restarted()->vehicles, state().vehicles);
}

TEST_F(ListingScreensTest, SellAVehicleShowsEachRefusalAndSavesTheSale) {
  setLocale("en");
  auto* screen = open<SellVehicleScreen>(route::SellVehicle{});
  auto* kinds = named<ChoiceChips>(screen, "sale_kinds");
  QStringList labels;
  for (Chip* chip : kinds->chips()) labels << chip->text();
  // The chips come in this order, and the first one is selected when the form opens.
  EXPECT_EQ(labels, QStringList({"Motorcycle", "Car", "Tuk-tuk", "Remorque"}));
  EXPECT_TRUE(kinds->chips()[0]->selected());
  EXPECT_EQ(named<QLineEdit>(screen, "sale_vehicle")->placeholderText(), "Honda ADV 350");
  EXPECT_EQ(named<QLineEdit>(screen, "sale_description")->placeholderText(), "ម៉ូតូ Honda ADV 350");

  click(screen, "sale_kind_car");
  EXPECT_TRUE(kinds->chips()[1]->selected());
  // The example button selects the motorcycle chip again and fills the example title, so the steps
  // below start with a vehicle name.
  click(screen, "sale_example");
  EXPECT_TRUE(kinds->chips()[0]->selected());
  EXPECT_EQ(named<QLineEdit>(screen, "sale_vehicle")->text(), "Honda ADV 350");

  const struct Step {
    const char* field;
    const char* value;
    // Each save reports the first rule that still fails: a name and a valid price ("abc" is
    // refused), then ownership, then all three seller fields, then a description that includes
    // Khmer.
    const char* sentence;  // after saving with the fields so far
  } steps[] = {
      {"sale_price", "abc", "Name the vehicle and enter a price."},
      {"sale_price", " 1000 ", "Confirm that you own the vehicle."},
      {"sale_owner", "", "Enter the seller name, phone, and ID number."},
      {"seller_name", "Sokha", "Enter the seller name, phone, and ID number."},
      {"seller_phone", "012345678", "Enter the seller name, phone, and ID number."},
      {"seller_id", "123456", "Product information must include Khmer."},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.field) + " " + s.value);
    // `sale_owner` is a checkbox, so its step ticks it and ignores the value.
    if (std::string(s.field) == "sale_owner") named<QCheckBox>(screen, "sale_owner")->setChecked(true);
    else type(screen, s.field, QString::fromUtf8(s.value));
    click(screen, "save_sale");
    EXPECT_EQ(top(), screen);
    EXPECT_EQ(shown(screen, "sale_error"), QString::fromUtf8(s.sentence));
  }
  EXPECT_TRUE(state().sales.empty());
  type(screen, "sale_description", QString::fromUtf8("ម៉ូតូ Honda ADV 350 ថ្មី"));
  photograph("sell_vehicle");
  click(screen, "save_sale");
  EXPECT_NE(top(), screen);
  ASSERT_EQ(state().sales.size(), 1u);
  const VehicleSale sale = state().sales[0];
  EXPECT_EQ(sale.id, "sale_1");
  // The kind saved is the one from the example chip, and the price is parsed from " 1000 ".
  EXPECT_EQ(sale.kind, "motorcycle");
  EXPECT_EQ(sale.title, "Honda ADV 350");
  EXPECT_EQ(sale.usd, 1000);
  EXPECT_EQ(sale.sellerId, "123456");
  EXPECT_EQ(restarted()->sales, state().sales);
}

class SaleListTest : public ListingScreensTest {
 protected:
  // The sales are set directly, and `notifyListeners` tells the screens so they rebuild. sale_1
  // and sale_2 lie less than half a kilometre apart.
  void SetUp() override {
    ListingScreensTest::SetUp();
    // One sale in Phnom Penh, one in Siem Reap (some 230 km away).
    state().sales = {sale("sale_1", "car", "Toyota Prius", 1000, 11.5564, 104.9282, "Sokha", "012345678"),
                     sale("sale_2", "motorcycle", "Honda ADV 350", 3250.5, 11.5600, 104.9300, "", ""),
                     sale("sale_3", "car", "Lexus RX", 18000, 13.3633, 103.8564, "Dara", "098765432")};
    state().sales[0].note = "ឡាន Prius ឆ្នាំ 2012";
    state().notifyListeners();
    settle();
  }
  static VehicleSale sale(const char* id, const char* kind, const char* title, double usd, double lat,
                          double lng, const char* seller, const char* phone) {
    VehicleSale s;
    s.id = id;
    s.kind = kind;
    s.title = title;
    s.usd = usd;
    s.latitude = lat;
    s.longitude = lng;
    s.sellerName = seller;
    s.sellerPhone = phone;
    return s;
  }
  // The object names of the visible direct children of the card list, in the order shown.
  QStringList cards(VehicleSaleScreen* screen) {
    QStringList out;
    for (QWidget* w : named<QWidget>(screen, "sale_cards")->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (w->isVisible()) out << w->objectName();
    return out;
  }
};

TEST_F(SaleListTest, TheRadiusAndTheKindFilterChooseTheCards) {
  setLocale("en");
  // At a radius of 101 the screen shows "All of Cambodia" and all three cards, the distant one
  // included.
  state().setRadius(101);
  auto* screen = open<VehicleSaleScreen>(route::Sale{});
  EXPECT_EQ(shown(screen, "sale_radius"), "All of Cambodia");
  EXPECT_EQ(cards(screen), QStringList({"sale_sale_1", "sale_sale_2", "sale_sale_3"}));
  QWidget* first = named<QWidget>(screen, "sale_sale_1");
  EXPECT_EQ(shown(first, "sale_title"), "Toyota Prius");
  EXPECT_EQ(shown(first, "sale_kind"), "Car");
  EXPECT_EQ(shown(first, "sale_note"), "ឡាន Prius ឆ្នាំ 2012");
  // Dollars are shown with two decimals and riel at 4100 to the dollar: 1000 becomes 4100000, and
  // 3250.5 becomes 13327050.
  EXPECT_EQ(shown(first, "sale_price"), "$1000.00 · ៛4100000");
  EXPECT_EQ(shown(first, "sale_seller"), "Sokha · 012345678");
  QWidget* second = named<QWidget>(screen, "sale_sale_2");
  EXPECT_EQ(shown(second, "sale_price"), "$3250.50 · ៛13327050");
  // A sale with no seller or note has no such labels at all, not just empty ones.
  EXPECT_EQ(second->findChild<QLabel*>(QStringLiteral("sale_seller")), nullptr);
  EXPECT_EQ(second->findChild<QLabel*>(QStringLiteral("sale_note")), nullptr);
  photograph("vehicle_sale");

  setLocale("en");
  click(screen, "sale_filter_car");
  EXPECT_EQ(screen->kindFilter(), "car");
  EXPECT_EQ(cards(screen), QStringList({"sale_sale_1", "sale_sale_3"}));
  // No sale has the remorque kind, so the list is empty and the nothing-here status is shown.
  click(screen, "sale_filter_remorque");
  EXPECT_TRUE(cards(screen).isEmpty());
  EXPECT_TRUE(named<Status>(screen, "sale_nothing")->isVisible());

  // A radius of 12.4 km around Phnom Penh leaves Siem Reap out.
  click(screen, "sale_filter_all");
  // The radius is shown rounded, so 12.4 reads as "12 km".
  state().setRadius(12.4);
  settle();
  EXPECT_EQ(shown(screen, "sale_radius"), "12 km");
  EXPECT_EQ(cards(screen), QStringList({"sale_sale_1", "sale_sale_2"}));
  EXPECT_FALSE(named<Status>(screen, "sale_nothing")->isVisible());
  setLocale("km");
  EXPECT_EQ(shown(screen, "sale_radius"), "12 គីឡូម៉ែត្រ");
  EXPECT_EQ(shown(named<QWidget>(screen, "sale_sale_1"), "sale_kind"), "ឡាន");
}

TEST_F(SaleListTest, BuyPaysTheListedPriceWithoutATipAndRemoveTakesTheListingAway) {
  setLocale("en");
  state().setRadius(101);
  auto* screen = open<VehicleSaleScreen>(route::Sale{});
  click(named<QWidget>(screen, "sale_sale_1"), "sale_buy");
  ASSERT_EQ(top()->objectName(), "pay_screen");
  ASSERT_TRUE(state().booking);
  EXPECT_EQ(state().booking->kind, BookKind::goods);
  EXPECT_EQ(state().booking->amountUsd, 1000);
  EXPECT_EQ(state().booking->title, "Toyota Prius");
  // The booking takes the sale's kind as its vehicle id, and the pay screen offers no tip choices.
  EXPECT_EQ(state().booking->vehicleId, "car");
  EXPECT_EQ(top()->findChild<QWidget*>(QStringLiteral("tip_choices")), nullptr);
  frame_->navigator().pop();
  settle();

  // Removing a sale drops its card and its record, and the shorter list survives a restart.
  click(named<QWidget>(screen, "sale_sale_2"), "sale_remove");
  EXPECT_EQ(cards(screen), QStringList({"sale_sale_1", "sale_sale_3"}));
  EXPECT_EQ(state().sales.size(), 2u);
  EXPECT_EQ(restarted()->sales, state().sales);

  // "Sell a vehicle" opens the sale form.
  click(screen, "sell_vehicle");
  EXPECT_EQ(top()->objectName(), "sell_vehicle_screen");
}

}  // namespace
}  // namespace vora

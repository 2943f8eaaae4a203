/*
 * Checks the localization layer and the state's language setting. lookupAppLocalizations maps an
 * exact code to a bundle and throws std::invalid_argument naming any other code. Widgets resolve
 * their bundle from the locale set on an ancestor. VoraState keeps a locale string that restore()
 * sets to km on a fresh install, that toggleLocale() flips between the two codes, and that is
 * saved under kStateKey once flushSave runs. The state tests share the fixture's in-memory stores,
 * so a blob placed in prefs before VoraState is built is what restore reads.
 */
#include <QWidget>

#include <gtest/gtest.h>

#include "app/core/vora_state.h"
#include "app/l10n/l10n.h"
#include "app/l10n/shell_texts.h"
#include "tests/ui/ui_support.h"

namespace vora {
namespace {

TEST(LocalizationTest, DeliveryMinutesInBothLanguages) {
  EXPECT_EQ(lookupAppLocalizations("en").deliveryMinutes(12), QStringLiteral("Delivery is 12 minutes away"));
  EXPECT_EQ(lookupAppLocalizations("km").deliveryMinutes(12), QStringLiteral("ការដឹកនៅចម្ងាយ 12 នាទី"));
}

TEST(LocalizationTest, LookupByLanguageCode) {
  EXPECT_EQ(lookupAppLocalizations("en").code(), LocaleCode::en);
  EXPECT_EQ(lookupAppLocalizations("km").code(), LocaleCode::km);
  EXPECT_EQ(lookupAppLocalizations("km").text(shell_text::kChat), QStringLiteral("ជជែក"));
  EXPECT_EQ(lookupAppLocalizations("en").text(shell_text::kChat), QStringLiteral("Chat"));
  // Lookup is exact. An unknown language, an empty code, a different case and a region-qualified
  // code are each rejected, and the message must quote the code in double quotes.
  for (const char* code : {"fr", "", "KM", "km_KH"}) {
    try {
      lookupAppLocalizations(code);
      ADD_FAILURE() << "accepted " << code;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("\"") + code + "\""), std::string::npos) << e.what();
    }
  }
}

TEST(LocalizationTest, SupportedLocalesAreKhmerThenEnglish) {
  // Order matters here: km comes first and en second.
  ASSERT_EQ(kSupportedLocales.size(), 2u);
  EXPECT_EQ(kSupportedLocales[0], "km");
  EXPECT_EQ(kSupportedLocales[1], "en");
  EXPECT_TRUE(supportsLocale(QLocale(QLocale::Khmer)));
  // A region on the QLocale does not stop a match: English with United States is accepted, though
  // the string lookup above rejects "km_KH".
  EXPECT_TRUE(supportsLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  EXPECT_FALSE(supportsLocale(QLocale(QLocale::French)));
}

TEST(LocalizationTest, WidgetsFollowTheLocaleAboveThem) {
  testing::uiApp();
  QWidget window;
  auto* child = new QWidget(&window);
  // Only the parent gets a locale. Qt passes a widget's locale down to children that set none, so
  // of(child) must read the locale from above.
  window.setLocale(lookupAppLocalizations("km").locale());
  EXPECT_TRUE(AppLocalizations::of(child).khmer());
  EXPECT_EQ(pick(child, "ផែនទី", "Map"), QStringLiteral("ផែនទី"));
  window.setLocale(lookupAppLocalizations("en").locale());
  EXPECT_FALSE(AppLocalizations::of(child).khmer());
  EXPECT_EQ(pick(child, "ផែនទី", "Map"), QStringLiteral("Map"));
  // German is outside the supported pair, so of() throws rather than falling back to English.
  window.setLocale(QLocale(QLocale::German));
  EXPECT_THROW(AppLocalizations::of(child), std::invalid_argument);
}

class StateLanguageTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::uiApp(); }
  // In-memory stores handed to each VoraState. gtest builds a new fixture for each test, so every
  // test starts with empty stores.
  testing::MemoryStore prefs, secrets;
};

TEST_F(StateLanguageTest, FreshStateIsKhmerAndToggles) {
  VoraState s(prefs, secrets);
  s.restore();
  EXPECT_EQ(s.locale, "km");
  EXPECT_EQ(s.lang(), LocaleCode::km);
  int notices = 0;
  // Connected after restore, so the restore's own notification is not counted; the two toggles
  // must give exactly two emissions.
  QObject::connect(&s, &VoraState::changed, [&] { ++notices; });
  s.toggleLocale();
  EXPECT_EQ(s.locale, "en");
  EXPECT_EQ(s.lang(), LocaleCode::en);
  s.toggleLocale();
  EXPECT_EQ(s.locale, "km");
  EXPECT_EQ(notices, 2);
}

TEST_F(StateLanguageTest, AnyOtherCodeReadsAsEnglishAndTogglesToKhmer) {
  VoraState s(prefs, secrets);
  // Set directly without restore. lang() reads any code but km as en, so the toggle goes to km.
  s.locale = "fr";
  EXPECT_EQ(s.lang(), LocaleCode::en);
  s.toggleLocale();
  EXPECT_EQ(s.locale, "km");
}

TEST_F(StateLanguageTest, EachToggleIsSaved) {
  VoraState s(prefs, secrets);
  s.restore();
  // Flushes the restore's save first, so the write count taken in the loop reflects only the
  // toggle.
  s.flushSave();
  for (const char* expected : {"en", "km"}) {
    const int before = prefs.writes;
    s.toggleLocale();
    s.flushSave();
    // Exactly one write for each toggle plus flush, and the saved locale alternates en, then km.
    EXPECT_EQ(prefs.writes, before + 1);
    EXPECT_EQ(Json::parse(prefs.values.at(kStateKey)).at("locale"), expected);
  }
}

TEST_F(StateLanguageTest, BlobLanguageIsRestored) {
  // A blob shaped as the state saves it, version 1 with a locale; restore reads it in place of the
  // km default.
  prefs.values[kStateKey] = R"({"v":1,"locale":"en"})";
  VoraState s(prefs, secrets);
  s.restore();
  EXPECT_EQ(s.lang(), LocaleCode::en);
}

}  // namespace
}  // namespace vora

// The chat screen's pieces on their own: the tip chooser, the reply mark, the bargain panel and
// the bubble texts.
#include "tests/chat/chat_fixture.h"

#include "app/chat/fare_rules.h"
#include "app/ui/chat/fare_negotiate.h"
#include "app/ui/kit/button.h"
#include "app/ui/reply_mark_view.h"
#include "app/ui/chat/tip_choices.h"
#include "app/ui/service_row.h"

namespace vora::chattest {
namespace {

// Widgets made in a test take the screen as Qt parent, so the screen deletes them when the fixture
// ends.
class ChatWidgets : public ::testing::Test {
 protected:
  void SetUp() override { vora::testing::uiApp(); }
  Device device{"gwidgets01"};
  Screen screen{device.ctx};
};

// The chooser starts on No tip, and each chip click writes that chip's amount into the device
// state and calls the change callback once.
TEST_F(ChatWidgets, TipChoicesSetTheTipAndFollowIt) {
  int changed = 0;
  auto* tips = new TipChoices(screen, [&] { ++changed; }, &screen);
  ASSERT_EQ(tips->chips().size(), 5u);
  const char* labels[] = {"No tip", "$0.50", "$1.00", "$2.00", "$5.00"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(tips->chips()[i]->text().toStdString(), labels[i]);
  EXPECT_TRUE(tips->chips()[0]->selected());

  tips->chips()[2]->click();
  EXPECT_DOUBLE_EQ(device.state().tipUsd, 1);
  EXPECT_TRUE(tips->chips()[2]->selected());
  EXPECT_FALSE(tips->chips()[0]->selected());
  EXPECT_EQ(changed, 1);

  // Typed amounts end at whole cents: 1.2.3 is not a number and sets 0 instead of keeping the
  // earlier 2.5, 0.004 comes to 0, and 1.005 gives 1.00 rather than 1.01.
  struct Typed {
    const char* text;
    double tip;
  } typed[] = {{"2.5", 2.5}, {"1.2.3", 0}, {"0.004", 0}, {"1.005", 1.0}};
  for (const Typed& t : typed) {
    tips->otherAmount()->setText(QString::fromLatin1(t.text));
    QTest::keyClick(tips->otherAmount(), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(device.state().tipUsd, t.tip) << t.text;
  }
  // Every Return calls the callback, even the ones that end at 0, so one click plus four entries
  // makes 5.
  EXPECT_EQ(changed, 5);
  // Only digits and points get through.
  tips->otherAmount()->clear();
  QTest::keyClicks(tips->otherAmount(), "a1-b.5");
  EXPECT_EQ(tips->otherAmount()->text().toStdString(), "1.5");

  // Changing the locale and rebuilding relabels the chips in place, since the same tips pointer is
  // used afterwards.
  device.state().locale = "km";
  screen.rebuild();
  EXPECT_EQ(tips->chips()[0]->text().toStdString(), "គ្មានលុយបន្ថែម");
}

// The route table makes a chat screen for a place whose title shows the place name and whose room
// is named after the place id.
TEST_F(ChatWidgets, PlaceChatShowsItsNameAndReplyMark) {
  BaseUrl nowhere("http://127.0.0.1:9");
  addChatScreens(device.ctx.routes);
  ASSERT_TRUE(device.ctx.routes.serves(route::PlaceChat{}));
  Screen* chat = device.ctx.routes.make(device.ctx, route::PlaceChat{"pork_rice", "Pork rice"});
  device.nav.push(chat);
  ASSERT_NE(qobject_cast<ChatScreen*>(chat), nullptr);
  EXPECT_EQ(named<QLabel>(chat, "title_text")->text().toStdString(), "Pork rice");
  auto* mark = chat->findChild<ReplyMarkView*>();
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->text().toStdString(), "Slow reply · 15 min · Working hours 08–21");
  EXPECT_EQ(static_cast<TalkScreen*>(chat)->room().options().room, "pork_rice");
}

// The panel for this key, with app price 6, reports each step through the Actions callbacks and
// keeps the ask in the device state under the key.
TEST_F(ChatWidgets, FarePanelFollowsTheAsk) {
  const std::string key = "ride_2:100:3";
  std::vector<std::string> sent;
  FareNegotiate::Actions actions;
  actions.onAsk = [&](double usd, FareSide side) {
    sent.push_back("ask " + std::to_string(usd) + " " + std::string(nameOf(side)));
  };
  actions.onAllow = [&](double usd) { sent.push_back("allow " + std::to_string(usd)); };
  actions.onEnd = [&] { sent.push_back("end"); };
  auto* panel = new FareNegotiate(screen, key, 6, actions, &screen);
  // Qt widgets report isVisible only once their window is shown, so the visibility checks below
  // need this.
  screen.show();
  // No ask yet: End and Allow are not even made.
  EXPECT_EQ(panel->endButton(), nullptr);
  EXPECT_EQ(panel->allowButton(), nullptr);
  EXPECT_EQ(panel->proposeButton()->text().toStdString(), "Propose");
  EXPECT_EQ(panel->field()->placeholderText().toStdString(), "Customer price");

  // Empty, zero, negative and non-numeric entries neither call onAsk nor store an ask.
  for (const char* bad : {"", "0", "-2", "abc", "nan"}) {
    panel->field()->setText(QString::fromLatin1(bad));
    panel->proposeButton()->click();
  }
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(device.state().askFor(key));

  panel->field()->setText(" 7.125 ");
  panel->proposeButton()->click();
  ASSERT_EQ(sent.size(), 1u);
  // The field is trimmed, and 7.125 is exact in binary, so getting 7.13 shows halves round up
  // rather than to even.
  EXPECT_DOUBLE_EQ(device.state().askFor(key)->pending->usd, 7.13);
  EXPECT_TRUE(panel->field()->text().isEmpty());
  EXPECT_TRUE(panel->endButton()->isVisible());
  EXPECT_TRUE(named<QLabel>(panel, "fare_own_pending")->isVisible());

  // The other side counters: Counter and Allow appear.
  device.state().proposeFare(key, FareSide::driver, 6, 8);
  screen.rebuild();
  EXPECT_EQ(panel->proposeButton()->text().toStdString(), "Counter");
  EXPECT_TRUE(panel->allowButton()->isVisible());
  EXPECT_EQ(panel->bidLines(), (QStringList{"Customer  $7.13", "Driver  $8.00"}));
  EXPECT_EQ(named<QLabel>(panel, "fare_pending")->text().toStdString(),
            "Driver proposes $8.00. The app price applies until the other side allows it.");
  panel->allowButton()->click();
  // std::to_string prints six decimals, hence 8.000000.
  EXPECT_EQ(sent.back(), "allow 8.000000");
  EXPECT_DOUBLE_EQ(*device.state().askFor(key)->agreedUsd, 8);
  EXPECT_EQ(named<QLabel>(panel, "fare_agreed")->text().toStdString(), "Agreed price  $8.00");

  panel->endButton()->click();
  EXPECT_EQ(sent.back(), "end");
  EXPECT_EQ(named<QLabel>(panel, "fare_ended")->text().toStdString(), "Bargaining ended. $8.00 applies.");
  EXPECT_FALSE(panel->endButton()->isVisible());
}

// A bubble is the sender name, a colon and the message: text as is, voice as the word voice
// whatever its text, price lines as sentences in the current locale.
TEST_F(ChatWidgets, BubblesReadPriceLinesAsSentences) {
  BaseUrl nowhere("http://127.0.0.1:9");
  TalkScreen::Options o = roomOptions("ride_3");
  o.fareKey = "ride_3:1:1";
  TalkScreen& s = device.open(o);
  ChatMessage m;
  m.name = "Sok";
  m.who = "3333333333333333";
  // A price line that fails to parse, such as one with side rider, is shown raw after the name in
  // both locales.
  struct Case {
    const char* kind;
    const char* text;
    const char* en;
    const char* km;
  } cases[] = {
      {"text", "hello", "Sok: hello", "Sok: hello"},
      {"voice", "open", "Sok: voice", "Sok: voice"},
      {"price", "ask 7.50 driver", "Sok: Driver proposes $7.50. The app price applies until the other side allows it.",
       "Sok: អ្នកបើក ស្នើ $7.50។ តម្លៃកម្មវិធីនៅអនុវត្តរហូតដល់ម្ខាងទៀតយល់ព្រម។"},
      {"price", "allow 7.50 customer", "Sok: $7.50 allowed", "Sok: យល់ព្រម $7.50"},
      {"price", "end 0.00 customer", "Sok: End bargaining", "Sok: បញ្ចប់ការតថ្លៃ"},
      {"price", "ask 7.50 rider", "Sok: ask 7.50 rider", "Sok: ask 7.50 rider"},
  };
  for (const Case& c : cases) {
    m.kind = *messageKindOf(c.kind);
    m.text = c.text;
    // The locale is read on each bubbleText call, so one screen answers in both languages.
    device.state().locale = "en";
    EXPECT_EQ(s.bubbleText(m).toStdString(), c.en);
    device.state().locale = "km";
    EXPECT_EQ(s.bubbleText(m).toStdString(), c.km);
  }
}

}  // namespace
}  // namespace vora::chattest

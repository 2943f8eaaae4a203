// Chat lines that come in while the window is in the background raise a note per room; the
// room's frames are fed to a real chat room over a real state.
#include <gtest/gtest.h>

#include <chrono>

#include "app/chat/chat_alerts.h"
#include "app/chat/room_frames.h"
#include "app/chat/talk_room.h"
#include "app/core/vora_state.h"
#include "app/l10n/l10n.h"
#include "app/peer/iroh_hub.h"
#include "tests/support/fake_notifier.h"
#include "tests/support/fake_stores.h"
#include "tests/ui/ui_support.h"

namespace vora {
namespace {

using namespace std::chrono_literals;

// Each test gets fresh in-memory prefs and secrets, a state over them, a hub for the rooms, a fake
// notifier and an `opened` list. The alerts read `away` through a lambda, so a test can change it
// between frames.
class ChatNotes : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::uiApp();
    state.restore();
  }

  // Every room shares the fixture's state and hub, so lines fed to it land in
  // `state.thread(room)`.
  std::unique_ptr<TalkRoom> makeRoom(std::string room) {
    return std::make_unique<TalkRoom>(state, TalkRoom::Options{std::move(room), std::nullopt, 5, hub});
  }
  // The away lambda reads `away` when each line comes in, not when the alerts are made. The open
  // callback appends the room to `opened`.
  std::unique_ptr<ChatAlerts> makeAlerts(const char* lang) {
    return std::make_unique<ChatAlerts>(
        state, notifier, [this] { return away; },
        [lang]() -> const AppLocalizations& { return lookupAppLocalizations(lang); },
        [this](const std::string& room) { opened.push_back(room); });
  }
  // A relay entry: `text` said in `room` by `who` named `name`, stamped `age` ago.
  static std::string entry(const std::string& room, const std::string& text, const std::string& who,
                           const std::string& name, std::vector<TalkLine>& chain,
                           std::chrono::seconds age = 0s) {
    // The new line is appended to `chain`, so each later entry in the same room follows the
    // earlier ones. An `age` of 3600s stamps it an hour before now.
    chain.push_back(talkAppend(nowInstant() - age, "text", name, chain, room, text, who));
    // The frame id counts the chain: the first entry in a room is "s1", the second "s2".
    return Json{{"type", "entry"}, {"id", "s" + std::to_string(chain.size())}, {"entry", chain.back().toJson()}}
        .dump();
  }

  testing::MemoryStore prefs, secrets;
  VoraState state{prefs, secrets};
  std::shared_ptr<IrohHub> hub = IrohHub::create({});
  testing::FakeNotifier notifier;
  // Starts true, so lines raise notes unless a case sets the window in front.
  bool away = true;
  std::vector<std::string> opened;
};

TEST_F(ChatNotes, LinesOfOthersInTheBackgroundOnly) {
  struct Case {
    const char* name;
    bool away;
    std::string who;  // "" for the user's own tag
    std::chrono::seconds age;
    bool noted;
  };
  const std::vector<Case> cases = {
      {"someone else, window behind", true, "00aa00aa00aa00aa", 0s, true},
      {"window in front", false, "00aa00aa00aa00aa", 0s, false},
      {"the user's own line", true, "", 0s, false},
      {"a line from before the start (the room's history)", true, "00aa00aa00aa00aa", 3600s, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // Each case gets its own room ("room_0" to "room_3") and new alerts, so no case's note
    // replaces another's tag.
    const std::string name = "room_" + std::to_string(i);
    notifier.shown.clear();
    auto alerts = makeAlerts("en");
    auto room = makeRoom(name);
    std::vector<TalkLine> chain;
    away = c.away;
    // An empty `who` becomes `state.who()`, the user's own tag.
    room->onRelayFrame(entry(name, "hello", c.who.empty() ? state.who() : c.who, "Dara", chain, c.age));
    // The line must reach the thread, so a missing note comes from the alerts' choice and not from
    // a dropped frame.
    ASSERT_FALSE(state.thread(name).empty());
    ASSERT_EQ(notifier.shown.size(), c.noted ? 1u : 0u);
    if (!c.noted) continue;
    EXPECT_EQ(notifier.shown[0].tag, QString::fromStdString("chat:" + name));
    EXPECT_EQ(notifier.shown[0].summary, "New message from Dara");
    EXPECT_EQ(notifier.shown[0].body, "hello");
    EXPECT_EQ(notifier.shown[0].category, "im.received");
  }
}

// With "km", the summary and action label come from the Khmer texts, while the body stays the
// sender's own words.
TEST_F(ChatNotes, OneNotePerRoomInTheAppsLanguageAndItsClickOpensTheRoom) {
  auto alerts = makeAlerts("km");
  auto front = makeRoom("front");
  auto ride = makeRoom("ride_1");
  std::vector<TalkLine> frontChain, rideChain;
  front->onRelayFrame(entry("front", "សួស្ដី", "00aa00aa00aa00aa", "Dara", frontChain));
  ride->onRelayFrame(entry("ride_1", "I am here", "00bb00bb00bb00bb", "Sokha", rideChain));
  // A second line in "front" replaces that room's note, because `current` keeps one note per tag;
  // two tags remain and front's body is "again".
  front->onRelayFrame(entry("front", "again", "00aa00aa00aa00aa", "Dara", frontChain));

  ASSERT_EQ(notifier.current.size(), 2u);
  EXPECT_EQ(notifier.current["chat:front"].body, "again");
  EXPECT_EQ(notifier.current["chat:front"].summary, "សារថ្មីពី Dara");
  EXPECT_EQ(notifier.current["chat:ride_1"].body, "I am here");
  ASSERT_EQ(notifier.current["chat:ride_1"].actions.size(), 1u);
  EXPECT_EQ(notifier.current["chat:ride_1"].actions[0].key, kDefaultNoteAction);
  EXPECT_EQ(notifier.current["chat:ride_1"].actions[0].label, "បើក");

  // Only the chat tag opens a room; the "call" press belongs to no chat note, so `opened` holds
  // just "ride_1".
  notifier.press("chat:ride_1", kDefaultNoteAction);
  notifier.press("call", "accept");  // another controller's note
  EXPECT_EQ(opened, std::vector<std::string>{"ride_1"});
}

}  // namespace
}  // namespace vora

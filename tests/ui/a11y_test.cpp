// What a screen reader finds on every screen: each control it can focus has a name in the
// language shown, each button is reachable with Tab, and the chat's lines are readable and told.
#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/l10n/shell_texts.h"
#include "app/ui/chat/talk_list.h"
#include "app/ui/chat/talk_screen.h"
#include "app/ui/front_gate.h"
#include "app/ui/routes.h"
#include "tests/ui/ui_support.h"

namespace vora {
namespace {

using testing::settle;

// Every control under `root` a reader can focus but cannot name, as "object name (role)".
std::vector<std::string> unnamedControls(QWidget* root) {
  std::vector<std::string> found;
  std::vector<QAccessibleInterface*> stack{QAccessible::queryAccessibleInterface(root)};
  while (!stack.empty()) {
    QAccessibleInterface* node = stack.back();
    stack.pop_back();
    if (!node || !node->isValid()) continue;
    const QAccessible::State s = node->state();
    if (s.invisible) continue;
    if (s.focusable && node->text(QAccessible::Name).trimmed().isEmpty()) {
      const QObject* o = node->object();
      found.push_back((o ? o->objectName().toStdString() : std::string("?")) + " (role " +
                      std::to_string(node->role()) + ")");
    }
    for (int i = 0; i < node->childCount(); ++i) stack.push_back(node->child(i));
  }
  return found;
}

// Shown, enabled buttons that Tab never reaches (a field's own icon and drawn marks that take
// no clicks aside).
std::vector<std::string> buttonsOffTheKeyboard(QWidget* root) {
  std::vector<std::string> found;
  for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
    if (qobject_cast<QLineEdit*>(b->parentWidget()) || b->testAttribute(Qt::WA_TransparentForMouseEvents)) continue;
    if (b->isVisible() && b->isEnabled() && !(b->focusPolicy() & Qt::TabFocus)) {
      found.push_back(b->objectName().toStdString() + " '" + b->text().toStdString() + "'");
    }
  }
  return found;
}

class AccessibilityTest : public testing::ServiceFrameTest {};

TEST_F(AccessibilityTest, EveryScreenNamesEveryControlInBothLanguages) {
  const struct Row {
    const char* name;
    Route route;
  } rows[] = {
      {"home", route::Home{}},
      {"front chat", route::FrontChat{}},
      {"account", route::Account{}},
      {"sign-in", route::SignIn{}},
      {"phone", route::Phone{}},
      {"care", route::Care{}},
      {"booking", route::Booking{BookKind::ride, "motorcycle"}},
      {"sale", route::Sale{}},
      {"sell vehicle", route::SellVehicle{}},
      {"link", route::Link{}},
      {"travel", route::Travel{}},
      {"trade", route::Trade{}},
      {"charter", route::Charter{}},
      {"map", route::Map{}},
      {"pay", route::Pay{}},
      {"business", route::Business{}},
      {"vehicle listing", route::VehicleListing{}},
      {"add item", route::AddItem{"b_1"}},
      {"shop", route::Shop{"b_1", "Sokha Books"}},
      {"place chat", route::PlaceChat{"b_1", "Sokha Books"}},
      {"kitchen", route::Kitchen{"pork_rice"}},
      {"kitchen chat", route::KitchenChat{"pork_rice"}},
      {"drive", route::Drive{}},
      {"driver room", route::DriverRoom{"ride:motorcycle", "Ride customers · Motorcycle"}},
  };
  AppContext& ctx = frame_->context();
  // The front gate with the front room's chat, first.
  EXPECT_EQ(unnamedControls(frame_.get()), std::vector<std::string>{}) << "front gate";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(ctx.open(row.route));
    settle();
    Screen* screen = frame_->navigator().top();
    for (int language = 0; language < 2; ++language) {
      EXPECT_EQ(unnamedControls(screen), std::vector<std::string>{}) << "language " << language;
      EXPECT_EQ(buttonsOffTheKeyboard(screen), std::vector<std::string>{});
      // The back button is named by its tool tip, in the language shown.
      auto* back = screen->findChild<QWidget*>(QStringLiteral("back_button"));
      if (back && back->isVisible()) {
        EXPECT_EQ(QAccessible::queryAccessibleInterface(back)->text(QAccessible::Name),
                  screen->text(shell_text::kBack));
      }
      state().toggleLocale();
      settle();
    }
    frame_->navigator().pop();
    settle();
  }
}

// The message list reads as a list of its lines, each with its speaker, and its rows follow a
// room whose history is replaced. (That a new line is told is checked through the desktop's
// accessibility bus in the end-to-end chat run: offscreen, Qt sends no events.)
TEST_F(AccessibilityTest, ChatLinesAreReadableAndNewOnesAreTold) {
  auto* gate = qobject_cast<FrontGate*>(frame_->navigator().at(0));
  ASSERT_NE(gate, nullptr);
  auto* chat = qobject_cast<TalkScreen*>(gate->content());
  ASSERT_NE(chat, nullptr);
  TalkListView* list = chat->messageList();
  QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(list);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->role(), QAccessible::List);
  EXPECT_FALSE(reader->text(QAccessible::Name).isEmpty());

  const char* lines[] = {"anyone near the market?", "ផ្សារធំថ្មី", "a third line"};
  for (const char* line : lines) {
    state().sendMessage(false, MessageKind::text, "Dara", "front", line, state().who());
    settle();
  }

  ASSERT_EQ(reader->childCount(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    QAccessibleInterface* row = reader->child(i);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    const QString name = row->text(QAccessible::Name);
    EXPECT_EQ(name, chat->bubbleText(state().thread("front")[chat->messages()->rows()[i]]));
    EXPECT_TRUE(name.endsWith(QStringLiteral(": ") + QString::fromUtf8(lines[i]))) << name.toStdString();
    EXPECT_EQ(reader->indexOfChild(row), i);
    EXPECT_EQ(row->parent(), reader);
  }
  // The newest line is on screen and where a pointer finds it.
  QAccessibleInterface* newest = reader->child(2);
  const QAccessible::Id newestId = QAccessible::uniqueId(newest);
  EXPECT_FALSE(newest->state().offscreen);
  const QPoint middle = newest->rect().center();
  EXPECT_EQ(reader->childAt(middle.x(), middle.y()), newest);

  // A history that shrinks (signing out clears it) leaves no stale rows behind.
  state().signOut();
  settle();
  EXPECT_EQ(reader->childCount(), 0);
  EXPECT_EQ(QAccessible::accessibleInterface(newestId), nullptr);
}

}  // namespace
}  // namespace vora

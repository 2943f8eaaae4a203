// What a screen reader and a keyboard user find on every screen: each control a reader can focus
// has a name in the language shown, each button is reachable with Tab, Tab goes through the
// controls in reading order and shows where it is, and the chat's lines are readable and told.
#include <QAbstractButton>
#include <QAccessible>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "app/l10n/shell_texts.h"
#include "app/market/catalog.h"
#include "app/market/kitchen_list.h"
#include "app/ui/chat/talk_list.h"
#include "app/ui/chat/talk_screen.h"
#include "app/ui/front_gate.h"
#include "app/ui/home_screen.h"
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

// Every screen a route opens, by name.
struct ScreenRow {
  const char* name;
  Route route;
};
const std::vector<ScreenRow>& everyScreen() {
  static const std::vector<ScreenRow> rows{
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
  return rows;
}

// A control Tab stops at, and where it sits in the window.
struct Stop {
  QWidget* widget;
  QRect place;
};

std::string nameOf(const QWidget* w) {
  const QString name = w->objectName();
  return (name.isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : name).toStdString();
}

// The controls of `window` Tab can stop at (shown, enabled, taking Tab focus), where they sit now.
std::vector<Stop> tabStops(QWidget* window) {
  std::vector<Stop> stops;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() && w->isEnabled() &&
        w->isVisibleTo(window) && w->window() == window) {
      stops.push_back({w, QRect(w->mapTo(window, QPoint(0, 0)), w->size())});
    }
  }
  return stops;
}

// Whether a control at `a` is read before one at `b`: top to bottom, and left to right along a
// row (tops a few pixels apart).
bool readsBefore(const QRect& a, const QRect& b) {
  constexpr int kRowTolerance = 12;
  if (std::abs(a.top() - b.top()) <= kRowTolerance) return a.left() <= b.left();
  return a.top() < b.top();
}

// The controls Tab (or Shift+Tab) visits from the focus once round, the focus first.
std::vector<QWidget*> tabRound(bool back, size_t most) {
  std::vector<QWidget*> round{QApplication::focusWidget()};
  for (size_t i = 0; i < most + 1; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
    if (QApplication::focusWidget() == round.front()) break;
    round.push_back(QApplication::focusWidget());
  }
  return round;
}

// Where Tab goes out of reading order on what `window` shows: "a -> b" for each step back, and
// "missed x" or "twice x" for a control Tab passes over or comes to twice in one round.
std::vector<std::string> tabOrderFaults(QWidget* window) {
  const std::vector<Stop> stops = tabStops(window);
  if (stops.empty()) return {};
  // The one read first starts the round.
  const Stop& first = *std::min_element(stops.begin(), stops.end(),
                                        [](const Stop& a, const Stop& b) { return readsBefore(a.place, b.place); });
  // A control may hand the focus Tab gives it to a part of itself it makes then (a note box, its
  // editor): that part is the control's stop.
  const auto stopOf = [&](std::vector<QWidget*> visited) {
    for (QWidget*& w : visited) {
      const auto isStop = [&](const QWidget* x) {
        return std::any_of(stops.begin(), stops.end(), [&](const Stop& s) { return s.widget == x; });
      };
      if (!w || isStop(w)) continue;
      for (const Stop& s : stops) {
        if (s.widget->isAncestorOf(w)) w = s.widget;
      }
    }
    return visited;
  };
  first.widget->setFocus(Qt::OtherFocusReason);
  const std::vector<QWidget*> round = stopOf(tabRound(false, stops.size()));
  std::vector<std::string> faults;
  auto placeOf = [&](QWidget* w) -> const QRect* {
    for (const Stop& s : stops) {
      if (s.widget == w) return &s.place;
    }
    return nullptr;
  };
  std::set<QWidget*> seen;
  for (size_t i = 0; i < round.size(); ++i) {
    if (!seen.insert(round[i]).second) faults.push_back("twice " + nameOf(round[i]));
    if (!placeOf(round[i])) faults.push_back("stops at " + (round[i] ? nameOf(round[i]) : std::string("nothing")));
    if (i == 0 || !placeOf(round[i - 1]) || !placeOf(round[i])) continue;
    if (!readsBefore(*placeOf(round[i - 1]), *placeOf(round[i]))) {
      faults.push_back(nameOf(round[i - 1]) + " -> " + nameOf(round[i]));
    }
  }
  for (const Stop& s : stops) {
    if (!seen.count(s.widget)) faults.push_back("missed " + nameOf(s.widget));
  }
  // Shift+Tab goes the same round backwards.
  first.widget->setFocus(Qt::OtherFocusReason);
  std::vector<QWidget*> back = stopOf(tabRound(true, stops.size()));
  std::reverse(back.begin() + 1, back.end());
  if (back != round) faults.push_back("Shift+Tab does not go back the way Tab came");
  return faults;
}

// Each control Tab stops at on what `window` shows that looks the same with the focus as
// without: going once round with Tab, each control is pictured with the focus Tab gave it, and
// again without it.
std::vector<std::string> unmarkedFocus(QWidget* window) {
  std::vector<std::string> found;
  const size_t stops = tabStops(window).size();
  for (size_t i = 0; i < stops; ++i) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
    QWidget* w = QApplication::focusWidget();
    if (!w) continue;
    const QImage with = w->grab().toImage();
    w->clearFocus();
    const QImage without = w->grab().toImage();
    w->setFocus(Qt::OtherFocusReason);
    if (with == without) found.push_back(nameOf(w));
  }
  return found;
}

class AccessibilityTest : public testing::ServiceFrameTest {
 protected:
  void SetUp() override {
    ServiceFrameTest::SetUp();
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
  }

  // Opens the screen of `row` (the front gate for none) and waits until it has its content.
  void show(const ScreenRow* row) {
    if (row) {
      ASSERT_TRUE(frame_->context().open(row->route));
    }
    settle();
    if (auto* home = qobject_cast<HomeScreen*>(frame_->navigator().top())) {
      ASSERT_TRUE(QTest::qWaitFor([home] { return home->kitchens().phase() != KitchenList::Phase::loading; }, 5000));
      settle();
    }
  }
  void close(const ScreenRow* row) {
    if (row) frame_->navigator().pop();
    settle();
  }
};

TEST_F(AccessibilityTest, EveryScreenNamesEveryControlInBothLanguages) {
  AppContext& ctx = frame_->context();
  // The front gate with the front room's chat, first.
  EXPECT_EQ(unnamedControls(frame_.get()), std::vector<std::string>{}) << "front gate";
  for (const ScreenRow& row : everyScreen()) {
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

// Tab and Shift+Tab go round every screen's controls in reading order, in a wide window (side
// columns beside the main one) and a narrow one (folded under it), and the control with the
// focus shows it.
TEST_F(AccessibilityTest, TabFollowsTheLayoutAndShowsWhereItIs) {
  // A dish in the cart gives the restaurant its bill in the side column.
  const Kitchen& kitchen = *findKitchen("pork_rice");
  state().addDish(kitchen.dishes.front(), kitchen);
  std::vector<const ScreenRow*> screens{nullptr};
  for (const ScreenRow& row : everyScreen()) screens.push_back(&row);
  for (const int width : {1024, 640}) {
    frame_->resize(width, 720);
    for (const ScreenRow* row : screens) {
      SCOPED_TRACE(std::string(row ? row->name : "front gate") + " at " + std::to_string(width));
      show(row);
      EXPECT_EQ(tabOrderFaults(frame_.get()), std::vector<std::string>{});
      if (width == 1024) {
        EXPECT_EQ(unmarkedFocus(frame_.get()), std::vector<std::string>{});
      }
      close(row);
    }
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

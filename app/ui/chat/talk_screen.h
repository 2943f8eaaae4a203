// The chat screen of one room: the public front room, a shop's or kitchen's room, or a ride's or
// delivery's room with its fare bargain. It shows the room's messages and what the room knows
// of its members, and hands everything the user does to its TalkRoom.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/chat/talk_chain.h"
#include "app/chat/talk_room.h"
#include "app/ui/page.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QToolButton;
class QWidget;

namespace vora {

class FareNegotiate;
class Handset;
class IrohHub;
class ReplyMarkView;
class ChoiceChips;
class TalkListModel;
class TalkListView;
class TipChoices;

class TalkScreen : public Page {
  Q_OBJECT

 public:
  struct Options {
    std::string room;
    // The title: a text in both languages, or a name that is data (a place's name).
    std::optional<Text> title;
    QString titleText;
    // The place whose reply mark shows on top, if any.
    std::optional<std::string> replyMarkKey;
    std::optional<std::string> fareKey;
    double appUsd = 0;
    std::function<void()> onOrder;
    std::function<void()> onMarket;
    std::function<void()> onSignIn;
    std::function<void()> onAccount;
    // Where Call dials; none leaves Call disabled.
    Handset* handset = nullptr;
    // The hub the talk seat sits on; none: the process-wide hub.
    std::shared_ptr<IrohHub> hub;
  };

  TalkScreen(AppContext& ctx, Options options, QWidget* parent = nullptr);
  ~TalkScreen() override;

  TalkRoom& room() { return *room_; }
  TalkListModel* messages() const { return model_; }
  TalkListView* messageList() const { return list_; }

  // What each message shows, and whether it is the user's own.
  QString bubbleText(const ChatMessage& message) const;
  bool own(const ChatMessage& message) const;
  QString speaker(const ChatMessage& message) const;

 protected:
  void refresh() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void send(MessageKind kind, bool asBusiness);
  void call();
  QString distanceText(int64_t km) const;
  QString peopleLine() const;
  QString startedLine() const;
  // Queues one rebuild for `what`; calls before it runs add to what it is for.
  void scheduleRebuild(Changes what);
  // Sizes the part above the messages to its contents, at most half the screen.
  void fitTop();
  // Queues one fitTop(); calls before it runs add nothing.
  void queueFit();
  bool chainChecksOut();

  Options options_;
  std::unique_ptr<TalkRoom> room_;
  bool openStarted_ = false;
  bool rebuildQueued_ = false;
  Changes queued_;
  bool fitQueued_ = false;
  // The room's chain as checked so far: the thread entries fed and the last one's id.
  TalkChecker chain_;
  size_t chainFed_ = 0;
  std::string chainLast_;

  QWidget* top_;
  QScrollArea* topScroll_;
  QFrame* topRule_;
  QToolButton* market_ = nullptr;
  QToolButton* account_ = nullptr;
  bool accountShowsCar_ = false;
  ReplyMarkView* replyMark_ = nullptr;
  QLabel* fareHeader_ = nullptr;
  QLabel* fareNote_ = nullptr;
  TipChoices* tips_ = nullptr;
  FareNegotiate* fare_ = nullptr;
  QPushButton* order_ = nullptr;
  QLabel* link_;
  QWidget* frontBox_ = nullptr;
  QLabel* radiusValue_ = nullptr;
  QSlider* radius_ = nullptr;
  ChoiceChips* faces_ = nullptr;
  QLabel* notInChat_ = nullptr;
  QLabel* checksOut_;
  QLabel* people_;
  QLabel* started_;
  QLabel* empty_;
  QLabel* notSent_ = nullptr;  // the relay refused a line
  TalkListModel* model_;
  TalkListView* list_;
  // Id of the oldest message the list was last built from: older pages go in front of it.
  std::string oldestId_;
  QLineEdit* field_;
  QPushButton* send_;
  QPushButton* call_;
  QPushButton* voice_;
  QPushButton* video_;
  QPushButton* asBusiness_;
};

// The chat of a shop or kitchen: its room, its name as title and its reply mark on top.
class ChatScreen : public TalkScreen {
  Q_OBJECT

 public:
  ChatScreen(AppContext& ctx, const std::string& placeId, const QString& title,
             std::optional<std::string> fareKey = std::nullopt, double appUsd = 0,
             QWidget* parent = nullptr, std::function<void()> onOrder = {});
};

// Adds the chat of a place to the routes.
void addChatScreens(RouteTable& routes);

}  // namespace vora

// The first screen: a centred progress ring while the state restores, then the public chat of
// the front room, whose title bar leads to the home, sign-in and account screens.
#pragma once

#include "app/ui/chat/talk_screen.h"
#include "app/ui/screen.h"

class QStackedLayout;

namespace vora {

class Spinner;

// The front room's chat: title "Chat", fare key "front" at app price 0; with `allActions` also
// the home, sign-in and account actions of the title bar.
TalkScreen::Options frontChatOptions(AppContext& ctx, bool allActions);

class FrontGate : public Screen {
  Q_OBJECT

 public:
  explicit FrontGate(AppContext& ctx, QWidget* parent = nullptr);

  bool waiting() const;
  // What the gate shows once the state is loaded; nullptr before.
  Screen* content() const { return content_; }

 protected:
  void refresh() override;

 private:
  QStackedLayout* pages_;
  QWidget* waitingPage_;
  Spinner* spinner_;
  Screen* content_ = nullptr;
};

}  // namespace vora

// The first screen: a centred progress ring while the state restores, then the app's front.
#pragma once

#include "app/ui/screen.h"

class QStackedLayout;

namespace vora {

class HomeScreen;
class Spinner;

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

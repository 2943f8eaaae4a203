// The card of one kitchen on the desk home: the bowl badge with the name's first letter, the
// name, area, minutes and delivery price, the reply mark, a chat button and the rating. Tapping
// it anywhere but the chat button opens the kitchen.
#pragma once

#include <QFrame>

#include <functional>

namespace vora {

struct Kitchen;
class ReplyMarkView;
class Screen;

class KitchenTile : public QFrame {
  Q_OBJECT

 public:
  KitchenTile(Screen& owner, const Kitchen& kitchen, std::function<void()> onOpen,
              QWidget* parent = nullptr);

  // Reads the kitchen's reply time again.
  void refreshReplyMark();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::function<void()> onOpen_;
  ReplyMarkView* mark_;
};

// The kitchen's area, " · ", its minutes, " · " and the delivery price, in the state's language.
QString kitchenLine(const Screen& screen, const Kitchen& kitchen);

}  // namespace vora

// The home header: the product word, the emergency button, the language button, the chat
// button and the account button.
#pragma once

#include <QWidget>

class QPushButton;
class QToolButton;

namespace vora {

class Screen;

class Header : public QWidget {
  Q_OBJECT

 public:
  // Binds its texts and links to `owner`, the screen it sits on.
  explicit Header(Screen& owner, QWidget* parent = nullptr);
  // Follows the state: the car icon while driving, the person icon otherwise.
  void refresh();

 protected:
  bool event(QEvent* event) override;

 private:
  Screen& owner_;
  QPushButton* language_;
  QToolButton* account_;
  bool accountShowsCar_ = false;
};

}  // namespace vora

// The reply-time row of a place: a coloured dot and how fast the place answers in chat, with its
// working hours.
#pragma once

#include <QWidget>

#include <string>

class QLabel;

namespace vora {

class Screen;

class ReplyMarkRow : public QWidget {
  Q_OBJECT

 public:
  // Follows the state of `owner` for the place `key` (a kitchen's or business's id).
  ReplyMarkRow(Screen& owner, std::string key, QWidget* parent = nullptr);

  QString text() const;
  QColor dotColour() const;

 private:
  void refresh();

  Screen& owner_;
  std::string key_;
  QWidget* dot_;
  QLabel* label_;
};

}  // namespace vora

// The reply mark of a kitchen or shop: a coloured dot and one line telling how fast it answers
// in chat, with its working hours.
#pragma once

#include <QWidget>

#include <string>

class QLabel;

namespace vora {

class VoraState;

class ReplyMarkView : public QWidget {
  Q_OBJECT

 public:
  ReplyMarkView(const VoraState& state, std::string placeId, QWidget* parent = nullptr);
  // Reads the place's reply time, hours and the language again.
  void refresh();
  QString text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const VoraState& state_;
  std::string placeId_;
  QColor dot_;
  QLabel* label_;
};

}  // namespace vora

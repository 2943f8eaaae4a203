// The reply mark of a kitchen or shop: a coloured dot and one line telling how fast it answers
// in chat, with its working hours.
#pragma once

#include <QColor>

#include <string>

#include "app/ui/paragraph.h"

namespace vora {

class VoraState;

class ReplyMarkView : public Paragraph {
  Q_OBJECT

 public:
  ReplyMarkView(const VoraState& state, std::string placeId, QWidget* parent = nullptr);
  // Reads the place's reply time, hours and the language again.
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const VoraState& state_;
  std::string placeId_;
  QColor dot_;
};

}  // namespace vora

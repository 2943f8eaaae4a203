// The row of service chips under the home header, scrolling sideways.
#pragma once

#include "app/ui/kit/chips.h"
#include "app/ui/side_scroll.h"

namespace vora {

class Screen;

class ServiceRow : public SideScroll {
  Q_OBJECT

 public:
  explicit ServiceRow(Screen& owner, QWidget* parent = nullptr);
  const QList<Chip*>& chips() const { return chips_; }

 private:
  QList<Chip*> chips_;
};

}  // namespace vora

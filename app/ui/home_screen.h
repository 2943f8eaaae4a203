// The home screen: the header, the service row and the super rail at the top of a centred
// column at most 840 px wide.
#pragma once

#include "app/ui/screen.h"

namespace vora {

class ColumnScroll;
class Header;
class ServiceRow;
class SuperRail;

class HomeScreen : public Screen {
  Q_OBJECT

 public:
  explicit HomeScreen(AppContext& ctx, QWidget* parent = nullptr);

  Header* header() const { return header_; }
  ServiceRow* serviceRow() const { return serviceRow_; }
  SuperRail* superRail() const { return superRail_; }
  ColumnScroll* body() const { return body_; }

 protected:
  void refresh() override;

 private:
  ColumnScroll* body_;
  Header* header_;
  ServiceRow* serviceRow_;
  SuperRail* superRail_;
};

}  // namespace vora

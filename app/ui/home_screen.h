// The home screen: the desk home in a centred column at most 840 px wide. It owns the search
// field and the kitchen list, whose catalog load starts when the screen first shows.
#pragma once

#include "app/market/kitchen_list.h"
#include "app/ui/screen.h"

class QLineEdit;

namespace vora {

class ColumnScroll;
class DeskHome;
class Header;
class ServiceRow;
class SuperRail;

class HomeScreen : public Screen {
  Q_OBJECT

 public:
  // `loadCatalog` fetches the kitchens (Catalog::load unless told otherwise).
  explicit HomeScreen(AppContext& ctx, KitchenList::Loader loadCatalog = {}, QWidget* parent = nullptr);

  Header* header() const;
  ServiceRow* serviceRow() const;
  SuperRail* superRail() const;
  ColumnScroll* body() const { return body_; }
  DeskHome* desk() const { return desk_; }
  const KitchenList& kitchens() const { return *kitchens_; }

 protected:
  void refresh() override;
  void showEvent(QShowEvent* event) override;

 private:
  ColumnScroll* body_;
  KitchenList* kitchens_;
  QLineEdit* search_;
  DeskHome* desk_;
};

}  // namespace vora

// The body of the home screen, top to bottom: the header, the intro line, the seller's entries
// (open a business, list a vehicle, the user's businesses), the delivery point and radius, the
// search field, the service row and the super rail, the charter banner, and the kitchens near
// the delivery point that match the search, or their loading, failed or empty status.
#pragma once

#include <QWidget>

#include <functional>
#include <vector>

#include "app/core/changes.h"

class QLabel;
class QLineEdit;
class QSlider;
class QVBoxLayout;

namespace vora {

namespace kit {
class GrowingColumn;
}

class CityMenu;
class Header;
struct Kitchen;
class KitchenList;
class Screen;
class ServiceRow;
class Status;
class SuperRail;

class DeskHome : public QWidget {
  Q_OBJECT

 public:
  // `search` is the home screen's field, placed here; `reload` starts a new catalog load.
  DeskHome(Screen& owner, const KitchenList& kitchens, QLineEdit* search, std::function<void()> reload,
           QWidget* parent = nullptr);

  Header* header() const { return header_; }
  ServiceRow* serviceRow() const { return serviceRow_; }
  SuperRail* superRail() const { return superRail_; }

  // Brings the parts that show `what` up to date.
  void refresh(Changes what);
  // Lists the kitchens again after a new search text, reusing the tiles already made.
  void refreshKitchens();
  // Lists the kitchens with new tiles (a new load, or their texts changed).
  void remakeKitchens();
  kit::GrowingColumn* kitchenTiles() const { return tiles_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void refreshBusinesses();
  void refreshRadius();

  Screen& owner_;
  const KitchenList& kitchens_;
  QLineEdit* search_;
  std::function<void()> reload_;
  Header* header_;
  QVBoxLayout* businessList_;
  CityMenu* deliverTo_;
  QLabel* radius_;
  QSlider* radiusSlider_;
  ServiceRow* serviceRow_;
  SuperRail* superRail_;
  QVBoxLayout* kitchenList_;
  Status* status_ = nullptr;          // loading, failed or nothing matches
  kit::GrowingColumn* tiles_;
  std::vector<const Kitchen*> shown_;  // the kitchens listed, in catalog order
};

}  // namespace vora

// Two people in two cities on one map: how far apart they are straight across, on foot and by
// road. The walk and the drive show the estimate first and the service's road routes once they
// arrive; an answer for cities no longer chosen is dropped.
#pragma once

#include <cstdint>
#include <string>

#include "app/core/records.h"
#include "app/map/gap.h"
#include "app/ui/page.h"

class QLabel;
class QPushButton;

namespace vora {

class CityMenu;
class GapView;
class RouteTable;

class MapScreen : public Page {
  Q_OBJECT

 public:
  explicit MapScreen(AppContext& ctx, QWidget* parent = nullptr);

  const Gap& gap() const { return gap_; }
  const std::string& firstCity() const { return first_; }
  const std::string& secondCity() const { return second_; }
  // The five lines "Copy for them" puts on the clipboard.
  std::string share() const;

 signals:
  // The routes for the cities shown have been applied (or none came).
  void measured();

 protected:
  void refresh() override;
  void showEvent(QShowEvent* event) override;

 private:
  // Where a city's person stands: the state's own position in the state's city when it has
  // one, else the city's centre.
  TripFix fixOf(const std::string& cityId) const;
  std::string labelOf() const;
  std::string cityName(const std::string& cityId) const;
  void choose(std::string* which, std::string id);
  // Shows the estimate between the two cities.
  void estimate();
  // The estimate now, the routes when the service answers.
  void measure();
  void showGap();

  std::string first_;
  std::string second_ = "siem_reap";
  Gap gap_;
  uint64_t asked_ = 0;  // the measurement whose answer may be shown
  bool shown_ = false;
  CityMenu* me_;
  CityMenu* them_;
  GapView* view_;
  QLabel* crow_;
  QLabel* walk_;
  QLabel* drive_;
  QLabel* note_;
  QPushButton* share_;
};

// The map, behind route::Map.
void addMapScreens(RouteTable& routes);

}  // namespace vora

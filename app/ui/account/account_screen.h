// The user's own page: who is signed in, the invitation to earn, driving (the driver profile's
// review, the on-duty switch and the customers' rooms), the user's businesses and listed
// vehicles, and signing out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/core/records.h"
#include "app/ui/page.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vora {

class AccountScreen : public Page {
  Q_OBJECT

 public:
  explicit AccountScreen(AppContext& ctx, QWidget* parent = nullptr);

 protected:
  void refresh() override;

 private:
  void refreshIdentity();
  void refreshDrive();
  void refreshBusinesses();
  void refreshVehicles();

  QLabel* signedOut_;
  QLabel* name_;
  QLabel* method_;
  QLabel* driveStatus_;
  QPushButton* driveButton_;
  QCheckBox* duty_;
  QLabel* dutyLine_;
  QWidget* rooms_;
  QVBoxLayout* roomList_;
  std::vector<std::string> roomsShown_;
  QWidget* businesses_;
  QVBoxLayout* businessList_;
  QWidget* vehicles_;
  QVBoxLayout* vehicleList_;
};

// Adds the account screen to the routes.
void addAccountScreens(RouteTable& routes);

}  // namespace vora

// "Drive with Vora": the form of the user's own driver profile. Who the driver is, the vehicle
// kind and the documents that kind asks for, the partner's word, the checklist of what is still
// missing, and sending it for review. Every decision is the DriverSignup's; the screen shows the
// draft and forwards what the user types and picks.
#pragma once

#include <QCoroTask>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/driver/driver_signup.h"
#include "app/ui/page.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vora {

class ChoiceChips;

class DriveScreen : public Page {
  Q_OBJECT

 public:
  explicit DriveScreen(AppContext& ctx, QWidget* parent = nullptr);
  ~DriveScreen() override;

  DriverSignup& signup() { return *signup_; }

 protected:
  void refresh() override;

 private:
  struct TextField {
    QLineEdit* edit;
    std::string DriverProfile::* member;
  };
  struct PhotoTile {
    QPushButton* button;
    DriverSignup::Photo photo;
  };

  // A labelled line edit in `layout` that writes `member` of the draft.
  void addField(QVBoxLayout* layout, QWidget* parent, const char* name, Text label,
                std::string DriverProfile::* member);
  void addPhoto(QVBoxLayout* layout, QWidget* parent, const char* name, Text label,
                DriverSignup::Photo photo);
  QCheckBox* addFlag(QVBoxLayout* layout, QWidget* parent, const char* name, Text label,
                     bool DriverProfile::* member);
  QCoro::Task<> pick(DriverSignup::Photo photo, Text title);
  void showDraft();
  void showChecklist();

  std::unique_ptr<DriverSignup> signup_;
  std::vector<TextField> fields_;
  std::vector<PhotoTile> photos_;
  std::vector<std::pair<QCheckBox*, bool DriverProfile::*>> flags_;
  QLabel* review_;
  QLabel* staffId_;
  ChoiceChips* kinds_;
  QWidget* motorFile_;
  QWidget* inspection_;
  QWidget* domesticCert_;
  QLabel* noMotorFile_;
  QVBoxLayout* checklist_;
  QLabel* checklistTitle_;
  QLabel* error_;
  QLabel* signInLine_;
  QPushButton* signIn_;
  QPushButton* send_;
};

// "Ride customers · Motorcycle" for "ride:motorcycle", "Rent customers · …" for a rent room.
QString driverRoomTitle(const AppLocalizations& l10n, std::string_view room);

// The form and the rooms of a driver on duty.
void addDriverScreens(RouteTable& routes);

}  // namespace vora

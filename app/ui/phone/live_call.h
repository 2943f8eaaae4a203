// The call in progress on the phone page: its status in bold and its buttons, Mute included.
#pragma once

#include <QWidget>

#include "app/l10n/l10n.h"

class QLabel;

namespace vora {

class CallControls;
class Handset;

class LiveCall : public QWidget {
  Q_OBJECT

 public:
  LiveCall(const AppLocalizations& l10n, Handset& handset, QWidget* parent = nullptr);
  void refresh(const AppLocalizations& l10n);

 protected:
  bool event(QEvent* event) override;

 private:
  Handset& handset_;
  QLabel* status_;
  CallControls* controls_;
};

}  // namespace vora

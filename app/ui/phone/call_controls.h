// The buttons of a call in progress: Accept and Decline while it rings in, Hang up while it
// rings out or is live, and, where offered, Mute while it is live.
#pragma once

#include <QWidget>

#include "app/l10n/l10n.h"

class QPushButton;

namespace vora {

class Handset;

class CallControls : public QWidget {
  Q_OBJECT

 public:
  // Buttons are named `prefix` + "_accept", "_decline", "_mute" and "_hangup".
  CallControls(Handset& handset, const char* prefix, bool offerMute, QWidget* parent = nullptr);
  void refresh(const AppLocalizations& l10n);

 protected:
  bool event(QEvent* event) override;

 private:
  Handset& handset_;
  QPushButton* accept_;
  QPushButton* decline_;
  QPushButton* mute_ = nullptr;
  QPushButton* hangup_;
};

}  // namespace vora

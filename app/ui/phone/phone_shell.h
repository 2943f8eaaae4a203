// The phone around the whole page stack: the call banner shows across the top of every page
// while a call is in progress.
#pragma once

#include <QWidget>

class QLabel;

namespace vora {

class AppContext;
class CallControls;
class Handset;

// A dark bar with the call's status and its buttons.
class PhoneBanner : public QWidget {
  Q_OBJECT

 public:
  PhoneBanner(AppContext& ctx, Handset& handset, QWidget* parent = nullptr);
  void refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showStatus();

  AppContext& ctx_;
  Handset& handset_;
  QLabel* status_;
  QString statusText_;
  CallControls* controls_;
};

class PhoneShell : public QWidget {
  Q_OBJECT

 public:
  // Wraps `pages` (the navigation stack).
  PhoneShell(AppContext& ctx, QWidget* pages, QWidget* parent = nullptr);
};

}  // namespace vora

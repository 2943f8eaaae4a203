// The market clearances the app runs under: a page of them, and the banner that leads there.
#pragma once

#include <QFrame>

#include "app/ui/page.h"

namespace vora {

class RouteTable;

class CharterScreen : public Page {
  Q_OBJECT

 public:
  explicit CharterScreen(AppContext& ctx, QWidget* parent = nullptr);
};

// The seal, "Cleared" and "The Khmer superapp"; a click opens the charter.
class CharterBanner : public QFrame {
  Q_OBJECT

 public:
  explicit CharterBanner(Screen& owner, QWidget* parent = nullptr);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  Screen& owner_;
};

// The charter, behind route::Charter.
void addTrustScreens(RouteTable& routes);

}  // namespace vora

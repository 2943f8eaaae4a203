#include "app/ui/home_screen.h"

#include <QVBoxLayout>

#include "app/ui/column_scroll.h"
#include "app/ui/header.h"
#include "app/ui/service_row.h"
#include "app/ui/super_rail.h"

namespace vora {

namespace {
constexpr int kHomeMaxWidth = 840;
}

HomeScreen::HomeScreen(AppContext& ctx, QWidget* parent) : Screen(ctx, parent) {
  setObjectName(QStringLiteral("home_screen"));
  // The header's account button shows the car while driving; nothing else here follows the state.
  watch(Change::drive);
  setProperty("page", true);
  setAttribute(Qt::WA_StyledBackground);

  // The rows scroll sideways to the column's edges; the rest keeps 16 px from them.
  body_ = new ColumnScroll(kHomeMaxWidth, QMargins(0, 12, 0, 32), this);
  header_ = new Header(*this, body_->widget());
  header_->setContentsMargins(16, 0, 16, 0);
  serviceRow_ = new ServiceRow(*this, body_->widget());
  superRail_ = new SuperRail(*this, body_->widget());
  body_->add(header_);
  body_->add(serviceRow_, 16);
  body_->add(superRail_, 8);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(body_);
}

void HomeScreen::refresh() { header_->refresh(); }

}  // namespace vora

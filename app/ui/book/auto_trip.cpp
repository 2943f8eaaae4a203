#include "app/ui/book/auto_trip.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/core/vora_state.h"
#include "app/ui/book/book_texts.h"
#include "app/ui/book/dropoff.h"
#include "app/ui/book/offer_tile.h"
#include "app/ui/screen.h"
#include "app/ui/theme.h"

namespace vora {

AutoTrip::AutoTrip(Screen& owner, BookingBoard::Kind kind, std::string vehicle, std::function<void()> onOrdered,
                   QWidget* parent)
    : QWidget(parent), owner_(owner), board_(new BookingBoard(owner.state(), kind, std::move(vehicle), this)) {
  setObjectName(QStringLiteral("auto_trip"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  dropoff_ = new Dropoff(owner, board_->dropoff(), [this](const std::string& id) { board_->setDropoff(id); }, this);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  length_ = theme::textLabel(this, theme::kBodyPixels, QFont::Medium);
  length_->setObjectName(QStringLiteral("trip_length"));
  length_->setWordWrap(false);
  traffic_ = theme::makeFaint(theme::textLabel(this, theme::kSmallPixels));
  traffic_->setObjectName(QStringLiteral("trip_traffic"));
  owner.bindText(traffic_, book_text::kRoadTraffic);
  lines->addWidget(length_);
  lines->addWidget(traffic_);
  column->addWidget(dropoff_);
  column->addLayout(lines);

  auto* tiles = new OfferList(
      owner, *board_,
      [this, onOrdered](const Offer& offer, bool withDriver) {
        board_->order(offer, withDriver);
        if (onOrdered) onOrdered();
      },
      this);
  tiles->setOffers(board_->offers());
  column->addWidget(tiles);

  connect(board_, &BookingBoard::changed, this, &AutoTrip::refresh);
  owner.onRebuild(this, [this](const AppLocalizations&) { refresh(); });
}

void AutoTrip::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  board_->appear();
}

void AutoTrip::refresh() {
  const std::optional<TripQuote> header = board_->headerQuote();
  length_->setVisible(header.has_value());
  if (header) length_->setText(qs(tripLengthText(*header, owner_.state().locale)));
  traffic_->setVisible(header && header->routed);
}

}  // namespace vora

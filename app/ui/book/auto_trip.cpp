/*
 * Builds a column of the drop-off picker, a two-line text block and an offer list, all driven by
 * one BookingBoard that it makes as its child. Choosing a city sets the board's drop-off, and
 * ordering an offer goes to the board, then to onOrdered. Each board change or language rebuild
 * reruns refresh, which rewrites the length and traffic lines from the board's header quote.
 * Showing the widget calls the board's appear.
 */
#include "app/ui/book/auto_trip.h"

#include <QVBoxLayout>

#include "app/core/vora_state.h"
#include "app/ui/book/book_texts.h"
#include "app/ui/book/dropoff.h"
#include "app/ui/book/offer_tile.h"
#include "app/ui/kit/text_stack.h"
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

  // The picker reports only chosen cities, and each one goes straight to the board.
  dropoff_ = new Dropoff(owner, board_->dropoff(), [this](const std::string& id) { board_->setDropoff(id); }, this);
  // The trip's length and whether it follows the road, painted as one.
  lines_ = new kit::TextStack(2, this);
  lines_->setObjectName(QStringLiteral("trip_lines"));
  column->addWidget(dropoff_);
  column->addWidget(lines_);

  auto* tiles = new OfferList(
      owner, *board_,
      [this, onOrdered](const Offer& offer, bool withDriver) {
        // The board records the order before the caller's callback runs.
        board_->order(offer, withDriver);
        if (onOrdered) onOrdered();
      },
      this);
  // Offers are read from the board once, here; refresh does not pass them to the list.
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
  static const QFont lengthFont = theme::appFont(theme::kBodyPixels, QFont::Medium);
  static const QFont trafficFont = theme::appFont(theme::kSmallPixels);
  const std::optional<TripQuote> header = board_->headerQuote();
  // One entry per TripLine, indexed by the enum.
  std::vector<kit::TextStack::Line> lines(kTrafficLine + 1);
  // The length line is empty when the board has no header quote.
  lines[kLengthLine] = {header ? qs(tripLengthText(*header, owner_.state().locale)) : QString(), lengthFont,
                        theme::kInk};
  // Traffic text appears only for a routed quote; an unrouted one leaves the line empty.
  lines[kTrafficLine] = {header && header->routed ? owner_.l10n().text(book_text::kRoadTraffic) : QString(),
                         trafficFont, theme::kInkSecondary};
  lines_->setLines(std::move(lines));
  // Without a trip there is nothing to show, nor room to keep for it.
  lines_->setVisible(header.has_value());
}

bool AutoTrip::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora

/*
 * Builds the rent and sale panel around a trade-kind BookingBoard that it creates as its own
 * child. The mode chips, the hour chips and the drop-off write straight into the board. The
 * board's changed signal and every text rebuild both run refresh, which reads the board back into
 * the chips, the heading and the two offer lists. An Order pressed in either list is recorded on
 * the board first, and only then is onOrdered_ called.
 */
#include "app/ui/book/trade_board.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/core/vora_state.h"
#include "app/ui/book/book_texts.h"
#include "app/ui/book/dropoff.h"
#include "app/ui/book/offer_tile.h"
#include "app/ui/kit/box.h"
#include "app/ui/kit/cards.h"
#include "app/ui/kit/chips.h"
#include "app/ui/kit/text_stack.h"
#include "app/ui/screen.h"
#include "app/ui/theme.h"

namespace vora {

namespace t = book_text;

TradeBoard::TradeBoard(Screen& owner, std::function<void()> onOrdered, QWidget* parent)
    : QWidget(parent),
      owner_(owner),
      onOrdered_(std::move(onOrdered)),
      board_(new BookingBoard(owner.state(), BookingBoard::Kind::trade, {}, this)) {
  setObjectName(QStringLiteral("trade_board"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  // Painted lines: the board opens with the screen, and labels are each made, styled and
  // measured on their own.
  auto* intro = new kit::TextStack(0, this);
  intro->setObjectName(QStringLiteral("trade_intro"));
  // The chip index becomes the sale flag: index 1 is "for_sale" only because it is added second;
  // refresh selects by the same order.
  mode_ = new ChoiceChips([this](int index) { board_->setSaleMode(index == 1); }, this);
  owner.bindText(mode_->add(QStringLiteral("for_rent")), t::kForRent);
  owner.bindText(mode_->add(QStringLiteral("for_sale")), t::kForSale);

  rentBox_ = new kit::Box(this);
  auto* rent = new QVBoxLayout(rentBox_);
  rent->setContentsMargins(0, 0, 0, 0);
  rent->setSpacing(8);
  dropoff_ = new Dropoff(owner, board_->dropoff(), [this](const std::string& id) { board_->setDropoff(id); },
                         rentBox_);
  auto* howLong = theme::textLabel(rentBox_, theme::kBodyPixels, QFont::Medium);
  howLong->setWordWrap(false);
  owner.bindText(howLong, t::kHowLong);
  // The chip index is a position in kRentalHours, because the loop below adds one chip per entry
  // in that order.
  hours_ = new ChoiceChips([this](int index) { board_->setHours(kRentalHours[static_cast<size_t>(index)]); },
                           rentBox_);
  for (int64_t h : kRentalHours) {
    Chip* chip = hours_->add(QStringLiteral("rent_hours_%1").arg(h));
    // Hour chips get no fixed Text; each rebuild formats the length again in the state's current
    // locale.
    owner.onRebuild(chip, [this, chip, h](const AppLocalizations&) {
      chip->setText(qs(rentalLengthText(h, owner_.state().locale)));
    });
  }
  rent->addWidget(dropoff_);
  rent->addWidget(howLong);
  rent->addWidget(hours_);

  regularTitle_ = kit::sectionTitle(this);
  regularTitle_->setObjectName(QStringLiteral("trade_heading"));
  regularTitle_->setWordWrap(false);
  // Both lists share this handler, so an order from a listed vehicle goes the same way as one from
  // a regular vehicle.
  const auto order = [this](const Offer& offer, bool withDriver) {
    board_->order(offer, withDriver);
    if (onOrdered_) onOrdered_();
  };
  regular_ = new OfferList(owner, *board_, order, this);
  listedTitle_ = kit::sectionTitle(this);
  listedTitle_->setObjectName(QStringLiteral("my_vehicles"));
  listedTitle_->setWordWrap(false);
  owner.bindText(listedTitle_, t::kMyVehicles);
  listed_ = new OfferList(owner, *board_, order, this);
  auto* note = new kit::TextStack(0, this);
  note->setObjectName(QStringLiteral("trade_note"));
  // One rebuild callback repaints both text stacks. The fonts are function statics, so they are
  // built once and shared by every board.
  owner.onRebuild(this, [intro, note](const AppLocalizations& l) {
    static const QFont introFont = theme::appFont(theme::kBodyPixels);
    static const QFont noteFont = theme::appFont(theme::kSmallPixels);
    intro->setLines({{l.text(t::kTradeIntro), introFont, theme::kInk}});
    note->setLines({{l.text(t::kPartnerNote), noteFont, theme::kInkSecondary}});
  });

  column->addWidget(intro);
  column->addWidget(mode_);
  column->addWidget(rentBox_);
  column->addWidget(regularTitle_);
  column->addWidget(regular_);
  column->addWidget(listedTitle_);
  column->addWidget(listed_);
  column->addWidget(note);

  connect(board_, &BookingBoard::changed, this, &TradeBoard::refresh);
  owner.onRebuild(this, [this](const AppLocalizations&) { refresh(); });
}

void TradeBoard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Runs after the base handling, and on every show, not just the first one.
  board_->appear();
}

void TradeBoard::refresh() {
  const bool sale = board_->saleMode();
  mode_->select(sale ? 1 : 0);
  rentBox_->setVisible(board_->showsDropoff());
  // chosen stays -1 when the board's hours equal no entry of kRentalHours; that -1 is passed on to
  // select as it is.
  int chosen = -1;
  for (size_t i = 0; i < kRentalHours.size(); ++i)
    if (kRentalHours[i] == board_->hours()) chosen = static_cast<int>(i);
  hours_->select(chosen);
  regularTitle_->setText(owner_.text(sale ? t::kForSale : t::kRegularVehicles));
  regular_->setOffers(board_->offers());
  // The listed offers are fetched once into a local, so the list and the heading's visibility are
  // decided from the same vector.
  const std::vector<Offer> listed = board_->listedOffers();
  listed_->setOffers(listed);
  // Only the heading is hidden when nothing is listed; the list widget itself is given the empty
  // vector.
  listedTitle_->setVisible(!listed.empty());
}

// When polishAlone returns true, the event stops there and never reaches QWidget::event.
bool TradeBoard::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora

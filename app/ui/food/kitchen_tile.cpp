/*
 * Builds the clickable card for one kitchen on the desk home and composes its summary line through
 * kitchenLine. The name, initial, line and rating are fixed when the tile is built. Only the reply
 * mark can be refreshed later, so any other change means building a new tile. A left-button
 * release inside the card, or Return, Enter or Space while it has focus, runs the onOpen callback.
 */
#include "app/ui/food/kitchen_tile.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

#include "app/core/vora_state.h"
#include "app/market/kitchen_search.h"
#include "app/ui/account/account_texts.h"
#include "app/ui/art/vora_art.h"
#include "app/ui/food/food_texts.h"
#include "app/ui/icons.h"
#include "app/ui/kit/money.h"
#include "app/ui/kit/pressable.h"
#include "app/ui/reply_mark_view.h"
#include "app/ui/screen.h"
#include "app/ui/theme.h"

namespace vora {

namespace t = food_text;

namespace {
// Side length in pixels of the square badge; the initial's label covers the whole badge.
constexpr int kBadge = 52;
}

QString kitchenLine(const Screen& screen, const Kitchen& kitchen) {
  const std::string_view lang = screen.l10n().languageCode();
  // Delivery cents become dollars, so for example 150 cents gives 1.5 before usdText formats it.
  const double delivery = static_cast<double>(screen.state().deliveryQuoteOf(kitchen).cents) / 100.0;
  // Strings are converted using data and size because a string_view need not end in a null
  // character.
  return QString::fromUtf8(kitchen.areaFor(lang).data(), static_cast<qsizetype>(kitchen.areaFor(lang).size())) +
         QStringLiteral(" · ") + QString::number(kitchen.minutes) + screen.text(t::kMinutes) +
         QStringLiteral(" · ") + screen.text(t::kDelivery) + kit::usdText(delivery);
}

KitchenTile::KitchenTile(Screen& owner, const Kitchen& kitchen, std::function<void()> onOpen,
                         QWidget* parent)
    : QFrame(parent), onOpen_(std::move(onOpen)) {
  // Naming the tile with its kitchen id keeps every tile's object name distinct.
  setObjectName(QStringLiteral("kitchen_") + QString::fromUtf8(kitchen.id.data(), static_cast<qsizetype>(kitchen.id.size())));
  theme::makeCard(this);
  setCursor(Qt::PointingHandCursor);
  // Strong focus lets the tile take keyboard focus by Tab or by click, which keyPressEvent needs.
  setFocusPolicy(Qt::StrongFocus);
  kit::makePressable(this);
  const std::string_view lang = owner.l10n().languageCode();
  const std::string_view name = kitchen.nameFor(lang);

  auto* badge = new VoraArt(VoraScene::bowl, kBadge / 2.0, this);
  badge->setFixedSize(kBadge, kBadge);
  auto* letter = new QLabel(QString::fromStdString(initial(name)), badge);
  letter->setObjectName(QStringLiteral("kitchen_initial"));
  letter->setFont(theme::appFont(theme::kTitlePixels, QFont::Bold));
  theme::setTextColour(letter, theme::kOnPrimary);
  letter->setAlignment(Qt::AlignCenter);
  // Setting the letter's geometry to the badge's full square, with centred alignment, centres it
  // over the bowl art.
  letter->setGeometry(0, 0, kBadge, kBadge);

  auto* title = theme::textLabel(this, theme::kLeadPixels, QFont::Bold);
  title->setObjectName(QStringLiteral("kitchen_name"));
  title->setText(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  auto* line = theme::makeFaint(theme::textLabel(this, theme::kSmallPixels));
  line->setObjectName(QStringLiteral("kitchen_line"));
  line->setText(kitchenLine(owner, kitchen));
  // The reply mark is the only part refreshReplyMark updates after construction.
  mark_ = new ReplyMarkView(owner.state(), std::string(kitchen.id), this);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  text->addWidget(title);
  text->addWidget(line);
  text->addWidget(mark_);

  auto* chat = iconButton(Icon::forum, theme::color(theme::kInk), "kitchen_chat", this);
  owner.bindToolTip(chat, account_text::kChat);
  // The chat button opens the kitchen's chat room, not the kitchen itself.
  owner.ctx().link(chat, route::KitchenChat{std::string(kitchen.id)});

  auto* rating = theme::textLabel(this, theme::kBodyPixels, QFont::Bold);
  rating->setObjectName(QStringLiteral("kitchen_rating"));
  // The rating is shown with one decimal, so 4.56 becomes "4.6".
  rating->setText(QString::number(kitchen.rating, 'f', 1));
  rating->setWordWrap(false);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(12);
  row->addWidget(badge, 0, Qt::AlignVCenter);
  row->addLayout(text, 1);
  row->addWidget(chat, 0, Qt::AlignVCenter);
  row->addWidget(rating, 0, Qt::AlignVCenter);
}

void KitchenTile::refreshReplyMark() { mark_->refresh(); }

void KitchenTile::mouseReleaseEvent(QMouseEvent* event) {
  // The tile opens only if the left button is released inside it, so dragging off the card before
  // releasing cancels the tap.
  QFrame::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onOpen_();
}

void KitchenTile::keyPressEvent(QKeyEvent* event) {
  // Both Return and the keypad's Enter count, as well as Space; any other key goes to QFrame's
  // default handling.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
    onOpen_();
  else
    QFrame::keyPressEvent(event);
}

}  // namespace vora

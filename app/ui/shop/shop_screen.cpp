/*
 * Shows one of the user's businesses, looked up by id in the state's business list on every
 * refresh. The about card, its buttons and the reply mark are made once. Item cards are kept in a
 * map by item id and made again only when the item they show differs from the state's, so order
 * boxes keep their quantities. When the business is missing, the content and the chat action hide
 * and the title reverts to the generic one. A complaint is asked in a modal dialog and filed only
 * when accepted while the screen is still on the stack.
 */
#include "app/ui/shop/shop_screen.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/core/vora_state.h"
#include "app/ui/icons.h"
#include "app/ui/kit/box.h"
#include "app/ui/kit/cards.h"
#include "app/ui/kit/money.h"
#include "app/ui/kit/photo.h"
#include "app/ui/navigator.h"
#include "app/ui/paragraph.h"
#include "app/ui/reply_mark_view.h"
#include "app/ui/shop/buy_box.h"
#include "app/ui/shop/shop_texts.h"
#include "app/ui/theme.h"
#include "app/ui/toast.h"

namespace vora {

namespace t = shop_text;

namespace {

constexpr int kPhotoSide = 72;
constexpr int kPhotoRadius = 8;

// Linear search by id; the pointer points into state.businesses, so callers look the business up
// again each time rather than keep it.
const BusinessListing* businessOf(const VoraState& state, const std::string& id) {
  const auto& all = state.businesses;
  const auto it = std::find_if(all.begin(), all.end(), [&](const BusinessListing& b) { return b.id == id; });
  return it == all.end() ? nullptr : &*it;
}

// A one-line label: short data lines keep to one line.
QLabel* oneLine(QWidget* parent, const char* name, int pixels = theme::kBodyPixels) {
  QLabel* label = theme::textLabel(parent, pixels);
  label->setWordWrap(false);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

QPushButton* outlined(QWidget* parent, const char* name) {
  auto* b = new QPushButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setProperty("outline", true);
  return b;
}

}  // namespace

void addShopScreens(RouteTable& routes) {
  routes.add<route::Shop>([](AppContext& c, const route::Shop& r) -> Screen* {
    // The navigator widget becomes the new screen's parent.
    return new ShopScreen(c, r.businessId, &c.nav);
  });
}

ShopScreen::ShopScreen(AppContext& ctx, std::string businessId, QWidget* parent)
    : Page(ctx, t::kShop, parent, theme::kWideWidth), businessId_(std::move(businessId)) {
  setObjectName(QStringLiteral("shop_screen"));
  // Reply marks follow the messages; the rest the listings.
  watch(Change::listings | Change::messages);

  const auto openChat = [this] {
    // The lookup happens at click time, so the chat gets the current name, and a click after the
    // business vanished does nothing.
    if (const BusinessListing* b = businessOf(state(), businessId_)) this->ctx().open(route::PlaceChat{b->id, b->name});
  };
  chatAction_ = titleBar()->addAction(Icon::forum, "shop_chat_action", t::kChat);
  connect(chatAction_, &QToolButton::clicked, this, openChat);

  content_ = new kit::Box(this);
  content_->setObjectName(QStringLiteral("shop_content"));
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  QWidget* about = kit::card(content_, {18, 16, 18, 16}, 6);
  about->setObjectName(QStringLiteral("shop_about"));
  QVBoxLayout* aboutLayout = kit::cardLayout(about);
  kindLine_ = oneLine(about, "shop_kind", theme::kLeadPixels);
  sellerLine_ = theme::makeFaint(oneLine(about, "shop_seller"));
  sellerLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* payWith = new Paragraph(about);
  payWith->setObjectName(QStringLiteral("shop_pay_with"));
  payWith->setFont(theme::appFont(theme::kSmallPixels));
  theme::makeFaint(payWith);
  bindText(payWith, t::kPayWith);
  mark_ = new ReplyMarkView(state(), businessId_, about);

  auto* complaint = outlined(about, "consumer_report");
  bindText(complaint, t::kComplaint);
  connect(complaint, &QPushButton::clicked, this, &ShopScreen::complain);
  auto* addItemButton = outlined(about, "add_item");
  bindText(addItemButton, t::kAddItem);
  ctx.link(addItemButton, route::AddItem{businessId_});
  auto* chat = outlined(about, "shop_chat");
  chat->setIcon(makeIcon(Icon::forum, theme::color(theme::kInk)));
  bindText(chat, t::kChat);
  connect(chat, &QPushButton::clicked, this, openChat);
  // serves checks only the route's alternative, so an empty PlaceChat stands for every chat; the
  // title bar action copies the button's state.
  chat->setEnabled(ctx.routes.serves(route::PlaceChat{}));
  chatAction_->setEnabled(chat->isEnabled());
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addWidget(complaint);
  buttons->addWidget(addItemButton);
  buttons->addWidget(chat);
  buttons->addStretch(1);

  aboutLayout->addWidget(kindLine_);
  aboutLayout->addWidget(sellerLine_);
  aboutLayout->addWidget(payWith);
  aboutLayout->addWidget(mark_);
  aboutLayout->addSpacing(4);
  aboutLayout->addLayout(buttons);
  column->addWidget(about);

  noItems_ = theme::makeFaint(oneLine(content_, "shop_no_items"));
  bindText(noItems_, t::kNoItems);
  column->addWidget(noItems_);
  itemList_ = new QVBoxLayout;
  itemList_->setSpacing(12);
  column->addLayout(itemList_);
  addItem(content_);

  // changes() is kAllChanges here, so the first refresh also builds the item cards.
  refresh();
}

ShopScreen::~ShopScreen() {
  // A complaint still being asked goes with the screen and files nothing.
  if (complaint_) complaint_->disconnect(this);
}

void ShopScreen::refresh() {
  Page::refresh();
  const BusinessListing* b = businessOf(state(), businessId_);
  // A missing business hides everything below the title rather than showing stale data.
  content_->setVisible(b != nullptr);
  chatAction_->setVisible(b != nullptr);
  if (!b) {
    setTitle(t::kShop);
    return;
  }
  setTitleText(qs(b->name));
  // For example, kind "Bakery" and city "pp" give "Bakery · pp".
  kindLine_->setText(qs(b->kind + " · " + b->cityId));
  // The seller line hides when there is no seller name, even if a phone is set.
  sellerLine_->setVisible(!b->sellerName.empty());
  sellerLine_->setText(qs(b->sellerName + " · " + b->sellerPhone));
  mark_->refresh();
  // A rebuild for messages alone updates only the reply mark and leaves the item cards as they
  // are.
  if (changes() & (Change::listings | Change::locale | Change::loaded)) refreshItems();
}

void ShopScreen::refreshItems() {
  const std::vector<ShopItem> items = state().itemsFor(businessId_);
  std::map<std::string, Shown> kept;
  for (const ShopItem& item : items) {
    auto it = shown_.find(item.id);
    // Any difference in the item makes a new card, so that item's order box starts again at
    // quantity 1.
    if (it != shown_.end() && it->second.item == item) {
      kept.emplace(item.id, std::move(it->second));
      // Erasing what was kept leaves in shown_ only the cards to discard.
      shown_.erase(it);
    } else {
      kept.emplace(item.id, Shown{item, itemCard(item)});
    }
  }
  // What is left is no longer listed (taken down, or changed and made again above).
  for (auto& [id, gone] : shown_) {
    itemList_->removeWidget(gone.card);
    gone.card->hide();
    gone.card->deleteLater();
  }
  shown_ = std::move(kept);
  // In the state's order.
  for (const ShopItem& item : items) itemList_->removeWidget(shown_.at(item.id).card);
  for (const ShopItem& item : items) itemList_->addWidget(shown_.at(item.id).card);
  noItems_->setVisible(items.empty());
}

QWidget* ShopScreen::itemCard(const ShopItem& item) {
  QWidget* card = kit::card(content_, {14, 14, 14, 14}, 10);
  card->setObjectName(QStringLiteral("item_") + qs(item.id));
  auto* row = new QHBoxLayout;
  row->setSpacing(14);
  auto* photo = new QLabel(card);
  photo->setObjectName(QStringLiteral("item_photo"));
  photo->setFixedSize(kPhotoSide, kPhotoSide);
  photo->setPixmap(kit::filledPhoto(item.photo, kPhotoSide, kPhotoRadius));
  auto* text = new QVBoxLayout;
  text->setSpacing(4);
  auto* description = new Paragraph(card);
  description->setObjectName(QStringLiteral("item_description"));
  description->setFont(theme::appFont(theme::kLeadPixels, QFont::Medium));
  description->setText(qs(item.description));
  QLabel* price = oneLine(card, "item_price");
  price->setText(kit::usdKhrText(item.usd));
  auto* remove = new QPushButton(card);
  remove->setObjectName(QStringLiteral("takedown_") + qs(item.id));
  remove->setProperty("text_button", true);
  remove->setCursor(Qt::PointingHandCursor);
  bindText(remove, t::kRemoveItem);
  // The id is captured by value, so the button does not depend on the item vector that built it.
  connect(remove, &QPushButton::clicked, this, [this, id = item.id] { takeDown(id); });
  auto* removeRow = new QHBoxLayout;
  removeRow->addWidget(remove);
  removeRow->addStretch(1);
  text->addWidget(description);
  text->addWidget(price);
  text->addLayout(removeRow);
  row->addWidget(photo, 0, Qt::AlignTop);
  row->addLayout(text, 1);
  QVBoxLayout* layout = kit::cardLayout(card);
  layout->addLayout(row);
  layout->addWidget(new BuyBox(*this, item, card));
  return card;
}

void ShopScreen::takeDown(const std::string& itemId) {
  // The card is not touched here; refreshItems removes it once itemsFor no longer returns the
  // item.
  state().takeDownItem(itemId);
  showToast(this, text(t::kItemRemoved));
}

void ShopScreen::complain() {
  // One dialog at a time. The QPointer turns null once the dialog is deleted on close, and after
  // that a new one may open.
  if (complaint_) return;
  auto* d = new QDialog(this);
  d->setObjectName(QStringLiteral("complaint_dialog"));
  d->setModal(true);
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setWindowTitle(text(t::kComplaint));
  auto* column = new QVBoxLayout(d);
  column->setContentsMargins(24, 20, 24, 16);
  column->setSpacing(12);
  QLabel* heading = oneLine(d, "dialog_title", theme::kSectionPixels);
  heading->setFont(theme::appFont(theme::kSectionPixels, QFont::Bold));
  heading->setText(text(t::kComplaint));
  auto* field = new QLineEdit(d);
  field->setObjectName(QStringLiteral("complaint_text"));
  field->setPlaceholderText(text(t::kComplaintHint));
  field->setMinimumWidth(360);
  auto* close = outlined(d, "complaint_close");
  close->setText(text(t::kClose));
  auto* send = new QPushButton(text(t::kComplaint), d);
  send->setObjectName(QStringLiteral("complaint_send"));
  connect(close, &QPushButton::clicked, d, &QDialog::reject);
  connect(send, &QPushButton::clicked, d, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(close);
  buttons->addWidget(send);
  column->addWidget(heading);
  column->addWidget(field);
  column->addLayout(buttons);
  connect(d, &QDialog::finished, this, [this, field](int answer) {
    // The text is read before the checks while the dialog and its field still exist; nothing is
    // filed unless it was accepted.
    const std::string note = field->text().toStdString();
    // indexOf below zero means the screen was popped while the dialog was open.
    if (answer != QDialog::Accepted || ctx().nav.indexOf(this) < 0) return;
    state().fileConsumerReport(businessId_, note);
    showToast(this, text(t::kComplaintRecorded));
  });
  complaint_ = d;
  // open() shows the modal dialog without blocking; the answer arrives through finished.
  d->open();
}

}  // namespace vora

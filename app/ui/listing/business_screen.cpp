/*
 * A form screen for opening a business. Its fields and two actions feed a BusinessForm, which does
 * the work. The screen pops itself when an action reports success. Each action first copies every
 * field into the form through takeFields, because the form keeps its own copy of the values.
 * refresh mirrors the form's busy state and error onto the buttons, the spinner and the error box.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/core/vora_state.h"
#include "app/listings/listing_rules.h"
#include "app/ui/kit/cards.h"
#include "app/ui/kit/chips.h"
#include "app/ui/listing/listing_parts.h"
#include "app/ui/listing/listing_screens.h"
#include "app/ui/listing/listing_texts.h"
#include "app/ui/navigator.h"
#include "app/ui/spinner.h"

namespace vora {

namespace t = listing_text;

OpenBusinessScreen::OpenBusinessScreen(AppContext& ctx, QWidget* parent)
    : Page(ctx, t::kOpenBusiness, parent, theme::kFormWidth), form_(ctx.state) {
  setObjectName(QStringLiteral("open_business_screen"));
  watch(Change::listings);

  QWidget* card = listing::formCard(this);
  QVBoxLayout* column = kit::cardLayout(card);
  column->addWidget(listing::introLine(*this, card, "business_intro", t::kOneTapLine));
  openNow_ = new QPushButton(card);
  openNow_->setObjectName(QStringLiteral("open_shop_now"));
  bindText(openNow_, t::kOpenShopNow);
  // takeFields runs before the operation starts, so the form acts on what is typed at the moment
  // of the click.
  connect(openNow_, &QPushButton::clicked, this, [this] {
    takeFields();
    run(form_.openShopNow());
  });
  column->addWidget(openNow_);

  column->addWidget(listing::introLine(*this, card, "business_kinds_line", t::kAnyKindLine));
  // Tapping a kind chip writes its word into the kind field, which stays editable. So the typed
  // text, not the chip, is what takeFields reads.
  ChoiceChips* kinds = listing::wordChips(card, "business_kind_", kBusinessKindWords,
                                          [this](std::string_view word) { kind_->setText(qs(std::string(word))); });
  kinds->setObjectName(QStringLiteral("business_kinds"));
  column->addWidget(kinds);

  kind_ = listing::addField(*this, column, "business_kind", t::kBusinessKind);
  name_ = listing::addField(*this, column, "business_name", t::kBusinessName);
  sellerName_ = listing::addField(*this, column, "seller_name", t::kSellerName);
  sellerPhone_ = listing::addField(*this, column, "seller_phone", t::kSellerPhone);
  sellerPhone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  sellerId_ = listing::addField(*this, column, "seller_id", t::kSellerId);
  note_ = listing::addField(*this, column, "order_note", t::kOrderNote);

  busy_ = new Spinner(card);
  busy_->setObjectName(QStringLiteral("supply_busy"));
  column->addWidget(busy_, 0, Qt::AlignHCenter);
  error_ = listing::errorBox(card, "business_error");
  column->addWidget(error_);

  save_ = new QPushButton(card);
  save_->setObjectName(QStringLiteral("save_business"));
  save_->setProperty("outline", true);
  bindText(save_, t::kSaveBusiness);
  connect(save_, &QPushButton::clicked, this, [this] {
    takeFields();
    run(form_.save());
  });
  column->addWidget(save_);
  addItem(card);

  // After the first frame: a clean error and the key's name as the seller.
  QTimer::singleShot(0, this, [this] {
    takeFields();
    form_.start();
    if (sellerName_->text().isEmpty()) sellerName_->setText(qs(form_.sellerName));
  });
  refresh();
}

void OpenBusinessScreen::takeFields() {
  form_.kind = listing::valueOf(kind_);
  form_.name = listing::valueOf(name_);
  form_.sellerName = listing::valueOf(sellerName_);
  form_.sellerPhone = listing::valueOf(sellerPhone_);
  form_.sellerId = listing::valueOf(sellerId_);
  form_.note = listing::valueOf(note_);
}

void OpenBusinessScreen::run(QCoro::Task<bool> operation) {
  // The coroutine holds the screen through a QPointer, because the screen can be destroyed while
  // the operation is running. In that case self is null when the operation finishes, and nothing
  // is touched.
  [](QPointer<OpenBusinessScreen> self, QCoro::Task<bool> op) -> QCoro::Task<> {
    const bool opened = co_await std::move(op);
    if (!self || !opened) co_return;
    Navigator& nav = self->ctx().nav;
    // The screen pops only while it is on top, so a screen pushed above it in the meantime is not
    // popped in its place.
    if (nav.top() == self.data()) nav.pop();
  }(QPointer<OpenBusinessScreen>(this), std::move(operation));
}

void OpenBusinessScreen::refresh() {
  Page::refresh();
  // While the form is busy, both buttons are disabled, so a second operation cannot start before
  // the first one ends.
  const bool busy = form_.busy();
  openNow_->setEnabled(!busy);
  save_->setEnabled(!busy);
  busy_->setVisible(busy);
  listing::setError(error_, form_.error(), l10n());
}

}  // namespace vora

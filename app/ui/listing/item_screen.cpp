/*
 * A form screen for adding items to one business, in one of two modes picked by chips: a single
 * item with description and price, or many at once in a bulk text field. The mode lives in the
 * ItemForm. A chip click sets the mode, and refresh shows the matching box and hides the other.
 * Photo picking runs as a coroutine. save copies the fields into the form, pops the screen on
 * success, and otherwise shows the form's error.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

#include "app/core/vora_state.h"
#include "app/ui/kit/box.h"
#include "app/ui/kit/cards.h"
#include "app/ui/kit/chips.h"
#include "app/ui/listing/listing_parts.h"
#include "app/ui/listing/listing_screens.h"
#include "app/ui/listing/listing_texts.h"
#include "app/ui/navigator.h"

namespace vora {

namespace t = listing_text;

namespace {

// The bulk field shows four lines at least and grows to eight.
constexpr int kBulkLinesLeast = 4;
constexpr int kBulkLinesMost = 8;

}  // namespace

AddItemScreen::AddItemScreen(AppContext& ctx, std::string businessId, QWidget* parent)
    : Page(ctx, t::kAddItem, parent, theme::kFormWidth),
      form_(ctx.state, std::move(businessId)),
      pick_(ctx.platform.share<FilePicker>(plugins::kFilePicker)) {
  setObjectName(QStringLiteral("add_item_screen"));
  // Nothing of the state is shown but the language.
  watch({});

  QWidget* card = listing::formCard(this);
  QVBoxLayout* column = kit::cardLayout(card);
  modes_ = new ChoiceChips(
      [this](int i) {
        // Chip 0 is the single-item mode. Any other index selects many.
        form_.mode = i == 0 ? ItemForm::Mode::one : ItemForm::Mode::many;
        refresh();
      },
      card);
  modes_->setObjectName(QStringLiteral("item_modes"));
  bindText(modes_->add(QStringLiteral("item_mode_one")), t::kOne);
  bindText(modes_->add(QStringLiteral("item_mode_many")), t::kManyAtOnce);
  column->addWidget(modes_);

  photo_ = new PhotoArea(card);
  photo_->setObjectName(QStringLiteral("item_photo"));
  bindText(photo_, t::kAddPhoto);
  connect(photo_, &PhotoArea::clicked, this, &AddItemScreen::pickPhoto);
  column->addWidget(photo_);

  one_ = new kit::Box(card);
  auto* oneColumn = new QVBoxLayout(one_);
  oneColumn->setContentsMargins(0, 0, 0, 0);
  oneColumn->setSpacing(12);
  description_ = listing::addField(*this, oneColumn, "item_description", t::kDescriptionKm);
  price_ = listing::addField(*this, oneColumn, "item_price", t::kPriceUsd);
  price_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  column->addWidget(one_);

  many_ = new kit::Box(card);
  auto* manyColumn = new QVBoxLayout(many_);
  manyColumn->setContentsMargins(0, 0, 0, 0);
  manyColumn->setSpacing(4);
  QLabel* bulkLabel = theme::textLabel(many_, theme::kSmallPixels, QFont::Medium);
  bulkLabel->setObjectName(QStringLiteral("item_bulk_label"));
  bindText(bulkLabel, t::kManyAtOnce);
  bulk_ = new QPlainTextEdit(many_);
  bulk_->setObjectName(QStringLiteral("item_bulk"));
  // With this set, Tab moves focus onward instead of typing a tab character into the bulk text.
  bulk_->setTabChangesFocus(true);
  onRebuild(bulk_, [this](const AppLocalizations& l) { bulk_->setPlaceholderText(l.text(t::kBulkHint)); });
  const auto fitBulk = [this] {
    const int line = bulk_->fontMetrics().lineSpacing();
    // As an example, with a line spacing of 20, a document margin of 4 and a frame width of 1:
    // frame = 8 + 2 + 8 = 18. A one-line text is clamped up to 4 lines, giving 4 × 20 + 18 = 98
    // px. Ten lines are clamped down to 8, giving 178 px.
    const int frame = 2 * static_cast<int>(bulk_->document()->documentMargin()) + 2 * bulk_->frameWidth() + 8;
    const int lines = std::clamp(bulk_->document()->lineCount(), kBulkLinesLeast, kBulkLinesMost);
    bulk_->setFixedHeight(lines * line + frame);
  };
  connect(bulk_, &QPlainTextEdit::textChanged, this, fitBulk);
  // Called once here, so the field has its four-line height before any text is typed.
  fitBulk();
  manyColumn->addWidget(bulkLabel);
  manyColumn->addWidget(bulk_);
  column->addWidget(many_);

  error_ = listing::errorBox(card, "item_error");
  column->addWidget(error_);
  auto* save = new QPushButton(card);
  save->setObjectName(QStringLiteral("save_item"));
  bindText(save, t::kSaveItem);
  connect(save, &QPushButton::clicked, this, &AddItemScreen::save);
  column->addWidget(save);
  addItem(card);
  refresh();
}

void AddItemScreen::pickPhoto() {
  // picking_ blocks a second picker while one is still open. It is reset only when the pick
  // returns to a screen that still exists.
  if (picking_) return;
  picking_ = true;
  [](QPointer<AddItemScreen> self, QCoro::Task<std::optional<QByteArray>> pick) -> QCoro::Task<> {
    const std::optional<QByteArray> file = co_await std::move(pick);
    if (!self) co_return;
    self->picking_ = false;
    // A cancelled pick changes nothing.
    if (file && self->form_.takePhoto(*file)) self->photo_->setPhoto(self->form_.photo());
    // refresh runs after every pick, including a cancelled or refused one, so any error the form
    // now holds is shown.
    self->refresh();
  }(QPointer<AddItemScreen>(this), pick_.image(this, text(t::kAddPhoto)));
}

void AddItemScreen::save() {
  form_.description = listing::valueOf(description_);
  form_.price = listing::valueOf(price_);
  // The bulk text is handed over whole. Splitting it into items is the form's job.
  form_.bulk = bulk_->toPlainText().toStdString();
  if (form_.save()) {
    // The screen pops only while it is on top of the navigator.
    if (ctx().nav.top() == this) ctx().nav.pop();
    return;
  }
  refresh();
}

void AddItemScreen::refresh() {
  Page::refresh();
  const bool many = form_.mode == ItemForm::Mode::many;
  // Selecting the chip from the form keeps chips and form in step, including on the first refresh
  // from the constructor.
  modes_->select(many ? 1 : 0);
  one_->setVisible(!many);
  many_->setVisible(many);
  listing::setError(error_, form_.error(), l10n());
}

}  // namespace vora

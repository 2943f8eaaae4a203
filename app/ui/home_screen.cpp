/*
 * Assembles the home screen: a scrolling centred column holding the desk home, with the search
 * field and kitchen list owned here but used by the desk. Search edits re-filter the desk's
 * kitchens and each change of the list remakes them. State changes the screen watches reach the
 * desk through refresh. The catalog load starts in showEvent only while the list is idle, and the
 * desk can also start it through its reload callback.
 */
#include "app/ui/home_screen.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "app/l10n/shell_texts.h"
#include "app/market/catalog_load.h"
#include "app/ui/column_scroll.h"
#include "app/ui/food/desk_home.h"

namespace vora {

namespace {
constexpr int kHomeMaxWidth = 840;
}

HomeScreen::HomeScreen(AppContext& ctx, KitchenList::Loader loadCatalog, QWidget* parent)
    : Screen(ctx, parent),
      kitchens_(new KitchenList(loadCatalog ? std::move(loadCatalog) : KitchenList::Loader(&Catalog::load), this)),
      search_(new QLineEdit(this)) {
  setObjectName(QStringLiteral("home_screen"));
  // The account button follows driving; the businesses, the delivery point and radius, and the
  // kitchens' reply times follow the state.
  watch(Change::drive | Change::listings | Change::market | Change::messages);
  setProperty("page", true);
  setAttribute(Qt::WA_StyledBackground);

  body_ = new ColumnScroll(kHomeMaxWidth, QMargins(0, 12, 0, 32), this);
  // The desk is made after the list and search field, and gets both with a callback that reloads
  // the catalog.
  desk_ = new DeskHome(*this, *kitchens_, search_, [this] { kitchens_->load(); }, body_->widget());
  body_->add(desk_);
  onRebuild(body_, [this](const AppLocalizations& l) { body_->setAccessibleName(l.text(shell_text::kVora)); });
  connect(search_, &QLineEdit::textChanged, desk_, &DeskHome::refreshKitchens);
  connect(kitchens_, &KitchenList::changed, desk_, &DeskHome::remakeKitchens);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(body_);
}

Header* HomeScreen::header() const { return desk_->header(); }
ServiceRow* HomeScreen::serviceRow() const { return desk_->serviceRow(); }
SuperRail* HomeScreen::superRail() const { return desk_->superRail(); }

void HomeScreen::showEvent(QShowEvent* event) {
  Screen::showEvent(event);
  // Only an idle list loads, so showing the screen again while the list is in any other phase
  // starts nothing.
  if (kitchens_->phase() == KitchenList::Phase::idle) kitchens_->load();
}

void HomeScreen::refresh() { desk_->refresh(changes()); }

}  // namespace vora

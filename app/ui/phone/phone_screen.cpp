/*
 * Builds the phone page top to bottom in its constructor and keeps it current along two refresh
 * paths. refreshCall reads the handset (wire, own number, call phase, fault) and runs on every
 * handset change. refreshLists rebuilds contacts and recent calls, but only when the page's
 * changes include phone, locale or loaded data. Dialling goes through place, which either calls
 * one address or fills choices_ with several; showChoices turns those choices into rows that call
 * place again with the address picked.
 */
#include "app/ui/phone/phone_screen.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/phone/handset.h"
#include "app/phone/phone_directory.h"
#include "app/ui/art/vora_art.h"
#include "app/ui/kit/box.h"
#include "app/ui/kit/cards.h"
#include "app/ui/kit/money.h"
#include "app/ui/phone/live_call.h"
#include "app/ui/phone/phone_row.h"
#include "app/ui/phone/phone_texts.h"
#include "app/ui/theme.h"
#include "app/ui/toast.h"

namespace vora {

namespace {

namespace t = phone_text;

// The name, else the short endpoint.
QString shownName(const std::string& name, const std::string& endpoint) {
  return qs(name.empty() ? phoneShort(endpoint) : name);
}

// Packs a contact's or a log entry's fields into the address that place() dials.
PhoneAddress addressOf(const std::string& endpoint, const std::string& addr,
                       const std::string& name) {
  PhoneAddress a;
  a.endpoint = endpoint;
  a.addr = addr;
  a.name = name;
  return a;
}

Icon wayIcon(CallWay way) {
  switch (way) {
    case CallWay::incoming:
      return Icon::callReceived;
    case CallWay::outgoing:
      return Icon::callMade;
    case CallWay::missed:
      return Icon::callMissed;
  }
  // Reached only by a value outside the listed ways, which falls back to the plain call icon.
  return Icon::call;
}

Text wayText(CallWay way) {
  switch (way) {
    case CallWay::incoming:
      return t::kIn;
    case CallWay::outgoing:
      return t::kOut;
    case CallWay::missed:
      return t::kMissed;
  }
  // Reached only by a value outside the listed ways, which is labelled as outgoing.
  return t::kOut;
}

// A card of phone rows; the rows draw their own ground.
kit::ListCard* listCard(QWidget* parent, const char* name) {
  auto* c = new kit::ListCard(parent, kit::ListCard::Between::nothing);
  c->setObjectName(QString::fromLatin1(name));
  return c;
}

}  // namespace

PhoneScreen::PhoneScreen(AppContext& ctx, QWidget* parent)
    : Page(ctx, t::kPhone, parent), handset_(ctx.handset()) {
  setObjectName(QStringLiteral("phone_screen"));
  watch(Change::phone);

  auto* lead = theme::textLabel(this);
  theme::setTextColour(lead, theme::kInkSecondary);
  bindText(lead, t::kLead);
  addItem(lead);

  // The scene leaves its lower part to the background; a card gives it a ground.
  QWidget* artCard = kit::card(this, {0, 0, 0, 0});
  auto* art = new VoraArt(VoraScene::call, theme::kCardRadius, artCard);
  art->setObjectName(QStringLiteral("phone_art"));
  art->setFixedHeight(120);
  art->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  artCard->layout()->addWidget(art);
  addItem(artCard);

  auto* price = new kit::Box(this);
  auto* priceLayout = new QVBoxLayout(price);
  priceLayout->setContentsMargins(0, 0, 0, 0);
  priceLayout->setSpacing(2);
  auto* free = kit::sectionTitle(price);
  free->setObjectName(QStringLiteral("phone_free"));
  onRebuild(free, [free](const AppLocalizations& l) {
    // The price line is filled with a zero amount through kit::usdText(0), and this runs again on
    // each locale rebuild.
    free->setText(l.text(t::kFreeOnIroh).arg(kit::usdText(0)));
  });
  auto* headset = theme::textLabel(price);
  theme::makeFaint(headset);
  bindText(headset, t::kHeadset);
  priceLayout->addWidget(free);
  priceLayout->addWidget(headset);
  addItem(price);

  wireLine_ = theme::textLabel(this, theme::kBodyPixels, QFont::Medium);
  wireLine_->setObjectName(QStringLiteral("phone_wire"));
  theme::setTextColour(wireLine_, theme::kError);
  // Always says offline; refreshCall shows it only while the handset's wire is absent.
  bindText(wireLine_, t::kOffline);
  addItem(wireLine_);

  addItem(buildNumberCard());

  // Built with the current localisation; refreshCall hides it while the phase is idle.
  live_ = new LiveCall(l10n(), handset_, this);
  addItem(live_);

  fault_ = theme::textLabel(this, theme::kBodyPixels, QFont::Medium);
  fault_->setObjectName(QStringLiteral("phone_fault"));
  theme::makeErrorBox(fault_);
  addItem(fault_);

  auto* dialRow = new kit::Box(this);
  auto* dialLayout = new QHBoxLayout(dialRow);
  dialLayout->setContentsMargins(0, 0, 0, 0);
  dialLayout->setSpacing(8);
  dial_ = new QLineEdit(dialRow);
  dial_->setObjectName(QStringLiteral("phone_dial"));
  dial_->setClearButtonEnabled(true);
  bindPlaceholder(dial_, t::kDialHint);
  call_ = new QPushButton(dialRow);
  call_->setObjectName(QStringLiteral("phone_call"));
  call_->setCursor(Qt::PointingHandCursor);
  call_->setIcon(makeIcon(Icon::call, theme::color(theme::kOnPrimary)));
  bindText(call_, t::kCall);
  connect(call_, &QPushButton::clicked, this, [this] { place(); });
  // Return in the dial field clicks the Call button, so it obeys the same enabled state: a
  // disabled button ignores click(), so nothing is dialled while a call is under way.
  connect(dial_, &QLineEdit::returnPressed, call_, &QPushButton::click);
  dialLayout->addWidget(dial_, 1);
  dialLayout->addWidget(call_);
  addItem(dialRow);

  choiceList_ = listCard(this, "phone_choices");
  addItem(choiceList_);

  auto* contactsTitle = kit::sectionTitle(this);
  bindText(contactsTitle, t::kContacts);
  addItem(contactsTitle);
  contacts_ = listCard(this, "phone_contacts");
  addItem(contacts_);

  recentTitle_ = kit::sectionTitle(this);
  bindText(recentTitle_, t::kRecent);
  addItem(recentTitle_);
  recent_ = listCard(this, "phone_recent");
  addItem(recent_);

  connect(&handset_, &Handset::changed, this, &PhoneScreen::refreshCall);
  // showChoices runs before the first refresh so the choice list starts hidden while choices_ is
  // empty.
  showChoices();
  refresh();
}

QWidget* PhoneScreen::buildNumberCard() {
  QWidget* c = kit::card(this);
  c->setObjectName(QStringLiteral("phone_number_card"));
  QVBoxLayout* layout = kit::cardLayout(c);
  auto* title = theme::textLabel(c, theme::kBodyPixels, QFont::Bold);
  bindText(title, t::kYourNumber);
  card_ = new QLabel(c);
  card_->setObjectName(QStringLiteral("phone_card"));
  card_->setWordWrap(true);
  card_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  card_->setFont(theme::appFont(theme::kSmallPixels));
  copy_ = new QPushButton(c);
  copy_->setObjectName(QStringLiteral("copy_number"));
  copy_->setProperty("outline", true);
  copy_->setCursor(Qt::PointingHandCursor);
  copy_->setIcon(makeIcon(Icon::contentCopy, theme::color(theme::kInk)));
  bindText(copy_, t::kCopy);
  connect(copy_, &QPushButton::clicked, this, &PhoneScreen::copyNumber);
  layout->addWidget(title);
  layout->addWidget(card_);
  layout->addSpacing(4);
  layout->addWidget(copy_, 0, Qt::AlignLeft);
  return c;
}

void PhoneScreen::copyNumber() {
  const std::string number = handset_.card();
  // With no number there is nothing to copy; refreshCall also disables the button in that case.
  if (number.empty()) return;
  QGuiApplication::clipboard()->setText(qs(number));
  showToast(this, text(t::kNumberCopied));
}

QCoro::Task<> PhoneScreen::place(std::optional<PhoneAddress> chosen) {
  // The lookup is awaited, and the page may be destroyed meanwhile; the QPointer turns null then,
  // and the code checks it before touching any member.
  QPointer<PhoneScreen> self(this);
  std::vector<PhoneAddress> found;
  // A picked address skips the lookup and goes straight to the single-result check.
  if (chosen) {
    found.push_back(std::move(*chosen));
  } else {
    found = co_await resolvePhone(state().phoneContacts, directoryFinder(state()),
                                  dial_->text().toStdString());
    if (!self) co_return;
    // Several matches become the choices and nothing is dialled; picking a row calls place again
    // with that address.
    if (found.size() > 1) {
      choices_ = std::move(found);
      lookupUnreachable_ = false;
      showChoices();
      refreshCall();
      co_return;
    }
  }
  // Only exactly one match with a non-empty addr is dialled. The pending choices are cleared
  // because the pick has been made, and a stale unreachable note is dropped.
  if (found.size() == 1 && !found.front().addr.empty()) {
    choices_.clear();
    lookupUnreachable_ = false;
    showChoices();
    // Without a session, an empty name is sent with the call.
    const std::string ownName = state().session ? state().session->displayName : std::string();
    handset_.dial(std::move(found.front()), ownName);
    refreshCall();
    co_return;
  }
  // Zero matches, or one match without an addr (for example, a picked row with an empty addr), set
  // the unreachable note; refreshCall shows it unless the handset has a fault of its own.
  lookupUnreachable_ = true;
  refreshCall();
}

void PhoneScreen::showChoices() {
  // Rebuilt from scratch each time, and hidden while there are no choices.
  choiceList_->clear();
  choiceList_->setVisible(!choices_.empty());
  int i = 0;
  for (const PhoneAddress& a : choices_) {
    auto* row = new PhoneRow(Icon::person, shownName(a.name, a.endpoint), qs(phoneShort(a.endpoint)),
                             /*callable=*/true, choiceList_);
    row->setObjectName(QStringLiteral("choice_%1").arg(i++));
    // Each row captures its own copy of the address, so the click still dials it after choices_ is
    // replaced.
    connect(row, &PhoneRow::clicked, this, [this, a] { place(a); });
    choiceList_->addRow(row);
  }
}

// The base Page refresh runs first, then the call state, then the lists, which check the page's
// changes themselves.
void PhoneScreen::refresh() {
  Page::refresh();
  refreshCall();
  refreshLists();
}

void PhoneScreen::refreshCall() {
  const AppLocalizations& l = l10n();
  const CallPhase phase = handset_.phase();
  wireLine_->setVisible(handset_.wire() == Wire::absent);

  const std::string number = handset_.card();
  // With no number, the device-key notice shows when the secrets could not be read; otherwise an
  // ellipsis shows.
  if (number.empty() && state().secretsUnreadable) card_->setText(l.text(t::kNoDeviceKey));
  else card_->setText(number.empty() ? QStringLiteral("…") : qs(number));
  copy_->setEnabled(!number.empty());

  live_->setVisible(phase != CallPhase::idle);
  live_->refresh(l);

  // The handset's own fault takes precedence over the lookup note; the fault box hides when
  // neither applies.
  std::optional<QString> fault = faultText(l, handset_.fault());
  if (!fault && lookupUnreachable_) fault = l.text(t::kUnreachable);
  fault_->setVisible(fault.has_value());
  if (fault) fault_->setText(*fault);

  // A new call can be placed only while idle; Return in the dial field follows the same rule
  // through this button.
  call_->setEnabled(phase == CallPhase::idle);
}

void PhoneScreen::refreshLists() {
  // Rebuilding both lists is skipped unless the page's changes include phone, locale or loaded;
  // handset-only updates go through refreshCall alone.
  if (!(changes() & (Change::phone | Change::locale | Change::loaded))) return;
  const VoraState& s = state();
  const AppLocalizations& l = l10n();

  contacts_->clear();
  // An empty contact list gets a faint placeholder row rather than an empty card.
  if (s.phoneContacts.empty()) {
    auto* none = theme::textLabel(this);
    none->setObjectName(QStringLiteral("phone_no_contacts"));
    none->setContentsMargins(10, 8, 10, 8);
    theme::makeFaint(none);
    none->setText(l.text(t::kNoContacts));
    contacts_->addRow(none);
  }
  int i = 0;
  for (const PhoneContact& c : s.phoneContacts) {
    // Contacts without an addr are still listed, but their rows are disabled and show no call
    // glyph.
    auto* row = new PhoneRow(Icon::person, shownName(c.name, c.endpoint), qs(phoneShort(c.endpoint)),
                             !c.addr.empty(), this);
    row->setObjectName(QStringLiteral("contact_%1").arg(i++));
    const PhoneAddress a = addressOf(c.endpoint, c.addr, c.name);
    connect(row, &PhoneRow::clicked, this, [this, a] { place(a); });
    contacts_->addRow(row);
  }

  recent_->clear();
  // An empty log shows nothing, not even its heading.
  recentTitle_->setVisible(!s.phoneLog.empty());
  recent_->setVisible(!s.phoneLog.empty());
  i = 0;
  for (const CallRecord& r : s.phoneLog) {
    auto* row = new PhoneRow(wayIcon(r.way), shownName(r.name, r.endpoint),
                             l.text(t::kWayAndLength).arg(l.text(wayText(r.way)), qs(phoneClock(r.seconds))),
                             !r.addr.empty(), this);
    row->setObjectName(QStringLiteral("recent_%1").arg(i++));
    const PhoneAddress a = addressOf(r.endpoint, r.addr, r.name);
    connect(row, &PhoneRow::clicked, this, [this, a] { place(a); });
    recent_->addRow(row);
  }
}

void addPhoneScreens(RouteTable& routes) {
  // Every visit to the Phone route builds a fresh PhoneScreen from the context.
  routes.add<route::Phone>([](AppContext& c, const route::Phone&) -> Screen* { return new PhoneScreen(c); });
}

}  // namespace vora

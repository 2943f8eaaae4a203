/*
 * Builds a chat page with three parts: a top panel that scrolls (reply mark, fare bargaining, link
 * status, radius and face controls for front rooms, chain check, people and started lines), the
 * message list, and the writing row. Changes in the state and news from the room are merged by
 * scheduleRebuild into one rebuild per turn of the event loop. refresh then reads VoraState and
 * the TalkRoom, sets each widget, and hands the shown message positions to TalkListModel, whose
 * callback formats each bubble through bubbleText. The room opens only after the first show and
 * leaves in the destructor. ChatScreen is a TalkScreen preset for a place's chat, reached through
 * the route table.
 */
#include "app/ui/chat/talk_screen.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QFrame>
#include <QScrollArea>
#include <QSlider>
#include <QEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/chat/fare_rules.h"
#include "app/chat/talk_lines.h"
#include "app/core/text.h"
#include "app/core/vora_state.h"
#include "app/market/cart.h"
#include "app/market/market_config.h"
#include "app/phone/handset.h"
#include "app/ui/chat/chat_texts.h"
#include "app/ui/chat/fare_negotiate.h"
#include "app/ui/chat/talk_list.h"
#include "app/ui/chat/tip_choices.h"
#include "app/ui/icons.h"
#include "app/ui/kit/box.h"
#include "app/ui/kit/chips.h"
#include "app/ui/kit/money.h"
#include "app/ui/navigator.h"
#include "app/ui/reply_mark_view.h"
#include "app/ui/service_row.h"
#include "app/ui/theme.h"

namespace vora {

namespace {

// One choice of how the user appears in a front room: the chip's object name, the face it sets and
// its label.
struct Face {
  const char* name;
  ChatFace face;
  Text label;
};
// The order is the chip index: ChoiceChips reports index i, which maps to kFaces[i].face both when
// the user picks a chip and when refresh selects one.
constexpr Face kFaces[] = {{"face_anon", ChatFace::anon, chat_text::kFaceAnon},
                           {"face_name", ChatFace::name, chat_text::kFaceName},
                           {"face_hide", ChatFace::hide, chat_text::kFaceHide}};

// Turns the kind's name into a QString as Latin-1; call bubbles and the started line use it as the
// word for the call.
QString kindWord(MessageKind kind) { return QString::fromLatin1(nameOf(kind).data(), nameOf(kind).size()); }

// A word-wrapped label with an object name, so it can be found by that name.
QLabel* note(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setWordWrap(true);
  return label;
}

// The dynamic "outline" property is set only when asked for; plain buttons leave it unset.
QPushButton* button(const char* name, bool outline, QWidget* parent) {
  auto* b = new QPushButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  if (outline) b->setProperty("outline", true);
  return b;
}

}  // namespace

TalkScreen::TalkScreen(AppContext& ctx, Options options, QWidget* parent)
    : Page(ctx, options.title.value_or(Text{"", ""}), OwnBody{}, parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("talk_screen"));
  // Call dials on the app's one handset when the page stack has the phone around it.
  if (!options_.handset && ctx.phone) options_.handset = &ctx.handset();
  if (!options_.title) setTitleText(options_.titleText);
  // The room is made before any widget because the front box depends on room_->front(), and the
  // lambdas below call room_.
  room_ = std::make_unique<TalkRoom>(state(), TalkRoom::Options{options_.room, options_.fareKey,
                                                                options_.appUsd, options_.hub});
  // The state's changes reach the chat through the stack (or the front gate), once each; the
  // room's own news (who is near, the link) may change every bubble's speaker.
  watch(Change::session | Change::messages | Change::chat | Change::fares | Change::drive |
        Change::booking | Change::checkout | Change::listings);
  // Any news from the room may change any part of the page, so it asks for a rebuild with every
  // change flag.
  connect(room_.get(), &TalkRoom::changed, this, [this] { scheduleRebuild(kAllChanges); });
  connect(room_.get(), &TalkRoom::textRefused, this, [this](const QString& text) {
    // The line goes back where it was written, unless something new is being written there.
    if (field_->text().isEmpty()) field_->setText(text);
    notSent_->show();
  });
  // 1. The title bar's own buttons.
  if (options_.onMarket) {
    market_ = titleBar()->addAction(Icon::search, "talk_market", chat_text::kSearchMarket);
    connect(market_, &QToolButton::clicked, this, [this] { options_.onMarket(); });
    account_ = titleBar()->addAction(Icon::person, "talk_account", chat_text::kAccount);
    // Signed in, the button opens the account; signed out, it starts sign-in. Either handler may
    // be missing, and then the click does nothing.
    connect(account_, &QToolButton::clicked, this, [this] {
      if (state().session) {
        if (options_.onAccount) options_.onAccount();
      } else if (options_.onSignIn) {
        options_.onSignIn();
      }
    });
  }

  // 2.-8. Everything above the messages, scrolling when it grows tall.
  auto* top = new kit::Box(this);
  top->setObjectName(QStringLiteral("talk_top"));
  auto* column = new QVBoxLayout(top);
  column->setContentsMargins(16, 4, 16, 4);
  column->setSpacing(8);
  if (options_.replyMarkKey) {
    replyMark_ = new ReplyMarkView(state(), *options_.replyMarkKey, top);
    onRebuild(replyMark_, [mark = replyMark_](const AppLocalizations&) { mark->refresh(); });
    column->addWidget(replyMark_);
  }
  if (options_.fareKey) {
    fareHeader_ = note("fare_header", top);
    fareHeader_->setFont(theme::appFont(theme::kBodyPixels, QFont::DemiBold));
    fareNote_ = note("fare_note", top);
    bindText(fareNote_, chat_text::kNegotiatedHere);
    tips_ = new TipChoices(*this, {}, top);
    FareNegotiate::Actions actions;
    // Only an ask chooses its side; allow and end use the user's own side from the driving flag,
    // and end sends 0 USD.
    actions.onAsk = [this](double usd, FareSide side) { room_->sendPrice("ask", side, usd); };
    actions.onAllow = [this](double usd) {
      room_->sendPrice("allow", ownFareSide(state().driving), usd);
    };
    actions.onEnd = [this] { room_->sendPrice("end", ownFareSide(state().driving), 0); };
    fare_ = new FareNegotiate(*this, *options_.fareKey, options_.appUsd, std::move(actions), top);
    column->addWidget(fareHeader_);
    column->addWidget(fareNote_);
    column->addWidget(tips_);
    column->addWidget(fare_);
    if (options_.onOrder) {
      order_ = button("talk_order", false, top);
      bindText(order_, chat_text::kOrder);
      connect(order_, &QPushButton::clicked, this, [this] { options_.onOrder(); });
      column->addWidget(order_, 0, Qt::AlignLeft);
    }
  }
  link_ = note("link_status", top);
  column->addWidget(link_);
  // Radius and face controls exist only in a front room; frontBox_ stays null otherwise and
  // refresh skips that block.
  if (room_->front()) {
    frontBox_ = new kit::Box(top);
    auto* box = new QVBoxLayout(frontBox_);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    auto* radiusRow = new QHBoxLayout();
    auto* radiusTitle = new QLabel(frontBox_);
    bindText(radiusTitle, chat_text::kChatRadius);
    radiusValue_ = new QLabel(frontBox_);
    radiusValue_->setObjectName(QStringLiteral("radius_value"));
    radius_ = new QSlider(Qt::Horizontal, frontBox_);
    radius_->setObjectName(QStringLiteral("radius_slider"));
    onRebuild(radius_, [this](const AppLocalizations& l) { radius_->setAccessibleName(l.text(chat_text::kChatRadius)); });
    // The slider runs from 1 to 101 km in steps of one, for both the arrows and page keys.
    radius_->setRange(1, 101);
    radius_->setSingleStep(1);
    radius_->setPageStep(1);
    // While the handle is dragged, values are not sent; the release sends the final one once.
    // Changes from keys or clicks, with the handle not down, go to the room at once.
    connect(radius_, &QSlider::valueChanged, this, [this](int km) {
      if (!radius_->isSliderDown()) room_->setRadius(km);
    });
    connect(radius_, &QSlider::sliderReleased, this, [this] { room_->setRadius(radius_->value()); });
    radiusRow->addWidget(radiusTitle);
    radiusRow->addWidget(radiusValue_);
    radiusRow->addStretch(1);
    box->addLayout(radiusRow);
    box->addWidget(radius_);
    faces_ = new ChoiceChips([this](int i) { room_->setFace(kFaces[i].face); }, frontBox_);
    for (const Face& f : kFaces) bindText(faces_->add(QString::fromLatin1(f.name)), f.label);
    box->addWidget(faces_);
    notInChat_ = note("not_in_chat", frontBox_);
    bindText(notInChat_, chat_text::kNotInChat);
    box->addWidget(notInChat_);
    column->addWidget(frontBox_);
  }
  checksOut_ = note("checks_out", top);
  theme::setTextColour(checksOut_, theme::kSuccess);
  bindText(checksOut_, chat_text::kChecksOut);
  people_ = note("people_line", top);
  started_ = note("started_line", top);
  column->addWidget(checksOut_);
  column->addWidget(people_);
  column->addWidget(started_);
  auto* topScroll = new QScrollArea(this);
  topScroll->setObjectName(QStringLiteral("talk_top_scroll"));
  topScroll->setWidget(top);
  topScroll->setWidgetResizable(true);
  topScroll->setFrameShape(QFrame::NoFrame);
  topScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  topScroll->setFocusPolicy(Qt::NoFocus);
  top_ = top;
  // The filter sees the panel's LayoutRequest events so the panel can be fitted again after its
  // contents change.
  top_->installEventFilter(this);
  topScroll_ = topScroll;
  topRule_ = new QFrame(this);
  topRule_->setObjectName(QStringLiteral("talk_top_rule"));
  theme::makeRule(topRule_);
  // Stays hidden until fitTop finds the panel cut short.
  topRule_->hide();

  // 9. Messages.
  empty_ = note("no_messages", this);
  empty_->setAlignment(Qt::AlignCenter);
  bindText(empty_, chat_text::kNoMessages);
  // The callback indexes the state's thread for this room at the time a row is read, so the
  // positions given to the model must match the current thread. They are set again on every change
  // to the messages.
  model_ = new TalkListModel(
      [this](size_t position) {
        const ChatMessage& m = state().thread(options_.room)[position];
        return TalkListModel::Bubble{bubbleText(m), own(m)};
      },
      this);
  list_ = new TalkListView(this);
  list_->setModel(model_);
  onRebuild(list_, [this](const AppLocalizations& l) { list_->setAccessibleName(l.text(chat_text::kMessageList)); });
  // The first paint with rows asks for a messages rebuild; the chain check in refresh waits for
  // paintedRows, so this is what starts it.
  connect(list_, &TalkListView::firstPainted, this, [this] { scheduleRebuild(Change::messages); });
  // Once the oldest row is painted, the room is asked for older messages; their arrival reaches
  // refresh as a prepend.
  connect(list_, &TalkListView::oldestShown, this, [this] { room_->requestOlder(); });

  // 10.-11. Writing and the buttons.
  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("message_field"));
  bindPlaceholder(field_, chat_text::kMessage);
  send_ = button("send_button", false, this);
  bindText(send_, chat_text::kSend);
  connect(send_, &QPushButton::clicked, this, [this] { send(MessageKind::text, false); });
  connect(field_, &QLineEdit::returnPressed, this, [this] {
    // Return obeys the disabled send button, so it sends nothing when the room can't send.
    if (send_->isEnabled()) send(MessageKind::text, false);
  });
  call_ = button("call_button", true, this);
  bindText(call_, chat_text::kCall);
  connect(call_, &QPushButton::clicked, this, [this] { call(); });
  voice_ = button("voice_button", true, this);
  bindText(voice_, chat_text::kVoice);
  connect(voice_, &QPushButton::clicked, this, [this] { send(MessageKind::voice, false); });
  video_ = button("video_button", true, this);
  bindText(video_, chat_text::kVideo);
  connect(video_, &QPushButton::clicked, this, [this] { send(MessageKind::video, false); });
  asBusiness_ = button("reply_as_business", true, this);
  bindText(asBusiness_, chat_text::kReplyAsBusiness);
  connect(asBusiness_, &QPushButton::clicked, this, [this] { send(MessageKind::text, true); });

  notSent_ = note("not_sent", this);
  bindText(notSent_, chat_text::kNotSent);
  theme::setTextColour(notSent_, theme::kError);
  notSent_->hide();
  // Editing the line hides the "not sent" note that textRefused showed.
  connect(field_, &QLineEdit::textEdited, notSent_, &QWidget::hide);

  auto* writeRow = new QHBoxLayout();
  writeRow->setSpacing(8);
  writeRow->addWidget(field_, 1);
  writeRow->addWidget(send_);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  buttons->addWidget(call_);
  buttons->addWidget(voice_);
  buttons->addWidget(video_);
  buttons->addWidget(asBusiness_);
  buttons->addStretch(1);
  auto* bottom = new QVBoxLayout();
  bottom->setContentsMargins(16, 8, 16, 16);
  bottom->setSpacing(8);
  bottom->addWidget(notSent_);
  bottom->addLayout(writeRow);
  bottom->addLayout(buttons);

  QVBoxLayout* layout = body();
  layout->addWidget(topScroll);
  layout->addWidget(topRule_);
  layout->addWidget(empty_, 1);
  // empty_ and list_ share the stretch; refresh shows exactly one of them.
  layout->addWidget(list_, 1);
  layout->addLayout(bottom);
  // Fills every widget once from the current state before the page is shown.
  refresh();
}

TalkScreen::~TalkScreen() {
  // Leaving: the relay and the seat close with the room.
  room_->leave();
}

// openStarted_ keeps later shows, such as coming back from under another screen, from opening the
// room again.
void TalkScreen::showEvent(QShowEvent* event) {
  Screen::showEvent(event);
  if (openStarted_) return;
  openStarted_ = true;
  // Opens after the first frame is on screen.
  QTimer::singleShot(0, this, [this] { room_->open(); });
}

// Changes are ORed into queued_, and only one timer is pending at a time. For example, room news
// and firstPainted in the same turn give one rebuild with kAllChanges | messages.
void TalkScreen::scheduleRebuild(Changes what) {
  queued_ |= what;
  if (rebuildQueued_) return;
  rebuildQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    rebuildQueued_ = false;
    // Under another screen: the stack rebuilds it whole when it comes back on top.
    const bool buried = !isVisible() && window()->isVisible();
    if (!buried) rebuild(queued_);
    queued_ = {};
  });
}

// Merges many fit requests in one turn, from resizes and layout requests, into a single fitTop
// call.
void TalkScreen::queueFit() {
  if (fitQueued_) return;
  fitQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    fitQueued_ = false;
    fitTop();
  });
}

// Every kind sends the field's text. Only a text message clears the field, and only when the room
// can still send afterwards, so a refused line stays for textRefused to handle.
void TalkScreen::send(MessageKind kind, bool asBusiness) {
  const std::string text = field_->text().toStdString();
  room_->send(kind, text, asBusiness);
  if (kind == MessageKind::text && room_->canSend()) field_->clear();
}

// Calls need both a peer and a handset; a signed-out user dials with an empty own name.
void TalkScreen::call() {
  const std::optional<TalkRoom::CallPeer> peer = room_->firstCallPeer();
  if (!peer || !options_.handset) return;
  const std::string ownName = state().session ? state().session->displayName : std::string();
  options_.handset->dial(PhoneAddress{peer->endpoint, peer->addr, peer->name}, ownName);
}

// A message sent as the business is never the user's own. When both the message and the user have
// a who, those decide. Otherwise the display names must match, and an empty name never matches:
// who "" with a session name "Ana" is own only if m.name is "Ana".
bool TalkScreen::own(const ChatMessage& m) const {
  if (m.asBusiness) return false;
  const std::string ownWho = state().who();
  if (!m.who.empty() && !ownWho.empty()) return m.who == ownWho;
  const std::string name = state().session ? state().session->displayName : std::string();
  return !name.empty() && m.name == name;
}

QString TalkScreen::distanceText(int64_t km) const {
  // Distances are whole km, and 0 reads as "under 1 km".
  if (km == 0) return text(chat_text::kUnder1Km);
  return text(chat_text::kKmAway).arg(km);
}

QString TalkScreen::speaker(const ChatMessage& m) const {
  // Outside a front room the sender's own name is always shown. In a front room the user's own
  // bubbles take the session's display name, and others take the matching nearby person's name or
  // distance. A sender not among the people falls back to the message's name.
  if (!room_->front()) return qs(m.name);
  if (own(m)) {
    const std::string name = state().session ? state().session->displayName : std::string();
    return qs(name.empty() ? m.name : name);
  }
  for (const ChatNear& p : room_->people()) {
    if (p.who == m.who) return p.name.empty() ? distanceText(p.km) : qs(p.name);
  }
  return qs(m.name);
}

// Call messages show only the kind word, and price messages show a worded offer. A price message
// whose text does not parse shows its raw text like any other message.
QString TalkScreen::bubbleText(const ChatMessage& m) const {
  const QString who = speaker(m) + QStringLiteral(": ");
  if (isCallKind(m.kind)) return who + kindWord(m.kind);
  if (m.kind == MessageKind::price) {
    if (std::optional<PriceLine> line = PriceLine::parse(m.text)) {
      if (line->op == "allow") {
        return who + text(chat_text::kAllowed).arg(kit::usdText(line->usd));
      }
      if (line->op == "end") return who + text(chat_text::kEndBargaining);
      // Any parsed op other than allow or end is shown as a proposal for its side and amount.
      return who + proposalText(l10n(), line->side, line->usd);
    }
  }
  return who + qs(m.text);
}

// Checks the thread step by step. chainFed_ counts the messages already given to the checker, and
// chainLast_ is the id of the last one. If fed 5 and the thread grows to 8 with the fifth id
// unchanged, only 3 are fed.
bool TalkScreen::chainChecksOut() {
  const VoraState& s = state();
  const std::vector<ChatMessage>& thread = s.thread(options_.room);
  // Start again when the thread no longer continues what was checked.
  if (chainFed_ > thread.size() || (chainFed_ > 0 && thread[chainFed_ - 1].id != chainLast_)) {
    chain_ = TalkChecker();
    chainFed_ = 0;
  }
  // Feeding stops at the first failure, and the result stays false until a restart. Messages
  // without proof are skipped but still counted and remembered.
  for (; chainFed_ < thread.size() && chain_.ok(); ++chainFed_) {
    const ChatMessage& m = thread[chainFed_];
    if (!m.proof.empty()) chain_.add(talkLineOf(m, options_.room));
    chainLast_ = m.id;
  }
  return chain_.ok();
}

// In a front room with people nearby, each appears by name or by distance; otherwise the room's
// names are listed. An empty result hides the line.
QString TalkScreen::peopleLine() const {
  QStringList parts;
  if (room_->front() && !room_->people().empty()) {
    for (const ChatNear& p : room_->people()) parts << (p.name.empty() ? distanceText(p.km) : qs(p.name));
  } else {
    for (const std::string& n : room_->names()) parts << qs(n);
  }
  return parts.join(QStringLiteral(" · "));
}

// Only the newest call message counts: if its text is not "open", the call is over and no line is
// shown, even when an older call was opened.
QString TalkScreen::startedLine() const {
  const std::vector<ChatMessage>& thread = state().thread(options_.room);
  for (auto it = thread.rbegin(); it != thread.rend(); ++it) {
    const ChatMessage& m = *it;
    if (!isCallKind(m.kind)) continue;
    if (m.text != "open") return {};
    return text(chat_text::kStarted).arg(qs(m.name), kindWord(m.kind));
  }
  return {};
}

void TalkScreen::refresh() {
  Page::refresh();
  VoraState& s = state();
  if (account_) {
    const bool car = s.driving;
    // The icon is made again only when the driving flag flips; accountShowsCar_ holds the flag
    // last drawn.
    if (car != accountShowsCar_) {
      accountShowsCar_ = car;
      account_->setIcon(makeIcon(car ? Icon::directionsCar : Icon::person, theme::color(theme::kInk)));
    }
  }

  if (options_.fareKey) {
    const std::optional<FareAsk> ask = s.askFor(*options_.fareKey);
    const double payable = s.payable(*options_.fareKey, options_.appUsd);
    fareHeader_->setText(QString::fromStdString(fareLabel(l10n().languageCode(), ask)) +
                         QStringLiteral("  ") + kit::usdText(payable));
    // A driver's room has no app price: the header shows once a price is agreed.
    fareHeader_->setVisible(payable > 0);
    tips_->setVisible(VoraState::takesTip(s.booking));
    // The order button shows only when an ask exists and it has a non-zero agreed price.
    if (order_) order_->setVisible(ask && ask->agreedUsd);
  }

  link_->setText(text(room_->linked() ? chat_text::kLinked : chat_text::kNotLinked));

  if (frontBox_) {
    const int km = static_cast<int>(std::lround(s.chatRadiusKm));
    radiusValue_->setText(qs(radiusText(km, l10n().languageCode())));
    // The user's drag is left alone. The blocker stops setValue from emitting valueChanged, which
    // would send the same radius back to the room.
    if (!radius_->isSliderDown() && radius_->value() != km) {
      const QSignalBlocker quiet(radius_);
      radius_->setValue(km);
    }
    for (int i = 0; i < static_cast<int>(std::size(kFaces)); ++i) {
      // Each face in kFaces is distinct, so at most one chip is selected.
      if (s.chatFace == kFaces[i].face) faces_->select(i);
    }
    notInChat_->setVisible(s.chatFace == ChatFace::hide);
  }

  // The messages that pass the radius filter. A new message only adds its row; what a bubble
  // says changes with the language, the session and the room's people.
  const Changes what = changes();
  // Rows are the thread positions the room admits. They are rebuilt on changes to the messages,
  // chat, session or load.
  if (what & (Change::messages | Change::chat | Change::session | Change::loaded)) {
    const std::string ownWho = s.who();
    std::vector<size_t> rows;
    const std::vector<ChatMessage>& thread = s.thread(options_.room);
    for (size_t i = 0; i < thread.size(); ++i) {
      if (room_->admits(thread[i].who, ownWho)) rows.push_back(i);
    }
    // How many older messages came in front of the ones the list was built from.
    size_t prepended = 0;
    // If the oldest message changed and the old oldest is now at index k, then k messages came in
    // front. For example, an old oldest now at index 20 gives prepended = 20. If it is not found,
    // prepended stays 0.
    if (!oldestId_.empty() && !thread.empty() && thread.front().id != oldestId_) {
      const auto was = std::find_if(thread.begin(), thread.end(),
                                    [this](const ChatMessage& m) { return m.id == oldestId_; });
      if (was != thread.end()) prepended = static_cast<size_t>(was - thread.begin());
    }
    oldestId_ = thread.empty() ? std::string() : thread.front().id;
    // Kept rows are read again only when something besides messages and chat changed, such as the
    // session, so a plain new message adds its row without reformatting the others.
    model_->setRows(std::move(rows), bool(what & ~Changes(Change::messages | Change::chat)), prepended);
  } else if (what & Change::locale) {
    // A language change alone keeps the same rows but rereads every text.
    model_->setRows(model_->rows(), true);
  }
  const bool any = model_->rowCount() > 0;
  list_->setVisible(any);
  empty_->setVisible(!any);
  // The chain is checked once the list is on screen, and afterwards only its new lines.
  checksOut_->setVisible(any && list_->paintedRows() && chainChecksOut());

  const QString peopleText = peopleLine();
  people_->setText(peopleText);
  people_->setVisible(!peopleText.isEmpty());
  const QString startedText = startedLine();
  started_->setText(startedText);
  started_->setVisible(!startedText.isEmpty());

  const bool canSend = room_->canSend();
  send_->setEnabled(canSend);
  voice_->setEnabled(canSend);
  video_->setEnabled(canSend);
  // Only the room's owner sees "reply as business"; it shares the send gate.
  asBusiness_->setVisible(s.owns(options_.room));
  asBusiness_->setEnabled(canSend);
  call_->setEnabled(options_.handset && room_->firstCallPeer().has_value());

  fitTop();
}

void TalkScreen::fitTop() {
  // The part above the messages takes what it needs, up to half the screen; beyond that it
  // scrolls.
  top_->adjustSize();
  // Width is at least 1, so a viewport not yet laid out still gives a height. A non-positive
  // result falls back to the size hint.
  int wanted = top_->layout()->totalHeightForWidth(std::max(1, topScroll_->viewport()->width()));
  if (wanted <= 0) wanted = top_->sizeHint().height();
  // The cap is half the page, but never under 160 px. For example, with a height of 600 the cap is
  // 300, so a wanted 420 is fixed at 300 and the rule shows.
  const int cap = std::max(160, height() / 2);
  topScroll_->setFixedHeight(std::min(wanted, cap));
  // A rule under a part cut short, so it reads as a panel that scrolls.
  topRule_->setVisible(wanted > cap);
}

bool TalkScreen::eventFilter(QObject* watched, QEvent* event) {
  // The panels above the messages change their own contents (a new ask, the tip choices): fit
  // again once their layout has been redone.
  if (watched == top_ && event->type() == QEvent::LayoutRequest) queueFit();
  return Screen::eventFilter(watched, event);
}

// Only the part above the messages depends on the size: the list measures its rows again
// itself when it is resized.
void TalkScreen::resizeEvent(QResizeEvent* event) {
  // The cap depends on the page height, so each resize fits the panel again.
  Screen::resizeEvent(event);
  queueFit();
}

namespace {
// In a place's chat, the room and the reply mark are both keyed by the place id.
TalkScreen::Options placeChat(const std::string& placeId, const QString& title,
                              std::optional<std::string> fareKey, double appUsd,
                              std::function<void()> onOrder) {
  TalkScreen::Options o;
  o.room = placeId;
  o.titleText = title;
  o.replyMarkKey = placeId;
  o.fareKey = std::move(fareKey);
  o.appUsd = appUsd;
  o.onOrder = std::move(onOrder);
  return o;
}
}  // namespace

// The route passes no fare key, so the chat opens without the bargaining panel.
void addChatScreens(RouteTable& routes) {
  // The chat of one of the user's businesses, opened from its card.
  routes.add<route::PlaceChat>([](AppContext& c, const route::PlaceChat& r) -> Screen* {
    return new ChatScreen(c, r.placeId, QString::fromStdString(r.title));
  });
}

// A fare key, app price and order handler can be passed by other callers; these turn on the fare
// panel and the order button.
ChatScreen::ChatScreen(AppContext& ctx, const std::string& placeId, const QString& title,
                       std::optional<std::string> fareKey, double appUsd,
                       QWidget* parent, std::function<void()> onOrder)
    : TalkScreen(ctx, placeChat(placeId, title, std::move(fareKey), appUsd, std::move(onOrder)), parent) {
  setObjectName(QStringLiteral("chat_screen"));
}

}  // namespace vora

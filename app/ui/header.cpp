/*
 * Builds the home header as one row: the product word and the emergency button at the left, a
 * stretch, then the language, chat and account buttons at the right. The emergency, chat and
 * account buttons open their routes through the context's links, and the language button toggles
 * the locale in the state. refresh swaps the account icon between car and person only when the
 * state's driving flag differs from the icon last set.
 */
#include "app/ui/header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "app/l10n/shell_texts.h"
#include "app/ui/icons.h"
#include "app/ui/screen.h"
#include "app/ui/theme.h"

namespace vora {

Header::Header(Screen& owner, QWidget* parent) : QWidget(parent), owner_(owner) {
  setObjectName(QStringLiteral("header"));
  AppContext& ctx = owner.ctx();
  const QColor primary = theme::color(theme::kPrimary);
  const QColor ink = theme::color(theme::kInk);

  auto* word = new QLabel(this);
  word->setObjectName(QStringLiteral("vora_word"));
  word->setFont(theme::appFont(theme::kHeadlinePixels, QFont::Bold));
  theme::setTextColour(word, theme::kPrimary);
  owner.bindText(word, shell_text::kVora);

  auto* emergency = iconButton(Icon::localHospital, primary, "service_care", this);
  owner.bindToolTip(emergency, shell_text::kEmergency);
  ctx.link(emergency, route::Care{});

  language_ = new QPushButton(this);
  language_->setObjectName(QStringLiteral("language_button"));
  language_->setProperty("text_button", true);
  language_->setCursor(Qt::PointingHandCursor);
  language_->setFocusPolicy(Qt::TabFocus);
  owner.bindText(language_, shell_text::kOtherLanguage);
  owner.bindToolTip(language_, shell_text::kChangeLanguage);
  // With this header as the connection's context, the connection is dropped when the header is
  // destroyed.
  connect(language_, &QPushButton::clicked, this, [c = &ctx] { c->state.toggleLocale(); });

  auto* chat = iconButton(Icon::forum, ink, "front_chat", this);
  owner.bindToolTip(chat, shell_text::kChat);
  ctx.link(chat, route::FrontChat{});

  account_ = iconButton(Icon::person, ink, "account_button", this);
  owner.bindToolTip(account_, shell_text::kAccount);
  ctx.link(account_, route::Account{});

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  row->addWidget(word);
  row->addSpacing(4);
  row->addWidget(emergency);
  // The stretch takes all spare width, pushing the last three buttons to the right edge.
  row->addStretch(1);
  row->addWidget(language_);
  row->addWidget(chat);
  row->addWidget(account_);
  // The account button starts with the person icon and accountShowsCar_ starts false, so this call
  // changes the icon only when the state is already driving.
  refresh();
}

void Header::refresh() {
  const bool car = owner_.state().driving;
  // Comparing with the icon last set keeps refresh from remaking the icon on every call.
  if (car != accountShowsCar_) {
    accountShowsCar_ = car;
    account_->setIcon(makeIcon(car ? Icon::directionsCar : Icon::person, theme::color(theme::kInk)));
  }
}

// The event goes to theme::polishAlone first; QWidget::event handles it only when that returns
// false.
bool Header::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora

/*
 * Builds the matched ride partner's card on the pay screen and its fast-trip bonus line. FastBonus
 * reads the booking from the owner's state and shows the bonus only when it is above zero.
 * PartnerCard lays itself out once in its constructor. Each refresh() from the owner sets the
 * name, plate, staff id and bonus, but makes the photo and the travel-time widget again only when
 * the matched partner's subjectId changes. The share buttons call the Share callback. The report
 * buttons file a safety report without blocking and show a toast when it is done.
 */
#include "app/ui/trust/partner_card.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "app/core/vora_state.h"
#include "app/listings/cambodia_rules.h"
#include "app/market/service_pricing.h"
#include "app/pay/booking_quote.h"
#include "app/ui/kit/button.h"
#include "app/ui/kit/cards.h"
#include "app/ui/kit/flow_layout.h"
#include "app/ui/kit/money.h"
#include "app/ui/kit/photo.h"
#include "app/ui/pay/traffic_minutes.h"
#include "app/ui/screen.h"
#include "app/ui/theme.h"
#include "app/ui/toast.h"
#include "app/ui/trust/trust_texts.h"

namespace vora {

namespace t = trust_text;

namespace {

constexpr int kPhotoSide = 72;
constexpr int kPhotoRadius = 12;
// Where the partner is taken to start: this far north of the rider.
constexpr double kPartnerNorthKm = 2.4;
// 2.4 km north is 2.4 / 111.195 ≈ 0.0216 degrees of latitude; the longitude stays the same.
constexpr double kKmPerDegreeLatitude = 111.195;

// The partner's photo, or the built-in portrait, filling a rounded square.
QPixmap portrait(const RidePartner& partner) {
  // With no photo of their own, the built-in portrait stands in for the partner.
  return kit::filledPhoto(partner.photo ? *partner.photo : kPartnerPortrait, kPhotoSide, kPhotoRadius);
}

kit::Button* button(QWidget* parent, const char* name, bool outlined) {
  auto* b = new kit::Button(outlined ? kit::Button::Look::outline : kit::Button::Look::filled, parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

}  // namespace

FastBonus::FastBonus(Screen& owner, QWidget* parent) : QLabel(parent), owner_(owner) {
  setObjectName(QStringLiteral("fast_bonus"));
  setWordWrap(true);
  setFont(theme::appFont(theme::kSmallPixels));
  theme::setTextColour(this, theme::kSuccess);
  // On each rebuild of the owner's texts, the bonus is worked out and worded again.
  owner.onRebuild(this, [this](const AppLocalizations&) { refresh(); });
}

void FastBonus::refresh() {
  const std::optional<Booking>& booking = owner_.state().booking;
  // With no booking the bonus counts as zero, so the line is hidden.
  const int64_t cents = booking ? fastBonusCents(*booking) : 0;
  setVisible(cents > 0);
  // Cents go to dollars before formatting: 250 cents gives 2.5 to usdText.
  if (cents > 0) setText(owner_.text(t::kFastBonus).arg(kit::usdText(static_cast<double>(cents) / 100.0)));
}

PartnerCard::PartnerCard(Screen& owner, Share share, QWidget* parent)
    : QWidget(parent), owner_(owner), share_(std::move(share)) {
  setObjectName(QStringLiteral("partner_card"));
  theme::makeCard(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 16, 18, 16);
  column->setSpacing(8);

  auto* top = new QHBoxLayout;
  top->setSpacing(14);
  auto* photoColumn = new QVBoxLayout;
  photoColumn->setSpacing(4);
  QLabel* photoTitle = theme::makeFaint(theme::textLabel(this, theme::kCaptionPixels));
  owner.bindText(photoTitle, t::kDriverPhoto);
  photo_ = new QLabel(this);
  photo_->setObjectName(QStringLiteral("partner_photo"));
  photo_->setFixedSize(kPhotoSide, kPhotoSide);
  photoColumn->addWidget(photoTitle);
  photoColumn->addWidget(photo_);
  photoColumn->addStretch(1);
  top->addLayout(photoColumn);

  auto* facts = new QVBoxLayout;
  facts->setSpacing(4);
  name_ = theme::textLabel(this, theme::kLeadPixels, QFont::Bold);
  name_->setObjectName(QStringLiteral("partner_name"));
  plate_ = theme::textLabel(this);
  plate_->setObjectName(QStringLiteral("partner_plate"));
  staffId_ = theme::textLabel(this);
  staffId_->setObjectName(QStringLiteral("partner_staff_id"));
  QLabel* upfront = theme::textLabel(this, theme::kSmallPixels, QFont::DemiBold);
  upfront->setObjectName(QStringLiteral("partner_upfront"));
  owner.bindText(upfront, t::kUpfrontFare);
  bonus_ = new FastBonus(owner, this);
  // An empty slot under the bonus; refresh() puts the travel-time widget here.
  minutesHolder_ = new QVBoxLayout;
  minutesHolder_->setContentsMargins(0, 0, 0, 0);
  for (QWidget* w : {static_cast<QWidget*>(name_), static_cast<QWidget*>(plate_),
                     static_cast<QWidget*>(staffId_), static_cast<QWidget*>(upfront),
                     static_cast<QWidget*>(bonus_)})
    facts->addWidget(w);
  facts->addLayout(minutesHolder_);
  top->addLayout(facts, 1);
  column->addLayout(top);

  QLabel* includes = theme::makeFaint(theme::textLabel(this, theme::kSmallPixels));
  includes->setWordWrap(true);
  owner.bindText(includes, t::kShareIncludes);
  column->addWidget(includes);
  // Button rows wrap in a narrow column rather than clipping their words.
  auto* shares = new FlowLayout(nullptr, 8);
  kit::Button* family = button(this, "share_family", true);
  owner.bindText(family, t::kShareFamily);
  kit::Button* authorities = button(this, "share_authorities", true);
  owner.bindText(authorities, t::kShareAuthorities);
  // The callback gets the words "family" or "authorities", as the Share type expects.
  connect(family, &kit::Button::clicked, this, [this] { share_("family"); });
  connect(authorities, &kit::Button::clicked, this, [this] { share_("authorities"); });
  shares->addWidget(family);
  shares->addWidget(authorities);
  column->addLayout(shares);

  QLabel* reportTitle = kit::sectionTitle(this);
  owner.bindText(reportTitle, t::kReport);
  column->addWidget(reportTitle);
  auto* reports = new FlowLayout(nullptr, 8);
  // Each report button: its object name, its label, and the category sent with the report.
  const struct {
    const char* name;
    Text label;
    const char* category;
  } kinds[] = {
      {"report_intoxication", t::kIntoxication, "intoxication"},
      {"report_violence", t::kViolence, "violence"},
      {"report_harassment", t::kHarassment, "harassment"},
  };
  for (const auto& k : kinds) {
    kit::Button* b = button(this, k.name, true);
    owner.bindText(b, k.label);
    // The category is copied into a std::string that the lambda owns for each click.
    connect(b, &kit::Button::clicked, this, [this, category = std::string(k.category)] { report(category); });
    reports->addWidget(b);
  }
  column->addLayout(reports);
}

void PartnerCard::refresh() {
  const VoraState& s = owner_.state();
  // With no match nothing changes, and the labels keep their last values.
  if (!s.rideMatch) return;
  const RidePartner& partner = *s.rideMatch;
  name_->setText(QString::fromStdString(partner.nameFor(s.locale)));
  plate_->setText(owner_.text(t::kPlate).arg(QString::fromStdString(partner.plate)));
  staffId_->setText(owner_.text(t::kStaffId).arg(QString::fromStdString(partner.staffId)));
  bonus_->refresh();
  // For the same partner, stop here, so the photo and travel-time widget are not made again on
  // every refresh.
  if (shown_ == partner.subjectId) return;
  // Another partner was matched (the last one was reported): their own photo and travel time.
  shown_ = partner.subjectId;
  photo_->setPixmap(portrait(partner));
  // Drops the previous partner's travel-time widget; deleting nullptr on the first match does
  // nothing.
  delete minutes_;
  const TripFix rider = originOf(s);
  // The start is taken north of the rider: a rider at latitude 11.5564 gives a start at about
  // 11.5780.
  const TripFix start{rider.latitude + kPartnerNorthKm / kKmPerDegreeLatitude, rider.longitude};
  minutes_ = new TrafficMinutes(
      start, rider,
      [this](int64_t minutes) {
        const VoraState& st = owner_.state();
        const QString name = st.rideMatch ? QString::fromStdString(st.rideMatch->nameFor(st.locale)) : QString();
        return owner_.text(t::kPartnerAway).arg(name).arg(minutes);
      },
      s.token(), this);
  minutes_->setObjectName(QStringLiteral("partner_minutes"));
  minutesHolder_->addWidget(minutes_);
}

void PartnerCard::report(std::string category) {
  // The coroutine takes the card as a QPointer and the category by value, so its frame does not
  // point into report(), which returns at the first suspension. The QPointer turns null if the
  // card is deleted before the report ends, and the toast is then skipped.
  [](QPointer<PartnerCard> self, VoraState& state, std::string category) -> QCoro::Task<> {
    co_await state.fileSafetyReport(std::move(category));
    if (self) showToast(self, self->owner_.text(t::kReported));
  }(QPointer<PartnerCard>(this), owner_.state(), std::move(category));
}

// polishAlone must see the event first; only events it does not take reach QWidget.
bool PartnerCard::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

// As for PartnerCard: polishAlone first, then QLabel.
bool FastBonus::event(QEvent* event) { return theme::polishAlone(this, event) || QLabel::event(event); }

}  // namespace vora

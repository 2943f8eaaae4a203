#include "app/ui/book/dropoff.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPolygonF>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/core/vora_state.h"
#include "app/market/market_config.h"
#include "app/ui/book/book_texts.h"
#include "app/ui/screen.h"
#include "app/ui/theme.h"

namespace vora {

namespace {

// The drop-down with the app's chevron at its right end (the style sheet hides the platform's
// arrow).
class CityCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QComboBox::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::color(theme::kInkSecondary), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF mid(width() - 20.0, height() / 2.0);
    p.drawPolyline(QPolygonF({mid + QPointF(-5, -2.5), mid + QPointF(0, 2.5), mid + QPointF(5, -2.5)}));
  }
};

}  // namespace

Dropoff::Dropoff(Screen& owner, std::string selected, std::function<void(const std::string&)> onChange,
                 QWidget* parent)
    : QWidget(parent), owner_(owner), selected_(std::move(selected)), onChange_(std::move(onChange)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  combo_ = new CityCombo(this);
  combo_->setObjectName(QStringLiteral("dropoff"));
  combo_->setFont(theme::appFont(theme::kBodyPixels));
  combo_->setMaxVisibleItems(12);
  // Sized by a typical name, not by measuring all 25 in both scripts.
  combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  combo_->setMinimumContentsLength(12);
  combo_->setStyleSheet(QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; "
                                       "border-radius: 12px; padding: 8px 12px; }"
                                       "QComboBox:focus { border-color: %4; }"
                                       "QComboBox::drop-down { border: none; width: 36px; }")
                            .arg(theme::css(theme::kCard), theme::css(theme::kInk), theme::css(theme::kCardBorder),
                                 theme::css(theme::kPrimary)));
  auto* label = theme::makeFaint(theme::textLabel(this, theme::kSmallPixels));
  label->setObjectName(QStringLiteral("dropoff_label"));
  label->setWordWrap(false);
  owner.bindText(label, book_text::kDropOff);
  column->addWidget(combo_);
  column->addWidget(label);
  connect(combo_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index < 0) return;
    const std::string id = combo_->itemData(index).toString().toStdString();
    if (id.empty()) return;
    selected_ = id;
    if (onChange_) onChange_(id);
  });
  // The names follow the language.
  owner.onRebuild(this, [this](const AppLocalizations&) {
    if (owner_.state().locale != shownLocale_) fill();
  });
}

void Dropoff::fill() {
  const QSignalBlocker quiet(combo_);
  const std::string& locale = owner_.state().locale;
  shownLocale_ = locale;
  combo_->clear();
  int current = -1;
  for (const City& c : cities()) {
    if (c.id == selected_) current = combo_->count();
    combo_->addItem(QString::fromUtf8(c.nameFor(locale).data(), static_cast<qsizetype>(c.nameFor(locale).size())),
                    QString::fromUtf8(c.id.data(), static_cast<qsizetype>(c.id.size())));
  }
  combo_->setCurrentIndex(current);
}

void Dropoff::select(const std::string& cityId) {
  if (cityId == selected_) return;
  selected_ = cityId;
  fill();
}

}  // namespace vora

#include "app/ui/book/dropoff.h"

#include <QComboBox>
#include <QPainter>
#include <QPolygonF>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <string_view>

#include "app/core/vora_state.h"
#include "app/market/market_config.h"
#include "app/ui/book/book_texts.h"
#include "app/ui/measure_memo.h"
#include "app/ui/screen.h"
#include "app/ui/theme.h"

namespace vora {

namespace {

// The drop-down with the app's chevron at its right end (the style sheet hides the platform's
// arrow).
class CityCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;

  // Sized by twelve letters, not by measuring all 25 names in both scripts.
  QSize sizeHint() const override {
    if (!hint_.isValid()) {
      QStyleOptionComboBox option;
      initStyleOption(&option);
      const QFontMetrics metrics = fontMetrics();
      const QSize text(metrics.horizontalAdvance(QLatin1Char('X')) * 12, metrics.height());
      hint_ = style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, this);
    }
    return hint_;
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  // As the drop-down paints itself, with the chevron, from a picture kept for its text, state and
  // size: its style-sheet box is drawn anew at each paint otherwise.
  void paintEvent(QPaintEvent*) override {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QString key = QStringLiteral("vora_dropoff_%1_%2_%3")
                            .arg(option.currentText, fontKey(font()))
                            .arg(static_cast<int>(option.state));
    QPainter(this).drawPixmap(0, 0, theme::keptPicture(key, *this, [&](QPainter& p) {
      p.setPen(palette().color(QPalette::Text));
      style()->drawComplexControl(QStyle::CC_ComboBox, &option, &p, this);
      style()->drawControl(QStyle::CE_ComboBoxLabel, &option, &p, this);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(theme::color(theme::kInkSecondary), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      const QPointF mid(width() - 20.0, height() / 2.0);
      p.drawPolyline(QPolygonF({mid + QPointF(-5, -2.5), mid + QPointF(0, 2.5), mid + QPointF(5, -2.5)}));
    }));
  }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) hint_ = QSize();
    QComboBox::changeEvent(event);
  }

 private:
  mutable QSize hint_;
};

}  // namespace

Dropoff::Dropoff(Screen& owner, std::string selected, std::function<void(const std::string&)> onChange,
                 QWidget* parent)
    : QWidget(parent), owner_(owner), selected_(std::move(selected)), onChange_(std::move(onChange)) {
  // The caption under the drop-down is painted here, in the room kept below it.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  combo_ = new CityCombo(this);
  // Its look is a rule of the application's style sheet, and its font the application's: a style
  // sheet or font of its own, or a size policy, would make the combo build its pop-up list (nine
  // widgets) as the screen opens rather than when it first pops up.
  combo_->setObjectName(QStringLiteral("dropoff"));
  combo_->setMaxVisibleItems(12);
  column->addWidget(combo_);
  connect(combo_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index < 0) return;
    const std::string id = combo_->itemData(index).toString().toStdString();
    if (id.empty()) return;
    selected_ = id;
    if (onChange_) onChange_(id);
  });
  // The names follow the language.
  owner.onRebuild(this, [this](const AppLocalizations& l) {
    if (owner_.state().locale != shownLocale_) fill();
    caption_ = l.text(book_text::kDropOff);
    combo_->setAccessibleName(caption_);
    // As tall as a label of the caption is: a script's glyphs may reach past the font's own lines.
    const int room = kCaptionGap + static_cast<int>(std::ceil(shapedCaption()->height));
    layout()->setContentsMargins(0, 0, 0, room);
    update();
  });
}

std::shared_ptr<const ShapedText> Dropoff::shapedCaption() const {
  static const QFont font = theme::appFont(theme::kSmallPixels);
  return shapedFor(*this, caption_, font);
}

void Dropoff::paintEvent(QPaintEvent*) {
  if (caption_.isEmpty()) return;
  // As a faint label in the caption's room would paint it.
  QPainter painter(this);
  painter.setPen(theme::color(theme::kInkSecondary));
  const int top = combo_->geometry().bottom() + 1 + kCaptionGap;
  shapedCaption()->draw(painter, QRect(0, top, width(), height() - top), Qt::AlignLeft | Qt::AlignVCenter);
}

void Dropoff::fill() {
  const QSignalBlocker quiet(combo_);
  const std::string& locale = owner_.state().locale;
  shownLocale_ = locale;
  combo_->clear();
  // The cities go in as one insertion: the drop-down takes each insertion as a change to answer.
  QList<QStandardItem*> rows;
  int current = -1;
  for (const City& c : cities()) {
    if (c.id == selected_) current = static_cast<int>(rows.size());
    const std::string_view name = c.nameFor(locale);
    auto* row = new QStandardItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    row->setData(QString::fromUtf8(c.id.data(), static_cast<qsizetype>(c.id.size())), Qt::UserRole);
    rows.append(row);
  }
  static_cast<QStandardItemModel*>(combo_->model())->invisibleRootItem()->appendRows(rows);
  combo_->setCurrentIndex(current);
}

void Dropoff::select(const std::string& cityId) {
  if (cityId == selected_) return;
  selected_ = cityId;
  fill();
}

bool Dropoff::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora

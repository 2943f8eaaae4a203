#include "app/ui/reply_mark_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "app/core/vora_state.h"
#include "app/market/reply_stats.h"
#include "app/ui/paragraph.h"
#include "app/ui/theme.h"

namespace vora {

namespace {
constexpr int kDot = 10;
constexpr int kGap = 6;
}  // namespace

ReplyMarkView::ReplyMarkView(const VoraState& state, std::string placeId, QWidget* parent)
    : QWidget(parent), state_(state), placeId_(std::move(placeId)) {
  setObjectName(QStringLiteral("reply_mark"));
  label_ = new Paragraph(this);
  label_->setWordWrap(false);
  theme::makeFaint(label_);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kDot + kGap, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(label_, 1);
  refresh();
}

void ReplyMarkView::refresh() {
  const ReplyMark mark =
      replyMark(state_.replySecondsFor(placeId_), state_.hoursFor(placeId_), state_.locale);
  dot_ = QColor(QString::fromUtf8(mark.dotColour.data(), static_cast<qsizetype>(mark.dotColour.size())));
  label_->setText(QString::fromStdString(mark.text));
  update();
}

QString ReplyMarkView::text() const { return label_->text(); }

void ReplyMarkView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(dot_);
  const int y = label_->geometry().center().y() - kDot / 2;
  p.drawEllipse(QRect(0, y, kDot, kDot));
}

}  // namespace vora

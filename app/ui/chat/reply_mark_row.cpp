/*
 * Shows the reply mark of the place under key_. On every text rebuild it reads that place's reply
 * seconds and hours from the state and has replyMark produce the text and the dot colour in the
 * current language. The colour is also stored as a widget property, which is where dotColour reads
 * it back from instead of parsing the style sheet.
 */
#include "app/ui/chat/reply_mark_row.h"

#include <QHBoxLayout>
#include <QLabel>

#include "app/core/vora_state.h"
#include "app/market/reply_stats.h"
#include "app/ui/screen.h"

namespace vora {

ReplyMarkRow::ReplyMarkRow(Screen& owner, std::string key, QWidget* parent)
    : QWidget(parent), owner_(owner), key_(std::move(key)) {
  setObjectName(QStringLiteral("reply_mark"));
  dot_ = new QWidget(this);
  dot_->setObjectName(QStringLiteral("reply_mark_dot"));
  dot_->setFixedSize(10, 10);
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("reply_mark_text"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(dot_, 0, Qt::AlignVCenter);
  row->addWidget(label_, 1);
  owner.onRebuild(this, [this](const AppLocalizations&) { refresh(); });
}

QString ReplyMarkRow::text() const { return label_->text(); }

QColor ReplyMarkRow::dotColour() const { return dot_->property("dotColour").value<QColor>(); }

void ReplyMarkRow::refresh() {
  const VoraState& state = owner_.state();
  const ReplyMark mark = replyMark(state.replySecondsFor(key_), state.hoursFor(key_),
                                   owner_.l10n().languageCode());
  // The mark's colour string is parsed by QColor; the style sheet then uses colour.name(), which
  // is the #rrggbb form.
  const QColor colour(QLatin1String(mark.dotColour.data(), static_cast<int>(mark.dotColour.size())));
  dot_->setProperty("dotColour", colour);
  // A radius of 5 on the fixed 10-by-10 dot draws it as a circle.
  dot_->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(colour.name()));
  label_->setText(QString::fromStdString(mark.text));
}

}  // namespace vora

/*
 * Builds a card with one row: a localized title and a bold value that can be selected. The value
 * is set directly, but the title holds a text key that retranslate turns into the current
 * language, so the title label stays empty until retranslate is first called.
 */
#include "app/ui/kit/stat.h"

#include <QHBoxLayout>
#include <QLabel>

#include "app/ui/theme.h"

namespace vora {

Stat::Stat(Text title, QString value, QWidget* parent) : QWidget(parent), title_(title) {
  theme::makeCard(this);
  titleLabel_ = new QLabel(this);
  titleLabel_->setObjectName(QStringLiteral("stat_title"));
  valueLabel_ = new QLabel(value, this);
  valueLabel_->setObjectName(QStringLiteral("stat_value"));
  valueLabel_->setFont(theme::appFont(theme::kBodyPixels, QFont::Bold));
  valueLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  valueLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(12);
  // The title takes the stretch, which pushes the value to the right edge.
  row->addWidget(titleLabel_, 1);
  row->addWidget(valueLabel_);
}

void Stat::setValue(const QString& value) { valueLabel_->setText(value); }

void Stat::retranslate(const AppLocalizations& l10n) { titleLabel_->setText(l10n.text(title_)); }

bool Stat::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora

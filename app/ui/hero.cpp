/*
 * Lays out a painted scene of fixed 150 px height that stretches across the width, with a
 * word-wrapped label 8 px below it. The label's text comes only from retranslate, looked up from
 * the stored text key.
 */
#include "app/ui/hero.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/ui/art/vora_art.h"
#include "app/ui/theme.h"

namespace vora {

Hero::Hero(VoraScene scene, Text text, QWidget* parent) : QWidget(parent), text_(text) {
  art_ = new VoraArt(scene, 16, this);
  art_->setFixedHeight(150);
  art_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("hero_text"));
  label_->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(art_);
  layout->addWidget(label_);
}

// Until the first call the label stays empty.
void Hero::retranslate(const AppLocalizations& l10n) { label_->setText(l10n.text(text_)); }

bool Hero::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora

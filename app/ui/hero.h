// A painted scene across the full width, 150 px high with rounded corners, then a text.
#pragma once

#include <QWidget>

#include "app/l10n/l10n.h"
#include "app/ui/art/anime_painter.h"

class QLabel;

namespace vora {

class VoraArt;

class Hero : public QWidget {
  Q_OBJECT

 public:
  Hero(VoraScene scene, Text text, QWidget* parent = nullptr);
  void retranslate(const AppLocalizations& l10n);
  VoraArt* art() const { return art_; }

 protected:
  bool event(QEvent* event) override;

 private:
  Text text_;
  VoraArt* art_;
  QLabel* label_;
};

}  // namespace vora

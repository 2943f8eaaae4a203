// The super rail: a row of six doors, each a painted scene over a label.
#pragma once

#include <QAbstractButton>
#include <QWidget>

#include "app/l10n/l10n.h"
#include "app/ui/art/anime_painter.h"
#include "app/ui/side_scroll.h"

class QLabel;

namespace vora {

class Screen;
class VoraArt;

// One door: 96 px wide, the scene 88 × 72 with corner radius 12, the label on one line.
class Door : public QAbstractButton {
  Q_OBJECT

 public:
  Door(VoraScene scene, Text label, QWidget* parent = nullptr);
  void retranslate(const AppLocalizations& l10n);
  VoraArt* art() const { return art_; }

  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  Text label_;
  VoraArt* art_;
};

class SuperRail : public SideScroll {
  Q_OBJECT

 public:
  explicit SuperRail(Screen& owner, QWidget* parent = nullptr);
  const QList<Door*>& doors() const { return doors_; }

 private:
  QList<Door*> doors_;
};

}  // namespace vora

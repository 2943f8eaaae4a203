// A card with one row: a title on the left and a bold value on the right.
#pragma once

#include <QWidget>

#include "app/l10n/l10n.h"

class QLabel;

namespace vora {

class Stat : public QWidget {
  Q_OBJECT

 public:
  Stat(Text title, QString value, QWidget* parent = nullptr);
  void setValue(const QString& value);
  void retranslate(const AppLocalizations& l10n);

 protected:
  bool event(QEvent* event) override;

 private:
  Text title_;
  QLabel* titleLabel_;
  QLabel* valueLabel_;
};

}  // namespace vora

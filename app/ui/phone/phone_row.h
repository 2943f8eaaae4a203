// One person to call on the phone page (a choice, a contact or a recent call): the name over a
// second line, tappable only when there is an address to call.
#pragma once

#include <QAbstractButton>

#include "app/ui/icons.h"

namespace vora {

class PhoneRow : public QAbstractButton {
  Q_OBJECT

 public:
  PhoneRow(Icon icon, QString title, QString detail, bool callable, QWidget* parent = nullptr);
  QString title() const { return title_; }
  QString detail() const { return detail_; }
  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  Icon icon_;
  QString title_;
  QString detail_;
};

}  // namespace vora

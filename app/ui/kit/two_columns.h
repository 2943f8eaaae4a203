// Two columns side by side (the main one three fifths, the side two) that fold into one
// column, the side column under the main one, while the window is narrower than a given width.
#pragma once

#include <QWidget>

#include "app/ui/theme.h"

class QBoxLayout;
class QVBoxLayout;

namespace vora {

class TwoColumns : public QWidget {
  Q_OBJECT

 public:
  explicit TwoColumns(QWidget* parent = nullptr, int foldBelow = theme::kWideWidth);

  QVBoxLayout* main() const { return main_; }
  QVBoxLayout* side() const { return side_; }
  bool folded() const { return folded_; }

 signals:
  // The columns folded into one, or unfolded.
  void foldedChanged(bool folded);

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fold(bool folded);

  int foldBelow_;
  QWidget* watchedWindow_ = nullptr;
  bool folded_ = false;
  QBoxLayout* row_;
  QVBoxLayout* main_;
  QVBoxLayout* side_;
};

}  // namespace vora

// A push button that paints itself from the theme's tokens, looking as the style sheet's push
// buttons look: filled, outlined, text only, or the accept colour. A screen opens with several
// buttons, and a style-sheet button is styled, measured and painted by rules each time; this one
// keeps its measurements and shaped text with the labels'. Readers meet a push button.
#pragma once

#include <QAbstractButton>

namespace vora::kit {

class Button : public QAbstractButton {
  Q_OBJECT

 public:
  enum class Look { filled, outline, text, accept };

  explicit Button(Look look = Look::filled, QWidget* parent = nullptr);
  explicit Button(QWidget* parent) : Button(Look::filled, parent) {}

  Look look() const { return look_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Space clicks; in a dialog, Return and Enter click the button with the focus too.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  Look look_;
};

}  // namespace vora::kit

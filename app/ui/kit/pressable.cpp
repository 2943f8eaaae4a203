#include "app/ui/kit/pressable.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QWidget>

namespace vora::kit {

namespace {

constexpr char kPressable[] = "vora_pressable";

class PressableAccessible final : public QAccessibleWidget {
 public:
  explicit PressableAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) {
    addControllingSignal(QStringLiteral("destroyed()"));
  }

  QString text(QAccessible::Text t) const override {
    QString s = QAccessibleWidget::text(t);
    if (t != QAccessible::Name || !s.isEmpty()) return s;
    QStringList parts;
    for (const QLabel* label : widget()->findChildren<QLabel*>()) {
      if (label->isVisibleTo(widget()) && !label->text().trimmed().isEmpty()) parts << label->text().trimmed();
    }
    return parts.join(QStringLiteral(" · "));
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    if (action != pressAction() || !widget()->isEnabled()) return;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(widget(), &press);
  }
};

QAccessibleInterface* pressableFactory(const QString&, QObject* object) {
  if (object && object->isWidgetType() && object->property(kPressable).toBool()) {
    return new PressableAccessible(static_cast<QWidget*>(object));
  }
  return nullptr;
}

}  // namespace

void makePressable(QWidget* widget) {
  static const bool installed = (QAccessible::installFactory(pressableFactory), true);
  (void)installed;
  widget->setProperty(kPressable, true);
}

}  // namespace vora::kit

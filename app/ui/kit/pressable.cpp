/*
 * Gives screen readers a custom view of widgets marked with a dynamic property. makePressable and
 * hideFromReaders set the property and install the factory once. When asked, the factory returns a
 * button view or a hidden graphic view, or null so that Qt's default view applies. A button view
 * with no name takes one from the texts of its visible labels.
 */
#include "app/ui/kit/pressable.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QWidget>

namespace vora::kit {

namespace {

constexpr char kPressable[] = "vora_pressable";  // the theme's style sheet outlines these with the focus
constexpr char kDecoration[] = "vora_decoration";

bool insideDecoration(const QWidget* w, const QWidget* top) {
  // Walks up from the label to, but not including, the pressable widget, so a mark on the
  // pressable itself does not count.
  for (; w && w != top; w = w->parentWidget()) {
    if (w->property(kDecoration).toBool()) return true;
  }
  return false;
}

class DecorationAccessible final : public QAccessibleWidget {
 public:
  explicit DecorationAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Graphic) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.invisible = true;
    s.focusable = false;
    return s;
  }
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
};

class PressableAccessible final : public QAccessibleWidget {
 public:
  explicit PressableAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) {
    addControllingSignal(QStringLiteral("destroyed()"));
  }

  QString text(QAccessible::Text t) const override {
    QString s = QAccessibleWidget::text(t);
    // Only an empty Name is filled in; a set accessible name and the other text roles pass through
    // unchanged.
    if (t != QAccessible::Name || !s.isEmpty()) return s;
    QStringList parts;
    for (const QLabel* label : widget()->findChildren<QLabel*>()) {
      if (label->isVisibleTo(widget()) && !insideDecoration(label, widget()) && !label->text().trimmed().isEmpty()) {
        parts << label->text().trimmed();
      }
    }
    return parts.join(QStringLiteral(" · "));
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    if (action != pressAction() || !widget()->isEnabled()) return;
    // The press arrives as a Return key event, so the widget's own key handling serves readers
    // too.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(widget(), &press);
  }
};

QAccessibleInterface* readersFactory(const QString&, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  auto* w = static_cast<QWidget*>(object);
  if (w->property(kPressable).toBool()) return new PressableAccessible(w);
  if (w->property(kDecoration).toBool()) return new DecorationAccessible(w);
  return nullptr;
}

void installFactory() {
  // The static's initializer runs only once, so the factory is added on the first call alone.
  static const bool installed = (QAccessible::installFactory(readersFactory), true);
  (void)installed;
}

}  // namespace

void makePressable(QWidget* widget) {
  installFactory();
  widget->setProperty(kPressable, true);
}

void hideFromReaders(QWidget* widget) {
  installFactory();
  widget->setProperty(kDecoration, true);
}

}  // namespace vora::kit

/*
 * Implements the navigation context and the screen base. AppContext::open asks the route table for
 * a new screen and pushes it on the navigator. link enables a button only when some maker serves
 * its route, and opens that route on each click. A Screen keeps a list of bindings. Each binding
 * runs once when added, and again on every rebuild whose changes the screen watches, unless its
 * owner object is gone. Each such rebuild then ends with the subclass's refresh().
 */
#include "app/ui/screen.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>

#include <algorithm>
#include <stdexcept>

#include "app/phone/phone_boot.h"

#include "app/ui/kit/reading_order.h"
#include "app/ui/navigator.h"

namespace vora {

void clearLayout(QLayout* layout) {
  // Always takes index 0, so the loop empties the layout front to back until takeAt returns null.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
}

Handset& AppContext::handset() const {
  // A context with no phone scope throws instead of returning a reference to nothing.
  if (!phone) throw std::logic_error("PhoneScope missing");
  return phone->handset();
}

AppContext::AppContext(VoraApp& app, PlatformRegistry& platform, Navigator& nav)
    : app(app), state(app.state()), platform(platform), nav(nav) {
  nav.follow(state);
}

bool AppContext::open(const Route& route) {
  Screen* screen = routes.make(*this, route);
  if (!screen) return false;
  nav.push(screen);
  return true;
}

void AppContext::link(QAbstractButton* button, Route route) {
  // The enabled state is decided once, here; a maker added to the table later does not enable the
  // button.
  button->setEnabled(routes.serves(route));
  QObject::connect(button, &QAbstractButton::clicked, button,
                   [this, route = std::move(route)] { open(route); });
}

Screen::Screen(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(&ctx) {
  setLocale(l10n().locale());
}

void Screen::rebuild(Changes what) {
  // Changes is a bit set: a rebuild for, say, messages alone is skipped by a screen that watches
  // only listings.
  if (!(what & watches_)) return;
  changes_ = what;
  const AppLocalizations& l = l10n();
  if (locale() != l.locale()) setLocale(l.locale());
  // QPointer turns null when its owner is destroyed, so bindings of deleted widgets are dropped
  // before any can run on a dangling widget.
  std::erase_if(bindings_, [](const Binding& b) { return b.owner.isNull(); });
  // A binding may delete widgets of later ones or add new ones (which ran when added); the
  // deque keeps the running one in place.
  const size_t count = bindings_.size();
  for (size_t i = 0; i < count; ++i) {
    if (!bindings_[i].owner.isNull()) bindings_[i].apply(l);
  }
  refresh();
  // Reset after the rebuild so that a refresh() called outside one, as from a constructor, treats
  // everything as changed.
  changes_ = kAllChanges;
  ++rebuilds_;
}

bool Screen::focusNextPrevChild(bool next) {
  return kit::focusInReadingOrder(window(), next) || QWidget::focusNextPrevChild(next);
}

void Screen::onRebuild(QObject* owner, std::function<void(const AppLocalizations&)> apply) {
  // Runs at once so the widget shows its text before the first rebuild.
  apply(l10n());
  bindings_.push_back({owner, std::move(apply)});
}

void Screen::bindText(QLabel* label, Text t) {
  onRebuild(label, [label, t](const AppLocalizations& l) { label->setText(l.text(t)); });
}

void Screen::bindText(QAbstractButton* button, Text t) {
  onRebuild(button, [button, t](const AppLocalizations& l) { button->setText(l.text(t)); });
}

void Screen::bindToolTip(QWidget* widget, Text t) {
  onRebuild(widget, [widget, t](const AppLocalizations& l) {
    widget->setToolTip(l.text(t));
    auto* button = qobject_cast<QAbstractButton*>(widget);
    // A tooltip becomes the accessible name only when the widget shows no text of its own, such as
    // an icon-only button.
    const bool showsText = qobject_cast<QLabel*>(widget) || (button && !button->text().isEmpty());
    if (!showsText) widget->setAccessibleName(l.text(t));
  });
}

void Screen::bindPlaceholder(QLineEdit* field, Text t) {
  onRebuild(field, [field, t](const AppLocalizations& l) {
    field->setPlaceholderText(l.text(t));
    field->setAccessibleName(l.text(t));
  });
}

}  // namespace vora

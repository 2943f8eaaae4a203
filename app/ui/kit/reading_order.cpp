#include "app/ui/kit/reading_order.h"

#include <QScrollArea>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace vora::kit {

namespace {

struct Stop {
  QWidget* widget;
  QRect place;
  int chain;  // position in the window's focus chain, to order equal places the same way each time
};

// Where `w` sits in `window` as laid out, read as if no list were scrolled: a list's content
// moves by its scroll offset, so that offset is left out.
QRect placeIn(const QWidget* w, const QWidget* window) {
  QPoint at;
  for (const QWidget* p = w; p && p != window; p = p->parentWidget()) {
    const QWidget* viewport = p->parentWidget();
    const auto* area = viewport ? qobject_cast<const QScrollArea*>(viewport->parentWidget()) : nullptr;
    if (!area || area->widget() != p) at += p->pos();
  }
  return {at, w->size()};
}

bool takesTab(const QWidget* w, const QWidget* window) {
  return w->window() == window && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() &&
         w->isEnabled() && w->isVisibleTo(window);
}

// Two controls are on one row when each one's middle is within the other's height: a button
// beside a taller field is, a button under it is not.
bool oneRow(const QRect& a, const QRect& b) {
  const int aMiddle = a.center().y();
  const int bMiddle = b.center().y();
  return aMiddle >= b.top() && aMiddle <= b.bottom() && bMiddle >= a.top() && bMiddle <= a.bottom();
}

// The controls of `window` in reading order, with `also` among them wherever it sits (a
// control with the focus that was just hidden or disabled still has its place).
QList<QWidget*> ordered(QWidget* window, QWidget* also) {
  std::vector<Stop> stops;
  int chain = 0;
  for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
    if (w == also || takesTab(w, window)) stops.push_back({w, placeIn(w, window), chain});
    ++chain;
  }
  std::sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) {
    if (a.place.top() != b.place.top()) return a.place.top() < b.place.top();
    return a.chain < b.chain;
  });
  QList<QWidget*> order;
  order.reserve(static_cast<qsizetype>(stops.size()));
  for (auto row = stops.begin(); row != stops.end();) {
    auto end = std::find_if(row + 1, stops.end(), [&](const Stop& s) { return !oneRow(row->place, s.place); });
    std::sort(row, end, [](const Stop& a, const Stop& b) {
      if (a.place.left() != b.place.left()) return a.place.left() < b.place.left();
      return a.chain < b.chain;
    });
    for (auto s = row; s != end; ++s) order.push_back(s->widget);
    row = end;
  }
  return order;
}

}  // namespace

QList<QWidget*> readingOrder(QWidget* window) { return ordered(window, nullptr); }

bool focusInReadingOrder(QWidget* window, bool next) {
  QWidget* current = window->focusWidget();
  if (current && !window->isAncestorOf(current)) current = nullptr;
  QList<QWidget*> order = ordered(window, current);
  const qsizetype at = current ? order.indexOf(current) : -1;
  const bool currentStops = current && takesTab(current, window);
  if (at >= 0 && !currentStops) order.removeAt(at);
  if (order.isEmpty()) return false;
  // From a control that no longer takes the focus, the next one is the one now in its place.
  qsizetype to;
  if (at < 0) to = next ? 0 : order.size() - 1;
  else if (currentStops) to = (at + (next ? 1 : order.size() - 1)) % order.size();
  else to = (next ? at : at + order.size() - 1) % order.size();
  QWidget* target = order[to];
  target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  for (QWidget* p = target->parentWidget(); p && p != window; p = p->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(target);
  }
  return true;
}

}  // namespace vora::kit

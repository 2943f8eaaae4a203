/*
 * A chat message list. TalkListModel holds one position per row and asks its callback for each
 * bubble's text and side whenever they are read. TalkListView is a scroll area whose scroll value
 * is the row drawn at the bottom; each paint lays bubbles out upwards from that row using cached
 * per-row heights and records where each row landed. Model resets and insertions go through
 * rowsChanged, which resizes the height cache, the scroll range and the set of row interfaces. For
 * screen readers, a factory installed once per process gives the view a list interface whose
 * children are per-row interfaces, registered on demand and kept by row index.
 */
#include "app/ui/chat/talk_list.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <algorithm>

#include "app/ui/theme.h"

namespace vora {

namespace {
// All sizes are pixels: text is padded kPadX by kPadY inside a bubble, bubbles are kGap apart and
// kMargin from the viewport's edges, and corners are rounded by kRadius.
constexpr int kPadX = 12;
constexpr int kPadY = 8;
constexpr int kGap = 6;
constexpr int kMargin = 12;
constexpr int kRadius = 14;

// One row as readers see it: a list item named by its bubble's text.
class TalkRowAccessible final : public QAccessibleInterface {
 public:
  // The view is held through a QPointer, so an interface that outlives the view reports itself
  // invalid instead of touching a dead widget.
  TalkRowAccessible(TalkListView* view, int row) : view_(view), row_(row) {}

  int row() const { return row_; }
  // row_ never changes; once the list shrinks to row_ rows or fewer, the interface turns invalid.
  bool isValid() const override { return view_ && row_ < view_->rowCount(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    // Only the name is given: the bubble's display text.
    return t == QAccessible::Name && isValid() ? view_->rowText(row_) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = view_->rowRect(row_);
    // Rows missing from the last paint report an empty rect. Painted ones are mapped from viewport
    // coordinates to screen coordinates.
    return r.isEmpty() ? QRect() : QRect(view_->viewport()->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.readOnly = true;
    if (!isValid() || !view_->isVisible()) s.invisible = true;
    // Offscreen means the row was not placed in the last paint.
    if (!isValid() || view_->rowRect(row_).isEmpty()) s.offscreen = true;
    return s;
  }

 private:
  QPointer<TalkListView> view_;
  int row_;
};

// The list itself: its children are the rows (the viewport and the scroll bar are left out).
class TalkListAccessible final : public QAccessibleWidget {
 public:
  explicit TalkListAccessible(TalkListView* view) : QAccessibleWidget(view, QAccessible::List) {}

  int childCount() const override { return view()->rowCount(); }
  QAccessibleInterface* child(int index) const override {
    return index >= 0 && index < childCount() ? view()->rowInterface(index) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* row = dynamic_cast<const TalkRowAccessible*>(child);
    // Accepts only a row interface whose parent is this list's interface; anything else gives -1.
    return row && row->isValid() && row->parent() == this ? row->row() : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // The screen point is mapped into the viewport and every row is checked. Only rows placed in
    // the last paint have rects, so only visible rows can be hit.
    const QPoint at = view()->viewport()->mapFromGlobal(QPoint(x, y));
    for (int r = 0; r < childCount(); ++r) {
      if (view()->rowRect(r).contains(at)) return view()->rowInterface(r);
    }
    return nullptr;
  }

 private:
  TalkListView* view() const { return static_cast<TalkListView*>(widget()); }
};

QAccessibleInterface* talkListFactory(const QString& className, QObject* object) {
  if (className == QLatin1String(TalkListView::staticMetaObject.className()) && object &&
      object->isWidgetType()) {
    return new TalkListAccessible(static_cast<TalkListView*>(object));
  }
  return nullptr;
}

}  // namespace

TalkListModel::TalkListModel(BubbleOf bubbleOf, QObject* parent)
    : QAbstractListModel(parent), bubbleOf_(std::move(bubbleOf)) {}

void TalkListModel::setRows(std::vector<size_t> positions, bool textsChanged, size_t prepended) {
  // Three cases. (1) Older rows prepended: the old rows, each shifted by prepended, equal the tail
  // of the new list. For example, rows {0,1,2}, prepended 2, new {0,1,2,3,4}: the tail {2,3,4}
  // matches, so rows 0 and 1 are inserted at the top. (2) The old rows are a prefix of a longer
  // list: rows are inserted at the end. (3) Otherwise, any difference resets the model.
  const int kept = static_cast<int>(rows_.size());
  if (prepended > 0 && positions.size() > rows_.size() &&
      std::equal(rows_.begin(), rows_.end(), positions.end() - kept,
                 [prepended](size_t was, size_t now) { return was + prepended == now; })) {
    beginInsertRows({}, 0, static_cast<int>(positions.size()) - kept - 1);
    rows_ = std::move(positions);
    endInsertRows();
    // After a prepend, the rows kept from before sit at the bottom, so the text change is reported
    // for the last kept rows.
    if (textsChanged && kept > 0) emit dataChanged(index(rowCount() - kept), index(rowCount() - 1));
    return;
  }
  const bool grows = prepended == 0 && positions.size() > rows_.size() &&
                     std::equal(rows_.begin(), rows_.end(), positions.begin());
  if (grows) {
    beginInsertRows({}, kept, static_cast<int>(positions.size()) - 1);
    rows_ = std::move(positions);
    endInsertRows();
  } else if (positions != rows_) {
    beginResetModel();
    rows_ = std::move(positions);
    endResetModel();
    // A reset already makes views reread everything, so no dataChanged follows it.
    return;
  }
  // Reached when rows were added at the end or nothing changed; the old rows keep indexes 0 to
  // kept-1.
  if (textsChanged && kept > 0) emit dataChanged(index(0), index(kept - 1));
}

int TalkListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant TalkListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  if (role != Qt::DisplayRole && role != kOwnRole) return {};
  // The callback is asked on every data call; nothing is cached in the model.
  const Bubble b = bubbleOf_(rows_[static_cast<size_t>(index.row())]);
  return role == kOwnRole ? QVariant(b.own) : QVariant(b.text);
}

TalkListView::TalkListView(QWidget* parent) : QAbstractScrollArea(parent) {
  // The comma expression makes the static's initialisation install the factory, once per process,
  // when the first view is built.
  static const bool factoryInstalled = (QAccessible::installFactory(talkListFactory), true);
  (void)factoryInstalled;
  setObjectName(QStringLiteral("talk_list"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  // One scroll step is one row, since the scroll value counts rows.
  verticalScrollBar()->setSingleStep(1);
  // Moving the bottom row repaints the whole viewport, because every paint lays the rows out again
  // from that row.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), [this] { viewport()->update(); });
}

// Passing 0 deletes every row interface this view registered.
TalkListView::~TalkListView() { forgetRowInterfaces(0); }

void TalkListView::setModel(QAbstractItemModel* model) {
  model_ = model;
  connect(model, &QAbstractItemModel::modelReset, this, [this] {
    rowsChanged(true);
    QAccessibleEvent reorder(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reorder);
  });
  connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
    const int added = last - first + 1;
    // first == 0 with earlier rows present means older lines were put on top. Adding the count
    // keeps the same message at the bottom: value 9 with 5 rows inserted becomes 14.
    if (first == 0 && model_->rowCount() > added) {
      // Older lines put on top: the rows on screen stay where they are.
      const int shown = verticalScrollBar()->value();
      rowsChanged(false);
      verticalScrollBar()->setValue(shown + added);
      return;
    }
    // atNewest is evaluated before rowsChanged alters the range, so it asks whether the user was
    // at the newest line before the insert.
    rowsChanged(atNewest());
    announceRows(first, last);
  });
  connect(model, &QAbstractItemModel::dataChanged, this, [this] {
    // Any text change may change a row's wrapped height, so all cached heights are dropped.
    forgetHeights();
    viewport()->update();
  });
  rowsChanged(true);
}

// The scroll bar counts rows: its value is the row shown at the bottom of the list.
bool TalkListView::atNewest() const {
  // With no rows, the range is 0 to 0 and the value is 0, so an empty list counts as at the newest
  // line.
  return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void TalkListView::rowsChanged(bool keepNewest) {
  const int n = model_ ? model_->rowCount() : 0;
  // -1 marks a height not yet measured. Row interfaces at index n and above are deleted; lower
  // ones stay, since they are keyed by index.
  heights_.assign(static_cast<size_t>(n), -1);
  forgetRowInterfaces(n);
  QScrollBar* bar = verticalScrollBar();
  const int old = bar->value();
  bar->setRange(0, std::max(0, n - 1));
  bar->setPageStep(5);
  // keepNewest jumps to the last row; otherwise the old bottom row is kept, clamped into the new
  // range.
  bar->setValue(keepNewest ? bar->maximum() : std::min(old, bar->maximum()));
  viewport()->update();
}

void TalkListView::forgetHeights() { std::fill(heights_.begin(), heights_.end(), -1); }

int TalkListView::rowCount() const { return model_ ? model_->rowCount() : 0; }

QString TalkListView::rowText(int row) const {
  return model_ ? model_->index(row, 0).data(Qt::DisplayRole).toString() : QString();
}

QRect TalkListView::rowRect(int row) const {
  const auto it = placed_.find(row);
  return it == placed_.end() ? QRect() : it->second;
}

QAccessibleInterface* TalkListView::rowInterface(int row) const {
  if (const auto it = rowIds_.find(row); it != rowIds_.end()) {
    // A cached id whose interface has since been deleted gives null here, and a new interface
    // replaces it under the same row.
    if (QAccessibleInterface* known = QAccessible::accessibleInterface(it->second)) return known;
  }
  auto* made = new TalkRowAccessible(const_cast<TalkListView*>(this), row);
  rowIds_[row] = QAccessible::registerAccessibleInterface(made);
  return made;
}

void TalkListView::forgetRowInterfaces(int count) {
  // lower_bound(count) starts at the first row index of count or more, so only rows beyond the new
  // end are dropped.
  for (auto it = rowIds_.lower_bound(count); it != rowIds_.end(); it = rowIds_.erase(it)) {
    QAccessible::deleteAccessibleInterface(it->second);
  }
}

// A new line is told to readers as a new item of the list.
void TalkListView::announceRows(int first, int last) {
  for (int r = first; r <= last; ++r) {
    // Fetching each row's interface here also registers it, if it was not registered yet.
    QAccessibleEvent created(rowInterface(r), QAccessible::ObjectCreated);
    QAccessible::updateAccessibility(&created);
  }
}

int TalkListView::measuredRows() const {
  return static_cast<int>(std::count_if(heights_.begin(), heights_.end(), [](int h) { return h >= 0; }));
}

int TalkListView::bubbleWidthLimit() const {
  // Example: a 400-pixel viewport gives 300 - 24 = 276 pixels for text. Very narrow views never go
  // below 80.
  return std::max(80, viewport()->width() * 3 / 4 - 2 * kPadX);
}

QRect TalkListView::textRect(const QString& text) const {
  // The 100000-pixel height keeps long wrapped messages from being clipped while they are
  // measured.
  return fontMetrics().boundingRect(QRect(0, 0, bubbleWidthLimit(), 100000),
                                    Qt::TextWordWrap | Qt::AlignLeft, text);
}

int TalkListView::heightOf(int row) const {
  // The height is taken by reference, so a measurement is written straight into the cache.
  int& h = heights_[static_cast<size_t>(row)];
  if (h < 0) {
    const QString text = model_->index(row, 0).data(Qt::DisplayRole).toString();
    h = textRect(text).height() + 2 * kPadY;
  }
  return h;
}

void TalkListView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A new width changes how text wraps, so every cached height goes stale.
  forgetHeights();
}

void TalkListView::paintEvent(QPaintEvent*) {
  ++paints_;
  // Cleared on every paint, so rowRect only knows the rows of the latest paint; an empty model
  // leaves it empty.
  placed_.clear();
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  const int n = model_ ? model_->rowCount() : 0;
  if (n == 0) return;
  const int viewH = viewport()->height();
  const int last = std::clamp(verticalScrollBar()->value(), 0, n - 1);

  // Rows from the one at the bottom upwards, until the view is full.
  std::vector<std::pair<int, int>> placed;  // row, top
  // Example: view height 500 with 60-pixel rows. y starts at 488; the bottom row's top is 428, y
  // drops to 422, and the next row's top is 362. The topmost placed row may stick out above the
  // view.
  int y = viewH - kMargin;
  int row = last;
  for (; row >= 0 && y > 0; --row) {
    y -= heightOf(row);
    placed.emplace_back(row, y);
    y -= kGap;
  }
  // Told after the paint, so a handler that adds older rows does not change the list under it.
  if (row < 0) QMetaObject::invokeMethod(this, &TalkListView::oldestShown, Qt::QueuedConnection);
  // The oldest rows do not fill the view: show them from the top instead.
  if (row < 0 && y > kMargin) {
    // y ends one gap above row 0's top, so this shift moves that top to kMargin. Example: one
    // 60-pixel row in a 500-pixel view has top 428 and y 422; the shift is 422 - 12 + 6 = 416, and
    // the top becomes 12.
    const int shift = y - kMargin + kGap;
    for (auto& [r, top] : placed) top -= shift;
  }

  const QColor primary = theme::color(theme::kPrimary);
  const QColor ink = theme::color(theme::kInk);
  const QColor border = theme::color(theme::kCardBorder);
  for (const auto& [r, top] : placed) {
    const QModelIndex index = model_->index(r, 0);
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool own = index.data(TalkListModel::kOwnRole).toBool();
    const QRect t = textRect(text);
    const int w = t.width() + 2 * kPadX;
    // The user's own bubbles sit against the right margin, all others against the left.
    const int x = own ? viewport()->width() - kMargin - w : kMargin;
    const QRect bubble(x, top, w, heightOf(r));
    // Stored clipped to the viewport, so a partly hidden top row reports only its visible part.
    placed_[r] = bubble.intersected(viewport()->rect());
    QPainterPath path;
    // The half-pixel inset keeps the one-pixel border of others' bubbles inside the bubble rect.
    path.addRoundedRect(QRectF(bubble).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    p.setPen(own ? Qt::NoPen : QPen(border, 1));
    p.setBrush(own ? primary : theme::color(theme::kCard));
    p.drawPath(path);
    p.setPen(own ? theme::color(theme::kOnPrimary) : ink);
    p.drawText(bubble.adjusted(kPadX, kPadY, -kPadX, -kPadY), Qt::TextWordWrap | Qt::AlignLeft, text);
  }
  if (!paintedRows_) {
    paintedRows_ = true;
    // Sent once per view, from a zero timer, so it arrives after this paint has finished.
    QTimer::singleShot(0, this, &TalkListView::firstPainted);
  }
}

}  // namespace vora

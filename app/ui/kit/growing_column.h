// A column of rows made as they come near the view. A long list (a country's kitchens, a menu of
// hundreds of dishes) opens with the rows that show above the window's bottom edge and makes the next
// ones as the view nears its end, so opening it or narrowing it costs a screenful, not the whole
// list.
//
// A short list that should be whole soon after it opens (a screen's offers) can instead make the
// rest of its rows right after the column first paints: the first frame costs what fits, and
// the others are there before anyone can scroll to them.
//
// Rows are named by a key. A row once made is kept, hidden while its key is not listed, and
// shown again when it is: a search that narrows and widens the list makes no row twice.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace vora::kit {

class GrowingColumn : public QWidget {
  Q_OBJECT

 public:
  // Makes the row of `key` with `parent` as its parent (so it is not moved once made).
  using Maker = std::function<QWidget*(const std::string& key, QWidget* parent)>;
  // Rows made each time the view nears the end; at first, rows until they fill the window.
  static constexpr size_t kStep = 12;

  // `rowHeight` is about how tall a row is: a list given while the column shows starts with the
  // window's height of rows.
  GrowingColumn(Maker make, int rowHeight, int spacing, QWidget* parent = nullptr);

  // Lists the rows of `keys`, in that order.
  void setKeys(std::vector<std::string> keys);
  // Forgets every row made so far (their texts changed); the listed ones are made again.
  void dropRows();
  // Forgets every row made so far and lists the rows of `keys`.
  void renew(std::vector<std::string> keys);
  // Makes rows up to `count` of the listed keys (all of them by default).
  void growTo(size_t count = SIZE_MAX);
  // Makes every listed row right after each first paint of a new list, not as the view scrolls.
  void completeAfterPainting() { completeAfterPainting_ = true; }

  const std::vector<std::string>& keys() const { return keys_; }
  // The rows made for the listed keys, top to bottom.
  std::vector<QWidget*> shownRows() const;
  // Every row made and not dropped, listed or not.
  const std::unordered_map<std::string, QWidget*>& madeRows() const { return rows_; }

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* rowOf(const std::string& key);
  void place();
  void followScrolling();
  void growNearEnd();
  // Makes the rows that, after the first, show above the window's bottom edge.
  void fillWindow();

  Maker make_;
  int rowHeight_;
  QVBoxLayout* layout_;
  std::vector<std::string> keys_;
  size_t reach_ = 0;  // how many of the listed keys have rows; 0 until the first screenful
  bool completeAfterPainting_ = false;
  bool completing_ = false;  // the rest of the list is on its way
  bool filled_ = true;       // the rows reach the window's bottom, or a first fill is to come
  std::unordered_map<std::string, QWidget*> rows_;
  std::vector<QWidget*> placed_;
  QPointer<QScrollArea> scroll_;
};

}  // namespace vora::kit

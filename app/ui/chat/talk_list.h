// The message list of a chat: a model of the shown messages (one row per bubble, its text and
// whether it is the user's own) and a view that measures and paints only the rows on screen, so
// a room with a long history opens as fast as an empty one.
#pragma once

#include <QAbstractListModel>
#include <QAbstractScrollArea>

#include <QAccessible>

#include <functional>
#include <map>
#include <vector>

namespace vora {

class TalkListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  static constexpr int kOwnRole = Qt::UserRole + 1;

  // Text and side of the message at a position of the state's message list.
  struct Bubble {
    QString text;
    bool own = false;
  };
  using BubbleOf = std::function<Bubble(size_t position)>;

  explicit TalkListModel(BubbleOf bubbleOf, QObject* parent = nullptr);

  // The positions shown, oldest first. Rows added at the end, or at the front after `prepended`
  // older messages were put before the ones shown, are inserted (the view keeps its place); any
  // other change resets. The rows kept are read again only when `textsChanged`.
  void setRows(std::vector<size_t> positions, bool textsChanged, size_t prepended = 0);
  const std::vector<size_t>& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  BubbleOf bubbleOf_;
  std::vector<size_t> rows_;
};

class TalkListView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TalkListView(QWidget* parent = nullptr);
  ~TalkListView() override;

  void setModel(QAbstractItemModel* model);
  // How many rows have been measured, and how often the list was painted.
  int measuredRows() const;
  int paints() const { return paints_; }
  bool paintedRows() const { return paintedRows_; }
  bool atNewest() const;

  // Readers see the list as a list of its rows, each named by its bubble's text.
  int rowCount() const;
  QString rowText(int row) const;
  // Where the row was last painted, in viewport coordinates; empty when it is off screen.
  QRect rowRect(int row) const;
  // The reader's interface of one row (made on first need, kept while the row exists).
  QAccessibleInterface* rowInterface(int row) const;

 signals:
  // After the first paint with rows.
  void firstPainted();
  // After a paint that showed the oldest row.
  void oldestShown();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int heightOf(int row) const;
  QRect textRect(const QString& text) const;
  int bubbleWidthLimit() const;
  void rowsChanged(bool keepNewest);
  void forgetHeights();
  // Drops the readers' interfaces of rows past `count`.
  void forgetRowInterfaces(int count);
  void announceRows(int first, int last);

  QAbstractItemModel* model_ = nullptr;
  mutable std::vector<int> heights_;  // -1 until measured
  std::map<int, QRect> placed_;  // rows painted last, and where
  mutable std::map<int, QAccessible::Id> rowIds_;
  int paints_ = 0;
  bool paintedRows_ = false;
};

}  // namespace vora

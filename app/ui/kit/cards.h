// Cards and the lines that go in them.
#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace vora::kit {

// A new card holding a vertical layout with these margins and spacing; on `ground` when that is
// known to lie under it (see theme::makeCard).
QWidget* card(QWidget* parent, QMargins margins = {18, 16, 18, 16}, int spacing = 6,
              std::optional<QRgb> ground = std::nullopt);
// The layout of a card made by card().
QVBoxLayout* cardLayout(QWidget* card);

// A section's title: 17 px, bold.
QLabel* sectionTitle(QWidget* parent);

// A card of rows, with a hairline between each two unless the rows draw their own ground.
class ListCard : public QWidget {
  Q_OBJECT

 public:
  enum class Between { rule, nothing };
  explicit ListCard(QWidget* parent = nullptr, Between between = Between::rule);

  void addRow(QWidget* row);
  // Removes every row.
  void clear();
  int rowCount() const { return rows_; }

 protected:
  bool event(QEvent* event) override;

 private:
  Between between_;
  QVBoxLayout* column_;
  int rows_ = 0;
};

}  // namespace vora::kit

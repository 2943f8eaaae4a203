// A screen with a title bar and a vertically scrolling list of items: centred, at most 720 px
// wide unless told otherwise, 16 px of padding at the sides, 8 at the top and 32 at the bottom.
#pragma once

#include <optional>

#include "app/ui/screen.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace vora {

class Page : public Screen {
  Q_OBJECT

 public:
  Page(AppContext& ctx, Text title, QWidget* parent = nullptr, int maxWidth = 720);

  void setTitle(Text title);
  // A title that is data, already in the language shown (a kitchen's name, a phone number).
  void setTitleText(const QString& title);
  // Appends an item to the list.
  void addItem(QWidget* item);
  QVBoxLayout* list() const { return list_; }

 protected:
  // Subclasses that override refresh() call this one too.
  void refresh() override;

 private:
  std::optional<Text> title_;
  QLabel* titleLabel_;
  QToolButton* back_;
  QVBoxLayout* list_;
};

}  // namespace vora

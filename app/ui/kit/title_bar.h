// The bar at the top of every page: a back button (shown when there is a screen to go back to),
// the title, and the page's own icon buttons at the right.
#pragma once

#include <QWidget>

#include <optional>

#include "app/l10n/l10n.h"
#include "app/ui/icons.h"

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace vora {

class Screen;

class TitleBar : public QWidget {
  Q_OBJECT

 public:
  // Binds its texts to `owner`; the back button pops the owner's stack.
  explicit TitleBar(Screen& owner, QWidget* parent = nullptr);

  void setTitle(Text title);
  // A title that is data, already in the language shown (a kitchen's name, a phone number).
  void setTitleText(const QString& title);
  // Appends an ink icon button named `objectName` at the right, with a bound tool tip.
  QToolButton* addAction(Icon icon, const char* objectName, Text toolTip);

  // Sets the title again in the language in effect and shows the back button when the owner
  // is not the bottom of its stack.
  void refresh();

  QLabel* titleLabel() const { return title_; }

 private:
  Screen& owner_;
  std::optional<Text> titleText_;
  QLabel* title_;
  QToolButton* back_;
  QHBoxLayout* row_;
};

}  // namespace vora

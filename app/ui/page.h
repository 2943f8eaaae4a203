// A screen with the title bar over a body. The usual body is a vertically scrolling list of
// items: centred, at most 720 px wide unless told otherwise, 16 px of padding at the sides, 8 at
// the top and 32 at the bottom. A page that lays out its own body (the chat) asks for `OwnBody`
// and fills `body()`.
#pragma once

#include "app/ui/kit/title_bar.h"
#include "app/ui/screen.h"
#include "app/ui/theme.h"

class QVBoxLayout;

namespace vora {

class Page : public Screen {
  Q_OBJECT

 public:
  struct OwnBody {};

  Page(AppContext& ctx, Text title, QWidget* parent = nullptr, int maxWidth = theme::kPageWidth);
  Page(AppContext& ctx, Text title, OwnBody, QWidget* parent = nullptr);

  void setTitle(Text title) { bar_->setTitle(title); }
  // A title that is data, already in the language shown (a kitchen's name, a phone number).
  void setTitleText(const QString& title) { bar_->setTitleText(title); }
  TitleBar* titleBar() const { return bar_; }

  // Appends an item to the list.
  void addItem(QWidget* item);
  // The scrolling list; null on a page with its own body.
  QVBoxLayout* list() const { return list_; }
  // The widget the list's items belong to. An item made with it as parent is not moved, and so
  // not styled a second time, when it is added.
  QWidget* itemParent() const;
  // Everything under the title bar.
  QVBoxLayout* body() const { return body_; }

 protected:
  // Subclasses that override refresh() call this one too.
  void refresh() override;

 private:
  TitleBar* bar_;
  QVBoxLayout* body_;
  QVBoxLayout* list_ = nullptr;
};

}  // namespace vora

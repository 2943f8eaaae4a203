// A screen on the navigation stack. The stack rebuilds the screen on top after the state's
// notifications, when they changed something the screen watches: bound texts are set again in
// the language in effect, then refresh() brings the rest up to date. Screens update their
// widgets in place, so a field being edited keeps its text and the focus.
#pragma once

#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/l10n/l10n.h"
#include "app/ui/app_context.h"

class QAbstractButton;
class QLabel;
class QLayout;
class QLineEdit;

namespace vora {

// Text of the state (names, numbers) for a widget.
inline QString qs(const std::string& s) { return QString::fromStdString(s); }

// Takes every item out of `layout`; its widgets are hidden at once and deleted on the next turn
// of the event loop.
void clearLayout(QLayout* layout);

class Screen : public QWidget {
  Q_OBJECT

 public:
  explicit Screen(AppContext& ctx, QWidget* parent = nullptr);

  // Brings the screen up to date after `what` changed; nothing when it watches none of it.
  void rebuild(Changes what = kAllChanges);
  // How many rebuilds the screen has had.
  int rebuilds() const { return rebuilds_; }
  // The state changes the screen shows (everything unless it says less).
  Changes watches() const { return watches_; }

  AppContext& ctx() const { return *ctx_; }
  VoraState& state() const { return ctx_->state; }
  const AppLocalizations& l10n() const { return ctx_->l10n(); }
  QString text(const Text& t) const { return l10n().text(t); }

  // Shows `t` on the widget now and after every rebuild.
  void bindText(QLabel* label, Text t);
  void bindText(QAbstractButton* button, Text t);
  void bindToolTip(QWidget* widget, Text t);
  void bindPlaceholder(QLineEdit* field, Text t);
  // Runs `apply` now and after every rebuild while `owner` exists.
  void onRebuild(QObject* owner, std::function<void(const AppLocalizations&)> apply);

 protected:
  virtual void refresh() {}
  // Tab and Shift+Tab follow the layout (kit/reading_order.h).
  bool focusNextPrevChild(bool next) override;
  // Rebuild only for these changes. The language and the end of the restore are always watched.
  void watch(Changes what) { watches_ = what | Change::locale | Change::loaded; }
  // What the rebuild under way is for; read inside refresh().
  Changes changes() const { return changes_; }

 private:
  struct Binding {
    QPointer<QObject> owner;
    std::function<void(const AppLocalizations&)> apply;
  };

  AppContext* ctx_;
  std::deque<Binding> bindings_;
  int rebuilds_ = 0;
  Changes watches_ = kAllChanges;
  Changes changes_ = kAllChanges;
};

}  // namespace vora

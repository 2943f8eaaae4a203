#include "app/ui/front_gate.h"

#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/l10n/shell_texts.h"
#include "app/ui/home_screen.h"
#include "app/ui/spinner.h"

namespace vora {

FrontGate::FrontGate(AppContext& ctx, QWidget* parent) : Screen(ctx, parent) {
  setObjectName(QStringLiteral("front_gate"));
  setProperty("page", true);
  setAttribute(Qt::WA_StyledBackground);

  waitingPage_ = new QWidget(this);
  waitingPage_->setObjectName(QStringLiteral("front_gate_waiting"));
  spinner_ = new Spinner(waitingPage_);
  spinner_->setObjectName(QStringLiteral("front_gate_progress"));
  onRebuild(spinner_, [s = spinner_](const AppLocalizations& l) {
    s->setAccessibleName(l.text(shell_text::kLoading));
  });
  auto* centre = new QVBoxLayout(waitingPage_);
  centre->addWidget(spinner_, 0, Qt::AlignCenter);

  pages_ = new QStackedLayout(this);
  pages_->addWidget(waitingPage_);
}

bool FrontGate::waiting() const { return pages_->currentWidget() == waitingPage_; }

void FrontGate::refresh() {
  if (!state().loaded) return;
  if (!content_) {
    content_ = new HomeScreen(ctx(), this);
    pages_->addWidget(content_);
    pages_->setCurrentWidget(content_);
    pages_->removeWidget(waitingPage_);
    waitingPage_->deleteLater();
    waitingPage_ = nullptr;
    spinner_ = nullptr;
  }
  content_->rebuild();
}

}  // namespace vora

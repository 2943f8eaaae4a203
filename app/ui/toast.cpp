/*
 * Keeps one reusable notice per top-level window: the first call makes a "toast" label as a direct
 * child of the window, styled dark and rounded, with a single-shot timer child that hides it.
 * Later calls find that same label, swap its text, place it again near the bottom and restart the
 * timer. The label and timer live on with the window.
 */
#include "app/ui/toast.h"

#include <QLabel>
#include <QTimer>

#include "app/ui/theme.h"

namespace vora {

namespace {
constexpr int kShowMs = 2500;
constexpr int kBottomGap = 28;
}  // namespace

void showToast(QWidget* near, const QString& text) {
  QWidget* window = near->window();
  // Direct children only, so a widget named "toast" deeper inside the window is never taken for
  // the notice.
  auto* toast = window->findChild<QLabel*>(QStringLiteral("toast"), Qt::FindDirectChildrenOnly);
  if (!toast) {
    toast = new QLabel(window);
    toast->setObjectName(QStringLiteral("toast"));
    toast->setAlignment(Qt::AlignCenter);
    toast->setFont(theme::appFont(theme::kBodyPixels, QFont::Medium));
    toast->setStyleSheet(QStringLiteral("QLabel#toast { color: %1; background: %2;"
                                        "border-radius: 10px; padding: 10px 18px; }")
                             .arg(theme::css(theme::kOnBanner), theme::css(theme::kBanner)));
    // Clicks pass through the notice to the controls underneath it.
    toast->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* timer = new QTimer(toast);
    timer->setObjectName(QStringLiteral("toast_timer"));
    timer->setSingleShot(true);
    // The timer is the label's child, so it goes with the label and is found again by name below.
    QObject::connect(timer, &QTimer::timeout, toast, &QLabel::hide);
  }
  toast->setText(text);
  // The size must be known before moving, because the position is worked out from it.
  toast->adjustSize();
  // For an 800 by 600 window and a 200 by 40 notice: x = (800 - 200) / 2 = 300 and y = 600 - 40 -
  // 28 = 532.
  toast->move((window->width() - toast->width()) / 2,
              window->height() - toast->height() - kBottomGap);
  toast->raise();
  toast->show();
  // start() on a running timer restarts it, so a replacing text gets the full 2.5 seconds.
  toast->findChild<QTimer*>(QStringLiteral("toast_timer"))->start(kShowMs);
}

}  // namespace vora

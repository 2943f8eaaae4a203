#include "host/main_window.h"

#include "app/ui/entry.h"

namespace vora {

MainWindow::MainWindow(PlatformRegistry& registry) {
  setWindowTitle(QStringLiteral("Vora"));
  setMinimumSize(400, 560);
  resize(kDesignedSize);
  // Installing the content must not move or resize the window.
  const QRect frame = geometry();
  content_ = voraEntry(registry, this);
  setCentralWidget(content_);
  setGeometry(frame);
}

}  // namespace vora

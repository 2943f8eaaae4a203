// The program's window: its designed frame, with the app's root view as its content.
#pragma once

#include <QMainWindow>

#include "app/platform/registry.h"

namespace vora {

class AppFrame;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr QSize kDesignedSize{1024, 720};

  explicit MainWindow(PlatformRegistry& registry);
  AppFrame* content() const { return content_; }

 private:
  AppFrame* content_;
};

}  // namespace vora

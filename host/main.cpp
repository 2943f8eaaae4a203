// vora: the desktop program. It registers the Linux plug-ins, opens the window with the app's
// root view and runs until the last window closes.
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>

#include "app/ui/app_frame.h"
#include "app/ui/qt_process.h"
#include "host/linux_plugins.h"
#include "host/main_window.h"
#include "host/quit_signals.h"

int main(int argc, char* argv[]) {
  vora::prepareApplication();
  QApplication qapp(argc, argv);
  QApplication::setApplicationName(QStringLiteral("vora"));
  QApplication::setApplicationVersion(QStringLiteral(VORA_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral(VORA_APP_ID));
  QApplication::setQuitOnLastWindowClosed(true);

  QCommandLineParser args;
  args.setApplicationDescription(QStringLiteral("Vora, the Khmer-first superapp."));
  args.addHelpOption();
  args.addVersionOption();
  const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                      QStringLiteral("Save a picture of the window to <file> once the state is loaded."),
                                      QStringLiteral("file"));
  const QCommandLineOption quitAfterLoad(QStringLiteral("quit-after-load"),
                                         QStringLiteral("Close the window once the state is loaded."));
  args.addOption(screenshot);
  args.addOption(quitAfterLoad);
  args.process(qapp);

  vora::PlatformRegistry registry;
  vora::registerLinuxPlugins(registry);
  vora::MainWindow window(registry);

  const QString picture = args.value(screenshot);
  const bool quit = args.isSet(quitAfterLoad);
  if (!picture.isEmpty() || quit) {
    QObject::connect(window.content(), &vora::AppFrame::loaded, &window, [&window, picture, quit] {
      // Let the loaded screen lay itself out and paint first.
      QTimer::singleShot(50, &window, [&window, picture, quit] {
        if (!picture.isEmpty() && !window.grab().save(picture)) {
          std::fprintf(stderr, "vora: could not write %s\n", qPrintable(picture));
        }
        if (quit) window.close();
      });
    });
  }

  // A signal closes the window as the user would, which writes the pending state.
  vora::QuitSignals quitSignals([&window] { window.close(); });

  window.show();
  return qapp.exec();
}

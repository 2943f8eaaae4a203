// The operator search of the mobile and internet screen: one keystroke in the search field to
// the 48 fixed-line rows shown or hidden and laid out again.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <memory>

#include "app/core/vora_state.h"
#include "app/ui/entry.h"
#include "app/ui/navigator.h"
#include "app/ui/qt_process.h"
#include "app/ui/routes.h"
#include "app/ui/screen.h"
#include "tests/support/fake_stores.h"

using namespace vora;

namespace {

struct Platform {
  Platform() {
    registry.add<PreferencesStore>(plugins::kPreferences, prefs);
    registry.add<SecretStore>(plugins::kSecrets, secrets);
  }
  std::shared_ptr<testing::MemoryStore> prefs = std::make_shared<testing::MemoryStore>();
  std::shared_ptr<testing::MemoryStore> secrets = std::make_shared<testing::MemoryStore>();
  PlatformRegistry registry;
};

void settle() {
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void key(QWidget* field, int code, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
  QCoreApplication::sendEvent(field, &press);
  QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
  QCoreApplication::sendEvent(field, &release);
}

// Types "angkor" and takes it back letter by letter: every keystroke changes which rows show.
void BM_OperatorSearchKeystroke(benchmark::State& st) {
  Platform platform;
  std::unique_ptr<AppFrame> frame(voraEntry(platform.registry));
  bool loaded = false;
  QObject::connect(frame.get(), &AppFrame::loaded, [&loaded] { loaded = true; });
  frame->resize(1280, 900);
  frame->show();
  while (!loaded) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  if (!frame->context().open(route::Link{})) {
    st.SkipWithError("no mobile and internet screen");
    return;
  }
  settle();
  auto* field = frame->navigator().top()->findChild<QLineEdit*>(QStringLiteral("fiber_search"));
  field->setFocus();
  const QString word = QStringLiteral("angkor");
  int at = 0;  // keystrokes into the cycle of typing the word and erasing it
  for (auto _ : st) {
    if (at < word.size()) {
      key(field, Qt::Key_A + (word[at].unicode() - 'a'), word.mid(at, 1));
    } else {
      key(field, Qt::Key_Backspace, QString());
    }
    at = (at + 1) % (2 * word.size());
    settle();
  }
  frame->app().dispose();
}
BENCHMARK(BM_OperatorSearchKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vora::prepareApplication();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

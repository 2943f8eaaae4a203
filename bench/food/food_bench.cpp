// The food screens at the size of a country: typing into the home screen's search with 1,000
// kitchens of 20 dishes each loaded, and opening a restaurant of 200 dishes beside opening an
// empty page on the same frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <deque>
#include <string>
#include <vector>

#include "app/core/vora_state.h"
#include "app/market/catalog.h"
#include "app/ui/app_frame.h"
#include "app/ui/entry.h"
#include "app/ui/food/restaurant_screen.h"
#include "app/ui/home_screen.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/qt_process.h"
#include "bench/support/frame_bench.h"

using namespace vora;
using bench::openToPaint;
using bench::PaintWatch;
using bench::Platform;
using bench::runUntil;

namespace {

// A made-up catalog around Phnom Penh whose names and dishes share words, so a search narrows
// the list step by step.
class BigCatalog {
 public:
  BigCatalog(int kitchenCount, int dishCount) {
    static const char* const kWords[] = {"curry", "noodle", "rice", "soup", "coffee", "grill", "amok", "salad"};
    static const char* const kWordsKm[] = {"សម្លរ", "គុយទាវ", "បាយ", "ស៊ុប", "កាហ្វេ", "អាំង", "អាម៉ុក", "ញាំ"};
    dishes_.resize(static_cast<size_t>(kitchenCount));
    for (int k = 0; k < kitchenCount; ++k) {
      std::vector<Dish>& menu = dishes_[static_cast<size_t>(k)];
      for (int d = 0; d < dishCount; ++d) {
        const int w = (k + d) % 8;
        const std::string n = std::to_string(k * dishCount + d);
        Dish dish;
        dish.id = keep("dish_" + n);
        dish.nameEn = keep(std::string(kWords[w]) + " " + n);
        dish.nameKm = keep(std::string(kWordsKm[w]) + " " + n);
        dish.descriptionEn = keep("House " + std::string(kWords[(w + 3) % 8]) + ", fresh every morning");
        dish.descriptionKm = keep(std::string(kWordsKm[(w + 3) % 8]) + " ស្រស់រៀងរាល់ព្រឹក");
        dish.priceUsd = 1.5 + 0.25 * (d % 9);
        menu.push_back(dish);
      }
      Kitchen kitchen;
      kitchen.id = keep("kitchen_" + std::to_string(k));
      kitchen.cityId = "phnom_penh";
      kitchen.nameEn = keep("Kitchen " + std::string(kWords[k % 8]) + " " + std::to_string(k));
      kitchen.nameKm = keep("ផ្ទះបាយ " + std::string(kWordsKm[k % 8]) + " " + std::to_string(k));
      kitchen.areaEn = "Daun Penh";
      kitchen.areaKm = "ដូនពេញ";
      kitchen.latitude = 11.55 + 0.0001 * (k % 100);
      kitchen.longitude = 104.91 + 0.0001 * (k / 100);
      kitchen.minutes = 15 + k % 20;
      kitchen.rating = 4.0 + 0.1 * (k % 10);
      kitchen.dishes = menu;
      kitchen.replySeconds = 300;
      kitchens_.push_back(kitchen);
    }
  }
  std::span<const Kitchen> kitchens() const { return kitchens_; }

 private:
  std::string_view keep(std::string s) { return texts_.emplace_back(std::move(s)); }
  std::deque<std::string> texts_;
  std::vector<std::vector<Dish>> dishes_;
  std::vector<Kitchen> kitchens_;
};

struct Frame {
  Frame() {
    frame.reset(voraEntry(platform.registry));
    frame->resize(1100, 760);
    QSignalSpy loaded(frame.get(), &AppFrame::loaded);
    frame->show();
    loaded.wait(10000);
  }
  Platform platform;
  std::unique_ptr<AppFrame> frame;
};

// Counts what a change on screen leads to: layouts redone and widgets painted, anywhere.
class Repaints : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint || e->type() == QEvent::LayoutRequest || e->type() == QEvent::UpdateRequest)
      ++count;
    return false;
  }
  int count = 0;
};

// Runs the event loop until `field` has painted and a pass of the loop found nothing more to lay
// out or paint: the list under it is then shown as it now is.
void settleAfterKey(QWidget* field) {
  PaintWatch typed;
  field->installEventFilter(&typed);
  Repaints work;
  qApp->installEventFilter(&work);
  int seen = -1;
  while (typed.paints == 0 || work.count != seen) {
    seen = work.count;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  qApp->removeEventFilter(&work);
  field->removeEventFilter(&typed);
}

// One key typed into the search (or taken back), until the kitchens under it are shown anew.
void BM_SearchKeystroke(benchmark::State& st) {
  Frame f;
  static const BigCatalog catalog(1000, 20);
  f.frame->app().state().setRadius(101);
  auto* home = new HomeScreen(
      f.frame->context(), []() -> QCoro::Task<std::span<const Kitchen>> { co_return catalog.kitchens(); },
      &f.frame->navigator());
  f.frame->navigator().push(home);
  runUntil([home] { return home->kitchens().phase() == KitchenList::Phase::loaded; });
  auto* search = home->findChild<QLineEdit*>(QStringLiteral("kitchen_search"));
  search->setFocus();
  settleAfterKey(search);
  const QString word = QStringLiteral("curry 12");
  int typed = 0;
  bool erasing = false;
  for (auto _ : st) {
    QElapsedTimer t;
    t.start();
    if (erasing)
      QTest::keyClick(search, Qt::Key_Backspace);
    else
      QTest::keyClick(search, word[typed].toLatin1());
    settleAfterKey(search);
    st.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    typed += erasing ? -1 : 1;
    if (typed == word.size()) erasing = true;
    if (typed == 0) erasing = false;
  }
}

void BM_RestaurantOpen(benchmark::State& st) {
  Frame f;
  static const BigCatalog catalog(1, 200);
  const Kitchen& kitchen = catalog.kitchens().front();
  AppContext& ctx = f.frame->context();
  Navigator* stack = &f.frame->navigator();
  // A plain page under the measured ones, so closing them shows nothing that works on showing
  // (the front room's chat joins its relay).
  stack->push(new Page(ctx, Text{"ទំព័រ", "Page"}, stack));
  // Once before measuring: the first screen of a kind pays for fonts and styles met first.
  openToPaint(*f.frame, [&] { return new RestaurantScreen(ctx, kitchen, stack); });
  double pageSeconds = 0;
  double openSeconds = 0;
  for (auto _ : st) {
    // Both made inside the stack, as the routes make them.
    pageSeconds += openToPaint(*f.frame, [&] { return new Page(ctx, Text{"ទំព័រ", "Page"}, stack); });
    const double open = openToPaint(*f.frame, [&] { return new RestaurantScreen(ctx, kitchen, stack); });
    openSeconds += open;
    st.SetIterationTime(open);
  }
  st.counters["empty_page_ms"] = benchmark::Counter(pageSeconds * 1000 / static_cast<double>(st.iterations()));
  st.counters["ratio"] = benchmark::Counter(openSeconds / pageSeconds);
}

}  // namespace

BENCHMARK(BM_SearchKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(64);
BENCHMARK(BM_RestaurantOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vora::prepareApplication();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

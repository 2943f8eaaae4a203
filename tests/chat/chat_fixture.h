// Chat screens of separate devices in one test process: each device has its own state, navigation
// stack and peer hub on loopback; the room relay is the real service when one is running.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/settings.h"
#include "app/core/vora_app.h"
#include "app/peer/iroh_hub.h"
#include "app/ui/app_context.h"
#include "app/ui/chat/talk_list.h"
#include "app/ui/chat/talk_screen.h"
#include "app/ui/navigator.h"
#include "tests/p2p/p2p_test_support.h"
#include "tests/ui/ui_support.h"

namespace vora::chattest {

using p2p::test::run;
using p2p::test::spin;
using p2p::test::spinUntil;
using vora::testing::named;

// One copy of the app: state, stack, hub and its chat screen once opened.
struct Device {
  explicit Device(std::string guest) {
    app.state().guestId = std::move(guest);
    app.state().locale = "en";
    app.state().loaded = true;
    nav.resize(480, 800);
  }
  ~Device() { close(); }

  // Opens the chat of `options.room` on this device and waits for its opening to end.
  TalkScreen& open(TalkScreen::Options options) {
    options.hub = hub;
    screen = new TalkScreen(ctx, std::move(options));
    QSignalSpy opened(&screen->room(), &TalkRoom::openEnded);
    nav.push(screen);
    nav.show();
    EXPECT_TRUE(opened.wait(15000)) << "the chat did not finish opening";
    return *screen;
  }
  void close() {
    if (!screen) return;
    nav.pop();
    delete screen;
    screen = nullptr;
  }

  VoraState& state() { return app.state(); }
  TalkRoom& room() { return screen->room(); }
  std::vector<ChatMessage> thread() { return state().thread(screen->room().options().room); }
  // The texts of the bubbles shown, oldest first.
  std::vector<std::string> bubbles() {
    std::vector<std::string> out;
    TalkListModel* m = screen->messages();
    for (int i = 0; i < m->rowCount(); ++i) out.push_back(m->index(i).data().toString().toStdString());
    return out;
  }
  template <class W = QWidget>
  W* widget(const char* name) { return named<W>(screen, name); }
  void type(const std::string& text) {
    widget<QLineEdit>("message_field")->setText(QString::fromStdString(text));
    widget<QPushButton>("send_button")->click();
  }
  std::string idText() const { return hub->endpointId().value_or(""); }
  std::string addrText() const { return hub->addressText().value_or(""); }

  testing::TestPlatform platform;
  VoraApp app{*platform.prefs, *platform.secrets};
  Navigator nav;
  AppContext ctx{app, platform.registry, nav};
  std::shared_ptr<IrohHub> hub = IrohHub::create({});
  TalkScreen* screen = nullptr;
};

// Points the service base URL at `url` for the life of the object.
class BaseUrl {
 public:
  explicit BaseUrl(const std::string& url) { qputenv("VORA_API_URL", QByteArray::fromStdString(url)); }
  ~BaseUrl() { qunsetenv("VORA_API_URL"); }
};

inline TalkScreen::Options roomOptions(std::string room) {
  TalkScreen::Options o;
  o.room = std::move(room);
  o.title = Text{"ជជែក", "Chat"};
  return o;
}

}  // namespace vora::chattest

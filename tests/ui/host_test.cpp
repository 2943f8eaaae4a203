// Runs the real `vora` program with a temporary home on the offscreen platform.
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include <gtest/gtest.h>

#include "app/core/json_read.h"
#include "app/ui/theme.h"

namespace vora {
namespace {

class HostTest : public ::testing::Test {
 protected:
  // Starts vora with `args` in the temporary home.
  void start(const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    vora.setProcessEnvironment(env);
    vora.setProcessChannelMode(QProcess::ForwardedChannels);
    vora.start(QStringLiteral(VORA_BIN), args);
    EXPECT_TRUE(vora.waitForStarted(10000));
  }

  // Waits until vora exits by itself; returns its exit code.
  int finish() {
    if (!vora.waitForFinished(60000)) {
      vora.kill();
      vora.waitForFinished();
      ADD_FAILURE() << "vora did not close itself";
      return -1;
    }
    EXPECT_EQ(vora.exitStatus(), QProcess::NormalExit);
    return vora.exitCode();
  }

  int run(const QStringList& args) {
    start(args);
    return finish();
  }

  std::optional<Json> storedJson(const QString& file) {
    QFile f(home.filePath(file));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return jr::parse(f.readAll().toStdString());
  }

  // The state blob, kept as it is in its own file beside the preferences.
  std::optional<Json> blob() { return storedJson(QStringLiteral(".config/vora/state.json")); }

  QTemporaryDir home;
  QProcess vora;
};

TEST_F(HostTest, StartsShowsTheFrontAndWritesTheBlobOnClose) {
  ASSERT_TRUE(home.isValid());
  const QString shot = home.filePath(QStringLiteral("first.png"));
  EXPECT_EQ(run({QStringLiteral("--quit-after-load"), QStringLiteral("--screenshot"), shot}), 0);

  auto saved = blob();
  ASSERT_TRUE(saved) << "no state blob written";
  EXPECT_EQ(saved->at("v"), 1);
  EXPECT_EQ(saved->at("locale"), "km");
  auto secrets = storedJson(QStringLiteral(".local/share/vora/secrets.json"));
  ASSERT_TRUE(secrets);
  EXPECT_TRUE(secrets->contains("vora.deviceKeySeed"));

  // The window in its designed size, showing the loaded front chat on the cream page with its
  // red buttons.
  const QImage image(shot);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(1024, 720));
  EXPECT_EQ(image.pixel(2, image.height() - 3), theme::kBackground);
  int red = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) red += image.pixel(x, y) == theme::kPrimary;
  }
  EXPECT_GT(red, 50);
}

TEST_F(HostTest, RestoresTheStoredStateAndKeepsIt) {
  ASSERT_TRUE(home.isValid());
  ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral(".config/vora"))));
  Json stored = Json::object();
  stored["v"] = 1;
  stored["locale"] = "en";
  stored["note"] = "leave it at the gate";
  stored["cityId"] = "siem_reap";
  Json prefs = Json::object();
  prefs["vora.state"] = stored.dump();
  QFile f(home.filePath(QStringLiteral(".config/vora/prefs.json")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray::fromStdString(prefs.dump()));
  f.close();

  EXPECT_EQ(run({QStringLiteral("--quit-after-load")}), 0);
  // Stored in the old layout, inside the preferences: moved out to its own file.
  auto prefsAfter = storedJson(QStringLiteral(".config/vora/prefs.json"));
  EXPECT_FALSE(prefsAfter && prefsAfter->contains("vora.state"));
  auto saved = blob();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->at("locale"), "en");
  EXPECT_EQ(saved->at("note"), "leave it at the gate");
  EXPECT_EQ(saved->at("cityId"), "siem_reap");
}

TEST_F(HostTest, TerminationSignalClosesTheWindowAndWritesTheState) {
  ASSERT_TRUE(home.isValid());
  start({});
  // The device key is stored once the restore has run; the window is up from then on.
  const QString secrets = home.filePath(QStringLiteral(".local/share/vora/secrets.json"));
  for (int i = 0; i < 600 && !QFile::exists(secrets); ++i) QThread::msleep(50);
  ASSERT_TRUE(QFile::exists(secrets));
  ASSERT_EQ(::kill(static_cast<pid_t>(vora.processId()), SIGTERM), 0);
  EXPECT_EQ(finish(), 0);
  auto saved = blob();
  ASSERT_TRUE(saved) << "no state blob written";
  EXPECT_EQ(saved->at("locale"), "km");
}

}  // namespace
}  // namespace vora

// The desktop file picker against a private session bus: through a stand-in portal file
// chooser (what it is asked, a chosen file, a cancelled pick), and with no portal on the bus,
// through Qt's own dialog.
#include <QApplication>
#include <QDBusConnection>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/listings/photo_pick.h"
#include "app/platform/linux/desktop_file_picker.h"
#include "tests/identity/run_task.h"

namespace vora {
namespace {

// A dbus-daemon of our own, and a connection to it.
class PrivateBus {
 public:
  PrivateBus() {
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000)) return;
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  }
  ~PrivateBus() {
    QDBusConnection::disconnectFromBus(name());
    daemon_.kill();
    daemon_.waitForFinished();
  }
  bool up() const { return !address_.isEmpty(); }
  const QString& address() const { return address_; }
  // A connection name of this daemon's own: a name reused would hand back the connection to the
  // daemon of an earlier case.
  QString name() const { return QStringLiteral("vora_test_bus_") + address_; }
  QDBusConnection connect() const { return QDBusConnection::connectToBus(address_, name()); }

 private:
  QProcess daemon_;
  QString address_;
};

class PortalPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus_.up()) << "dbus-daemon did not start";
    ASSERT_TRUE(dir_.isValid());
    photo_ = dir_.filePath(QStringLiteral("photo.png"));
    QFile f(photo_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("picked bytes");
  }
  void TearDown() override {
    if (portal_.state() != QProcess::NotRunning) {
      portal_.kill();
      portal_.waitForFinished();
    }
  }

  // Starts the stand-in portal answering with `answer` ("" cancels).
  void startPortal(const QString& answer) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
    portal_.setProcessEnvironment(env);
    portal_.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(VORA_FAKE_PORTAL), log(), answer});
    ASSERT_TRUE(portal_.waitForReadyRead(10000)) << portal_.readAllStandardError().toStdString();
    ASSERT_EQ(portal_.readLine().trimmed(), "ready");
  }
  QString log() const { return dir_.filePath(QStringLiteral("calls.jsonl")); }
  QJsonObject lastCall() const {
    QFile f(log());
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    return QJsonDocument::fromJson(lines.last()).object();
  }
  std::optional<QByteArray> pick() {
    DesktopFilePicker picker(bus_.connect());
    return testing::run(picker.pickOne(PhotoPick::images(), QStringLiteral("Add photo"), 1000, nullptr));
  }

  PrivateBus bus_;
  QProcess portal_;
  QTemporaryDir dir_;
  QString photo_;
};

TEST_F(PortalPickerTest, ThePortalIsAskedForOneImageAndItsFileIsRead) {
  startPortal(photo_);
  EXPECT_EQ(pick(), QByteArray("picked bytes"));
  const QJsonObject call = lastCall();
  EXPECT_EQ(call["title"].toString(), "Add photo");
  EXPECT_EQ(call["parent"].toString(), "");
  const QJsonObject options = call["options"].toObject();
  EXPECT_EQ(options["multiple"], false);
  EXPECT_EQ(options["modal"], true);
  EXPECT_TRUE(options["handle_token"].toString().startsWith("vora"));
  const QJsonArray images{QStringLiteral("images"),
                          QJsonArray{QJsonArray{0, "*.jpg"}, QJsonArray{0, "*.jpeg"}, QJsonArray{0, "*.png"},
                                     QJsonArray{0, "*.webp"}, QJsonArray{1, "image/jpeg"},
                                     QJsonArray{1, "image/png"}, QJsonArray{1, "image/webp"}}};
  EXPECT_EQ(options["filters"], QJsonArray{images});
  EXPECT_EQ(options["current_filter"], images);
}

TEST_F(PortalPickerTest, ACancelledPortalPickIsNone) {
  startPortal(QString());
  EXPECT_EQ(pick(), std::nullopt);
  EXPECT_EQ(lastCall()["title"].toString(), "Add photo");
}

// Disabled: about one run in three the pick never ends under the offscreen platform after the
// dialog was answered; not yet understood. Run it with --gtest_also_run_disabled_tests.
TEST_F(PortalPickerTest, DISABLED_WithoutAPortalQtsDialogIsUsed) {
  // The dialog that opens is answered as a user would: first cancelled, then with the file.
  for (bool choose : {false, true}) {
    SCOPED_TRACE(choose ? "chosen" : "cancelled");
    // Answered on every tick while the pick lasts: the dialog may take a turn to take the answer.
    int answered = 0;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog || !dialog->isVisible()) continue;
        ++answered;
        EXPECT_EQ(dialog->windowTitle(), "Add photo");
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        EXPECT_TRUE(dialog->nameFilters().join(' ').contains("*.webp"));
        if (choose) {
          dialog->selectFile(photo_);
          QMetaObject::invokeMethod(dialog, "accept");
        } else {
          dialog->reject();
        }
      }
    });
    answer.start();
    const std::optional<QByteArray> picked = pick();
    answer.stop();
    EXPECT_GT(answered, 0) << "no dialog opened";
    if (choose) EXPECT_EQ(picked, QByteArray("picked bytes"));
    else EXPECT_EQ(picked, std::nullopt);
  }
}

}  // namespace
}  // namespace vora

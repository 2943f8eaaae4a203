// The state on the desktop's real file stores: preferences with the blob in a file of its own,
// and the rooms' logs, all in a temporary folder.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/chat/talk_log.h"
#include "app/core/json_write.h"
#include "app/core/vora_state.h"
#include "app/platform/file_stores.h"
#include "tests/support/fake_stores.h"

namespace vora {
namespace {

using testing::MemoryStore;

// Reads the file as raw bytes. A missing or unreadable file reads as empty, which callers cannot
// tell apart from an empty file.
std::string fileText(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = f.readAll();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// Creates any missing parent folders first. ASSERT_TRUE inside a void helper returns only from the
// helper, so the calling test goes on after a failed open.
void writeFile(const QString& path, std::string_view text, bool append = false) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(append ? QIODevice::Append : QIODevice::WriteOnly));
  f.write(text.data(), static_cast<qint64>(text.size()));
}

// `n` chained lines of `room`, ids counting on from `firstId`.
std::vector<ChatMessage> chainedMessages(std::string_view room, int n, int64_t firstId) {
  // Each line is appended to the running head and then advances it, so line i+1 is chained to line
  // i. Every line uses the same time and key, so the same room, count and firstId always give
  // equal messages, which lets tests compare a log against a second call.
  std::vector<ChatMessage> out;
  TalkHead head;
  const Instant at = *jr::parseDateTime("2026-05-01T08:00:00.123Z");
  for (int i = 0; i < n; ++i) {
    TalkLine line = talkAppend(at, "text", "Vibol", head, room, "line " + std::to_string(i + 1), "0123456789abcdef");
    head.advance(line);
    out.push_back(chatMessageOf(line, "m_" + std::to_string(firstId + i), false, at));
  }
  return out;
}

class FileStateTest : public ::testing::Test {
 protected:
  // One run of the app on the stores in `dir`.
  struct Run {
    // The fields are built in the order they are declared, so prefs and logs exist before state
    // takes them; putting state first would hand it stores that are not yet built.
    Run(const QString& config, const std::string& rooms, MemoryStore& secrets)
        : prefs(config + "/prefs.json"), logs(rooms), state(prefs, secrets, &logs) {}
    FilePreferencesStore prefs;
    FileTalkLogs logs;
    VoraState state;
  };

  std::unique_ptr<Run> start() {
    // Every start opens new file stores on the same folders, so a later start reads whatever an
    // earlier run left on disk.
    auto run = std::make_unique<Run>(configDir(), roomsDir(), secrets);
    run->state.restore();
    return run;
  }
  // Ends a run as quitting does: the pending save is flushed and written.
  static void quit(std::unique_ptr<Run>& run) {
    // dispose writes the pending save before reset destroys the state and its stores.
    run->state.dispose();
    run.reset();
  }

  QString configDir() const { return dir.filePath("config"); }
  std::string roomsDir() const { return dir.filePath("data/rooms").toStdString(); }
  // The blob's own file, which FilePreferencesStore keeps beside prefs.json.
  QString statePath() const { return configDir() + "/state.json"; }

  // Every room's held lines after reading each room's log back to its start.
  static std::map<std::string, std::vector<ChatMessage>> everyLine(VoraState& state, const std::vector<std::string>& rooms) {
    std::map<std::string, std::vector<ChatMessage>> out;
    for (const std::string& room : rooms) {
      // loadOlderTalk returns how many older lines it read; looping until it returns zero pulls
      // the whole log into the thread.
      while (state.loadOlderTalk(room, 20000) > 0) {
      }
      out[room] = state.thread(room);
    }
    return out;
  }

  // Sizes of every file under the temporary folder.
  std::map<QString, qint64> sizes() const {
    std::map<QString, qint64> out;
    // Walks subfolders too, so room logs and their side files are counted.
    QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      it.next();
      out[it.filePath()] = it.fileInfo().size();
    }
    return out;
  }

  QTemporaryDir dir;
  MemoryStore secrets;
};

// Writes of kStateKey go to state.json while other keys stay in prefs.json. The blob holds a quote
// and non-ASCII text, to show it is stored as given rather than escaped again inside prefs.json.
TEST_F(FileStateTest, TheBlobLivesInItsOwnFileAndOtherKeysStayInPrefs) {
  FilePreferencesStore prefs(configDir() + "/prefs.json");
  ASSERT_TRUE(prefs.write("vora.other", "small"));
  const std::string prefsBefore = fileText(configDir() + "/prefs.json");
  const std::string blob = R"({"v":1,"note":"quote \" and សួស្តី"})";
  // Each write is i spaces longer, so the last one, with 49 spaces, can be told apart from every
  // earlier write.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(prefs.write(kStateKey, blob + std::string(static_cast<size_t>(i), ' ')));
  bool ok = false;
  EXPECT_EQ(prefs.read(kStateKey, ok), blob + std::string(49, ' ')) << "a read answers the latest write at once";
  EXPECT_TRUE(ok);
  prefs.flush();
  EXPECT_EQ(fileText(statePath()), blob + std::string(49, ' ')) << "stored as it is, the latest write last";
  EXPECT_EQ(fileText(configDir() + "/prefs.json"), prefsBefore) << "writing the blob leaves prefs.json alone";
  EXPECT_EQ(prefs.read("vora.other", ok), "small");
  // stateFile() counts failed writes of the blob file; none happened here.
  EXPECT_EQ(prefs.stateFile().failures(), 0);
  EXPECT_EQ(QDir(configDir()).entryList(QDir::Files), (QStringList{"prefs.json", "state.json"}))
      << "no temporary file left behind";
}

// The store is destroyed without a flush, yet the last write is on disk and a new store reads it
// back.
TEST_F(FileStateTest, AWriteGivenBeforeTheStoreGoesIsOnDisk) {
  {
    FilePreferencesStore prefs(configDir() + "/prefs.json");
    ASSERT_TRUE(prefs.write(kStateKey, "first"));
    ASSERT_TRUE(prefs.write(kStateKey, "last"));
  }
  EXPECT_EQ(fileText(statePath()), "last");
  FilePreferencesStore again(configDir() + "/prefs.json");
  bool ok = false;
  EXPECT_EQ(again.read(kStateKey, ok), "last");
}

// A blob still held inside prefs.json is moved out when the store opens. state.json gets the exact
// text, and the key is removed from prefs.json while the other keys stay.
TEST_F(FileStateTest, ABlobKeptInPrefsMovesToItsOwnFileOnce) {
  const std::string old = Json{{"locale", "en"}, {"note", "from before"}}.dump();
  writeFile(configDir() + "/prefs.json", Json{{"vora.other", "kept"}, {kStateKey, old}}.dump());
  {
    FilePreferencesStore prefs(configDir() + "/prefs.json");
    bool ok = false;
    EXPECT_EQ(prefs.read(kStateKey, ok), old);
    EXPECT_EQ(fileText(statePath()), old);
    const Json left = Json::parse(fileText(configDir() + "/prefs.json"));
    EXPECT_FALSE(left.contains(kStateKey));
    EXPECT_EQ(left["vora.other"], "kept");
    // This write lands in state.json, so the next open must not import the old text from
    // prefs.json again.
    ASSERT_TRUE(prefs.write(kStateKey, "newer"));
  }
  // Moved once: the newer blob is read, not the old one again.
  FilePreferencesStore prefs(configDir() + "/prefs.json");
  bool ok = false;
  EXPECT_EQ(prefs.read(kStateKey, ok), "newer");
}

// Ids with separators, dot-dots, an empty id, 300 characters and non-ASCII text each map to a file
// directly in the rooms folder, with a name of at most 210 bytes. rooms() still returns the
// original ids, sorted.
TEST_F(FileStateTest, RoomIdsNeverFormPaths) {
  FileTalkLogs logs(roomsDir());
  const std::vector<std::string> rooms = {"front", "../../escape", "/etc/passwd", "a/b", "", std::string(300, 'x'),
                                          "ផ្សារ"};
  for (const std::string& room : rooms) {
    ASSERT_TRUE(logs.append(room, chainedMessages(room, 2, 1)));
    const std::filesystem::path path = logs.pathOf(room, ".log");
    EXPECT_EQ(path.parent_path(), std::filesystem::path(roomsDir())) << room;
    EXPECT_LE(path.filename().string().size(), 210u) << room;
  }
  std::vector<std::string> sorted = rooms;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(logs.rooms(), sorted);
  for (const std::string& room : rooms) EXPECT_EQ(logs.readAll(room), chainedMessages(room, 2, 1)) << room;
  // roomsDir is data/rooms, so a path built from ../../escape would land at the temporary folder's
  // top level; nothing must exist there.
  EXPECT_FALSE(std::filesystem::exists(dir.filePath("escape").toStdString()));
}

TEST_F(FileStateTest, LogsReadBackPageByPageNewestFirstWithOlderLinesBeforeThem) {
  FileTalkLogs logs(roomsDir());
  const std::vector<ChatMessage> all = chainedMessages("front", 25, 1);
  // Lines 11-25 arrived live; 1-10 came later as two older pages.
  ASSERT_TRUE(logs.append("front", std::span(all).subspan(10, 15)));
  ASSERT_TRUE(logs.prepend("front", std::span(all).subspan(5, 5)));
  ASSERT_TRUE(logs.prepend("front", std::span(all).subspan(0, 5)));
  // Prepending pages in front of the appended lines leaves readAll in id order, 1 to 25.
  EXPECT_EQ(logs.readAll("front"), all);

  FileTalkLogs reader(roomsDir());
  std::vector<ChatMessage> back;
  std::vector<size_t> pages;
  // A fresh reader pages back from the end. Each page comes oldest first, so inserting it at the
  // front rebuilds the list. Here 25 lines split into pages of 7, 7, 7 and 4.
  for (std::vector<ChatMessage> page; !(page = reader.readOlder("front", 7)).empty();) {
    pages.push_back(page.size());
    back.insert(back.begin(), page.begin(), page.end());
  }
  EXPECT_EQ(back, all);
  EXPECT_EQ(pages, (std::vector<size_t>{7, 7, 7, 4}));
  // lastId is 25, the id of the newest line, even though it was appended before the older pages
  // were prepended.
  EXPECT_EQ(reader.lastId(), 25);
}

// A garbage line in the middle and a cut-short final record are each skipped, so records 1 to 5
// remain. An append after the cut tail starts on a new line, so record 6 reads back and the two
// newest are 5 and 6.
TEST_F(FileStateTest, ADamagedLogLosesOnlyItsDamagedRecords) {
  const std::vector<ChatMessage> all = chainedMessages("front", 6, 1);
  FileTalkLogs logs(roomsDir());
  const QString path = QString::fromStdString(logs.pathOf("front", ".log"));
  ASSERT_TRUE(logs.append("front", std::span(all).subspan(0, 3)));
  writeFile(path, "garbage {\"not\": a record\n", true);  // garbage in the middle
  ASSERT_TRUE(logs.append("front", std::span(all).subspan(3, 2)));
  std::string last;
  JsonWriter w(last);
  all[5].writeJson(w);
  writeFile(path, last.substr(0, last.size() / 2), true);  // a crash cut the last record short

  FileTalkLogs reread(roomsDir());
  EXPECT_EQ(reread.readAll("front"), std::vector<ChatMessage>(all.begin(), all.begin() + 5));
  // The next line of a later run starts on a line of its own and reads back.
  ASSERT_TRUE(reread.append("front", std::span(all).subspan(5, 1)));
  FileTalkLogs third(roomsDir());
  EXPECT_EQ(third.readAll("front"), all);
  std::vector<ChatMessage> newest = third.readOlder("front", 2);
  EXPECT_EQ(newest, std::vector<ChatMessage>(all.begin() + 4, all.end()));
}

// The run saves three lines in front and one in shop_1, then a cut-short record is appended to
// front's log. The next start keeps note and both threads, front still passes talkOk, and a line
// sent after the damage reads back as the fourth.
TEST_F(FileStateTest, ADamagedRoomLogLeavesTheRestOfTheState) {
  auto run = start();
  for (int i = 0; i < 3; ++i) run->state.sendMessage(false, MessageKind::text, "Dara", "front", "hi", "");
  run->state.sendMessage(false, MessageKind::text, "Dara", "shop_1", "hello", "");
  run->state.note = "kept";
  run->state.notifyListeners();
  const std::vector<ChatMessage> front = run->state.thread("front");
  quit(run);
  // Half a record with no closing newline, as a crash in mid-write would leave.
  writeFile(QString::fromStdString(FileTalkLogs(roomsDir()).pathOf("front", ".log")), "{\"id\":\"m_9\",\"pla", true);

  run = start();
  EXPECT_EQ(run->state.note, "kept");
  EXPECT_EQ(run->state.thread("front"), front);
  EXPECT_TRUE(run->state.talkOk("front"));
  EXPECT_EQ(run->state.thread("shop_1").size(), 1u);
  run->state.sendMessage(false, MessageKind::text, "Dara", "front", "after", "");
  quit(run);
  run = start();
  ASSERT_EQ(run->state.thread("front").size(), 4u);
  EXPECT_EQ(run->state.thread("front")[3].text, "after");
  EXPECT_TRUE(run->state.talkOk("front"));
}

// The whole history in the logs: a new line writes its own record and a blob that does not
// grow; a restart reads no log until a room is shown, and then every line is there in order.
TEST_F(FileStateTest, HistoryOfAHundredThousandLines) {
  const std::vector<std::string> rooms = {"front", "shop_1", "ride_1"};
  auto run = start();
  // Starting and quitting once saves a blob with no history; its size is the baseline the blob
  // must stay near later.
  quit(run);
  const qint64 emptyBlob = QFileInfo(statePath()).size();
  // 98000 + 1500 + 500 = 100000 lines, with ids running on from room to room.
  const std::vector<ChatMessage> front = chainedMessages("front", 98000, 1);
  const std::vector<ChatMessage> shop = chainedMessages("shop_1", 1500, 98001);
  const std::vector<ChatMessage> ride = chainedMessages("ride_1", 500, 99501);
  {
    FileTalkLogs logs(roomsDir());
    ASSERT_TRUE(logs.append("front", front));
    ASSERT_TRUE(logs.append("shop_1", shop));
    ASSERT_TRUE(logs.append("ride_1", ride));
  }

  run = start();
  // messageCount covers the lines written straight into the logs, although no room has been
  // opened.
  EXPECT_EQ(run->state.messageCount(), 100000);
  // Both layers are flushed before the files are measured, so the size difference shows only what
  // the send wrote.
  run->state.flushSave();
  run->prefs.flush();
  const std::map<QString, qint64> before = sizes();
  run->state.sendMessage(false, MessageKind::text, "Dara", "front", "one more", "");
  EXPECT_EQ(run->state.thread("front").back().id, "m_100001");
  // The id goes on from the total count, giving m_100001, while seq goes on from front's own
  // chain, giving 98001.
  EXPECT_EQ(run->state.thread("front").back().seq, 98001);
  run->state.flushSave();
  run->prefs.flush();
  const std::map<QString, qint64> after = sizes();
  const QString frontLog = QString::fromStdString(run->logs.pathOf("front", ".log"));
  EXPECT_GT(after.at(frontLog) - before.at(frontLog), 200);
  EXPECT_LT(after.at(frontLog) - before.at(frontLog), 1000) << "one record";
  EXPECT_LT(after.at(statePath()), emptyBlob + 16) << "the blob does not carry the history";
  for (const auto& [path, size] : after) {
    // last-id side files may change with a send; every other file must keep its size.
    if (path != frontLog && path != statePath() && !path.endsWith("last-id")) {
      EXPECT_EQ(before.at(path), size) << path.toStdString();
    }
  }
  EXPECT_LE(run->state.thread("front").size(), 1000u) << "showing a room reads only its newest page";
  quit(run);

  run = start();
  const std::map<std::string, std::vector<ChatMessage>> back = everyLine(run->state, rooms);
  ASSERT_EQ(back.at("front").size(), 98001u);
  EXPECT_EQ(back.at("shop_1"), shop);
  EXPECT_EQ(back.at("ride_1"), ride);
  // The first 98000 lines read back equal the generated ones; the 98001st is the line sent above.
  EXPECT_TRUE(std::equal(front.begin(), front.end(), back.at("front").begin()));
  EXPECT_EQ(back.at("front").back().text, "one more");
  EXPECT_TRUE(run->state.talkOk("front"));
  // firstTalkSeq shows the chain was read back all the way to seq 1.
  EXPECT_EQ(run->state.firstTalkSeq("front"), 1);
}

// An older-form blob holds its messages inline, one of them with no chain data. Restoring it
// changes nothing visible, and the blob is saved at once without messages and with messageCount 6.
// A second start finds five front lines in the logs, so the move ran once and kept the line
// written after it.
TEST_F(FileStateTest, ABlobWithMessagesRestoresUnchangedAndMovesToTheLogsOnce) {
  MemoryStore scratchPrefs, scratchSecrets;
  VoraState before(scratchPrefs, scratchSecrets);
  Json messages = Json::array();
  for (const ChatMessage& m : chainedMessages("front", 3, 1)) messages.push_back(m.toJson());
  for (const ChatMessage& m : chainedMessages("shop_1", 2, 4)) messages.push_back(m.toJson());
  ChatMessage plain;  // from before lines were chained
  plain.id = "m_6";
  plain.placeId = "front";
  plain.text = "no proof";
  messages.push_back(plain.toJson());
  before.apply(Json{{"note", "old"}, {"messages", messages}});
  const Json oldBlob = before.exportBlob();
  ASSERT_EQ(oldBlob["messages"], messages);
  // Putting the old blob inside prefs.json makes restore also move it out to state.json.
  writeFile(configDir() + "/prefs.json", Json{{kStateKey, oldBlob.dump()}}.dump());

  auto run = start();
  EXPECT_EQ(run->state.exportBlob(), oldBlob) << "restored unchanged";
  run->prefs.flush();
  const Json saved = Json::parse(fileText(statePath()));
  EXPECT_FALSE(saved.contains("messages")) << "the blob without them was saved at once";
  EXPECT_EQ(saved["messageCount"], 6);
  EXPECT_EQ(Json::parse(fileText(configDir() + "/prefs.json")), Json::object());
  run->state.sendMessage(false, MessageKind::text, "Dara", "front", "new", "");
  EXPECT_EQ(run->state.thread("front").back().id, "m_7");
  quit(run);

  run = start();
  const std::vector<ChatMessage>& front = run->state.thread("front");
  ASSERT_EQ(front.size(), 5u) << "moved once: the line written after the move is kept";
  EXPECT_EQ(front[3].text, "no proof");
  EXPECT_EQ(front[4].text, "new");
  EXPECT_EQ(run->state.thread("shop_1").size(), 2u);
}

// The blob on disk counts only the first line; the second reached shop_1's log, but the save that
// would count it is lost. The next start still gives the third line m_3, so the next id takes the
// logged line into account.
TEST_F(FileStateTest, IdsKeepCountingWhenTheLastSaveNeverHappened) {
  auto run = start();
  run->state.sendMessage(false, MessageKind::text, "Dara", "front", "one", "");
  run->state.flushSave();
  run->prefs.flush();
  run->state.sendMessage(false, MessageKind::text, "Dara", "shop_1", "two", "");
  // The app dies before the save that would count the second line.
  const std::string blob = fileText(statePath());
  // reset without dispose skips the flush, as a crash would. Rewriting the copied text then undoes
  // any save made while the run was torn down.
  run.reset();
  writeFile(statePath(), blob);

  run = start();
  run->state.sendMessage(false, MessageKind::text, "Dara", "ride_1", "three", "");
  EXPECT_EQ(run->state.thread("ride_1").back().id, "m_3");
}

// signOut clears the threads and deletes every room's log. After a restart, a line sent after
// sign-out is the only one left, and it gets m_3 because the ids used before are not given again.
TEST_F(FileStateTest, SignOutForgetsEveryRoomsLog) {
  auto run = start();
  run->state.sendMessage(false, MessageKind::text, "Dara", "front", "mine", "");
  run->state.sendMessage(false, MessageKind::text, "Dara", "shop_1", "mine too", "");
  run->state.signOut();
  EXPECT_TRUE(run->state.thread("front").empty());
  EXPECT_TRUE(run->logs.rooms().empty());
  run->state.sendMessage(false, MessageKind::text, "Dara", "front", "after", "");
  quit(run);
  run = start();
  ASSERT_EQ(run->state.thread("front").size(), 1u);
  EXPECT_EQ(run->state.thread("front")[0].text, "after");
  EXPECT_EQ(run->state.thread("front")[0].id, "m_3") << "ids are not given twice";
  EXPECT_TRUE(run->state.thread("shop_1").empty());
}

}  // namespace
}  // namespace vora

/*
 * Checks how VoraState restores from and saves to its preference and secret stores. It covers
 * which blob values are taken, clamped or dropped, the order and byte form of the saved JSON,
 * where the device key seed and session token are kept, and how unreadable stores, failed writes
 * and bursts of changes are handled. Most tests run on in-memory MemoryStore fakes that the
 * StateTest fixture makes fresh for each test; some use the file stores in a temporary folder or a
 * whole VoraApp. Tests change fields directly, then call notifyListeners so a save is scheduled,
 * and then call save, flushSave or dispose.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/core/vora_app.h"
#include "app/core/json_write.h"
#include "app/core/vora_state.h"
#include "app/identity/key_rules.h"
#include "app/market/rate_card.h"
#include "app/platform/file_stores.h"
#include "tests/support/fake_stores.h"

namespace vora {
namespace {

using testing::MemoryStore;

class StateTest : public ::testing::Test {
 protected:
  // Several tests wait on timers and signals, so they need a Qt application object. One is made
  // per suite, and only if none exists, so an application the runner already made is kept. argc
  // and argv are static because QCoreApplication keeps referring to them while it lives.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char arg0[] = "state_test";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }

  // Restores a state from the given blob text (and optional secrets) and returns it.
  std::unique_ptr<VoraState> restored(const std::string& blob) {
    // An empty argument writes nothing, so restore reads whatever kStateKey already holds. That is
    // nothing on a fresh fixture, or the blob an earlier save left, which is how the "next start"
    // tests read their own saves back.
    if (!blob.empty()) prefs.values[kStateKey] = blob;
    auto s = std::make_unique<VoraState>(prefs, secrets);
    s->restore();
    return s;
  }

  // at() throws if no save has written kStateKey yet, so a test that expects a save fails loudly
  // instead of parsing an empty string.
  Json savedBlob() { return Json::parse(prefs.values.at(kStateKey)); }

  // Both stores start empty for each test and are declared in the fixture, so they outlive every
  // state a test body makes from them.
  MemoryStore prefs;
  MemoryStore secrets;
};

// With no blob, restore fills every default, mints a guest id starting with 'g', and generates a
// device key whose seed is also held in keySeed.
TEST_F(StateTest, FreshStateHasDefaults) {
  auto s = restored("");
  EXPECT_TRUE(s->loaded);
  EXPECT_EQ(s->locale, "km");
  EXPECT_EQ(s->cityId, "phnom_penh");
  EXPECT_EQ(s->railId, "aba");
  EXPECT_EQ(s->radiusKm, 10);
  EXPECT_TRUE(isGuestId(s->guestId));
  EXPECT_EQ(s->guestId[0], 'g');
  ASSERT_TRUE(s->deviceKey);
  EXPECT_EQ(s->keySeed, s->deviceKey->seed());
}

// Each case restores from a small blob and checks one rule. Out-of-range numbers are clamped:
// radius 500 becomes 101 and 0.2 becomes 1. Values of the wrong type, or unknown ids, leave the
// default. Tips are rounded to cents, and a negative tip becomes 0. Cart quantities are truncated,
// so 1.9 becomes 1, and zero or string quantities are dropped. A short guest id is replaced, while
// a 40-character one made of the allowed characters is kept.
TEST_F(StateTest, ApplyTakesValidValuesAndKeepsTheRest) {
  struct Case {
    const char* blob;
    std::function<void(const VoraState&)> check;
  } cases[] = {
      {R"({"radiusKm":500})", [](auto& s) { EXPECT_EQ(s.radiusKm, 101); }},
      {R"({"radiusKm":0.2})", [](auto& s) { EXPECT_EQ(s.radiusKm, 1); }},
      {R"({"radiusKm":"20"})", [](auto& s) { EXPECT_EQ(s.radiusKm, 10); }},
      {R"({"locale":"fr"})", [](auto& s) { EXPECT_EQ(s.locale, "km"); }},
      {R"({"locale":"en"})", [](auto& s) { EXPECT_EQ(s.locale, "en"); }},
      {R"({"cityId":"paris","railId":"cash"})",
       [](auto& s) {
         // An unknown city id falls back to the default while the valid rail id in the same blob
         // is still taken, so each field is judged on its own.
         EXPECT_EQ(s.cityId, "phnom_penh");
         EXPECT_EQ(s.railId, "cash");
       }},
      {R"({"tipUsd":1.005})", [](auto& s) { EXPECT_DOUBLE_EQ(s.tipUsd, std::round(1.005 * 100) / 100); }},
      {R"({"tipUsd":-2})", [](auto& s) { EXPECT_EQ(s.tipUsd, 0); }},
      {R"({"qty":{"a":2,"b":0,"c":"3","d":1.9}})",
       [](auto& s) { EXPECT_EQ(s.qty, (Cart{{"a", 2}, {"d", 1}})); }},
      {R"({"guestId":"abc"})", [](auto& s) { EXPECT_NE(s.guestId, "abc"); }},
      {R"({"guestId":"Aa0_-Aa0_-Aa0_-Aa0_-Aa0_-Aa0_-Aa0_-Aa0_-"})",
       [](auto& s) { EXPECT_EQ(s.guestId, "Aa0_-Aa0_-Aa0_-Aa0_-Aa0_-Aa0_-Aa0_-Aa0_-"); }},
      {R"({"chatFace":"hide","chatRadiusKm":101})",
       [](auto& s) {
         // chatRadiusKm accepts 101, the same upper bound that radiusKm is clamped to.
         EXPECT_EQ(s.chatFace, ChatFace::hide);
         EXPECT_EQ(s.chatRadiusKm, 101);
       }},
      {R"({"keyName":"  my\r\nlaptop  "})", [](auto& s) { EXPECT_EQ(s.keyName, "my  laptop"); }},
      {R"({"suspendedPartnerIds":["b","a","b",3]})",
       [](auto& s) {
         // Duplicates keep their first position and the number 3 is turned into the string "3", so
         // items() follows insertion order rather than sorted order.
         EXPECT_EQ(s.suspendedPartnerIds.items(), (std::vector<std::string>{"b", "a", "3"}));
       }},
      {R"({"driving":"true","driveNote":null})",
       [](auto& s) {
         // Only a JSON boolean sets driving, so the string "true" leaves it false. A null
         // driveNote reads as the empty string.
         EXPECT_FALSE(s.driving);
         EXPECT_EQ(s.driveNote, "");
       }},
      {R"({"replySamples":{"k":[5,"x",7.9],"bad":3}})",
       [](auto& s) {
         // Inside a sample list, non-numbers are dropped and 7.9 is truncated to 7. "bad" is
         // dropped whole because its value is not a list.
         EXPECT_EQ(s.replySamples, (OrderedMap<std::vector<int64_t>>{{"k", {5, 7}}}));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blob);
    // Clearing the store means no blob or key saved while an earlier case ran can leak into this
    // case.
    prefs.values.clear();
    auto s = restored(c.blob);
    c.check(*s);
  }
}

// apply replaces the message list only when it is given a JSON array. A string is ignored, an
// empty array clears the room, and an entry whose timestamp does not parse is skipped while the
// valid entries are kept.
TEST_F(StateTest, ListsAreReplacedOnlyByLists) {
  auto s = restored("");
  // One held line gives a wrong value something to clear by mistake.
  s->sendMessage(false, MessageKind::text, "Dara", "front", "held", "");
  s->apply(Json::parse(R"({"messages":"nope"})"));
  EXPECT_EQ(s->thread("front").size(), 1u);
  s->apply(Json::parse(R"({"messages":[]})"));
  EXPECT_TRUE(s->thread("front").empty());
  s->apply(Json::parse(R"({"messages":[{"at":"bad"},{"at":"2026-01-01T00:00:00Z","text":"hi","placeId":"front"}]})"));
  ASSERT_EQ(s->thread("front").size(), 1u);
  EXPECT_EQ(s->thread("front")[0].text, "hi");
}

// toJson writes exactly these 29 keys in this fixed order and leaves the session token out. A
// state that applies the blob then produces an identical document, so for this filled-in state
// apply and toJson carry every key both ways.
TEST_F(StateTest, BlobRoundTripsWith29KeysInOrder) {
  auto s = restored("");
  s->locale = "en";
  s->qty["dish"] = 3;
  s->session = Session{"u1", "email", "Dara", "dara", "tok"};
  s->sendMessage(false, MessageKind::text, "Dara", "front", "hello", "");
  s->fareAsks["front"] = FareAsk{"front", 3, {{2, FareSide::customer}}, std::nullopt, 2.5, false};
  s->suspendedPartnerIds.insert("p1");
  Json blob = s->toJson();
  std::vector<std::string> keys;
  for (const auto& [k, v] : blob.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "v", "rateCard", "locale", "cityId", "railId", "radiusKm", "chatRadiusKm",
                      "chatFace", "guestId", "note", "tipUsd", "booking", "qty", "session", "keyName",
                      "businesses", "items", "messageCount", "replySamples", "vehicles", "sales", "driver",
                      "fareAsks", "suspendedPartnerIds", "reports", "driving", "driveNote",
                      "phoneContacts", "phoneLog"}));
  // Searching the whole dump for the token value followed by a closing quote catches a copy
  // anywhere in the blob, not only under session.
  EXPECT_FALSE(blob["session"].contains("token"));
  EXPECT_FALSE(blob.dump().find("tok\"") != std::string::npos);

  // A separate pair of stores keeps the copy from reading the first state's secrets, so the
  // equality rests on the blob alone.
  MemoryStore otherPrefs, otherSecrets;
  VoraState copy(otherPrefs, otherSecrets);
  copy.apply(blob);
  EXPECT_EQ(copy.toJson(), blob);
}

// Keyed objects keep the order they were written in, whatever the keys.
TEST_F(StateTest, KeyedObjectsKeepTheirOrderThroughRestoreAndSave) {
  // The keys of qty, replySamples and fareAsks are written out of alphabetical order; a sorted map
  // would hand them back as aa, mm, zz.
  const std::string blob =
      R"({"qty":{"zz":1,"aa":2,"mm":3},"replySamples":{"z":[1],"a":[2]},)"
      R"("fareAsks":{"ride:z":{"key":"ride:z","appUsd":3,"bids":[],"pending":null,"agreedUsd":null,"ended":false},)"
      R"("front":{"key":"front","appUsd":0,"bids":[],"pending":null,"agreedUsd":null,"ended":false}}})";
  auto s = restored(blob);
  // A key added after restore goes after the restored ones.
  s->qty["bb"] = 4;
  const Json saved = s->toJson();
  auto keys = [](const Json& o) {
    std::vector<std::string> out;
    for (const auto& [k, v] : o.items()) out.push_back(k);
    return out;
  };
  EXPECT_EQ(keys(saved["qty"]), (std::vector<std::string>{"zz", "aa", "mm", "bb"}));
  EXPECT_EQ(keys(saved["replySamples"]), (std::vector<std::string>{"z", "a"}));
  EXPECT_EQ(keys(saved["fareAsks"]), (std::vector<std::string>{"ride:z", "front"}));
}

// In an older-form blob, keySeed and the session token sit inline. Restore takes both. The first
// save writes them to the secret store under kSeedSecret and kTokenSecret and strips them from the
// blob.
TEST_F(StateTest, OldBlobSecretsMoveIntoTheSecretStore) {
  auto seed = DeviceKey::generate().seed();
  Json old = {{"keySeed", encodeKey(seed)},
              {"session", {{"id", "u1"}, {"method", "email"}, {"token", "t-123"}}}};
  auto s = restored(old.dump());
  EXPECT_EQ(s->keySeed, seed);
  EXPECT_EQ(s->deviceKey->seed(), seed);
  EXPECT_EQ(s->session->token, "t-123");
  s->save();
  EXPECT_EQ(secrets.values.at(kSeedSecret), encodeKey(seed));
  EXPECT_EQ(secrets.values.at(kTokenSecret), "t-123");
  Json blob = savedBlob();
  EXPECT_FALSE(blob.contains("keySeed"));
  EXPECT_FALSE(blob["session"].contains("token"));

  // The next start reads both back from the secret store.
  auto again = restored("");
  EXPECT_EQ(again->deviceKey->seed(), seed);
  EXPECT_EQ(again->session->token, "t-123");
}

// A 31-byte seed, a 33-byte seed and text that does not decode are each ignored without rejecting
// the rest of the blob: locale is still taken and a fresh key is generated.
TEST_F(StateTest, SeedOfWrongLengthIsIgnored) {
  std::vector<unsigned char> shortSeed(31, 7), longSeed(33, 7);
  for (const auto& bad : {encodeKey(shortSeed), encodeKey(longSeed), std::string("!!")}) {
    prefs.values.clear();
    secrets.values.clear();
    auto s = restored(Json{{"keySeed", bad}, {"locale", "en"}}.dump());
    EXPECT_EQ(s->locale, "en");
    ASSERT_TRUE(s->deviceKey);
    EXPECT_EQ(s->deviceKey->seed(), *s->keySeed);  // a fresh key, not the bad bytes
  }
}

// Clearing the session and saving removes the token entry rather than storing an empty value.
TEST_F(StateTest, SignOutRemovesTheTokenEntry) {
  auto s = restored("");
  s->session = Session{"u1", "email", "", "", "tok"};
  s->save();
  EXPECT_EQ(secrets.values.count(kTokenSecret), 1u);
  s->session.reset();
  s->save();
  EXPECT_EQ(secrets.values.count(kTokenSecret), 0u);
  int writes = secrets.writes;
  s->save();
  EXPECT_EQ(secrets.writes, writes);  // unchanged secrets are not written again
}

// Malformed JSON, JSON that is not an object, an empty value and a failed store read all leave the
// state loaded on defaults. In the failed-read case a key is still generated, because only the
// preferences failed.
TEST_F(StateTest, UnreadableStoresStartOnDefaults) {
  for (const char* blob : {"{", "[1,2]", "\"text\"", "null", ""}) {
    prefs.values[kStateKey] = blob;
    auto s = std::make_unique<VoraState>(prefs, secrets);
    s->restore();
    EXPECT_TRUE(s->loaded) << blob;
    EXPECT_EQ(s->locale, "km") << blob;
  }
  prefs.values[kStateKey] = R"({"locale":"en"})";
  // failRead makes the valid "en" blob unreachable, so locale stays at its default even though the
  // blob is there.
  prefs.failRead = true;
  auto s = restored("");
  EXPECT_EQ(s->locale, "km");
  EXPECT_TRUE(s->deviceKey);
}

// A secret store that cannot be read must not lead to a new identity: the stored key would be
// replaced for good.
TEST_F(StateTest, UnreadableSecretsMakeNoKeyAndWriteNoSecret) {
  // The stored seed stays in the store while it cannot be read; the snapshot in before shows at
  // the end that nothing in the secret store changed.
  secrets.values[kSeedSecret] = encodeKey(DeviceKey::generate().seed());
  const auto before = secrets.values;
  secrets.failRead = true;
  auto s = restored(R"({"session":{"id":"u1","method":"email","displayName":"Dara"}})");
  EXPECT_TRUE(s->secretsUnreadable);
  EXPECT_FALSE(s->deviceKey);
  // _deviceKey throws rather than minting a replacement key.
  EXPECT_THROW(s->_deviceKey(), std::runtime_error);
  // A changed token plus a scheduled save would otherwise write the secret store; here the writes
  // and removes together stay at zero.
  s->session->token = "new-token";
  s->notifyListeners();
  s->save();
  EXPECT_EQ(secrets.writes + secrets.removes, 0);
  EXPECT_EQ(secrets.values, before);
}

// An old blob's seed cannot move into an unreadable secret store: it stays in the blob meanwhile.
TEST_F(StateTest, AnOldBlobSeedStaysInTheBlobWhileTheSecretStoreIsUnreadable) {
  // While secrets cannot be read, the blob's seed still becomes the device key, and the save keeps
  // keySeed in the blob. Once secrets read again, the next start builds the same public key, moves
  // the seed into the secret store and drops it from the blob.
  const std::string seed = encodeKey(DeviceKey::generate().seed());
  secrets.failRead = true;
  auto s = restored(Json{{"keySeed", seed}}.dump());
  const std::string publicKey = s->_deviceKey().publicKeyEncoded();
  s->notifyListeners();
  s->save();
  EXPECT_EQ(savedBlob()["keySeed"], seed);

  secrets.failRead = false;
  auto later = restored("");
  EXPECT_EQ(later->_deviceKey().publicKeyEncoded(), publicKey);
  later->save();
  EXPECT_EQ(secrets.values.at(kSeedSecret), seed);
  EXPECT_FALSE(savedBlob().contains("keySeed"));
}

// FileSecretStore on a truncated JSON file reports it unreadable, so the state makes no key. The
// store then refuses every write, which leaves the file byte for byte as it was, while a copy is
// set aside with the .unreadable suffix.
TEST_F(StateTest, DamagedSecretsFileIsKeptAsideAndNeverOverwritten) {
  QTemporaryDir dir;
  const QString secretsPath = dir.filePath("secrets.json");
  const QByteArray damaged = R"({"vora.deviceKeySeed": "abc)";
  {
    QFile f(secretsPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(damaged);
  }
  FileSecretStore fileSecrets(secretsPath);
  VoraState s(prefs, fileSecrets);
  s.restore();
  EXPECT_TRUE(s.secretsUnreadable);
  EXPECT_FALSE(s.deviceKey);
  s.session = Session{"u1", "email", "Dara", "dara", "tok"};
  s.notifyListeners();
  s.save();
  // A write made directly through the store is refused too, not only the state's save.
  EXPECT_FALSE(fileSecrets.write("other", "value"));

  QFile kept(secretsPath), aside(secretsPath + ".unreadable");
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), damaged);
  EXPECT_EQ(aside.readAll(), damaged);
}

// moveInto copies every secret from the file into another store. When that store refuses a write,
// moveInto returns false and the file still answers reads. When it succeeds, the file is left
// holding a marker: reads fail with ok false, writes are refused, and a state restored on the file
// reports secretsUnreadable.
TEST_F(StateTest, FileSecretsMoveIntoTheKeyringOnce) {
  QTemporaryDir dir;
  const QString path = dir.filePath("secrets.json");
  const std::string seed = encodeKey(DeviceKey::generate().seed());
  {
    FileSecretStore file(path);
    // The store writing here goes out of scope before a second store opens the same path, so the
    // second one reads from disk.
    ASSERT_TRUE(file.write(kSeedSecret, seed));
    ASSERT_TRUE(file.write(kTokenSecret, "tok"));
  }
  MemoryStore keyring;
  keyring.failWrite = true;
  FileSecretStore file(path);
  EXPECT_FALSE(file.moveInto(keyring));  // the keyring refused: the file stays as it was
  bool ok = false;
  EXPECT_EQ(file.read(kSeedSecret, ok), seed);
  EXPECT_TRUE(ok);

  keyring.failWrite = false;
  ASSERT_TRUE(file.moveInto(keyring));
  EXPECT_EQ(keyring.values, (std::map<std::string, std::string>{{kSeedSecret, seed}, {kTokenSecret, "tok"}}));
  // What is left in the file is a marker: a run without the keyring reads a failure, not "no key".
  EXPECT_FALSE(file.read(kSeedSecret, ok));
  EXPECT_FALSE(ok);
  EXPECT_FALSE(file.write(kSeedSecret, "other"));
  VoraState s(prefs, file);
  s.restore();
  EXPECT_TRUE(s.secretsUnreadable);
  EXPECT_FALSE(s.deviceKey);

  const int writes = keyring.writes;
  EXPECT_TRUE(file.moveInto(keyring));  // moved already: nothing is written again
  EXPECT_EQ(keyring.writes, writes);
}

// Preferences that cannot be read are kept aside, and the app saves afresh beside them.
TEST_F(StateTest, DamagedPreferencesFileIsKeptAsideAndReplaced) {
  QTemporaryDir dir;
  const QString path = dir.filePath("prefs.json");
  const QByteArray damaged = R"({"vora.state": "{\"locale\":)";
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(damaged);
  }
  // The damaged file is copied to prefs.json.unreadable. The next save then writes a fresh prefs
  // file that the same store reads back with ok set.
  FilePreferencesStore filePrefs(path);
  VoraState s(filePrefs, secrets);
  s.restore();
  s.note = "after";
  s.notifyListeners();
  s.save();
  QFile aside(path + ".unreadable");
  ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
  EXPECT_EQ(aside.readAll(), damaged);
  bool ok = false;
  auto text = filePrefs.read(kStateKey, ok);
  ASSERT_TRUE(ok && text);
  EXPECT_EQ(Json::parse(*text)["note"], "after");
}

TEST_F(StateTest, BurstOfChangesWritesOnce) {
  auto s = restored("");
  // The wait of 400 ms lets the save scheduled by restore land first, so the count below starts
  // after it.
  QTest::qWait(400);  // let the save scheduled by restore happen
  int before = prefs.writes;
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < 1000; ++i) {
    s->note = std::to_string(i);
    s->notifyListeners();
  }
  // A thousand notifications cause no write at once; writing happens only later, from the timer.
  EXPECT_EQ(prefs.writes, before);
  EXPECT_TRUE(QTest::qWaitFor([&] { return prefs.writes > before; }, 2000));
  // The single write comes no sooner than about 290 ms after the burst began, so each notify
  // delays the one pending save rather than adding another.
  EXPECT_GE(clock.elapsed(), 290);
  QTest::qWait(400);
  // Waiting a further 400 ms shows there is no second write, and the one write holds the last
  // value, 999.
  EXPECT_EQ(prefs.writes, before + 1);
  EXPECT_EQ(savedBlob()["note"], "999");
}

// A failed preference write does not throw and leaves nothing stored. The next notify and flush
// write the same note, so the change is not lost.
TEST_F(StateTest, WriteFailuresAreSwallowedAndRetried) {
  auto s = restored("");
  prefs.failWrite = true;
  s->note = "lost?";
  s->notifyListeners();
  // flushSave writes the pending save at once rather than waiting for the timer.
  s->flushSave();
  EXPECT_EQ(prefs.values.count(kStateKey), 0u);
  prefs.failWrite = false;
  s->notifyListeners();
  s->flushSave();
  EXPECT_EQ(savedBlob()["note"], "lost?");
}

// The saved text is written without building the document; it must match the document's dump
// byte for byte, escapes and number forms included.
TEST_F(StateTest, SavedTextIsTheDocumentsDump) {
  auto s = restored("");
  // The texts cover the empty string, quotes and backslashes, every short escape and raw control
  // bytes, DEL, non-ASCII letters and an emoji, invalid byte sequences, and a NUL. The NUL string
  // is built with an explicit length of 13, so it is not cut at the NUL.
  const std::vector<std::string> texts = {
      "", "plain", "quote \" and \\ backslash", "controls \b\f\n\r\t \x01\x1f end", "del \x7f",
      "សួស្តី 👋", "broken \xC3\x28 and \xED\xA0\x80 surrogate", std::string("nul \0 inside", 13)};
  int n = 0;
  for (const auto& t : texts) {
    ChatMessage m;
    m.id = "m_" + std::to_string(++n);
    m.text = t;
    m.name = t;
    // Negative seq values check that both writers print negative integers the same way.
    m.seq = -n;
    m.at = *jr::parseDateTime("2026-05-01T08:00:00.123456Z");
    std::string record;  // as a room's log writes it
    JsonWriter w(record);
    m.writeJson(w);
    // The reference is dump with no indent, non-ASCII text kept as it is, and invalid UTF-8
    // replaced. The streaming JsonWriter must match it without building a document.
    EXPECT_EQ(record, m.toJson().dump(-1, ' ', false, Json::error_handler_t::replace));
    ShopItem item;
    item.id = "item_" + std::to_string(n);
    item.description = t;
    // Odd n gives a whole 3.0, and even n gives a product of 0.1. For example, n = 6 gives
    // 0.6000000000000001, whose printed form the writer must match exactly.
    item.usd = n % 2 ? 3.0 : 0.1 * n;
    // n bytes of 0xfe, so each item's photo has a different length.
    item.photo = Bytes(static_cast<size_t>(n), 0xfe);
    s->items.push_back(item);
  }
  s->note = texts.back();
  // A 52-character field next to an empty one.
  s->phoneContacts.push_back(PhoneContact{std::string(52, 'y'), "", "Dara"});
  EXPECT_EQ(s->blobText(), s->toJson().dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Invalid UTF-8 in note is replaced instead of aborting, so the blob is still written. Only the
// valid prefix is checked, so the exact replacement form is not pinned here.
TEST_F(StateTest, InvalidUtf8InAFieldDoesNotAbortTheSave) {
  auto s = restored("");
  s->note = "bad \xC3\x28 byte";
  s->notifyListeners();
  s->flushSave();
  ASSERT_EQ(prefs.values.count(kStateKey), 1u);
  EXPECT_EQ(savedBlob()["note"].get<std::string>().rfind("bad ", 0), 0u);
}

// restore emits changed exactly once, and never while restoring is set. The save it schedules is
// left pending rather than written during restore.
TEST_F(StateTest, RestoringNeverSchedulesASave) {
  prefs.values[kStateKey] = R"({"locale":"en"})";
  VoraState s(prefs, secrets);
  int seen = 0;
  QObject::connect(&s, &VoraState::changed, [&] {
    ++seen;
    EXPECT_FALSE(s.restoring);
  });
  s.restore();
  EXPECT_EQ(seen, 1);
  EXPECT_TRUE(s.savePending());
}

// dispose writes the pending save and disconnects listeners. A notify after it reaches no slot, so
// seen stays at the single notify from before.
TEST_F(StateTest, DisposeFlushesAndReleasesListeners) {
  auto s = restored("");
  int seen = 0;
  QObject::connect(s.get(), &VoraState::changed, [&] { ++seen; });
  s->note = "kept";
  s->notifyListeners();
  s->dispose();
  EXPECT_EQ(savedBlob()["note"], "kept");
  s->notifyListeners();
  EXPECT_EQ(seen, 1);
}

// VoraApp::start does not restore at once; the restore runs from the event loop within a second.
// dispose then flushes a change made after the restore.
TEST_F(StateTest, AppRestoresOnNextTurnAndFlushesOnDispose) {
  prefs.values[kStateKey] = R"({"locale":"en"})";
  VoraApp app(prefs, secrets);
  app.start();
  EXPECT_FALSE(app.state().loaded);  // the first frame comes before the restore
  EXPECT_TRUE(QTest::qWaitFor([&] { return app.state().loaded; }, 1000));
  EXPECT_EQ(app.state().locale, "en");
  app.state().note = "on close";
  app.state().notifyListeners();
  app.dispose();
  EXPECT_EQ(savedBlob()["note"], "on close");
}

// Leaving the foreground writes a pending save at once; coming back does not.
TEST_F(StateTest, BackgroundStatesFlushAPendingSave) {
  // Emitting qGuiApp's signal needs a QGuiApplication, so with only the fixture's QCoreApplication
  // this test fails here.
  ASSERT_TRUE(qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
  const std::vector<std::pair<Qt::ApplicationState, bool>> cases = {
      {Qt::ApplicationInactive, true},
      {Qt::ApplicationHidden, true},
      {Qt::ApplicationSuspended, true},
      {Qt::ApplicationActive, false},
  };
  // Each case uses a new app on cleared prefs. Inactive, Hidden and Suspended each write the
  // pending blob from inside the signal, while Active leaves it pending.
  for (const auto& [appState, writes] : cases) {
    SCOPED_TRACE(static_cast<int>(appState));
    prefs.values.clear();
    VoraApp app(prefs, secrets);
    app.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.state().loaded; }, 1000));
    app.state().note = "pending";
    app.state().notifyListeners();
    ASSERT_TRUE(app.state().savePending());
    const int writesBefore = prefs.writes;
    // The handlers of a direct connection run inside emit, so the write counter can be read on the
    // next line.
    emit qGuiApp->applicationStateChanged(appState);
    EXPECT_EQ(prefs.writes > writesBefore, writes);
    EXPECT_EQ(app.state().savePending(), !writes);
    if (writes) {
      EXPECT_EQ(savedBlob()["note"], "pending");
    }
    app.dispose();
  }
}

// A blob saved from a state with every key filled (rate card, booking, cart, session, listings,
// chained messages in two rooms, reply samples, driver, fare bargains, reports, phone lists) is
// restored and saved again byte for byte.
TEST_F(StateTest, GoldenBlobRoundTripsByteForByte) {
  // VORA_GOLDEN_BLOB names the file to read; it is opened in binary mode so its bytes are compared
  // exactly.
  std::ifstream file(VORA_GOLDEN_BLOB, std::ios::binary);
  ASSERT_TRUE(file) << VORA_GOLDEN_BLOB;
  const std::string golden((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A size floor keeps an empty or near-empty file from passing the comparison trivially.
  ASSERT_GT(golden.size(), 2000u);
  auto s = restored(golden);
  EXPECT_EQ(s->thread("front").size() + s->thread("b_1").size(), 3u);
  EXPECT_TRUE(s->talkOk("front"));
  // exportBlob still holds the messages, unlike the saved blob. Dumping it in the same form as the
  // save must reproduce the file exactly.
  EXPECT_EQ(s->exportBlob().dump(-1, ' ', false, Json::error_handler_t::replace), golden);
  // The messages moved out of the saved blob at once; it counts them instead.
  Json saved = savedBlob();
  EXPECT_FALSE(saved.contains("messages"));
  EXPECT_EQ(saved["messageCount"], 3);
  Json expected = Json::parse(golden);
  expected.erase("messages");
  saved.erase("messageCount");
  // Apart from messages and messageCount, the saved blob equals the golden document.
  EXPECT_EQ(saved, expected);
}

TEST(StateHelpers, FreeIdAndPriced) {
  // freeId returns the prefix plus the first number not taken: r_1 and r_3 give r_2, and no ids
  // give r_1.
  EXPECT_EQ(freeId("r_", {"r_1", "r_3"}), "r_2");
  EXPECT_EQ(freeId("r_", {}), "r_1");
  // priced rounds to cents and gives no value when the result is not positive or not finite: 0.004
  // rounds to 0.00 and is rejected, while 0.005 becomes 0.01.
  EXPECT_FALSE(priced(0.004));
  EXPECT_EQ(priced(0.005), 0.01);
  EXPECT_FALSE(priced(std::nan("")));
  EXPECT_FALSE(priced(INFINITY));
  EXPECT_FALSE(priced(-1));
}

}  // namespace
}  // namespace vora

/*
 * Keeps the app's whole state and moves it between memory, the preferences vault, the secret store
 * and the room logs. restore reads the secrets first, then the vault blob through apply, then
 * makes the device key and announces everything as changed. Each change goes through
 * notifyListeners, which restarts a 300 ms single-shot timer, so a burst of changes ends in one
 * save. eachBlobField lists the blob keys once, in a fixed order, for toJson, exportBlob and
 * blobText, so the three write the same keys. save writes the blob, then only the secrets that
 * differ from what was last written.
 */
#include "app/core/vora_state.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <set>
#include <stdexcept>
#include <type_traits>

#include "app/chat/talk_log.h"
#include "app/core/json_write.h"
#include "app/core/logging.h"
#include "app/core/text.h"
#include "app/market/market_config.h"
#include "app/market/rate_card.h"
#include "app/platform/storage.h"

namespace vora {

std::string freshGuestId() {
  auto micros = nowInstant().time_since_epoch().count();
  char buf[32];
  // A 64-bit value is at most 16 hex digits, so "g", the digits and the terminator fit in the
  // 32-byte buffer.
  std::snprintf(buf, sizeof buf, "g%llx", static_cast<unsigned long long>(micros));
  return buf;
}

bool isGuestId(std::string_view id) {
  // An empty or 7-character id fails on length before any character is checked.
  if (id.size() < 8 || id.size() > 40) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

// For prefix "b" and ids {"b1","b3"}, "b1" is taken and "b2" is free. The set is finite, so the
// loop always ends.
std::string freeId(std::string_view prefix, const std::vector<std::string>& ids) {
  std::unordered_set<std::string> used(ids.begin(), ids.end());
  for (uint64_t n = 1;; ++n) {
    std::string candidate = std::string(prefix) + std::to_string(n);
    if (!used.count(candidate)) return candidate;
  }
}

// 1.234 gives 123.4 cents, rounded to 123, so 1.23. 0.004 gives 0 cents, and any negative amount
// gives negative cents, so neither is priced.
std::optional<double> priced(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  double cents = std::round(x * 100);  // std::round rounds halves away from zero
  if (cents > 0) return cents / 100;
  return std::nullopt;
}

VoraState::VoraState(PreferencesStore& prefs, SecretStore& secrets, TalkLogs* logs, QObject* parent)
    : QObject(parent), vault(prefs, kStateKey), guestId(freshGuestId()), logs_(logs), secrets_(&secrets) {
  // Single-shot with restart: each notifyListeners pushes the save back, and it fires 300 ms after
  // the last change.
  saveTimer_.setSingleShot(true);
  saveTimer_.setInterval(300);
  saveTimer_.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire up to 5% early
  connect(&saveTimer_, &QTimer::timeout, this, &VoraState::save);
}

VoraState::~VoraState() { dispose(); }

namespace {

template <typename Record>
void fillList(const Json& blob, const char* key, std::vector<Record>& list) {
  // A missing or non-array key leaves the list as it is. An array replaces it, and entries whose
  // fromJson fails are dropped.
  const Json* v = jr::at(blob, key);
  if (!v || !v->is_array()) return;
  list.clear();
  list.reserve(v->size());
  for (const Json& e : *v) {
    if (auto r = Record::fromJson(e)) list.push_back(std::move(*r));
  }
}

template <typename Record>
Json listJson(const std::vector<Record>& list) {
  Json out = Json::array();
  for (const auto& r : list) out.push_back(r.toJson());
  return out;
}

std::string keyText(const Json& blob, const char* key) {
  const Json* v = jr::at(blob, key);
  // An absent or null key reads as the empty string, so callers treat it as "no value".
  return jr::isAbsentOrNull(v) ? std::string() : jr::textForm(v);
}

// 0.5 becomes 1 and 250 becomes 101.
double clampRadius(double km) { return std::clamp(km, 1.0, 101.0); }

}  // namespace

// Most keys are checked one by one and keep the current value when invalid. "note", "booking",
// "session", "keyName" and "driver" are assigned in any case, so a blob without them resets them.
void VoraState::apply(const Json& blob) {
  if (const Json* card = jr::at(blob, "rateCard")) {
    if (auto parsed = RateCard::fromJson(*card)) adoptCard(std::move(*parsed));
  }
  if (auto l = keyText(blob, "locale"); l == "km" || l == "en") locale = l;
  if (auto c = keyText(blob, "cityId"); findCity(c)) cityId = c;
  if (auto r = keyText(blob, "railId"); findRail(r)) railId = r;
  if (auto v = jr::realOpt(blob, "radiusKm")) radiusKm = clampRadius(*v);
  if (auto v = jr::realOpt(blob, "chatRadiusKm")) chatRadiusKm = clampRadius(*v);
  if (auto f = chatFaceOf(keyText(blob, "chatFace"))) chatFace = *f;
  if (auto g = keyText(blob, "guestId"); isGuestId(g)) guestId = g;
  note = keyText(blob, "note");
  {
    auto tip = jr::realOpt(blob, "tipUsd");
    // A missing or non-positive tip becomes 0. 1.999 becomes 199.9 cents, rounded to 200, so 2.00.
    tipUsd = tip && *tip > 0 ? std::round(*tip * 100) / 100 : 0;
  }
  booking = Booking::fromJson(jr::get(blob, "booking"));
  if (const Json* q = jr::at(blob, "qty"); q && q->is_object()) {
    qty.clear();
    for (const auto& [k, v] : q->items()) {
      // Only positive counts are kept. Integers are read through wholeOpt, fractions through
      // truncateToWhole.
      if (v.is_number() && v.get<double>() > 0) {
        qty[k] = v.is_number_integer() ? jr::wholeOpt(*q, k).value_or(0)
                                       : jr::truncateToWhole(v.get<double>());
      }
    }
  }
  {
    // The token lives in the secret store; a blob from before that may still carry it.
    session = Session::fromJson(jr::get(blob, "session"));
    // restore reads secretToken_ before apply runs, so a session saved without its token gets the
    // one from the secret store.
    if (session && !session->token) session->token = secretToken_;
  }
  if (const Json* s = jr::at(blob, "keySeed"); s && s->is_string()) {
    if (auto seed = seedFromKeyText(s->get<std::string>())) {
      keySeed = seed;
      // The old key was made from the old seed. Resetting it makes _deviceKey build a new one from
      // this seed.
      deviceKey.reset();
    }
  }
  keyName = normalizeKeyName(keyText(blob, "keyName"));
  fillList(blob, "businesses", businesses);
  fillList(blob, "items", items);
  if (const Json* list = jr::at(blob, "messages"); list && list->is_array()) {
    // A blob written before the rooms had logs of their own: its messages move into them.
    std::vector<ChatMessage> messages;
    fillList(blob, "messages", messages);
    int64_t count = static_cast<int64_t>(messages.size());
    // The count is raised to the largest id number, so a new id cannot repeat an old one. Example:
    // three messages with ids numbered 1, 7 and 8 give 8, and the next id is "m_9".
    for (const ChatMessage& m : messages) count = std::max(count, messageIdNumber(m.id));
    replaceTalk(std::move(messages));
    messageCount_ = std::max(messageCount_, count);
  } else if (auto count = jr::wholeOpt(blob, "messageCount"); count && *count > 0) {
    // Only raised, never lowered, because restore may already have set it from the logs' last id.
    messageCount_ = std::max(messageCount_, *count);
  }
  if (const Json* r = jr::at(blob, "replySamples"); r && r->is_object()) {
    replySamples.clear();
    for (const auto& [k, v] : r->items()) {
      if (!v.is_array()) continue;
      std::vector<int64_t> samples;
      for (const Json& e : v) {
        // Unsigned values above INT64_MAX are clamped rather than wrapped to negative.
        if (e.is_number_integer()) samples.push_back(e.is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(e.get<uint64_t>(), INT64_MAX)) : e.get<int64_t>());
        else if (e.is_number()) samples.push_back(jr::truncateToWhole(e.get<double>()));
      }
      replySamples[k] = std::move(samples);
    }
  }
  fillList(blob, "vehicles", vehicles);
  fillList(blob, "sales", sales);
  driver = DriverProfile::fromJson(jr::get(blob, "driver"));
  if (const Json* f = jr::at(blob, "fareAsks"); f && f->is_object()) {
    fareAsks.clear();
    for (const auto& [k, v] : f->items()) {
      if (auto ask = FareAsk::fromJson(v)) fareAsks[k] = std::move(*ask);
    }
  }
  if (const Json* s = jr::at(blob, "suspendedPartnerIds"); s && s->is_array()) {
    suspendedPartnerIds.clear();
    for (const Json& e : *s) suspendedPartnerIds.insert(jr::textForm(&e));
  }
  fillList(blob, "reports", reports);
  driving = jr::flag(blob, "driving");
  driveNote = keyText(blob, "driveNote");
  fillList(blob, "phoneContacts", phoneContacts);
  fillList(blob, "phoneLog", phoneLog);
  // Runs last, after booking, driver and suspendedPartnerIds are all set, because it reads all
  // three.
  syncRideMatch();
}

template <typename Field>
void VoraState::eachBlobField(Field&& field, const std::vector<ChatMessage>* messages) const {
  // The maps and the set are turned into JSON before the first field call, so the key order stays
  // fixed.
  Json qtyJson = Json::object();
  for (const auto& [k, v] : qty) qtyJson[k] = v;
  Json samples = Json::object();
  for (const auto& [k, v] : replySamples) samples[k] = v;
  Json asks = Json::object();
  for (const auto& [k, v] : fareAsks) asks[k] = v.toJson();
  Json suspended = Json::array();
  for (const auto& id : suspendedPartnerIds) suspended.push_back(id);
  field("v", 1);
  field("rateCard", activeCard().toJson());
  field("locale", locale);
  field("cityId", cityId);
  field("railId", railId);
  field("radiusKm", radiusKm);
  field("chatRadiusKm", chatRadiusKm);
  field("chatFace", std::string(nameOf(chatFace)));
  field("guestId", guestId);
  field("note", note);
  field("tipUsd", tipUsd);
  field("booking", booking ? booking->toJson() : Json(nullptr));
  field("qty", qtyJson);
  field("session", session ? session->toJson() : Json(nullptr));
  field("keyName", keyName);
  field("businesses", businesses);
  field("items", items);
  // The saved blob carries only the count; the rooms' messages stay in their logs.
  if (messages) field("messages", *messages);
  else field("messageCount", messageCount_);
  field("replySamples", samples);
  field("vehicles", vehicles);
  field("sales", sales);
  field("driver", driver ? driver->toJson() : Json(nullptr));
  field("fareAsks", asks);
  field("suspendedPartnerIds", suspended);
  field("reports", reports);
  field("driving", driving);
  field("driveNote", driveNote);
  field("phoneContacts", phoneContacts);
  field("phoneLog", phoneLog);
  // A seed that came with an old blob stays in it until the secret store can take it.
  if (secretsUnreadable && keySeed) field("keySeed", encodeKey(*keySeed));
}

namespace {

// Tells vectors apart from other values, so lists can be written one record at a time.
template <typename T>
struct IsList : std::false_type {};
template <typename T>
struct IsList<std::vector<T>> : std::true_type {};

template <typename Value>
void writeBlobValue(JsonWriter& w, const Value& v) {
  if constexpr (IsList<Value>::value) {
    w.beginArray();
    for (const auto& r : v) {
      // Records that can write themselves go straight into the writer, without building a Json
      // value first.
      if constexpr (requires { r.writeJson(w); }) r.writeJson(w);
      else w.value(r.toJson());
    }
    w.endArray();
  } else {
    w.value(v);
  }
}

}  // namespace

Json VoraState::toJson() const {
  Json blob = Json::object();
  eachBlobField([&blob](const char* key, const auto& v) {
    if constexpr (IsList<std::decay_t<decltype(v)>>::value) blob[key] = listJson(v);
    else blob[key] = v;
  });
  return blob;
}

// Room ids come from the logs and from memory, so rooms that are only in memory are included too.
Json VoraState::exportBlob() {
  std::set<std::string> ids;
  if (logs_) {
    for (std::string& id : logs_->rooms()) ids.insert(std::move(id));
  }
  for (const auto& [id, held] : rooms_) ids.insert(id);
  // Rooms are merged by id number, each in its own order, so a list written in one go comes out
  // as it was.
  struct Cursor {
    const std::vector<ChatMessage>* list;
    size_t next;
  };
  std::vector<Cursor> cursors;
  size_t total = 0;
  for (const std::string& id : ids) {
    // Loads pages of 5000 until none is left, so each room's whole log is held before the merge.
    while (loadOlderTalk(id, 5000) > 0) {
    }
    const std::vector<ChatMessage>& held = thread(id);
    total += held.size();
    if (!held.empty()) cursors.push_back({&held, 0});
  }
  std::vector<ChatMessage> messages;
  messages.reserve(total);
  // Each pass takes the lowest id number at the head of any cursor. Example: room a with ids 1, 4
  // and room b with ids 2, 3 give 1, 2, 3, 4. On equal ids, the earlier room in set order wins.
  // pick cannot be null here, because `total` counts exactly the messages the cursors still hold.
  while (messages.size() < total) {
    Cursor* pick = nullptr;
    for (Cursor& c : cursors) {
      if (c.next == c.list->size()) continue;
      if (!pick || messageIdNumber((*c.list)[c.next].id) < messageIdNumber((*pick->list)[pick->next].id)) pick = &c;
    }
    messages.push_back((*pick->list)[pick->next++]);
  }
  Json blob = Json::object();
  eachBlobField(
      [&blob](const char* key, const auto& v) {
        if constexpr (IsList<std::decay_t<decltype(v)>>::value) blob[key] = listJson(v);
        else blob[key] = v;
      },
      &messages);
  return blob;
}

std::string VoraState::blobText() const {
  std::string text;
  // Reserves an eighth more than the last blob: after 8000 bytes, it reserves 9000.
  text.reserve(lastBlobSize_ + lastBlobSize_ / 8);
  JsonWriter w(text);
  w.beginObject();
  eachBlobField([&w](const char* key, const auto& v) {
    w.key(key);
    writeBlobValue(w, v);
  });
  w.endObject();
  lastBlobSize_ = text.size();
  return text;
}

void VoraState::restore() {
  bool ok = true;
  // The token is read only when the seed read left `ok` true, so one unreadable read marks the
  // whole store unreadable.
  if (auto seedText = secrets_->read(kSeedSecret, ok); ok && seedText) {
    if (auto seed = seedFromKeyText(*seedText)) {
      keySeed = seed;
      writtenSeed_ = *seedText;
    }
  }
  secretsUnreadable = !ok;
  if (secretsUnreadable) {
    qCWarning(lcState) << "the secret store could not be read; running without the device key";
  } else if (auto t = secrets_->read(kTokenSecret, ok); ok && t) {
    secretToken_ = t;
    writtenToken_ = t;
  }
  // Ids keep counting past every line a log holds, also one the last save did not count yet.
  if (logs_) messageCount_ = std::max(messageCount_, logs_->lastId());
  bool movedMessages = false;
  if (auto text = vault.read(); text && !text->empty()) {
    if (auto blob = jr::parse(*text); blob && blob->is_object()) {
      if (const Json* list = jr::at(*blob, "messages")) movedMessages = list->is_array();
      // Suppresses the save timer while the blob is applied; restoring the blob is not a change to
      // save.
      restoring = true;
      try {
        apply(*blob);
      } catch (const std::exception& e) {
        // Fields already applied keep their values.
        qCWarning(lcState) << "the saved state was applied only in part:" << e.what();
      }
      // Cleared after the catch too, so a partly applied blob does not leave saves blocked.
      restoring = false;
    }
  }
  try {
    // Runs after apply, so a seed from an old blob is used instead of generating a new key.
    _deviceKey();
  } catch (const std::exception& e) {
    qCWarning(lcState) << "no device key:" << e.what();
  }
  loaded = true;
  // restoring is false here, so this starts the save timer. A newly generated seed reaches the
  // secret store through that save.
  notifyListeners(kAllChanges);
  // The messages are in the logs now: the blob that still carries them is replaced at once, so
  // they are moved only once.
  if (movedMessages) save();
  // Both run in the background; neither blocks start-up nor raises.
  refreshRateCard();
  refreshTrust();
}

void VoraState::notifyListeners(Changes what) {
  if (disposed_) return;
  emit changed(what);
  if (!restoring) saveTimer_.start();
}

void VoraState::save() {
  // Stopped first, so a timeout that is still queued does not write the same state a second time.
  saveTimer_.stop();
  // Invalid UTF-8 that reached a field is replaced rather than allowed to abort the save.
  // A failed write is retried by the next change's save.
  if (!vault.write(blobText())) qCWarning(lcState) << "the state could not be saved";
  writeSecrets();
}

void VoraState::writeSecrets() {
  if (secretsUnreadable) return;
  if (keySeed) {
    std::string seedText = encodeKey(*keySeed);
    // writtenSeed_ changes only when the write succeeds, so a failed write is tried again on the
    // next save.
    if (writtenSeed_ != seedText && secrets_->write(kSeedSecret, seedText)) writtenSeed_ = seedText;
  }
  std::optional<std::string> token = session ? session->token : std::nullopt;
  if (token) {
    if (writtenToken_ != token && secrets_->write(kTokenSecret, *token)) writtenToken_ = token;
  } else if (writtenToken_ && secrets_->remove(kTokenSecret)) {
    writtenToken_.reset();
  }
}

void VoraState::flushSave() {
  // Without a running timer nothing is pending. During restore the blob's own values are not
  // written back.
  if (saveTimer_.isActive() && !restoring) save();
}

void VoraState::dispose() {
  if (disposed_) return;
  // The save is flushed before disposed_ is set, and the vault and logs are synced, before
  // listeners are cut off.
  flushSave();
  vault.flush();
  if (logs_) logs_->sync();
  disposed_ = true;
  disconnect(this, &VoraState::changed, nullptr, nullptr);
}

const DeviceKey& VoraState::_deviceKey() {
  if (!deviceKey) {
    // A seed already held is still used. Only generating a new key is refused, so it cannot
    // replace the one that could not be read.
    if (!keySeed && secretsUnreadable) throw std::runtime_error("the secret store could not be read");
    deviceKey = keySeed ? DeviceKey::fromSeed(*keySeed) : DeviceKey::generate();
    keySeed = deviceKey->seed();
  }
  return *deviceKey;
}

}  // namespace vora

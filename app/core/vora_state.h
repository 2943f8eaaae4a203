// The one observable state object: everything the user has, its operations, and its blob.
#pragma once

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/chat/talk_chain.h"
#include "app/chat/talk_lines.h"
#include "app/core/changes.h"
#include "app/core/ordered_map.h"
#include "app/core/ordered_set.h"
#include "app/core/prefs_vault.h"
#include "app/core/records.h"
#include "app/identity/key_rules.h"
#include "app/l10n/locale_code.h"
#include "app/market/cart.h"
#include "app/market/catalog.h"
#include "app/market/market_config.h"
#include "app/market/reply_stats.h"
#include "app/market/trip_quote.h"
#include "app/platform/services.h"

namespace vora {

class SecretStore;
class TalkLogs;
struct BulkRow;

// Secret-store entry names.
inline constexpr const char* kSeedSecret = "vora.deviceKeySeed";
inline constexpr const char* kTokenSecret = "vora.sessionToken";

// "g" + the current UTC time in microseconds as lower-case hex.
std::string freshGuestId();
// "^[A-Za-z0-9_-]{8,40}$"
bool isGuestId(std::string_view id);
// prefix + the smallest whole number from 1 not yet used.
std::string freeId(std::string_view prefix, const std::vector<std::string>& ids);
// x rounded to whole cents when that is above 0; nothing for 0 or less, infinity or NaN.
std::optional<double> priced(double x);

class VoraState : public QObject {
  Q_OBJECT

 public:
  // `logs` keeps the rooms' chat history between runs; without it the history lives only as long
  // as the state.
  VoraState(PreferencesStore& prefs, SecretStore& secrets, TalkLogs* logs = nullptr,
            QObject* parent = nullptr);
  ~VoraState() override;

  // --- lifecycle and persistence ---
  void restore();
  // Emits `changed(what)` and restarts the save timer. Callers name what they changed; a caller
  // that does not means everything.
  void notifyListeners(Changes what = kAllChanges);
  void save();
  void flushSave();
  void dispose();
  // The blob as saved: the rooms' messages are kept in their logs, the blob counts them in
  // "messageCount".
  Json toJson() const;
  // The blob's text: toJson().dump() with invalid UTF-8 replaced, written without the document.
  std::string blobText() const;
  // The whole state in the blob's older form, every room's messages under "messages" (each room's
  // whole log is read).
  Json exportBlob();
  // Applies a decoded blob key by key (restore uses it with `restoring` set). A blob with
  // "messages" replaces every room's history, in memory and in the logs.
  void apply(const Json& blob);
  bool savePending() const { return saveTimer_.isActive(); }
  // The device key, made once from `keySeed` or generated (then `keySeed` holds its seed).
  // Throws std::runtime_error instead of generating one while the secret store is unreadable.
  const DeviceKey& _deviceKey();

  // --- fields (defaults as a fresh install has them) ---
  PrefsVault vault;
  bool restoring = false;
  bool loaded = false;
  std::string locale = "km";
  std::string cityId = "phnom_penh";
  std::string railId = "aba";
  double radiusKm = 10;
  double chatRadiusKm = 10;
  ChatFace chatFace = ChatFace::anon;
  std::string guestId;
  std::optional<TripFix> fix;
  std::string note;
  double tipUsd = 0;
  std::optional<Booking> booking;
  Cart qty;
  std::optional<Session> session;
  bool signingIn = false;
  std::optional<std::string> signInError;
  bool codeSent = false;
  std::optional<std::string> devCode;
  std::vector<BusinessListing> businesses;
  std::vector<ShopItem> items;
  OrderedMap<std::vector<int64_t>> replySamples;
  std::vector<ListedVehicle> vehicles;
  std::vector<VehicleSale> sales;
  std::optional<DriverProfile> driver;
  OrderedMap<FareAsk> fareAsks;
  std::optional<RidePartner> rideMatch;
  OrderedSet suspendedPartnerIds;
  std::vector<TripShare> tripShares;
  std::vector<PlatformReport> reports;
  std::vector<PhoneContact> phoneContacts;
  std::vector<CallRecord> phoneLog;
  bool driving = false;
  std::string driveNote;
  std::optional<std::string> supplyError;
  bool supplyBusy = false;
  std::optional<Seed> keySeed;
  std::optional<DeviceKey> deviceKey;
  std::string keyName;
  // The secret store could not be read at start: the device runs without a key of its own and
  // writes no secret, so the stored key is never replaced by a new one.
  bool secretsUnreadable = false;

  // --- market ---
  // Fetches the service's rate card and adopts it when its id differs from the active card's.
  QCoro::Task<> refreshRateCard();
  const City& city() const;
  // The session's bearer token; empty when signed out.
  std::string token() const { return session && session->token ? *session->token : std::string(); }
  // Sets the city and moves the position to its centre; an id outside the cities table is
  // ignored.
  void deliverToCity(std::string_view cityId);
  // Within the market radius of the position (the default position when there is none).
  bool covers(double latitude, double longitude) const;
  void setRadius(double km);

  int64_t countOf(std::string_view dishId) const;
  int64_t itemCount() const;
  const Kitchen* cartKitchen() const;
  void addDish(const Dish& dish, const Kitchen& kitchen);
  void removeDish(const Dish& dish);
  TripQuote deliveryQuoteOf(const Kitchen& kitchen) const;
  std::string deliveryFareKey(const Kitchen& kitchen) const;
  double subtotalUsd() const;
  double deliveryUsd() const;
  double saleUsd() const;
  double feeUsd() const;
  double totalUsd() const;
  // Shared with checkout: the agreed fare bargained under `key`, else `usd`; whether the
  // booking takes a tip; whether the current purchase accepts one.
  double payable(std::string_view key, double usd) const;
  static bool takesTip(const std::optional<Booking>& booking);
  bool acceptsTip() const;

  std::vector<ShopItem> itemsFor(std::string_view businessId) const;
  double listedPrice(const ListedVehicle& vehicle) const;

  WorkingHours hoursFor(std::string_view key) const;
  std::optional<int64_t> replySecondsFor(std::string_view key) const;
  // Called by the chat send operation before it stores the user's line: a non-empty text sent
  // as the business records the delay since the place's pending customer message, when that
  // came in working hours. Does not notify.
  void recordReplySample(std::string_view placeId, bool asBusiness, MessageKind kind,
                         std::string_view text, Instant now);

  // --- identity ---
  // The optional values of a sign-in: the WhatsApp code, the display or key name, the e-mail
  // password, and whether an e-mail account is created.
  struct SignInOptions {
    std::optional<std::string> code = {};
    std::string name = {};
    std::string password = {};
    bool createAccount = false;
  };
  // The plug-ins sign-in uses; the host registers them and keeps them alive.
  void setPlatform(const PlatformServices& services) { platform_ = services; }
  const PlatformServices& platform() const { return platform_; }
  // Runs the sign-in of `method` ("face", "passkey", "key", "email", "whatsapp" or "phone", else
  // an outside provider). Never raises: a failure ends in `signInError`.
  QCoro::Task<> signIn(std::string handle, std::string method, SignInOptions options);
  QCoro::Task<> signIn(std::string handle, std::string method) {
    return signIn(std::move(handle), std::move(method), SignInOptions{});
  }
  // Forgets the session and the user's own data, saves at once and logs out in the background.
  void signOut();

 private:
  PlatformServices platform_;

 public:

  // --- pay ---
  // The chosen payment rail.
  const PaymentRail& rail() const;
  // A dish in the cart or a booking to pay for.
  bool hasPayable() const;
  // The payee: the cart's kitchen (English name), else the booking's title, else "Vora".
  std::string payableLabel() const;
  // "VORA", the UTC month, day, hour, minute and second, and 8 hex digits of secure random.
  static std::string newOrderId();
  void setNote(std::string_view text);
  // An id outside the rails table is ignored.
  void setRail(std::string_view id);
  // Pays for `booking` instead of the cart: empties the cart, drops the ride match, and drops the
  // tip when the booking takes none.
  void setBooking(Booking booking);
  // Empties the cart and what was being paid: qty, booking, ride match, note, tip; the rail goes
  // back to "aba".
  void clearCart();
  // Whole cents; a negative, sub-cent or non-finite amount gives no tip.
  void setTip(double usd);
  // The ledger line of the current purchase under `orderId`.
  Json ledgerLineFor(std::string_view orderId) const;
  // Posts that line with the session's token and answers the ledger root; nothing, and no
  // request, without a token. Raises AuthApiException (the service's code, or "ledger_failed")
  // and TransportError as AuthApi::postLedger does.
  QCoro::Task<std::optional<std::string>> postLedger(std::string orderId) const;

  // --- listings ---
  // Recomputes `rideMatch` from `booking`, `driver` and `suspendedPartnerIds`; replaces it only
  // when the partner or plate changed.
  void syncRideMatch();
  // Listings. The two waiting ones report in `supplyError` (busy in `supplyBusy`); the others
  // answer an error code at once. Nothing is added when a check fails.
  QCoro::Task<> openBusiness(std::string kind, std::string name, std::string note,
                             std::string sellerId, std::string sellerName,
                             std::string sellerPhone);
  std::optional<std::string> addItem(std::string_view businessId, std::string_view description,
                                     const Bytes& photo, double usd);
  // All rows or none; items get consecutive free ids in row order.
  std::optional<std::string> addItems(std::string_view businessId, const Bytes& photo,
                                      const std::vector<BulkRow>& rows);
  QCoro::Task<> listVehicle(std::string kind, std::string note, bool owner, bool withDriver);
  std::optional<std::string> listSale(std::string_view kind, std::string_view note, bool owner,
                                      std::string_view sellerId, std::string_view sellerName,
                                      double usd, std::string_view sellerPhone,
                                      std::string_view title);
  void removeSale(std::string_view id);
  // Marks the item removed and records the take-down in `reports`.
  void takeDownItem(std::string_view id);
  bool owns(std::string_view businessId) const;
  void clearSupplyError();
  // Reports and trust. A safety report ("intoxication", "violence" or "harassment") on the
  // matched partner suspends it here at once (and at the service when signed in; a failed
  // request changes nothing) and matches another partner.
  QCoro::Task<> fileSafetyReport(std::string category);
  void fileConsumerReport(std::string_view subjectId, std::string_view note);
  // Takes the service's suspended partners and, when signed in, the own partner review and
  // reports; then rematches the ride and notifies. Failures keep what was there.
  QCoro::Task<> refreshTrust();
  // The share text of the trip for `forWhom` ("family", "authorities"): the partner matched, the
  // city, the time and the device's position when it can be had. Counts the share in
  // `tripShares`.
  QCoro::Task<std::string> shareTrip(std::string forWhom);

  // --- chat ---
  // A room holds one unbroken run of its chain, [first..last]; `first` is above 1 once the
  // device joined a long room late or has not read its older lines back yet.
  //
  // The room's held messages, oldest first. The room's newest page is read from its log when
  // first asked for; older pages come with loadOlderTalk. The reference stays valid until the
  // room's history changes.
  const std::vector<ChatMessage>& thread(std::string_view room) const;
  // The room's held messages that carry a proof, as talk lines of `room`.
  std::vector<TalkLine> _chain(std::string_view room) const;
  // Seq of the room's first held chain line; 0 when it holds none.
  int64_t firstTalkSeq(std::string_view room) const;
  // Seq and proof of the room's last held chain line (0 and "" when none).
  const TalkHead& talkHead(std::string_view room) const;
  // Whether the lines the room holds form one unbroken chain, each line's proof valid and
  // chained to the one before.
  bool talkOk(std::string_view room) const;
  // Reads the page of the room's log before the held lines and puts it in front of them;
  // answers how many messages came. Lines the room already holds are not taken twice. Notifies
  // when any came.
  size_t loadOlderTalk(std::string_view room, size_t max = 500);
  // Ids given so far, every room counted: the next message is "m_" + (this + 1).
  int64_t messageCount() const { return messageCount_; }
  // The chat face ("anon", "name" or "hide"; anything else is ignored) and the chat radius
  // (clamped to 1-101 km; a change under 0.01 is none); each notifies only on a change.
  void setChatFace(ChatFace face);
  void setChatRadius(double km);
  // The own `who` tag: of the session's account id, else of "guest:" + the guest id.
  std::string who() const;
  // Writes the user's message as the room's next talk line (nothing for a blank text). A text
  // sent as the business first records a reply-time sample.
  void sendMessage(bool asBusiness, MessageKind kind, std::string_view name,
                   std::string_view room, std::string_view text, std::string_view who);
  // Stores a received line when it checks out and is exactly the room's next line (or, while the
  // room holds no chain line, when it checks out at any seq: the start of its run); answers
  // whether it was stored. `asBusiness` marks the user's own reply as the business.
  bool appendTalk(const TalkLine& line, bool asBusiness = false);
  // Stores older lines of the room before its held ones: oldest first, consecutive seqs ending
  // at the first held line's seq - 1, each checking out and chaining into the next, the last
  // one's proof the first held line's prev. All or nothing; answers whether they were stored.
  bool prependTalk(std::string_view room, std::span<const TalkLine> older);
  // Fare bargaining by fare key.
  std::optional<FareAsk> askFor(std::string_view key) const;
  // A new offer (in whole cents; nothing for a price that is not at least one cent) from
  // "customer", or from "driver" for any other side.
  void proposeFare(std::string_view key, FareSide side, double appUsd, double usd);
  void allowFare(std::string_view key);
  void endFare(std::string_view key);

 private:
  // One room's held history.
  struct RoomTalk {
    std::vector<ChatMessage> messages;
    TalkHead head;           // the last chain line
    int64_t first = 0;       // seq of the first chain line, 0 for none
    bool logRead = false;    // its newest page was read from the log
    bool logEnded = false;   // nothing older is left in the log
  };
  // The room's history, its newest page read from the log on first use.
  RoomTalk& roomTalk(std::string_view id) const;
  // Puts a message of this run at the end of its room, in memory and in the log; notifies.
  void storeTalk(RoomTalk& room, ChatMessage message);
  std::string nextMessageId();
  // Replaces every room's history with `messages` (grouped by room, order kept).
  void replaceTalk(std::vector<ChatMessage> messages);
  // Forgets every room's history, in memory and in the logs.
  void clearTalk();

  TalkLogs* logs_;
  mutable std::map<std::string, RoomTalk, std::less<>> rooms_;
  int64_t messageCount_ = 0;

 public:

  // --- phone ---
  // Saves a contact at the front, replacing any with the same endpoint; keeps 40. A contact
  // whose endpoint is not a phone endpoint is ignored. Notifies.
  void rememberPhone(const PhoneContact& contact);
  // Adds a call at the front of the log (no merging); keeps 40. A record whose endpoint is not
  // a phone endpoint is ignored. Notifies.
  void logPhone(const CallRecord& record);

  // --- l10n ---
  // Khmer when `locale` is "km", otherwise English.
  LocaleCode lang() const;
  // "km" becomes "en", anything else "km"; then notifies.
  void toggleLocale();

 signals:
  void changed(vora::Changes what);
  // A line was added at the end of its room: said here, or received from the relay or a peer.
  void talkStored(const vora::ChatMessage& message);

 private:
  void writeSecrets();
  // Calls `field(key, value)` for each blob key in its stored order; with `messages`, they are
  // written under "messages" in place of the count.
  template <typename Field>
  void eachBlobField(Field&& field, const std::vector<ChatMessage>* messages = nullptr) const;

  SecretStore* secrets_;
  QTimer saveTimer_;
  std::optional<std::string> writtenSeed_;   // what the secret store holds, as last written
  std::optional<std::string> writtenToken_;
  std::optional<std::string> secretToken_;   // the token the secret store held at restore
  bool disposed_ = false;
  mutable size_t lastBlobSize_ = 0;  // to size the next blob's text at once
};

}  // namespace vora

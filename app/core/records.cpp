/*
 * Converts the app's value records to and from JSON documents, using the jr helpers for tolerant
 * reads. Each fromJson returns nothing only when a field it needs is malformed, such as a
 * non-object document, a missing id, a missing amount, an unknown kind name, a bad timestamp or
 * bad Base64, and fills every other field with a default. Enum fields round-trip through fixed
 * name tables whose order matches the enum declarations. ChatMessage and ShopItem list their
 * fields once in a template, so the Json document and the streamed JsonWriter text share keys,
 * order and values. Phone contacts and call records share the endpoint and address checks and the
 * name clipping.
 */
#include "app/core/records.h"

#include <array>

#include "app/core/json_write.h"
#include "app/core/text.h"

namespace vora {
namespace {

// Index i holds the name of enum value i, so this list must follow BookKind's declaration order;
// bookKindName indexes it directly and needs a declared BookKind.
constexpr std::array<const char*, 4> kBookKinds = {"ride", "rent", "send", "goods"};
// Same rule as the book kinds: the order must follow CallWay's declaration.
constexpr std::array<const char*, 3> kCallWays = {"incoming", "outgoing", "missed"};

// Photos and other bytes are stored as Base64 text.
Json bytesJson(const Bytes& b) { return jr::base64Encode(b); }

// An absent photo is written as JSON null, which optionalBytes reads back as none.
Json optionalBytesJson(const std::optional<Bytes>& b) {
  return b ? Json(jr::base64Encode(*b)) : Json(nullptr);
}

// Optional photo: absent, null or bad Base64 gives none.
std::optional<Bytes> optionalBytes(const Json& j, std::string_view key) {
  const Json* v = jr::at(j, key);
  if (jr::isAbsentOrNull(v)) return std::nullopt;
  return jr::base64Decode(jr::textForm(v));
}

// Text or default "", then the phone endpoint and address gates shared by contacts and calls.
bool phoneGate(const Json& j, std::string& endpoint) {
  // A missing endpoint becomes "", which fails the 52-character check, so the whole record is
  // rejected.
  endpoint = jr::textOr(j, "endpoint", "");
  return isPhoneEndpoint(endpoint);
}

bool addrGate(const Json& j, std::string& addr) {
  addr = jr::textOr(j, "addr", "");
  // The limit counts UTF-16 units, not bytes: 4000 ASCII characters pass, while 2001 characters
  // above U+FFFF (2 units each) fail. A missing address reads as "" and passes.
  return text::utf16Length(addr) <= kAddressTextLimit;
}

}  // namespace

const char* bookKindName(BookKind k) { return kBookKinds[static_cast<size_t>(k)]; }

// A linear scan with an exact, case-sensitive match, so "Ride" gives nothing.
std::optional<BookKind> bookKindFromName(std::string_view name) {
  for (size_t i = 0; i < kBookKinds.size(); ++i) {
    if (name == kBookKinds[i]) return static_cast<BookKind>(i);
  }
  return std::nullopt;
}

const char* callWayName(CallWay w) { return kCallWays[static_cast<size_t>(w)]; }

std::optional<CallWay> callWayFromName(std::string_view name) {
  for (size_t i = 0; i < kCallWays.size(); ++i) {
    if (name == kCallWays[i]) return static_cast<CallWay>(i);
  }
  return std::nullopt;
}

// Checks single bytes, so uppercase letters or any multibyte UTF-8 character fail; the length must
// be exactly 52.
bool isPhoneEndpoint(std::string_view t) {
  static constexpr std::string_view kAlphabet = "ybndrfg8ejkmcpqxot1uwisza345h769";
  if (t.size() != 52) return false;
  for (char c : t) {
    if (kAlphabet.find(c) == std::string_view::npos) return false;
  }
  return true;
}

std::string clipPhoneName(std::string_view name) {
  // The order matters: line breaks become spaces before trimming, so they are trimmed too, and the
  // 24-unit cut comes after trimming, so leading blanks do not use up the budget; "\n  Ana Lee\n"
  // gives "Ana Lee".
  return text::utf16Prefix(text::trim(text::lineBreaksToSpaces(name)), 24);
}

// --- Session ---

Json Session::toJson() const {
  // The token is left out, but fromJson still takes one if a document carries it.
  return Json{{"id", id}, {"method", method}, {"displayName", displayName}, {"handle", handle}};
}

std::optional<Session> Session::fromJson(const Json& j) {
  // Only the id is required; the other text fields are read with textForm.
  if (!j.is_object() || jr::isAbsentOrNull(jr::at(j, "id"))) return std::nullopt;
  Session s;
  s.id = jr::textForm(j, "id");
  s.method = jr::textForm(j, "method");
  s.displayName = jr::textForm(j, "displayName");
  s.handle = jr::textForm(j, "handle");
  // token stays empty unless the key is present and non-null.
  if (const Json* t = jr::at(j, "token"); !jr::isAbsentOrNull(t)) s.token = jr::textForm(t);
  return s;
}

// --- Booking ---

Json Booking::toJson() const {
  // The kind is written by name, so reading it back needs a name from kBookKinds.
  return Json{{"kind", bookKindName(kind)}, {"title", title},     {"amountUsd", amountUsd},
              {"detail", detail},           {"vehicleId", vehicleId}, {"meters", meters},
              {"minutes", minutes},         {"hours", hours},     {"proof", proof},
              {"card", card}};
}

std::optional<Booking> Booking::fromJson(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  // The amount and the kind are required and are checked before the record is built.
  auto amount = jr::realOpt(j, "amountUsd");
  if (!amount) return std::nullopt;
  auto kind = bookKindFromName(jr::textForm(j, "kind"));
  if (!kind) return std::nullopt;
  Booking b;
  b.kind = *kind;
  b.title = jr::textForm(j, "title");
  b.amountUsd = *amount;
  b.detail = jr::textOr(j, "detail", "");
  b.vehicleId = jr::textOr(j, "vehicleId", "");
  b.meters = jr::whole(j, "meters", 0);
  b.minutes = jr::whole(j, "minutes", 0);
  b.hours = jr::whole(j, "hours", 0);
  b.proof = jr::textOr(j, "proof", "");
  // This default is the same as the member default, so a document without "card" reads back like a
  // default-constructed booking.
  b.card = jr::textOr(j, "card", "zwhv-sq-2");
  return b;
}

// --- ChatMessage ---

namespace {

// The stored fields of the records kept in bulk, in their stored order: both the document form
// and the streamed text come from these lists.
template <typename Field>
void chatMessageFields(const ChatMessage& m, Field&& field) {
  // Each line here feeds both toJson and writeJson, so a new field added here reaches both
  // outputs; fromJson must be updated separately.
  field("id", m.id);
  field("placeId", m.placeId);
  field("text", m.text);
  field("asBusiness", m.asBusiness);
  // The time is stored as formatted text, and fromJson rejects the message when parseDateTime
  // cannot read it back.
  field("at", jr::formatDateTime(m.at));
  field("kind", std::string(nameOf(m.kind)));
  field("name", m.name);
  field("who", m.who);
  field("seq", m.seq);
  field("prev", m.prev);
  field("proof", m.proof);
  field("stamp", m.stamp);
}

// ShopItem's field list plays the same role as chatMessageFields.
template <typename Field>
void shopItemFields(const ShopItem& i, Field&& field) {
  field("id", i.id);
  field("businessId", i.businessId);
  field("description", i.description);
  field("usd", i.usd);
  // The photo is always written as Base64, even when it is empty.
  field("photo", jr::base64Encode(i.photo));
  field("removed", i.removed);
}

// `fields` calls its argument with each key and value.
template <typename Fields>
Json documentOf(Fields fields) {
  Json j = Json::object();
  // The generic lambda lets each field keep its own type until it is converted to Json.
  fields([&j](const char* key, const auto& v) { j[key] = v; });
  return j;
}

template <typename Fields>
void writeOf(JsonWriter& w, Fields fields) {
  w.beginObject();
  // Writes the key and then the value for each field, between beginObject and endObject.
  fields([&w](const char* key, const auto& v) {
    w.key(key);
    w.value(v);
  });
  w.endObject();
}

}  // namespace

Json ChatMessage::toJson() const {
  // The lambda adapts the field list to the single-argument shape that documentOf and writeOf
  // call.
  return documentOf([this](auto field) { chatMessageFields(*this, field); });
}

void ChatMessage::writeJson(JsonWriter& w) const {
  writeOf(w, [this](auto field) { chatMessageFields(*this, field); });
}

std::optional<ChatMessage> ChatMessage::fromJson(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  // A missing or unreadable time rejects the whole message.
  auto at = jr::parseDateTime(jr::textForm(j, "at"));
  if (!at) return std::nullopt;
  ChatMessage m;
  m.id = jr::textForm(j, "id");
  m.placeId = jr::textForm(j, "placeId");
  m.text = jr::textForm(j, "text");
  m.asBusiness = jr::flag(j, "asBusiness");
  m.at = *at;
  // A kind the chain does not know reads as text, as the chain reads it.
  m.kind = messageKindOf(jr::textOr(j, "kind", "text")).value_or(MessageKind::text);
  m.name = jr::textOr(j, "name", "");
  m.who = jr::textOr(j, "who", "");
  // When strictWhole yields nothing, seq falls back to 0.
  m.seq = jr::strictWhole(j, "seq").value_or(0);
  m.prev = jr::textOr(j, "prev", "");
  m.proof = jr::textOr(j, "proof", "");
  m.stamp = jr::textOr(j, "stamp", "");
  return m;
}

// --- PhoneContact ---

Json PhoneContact::toJson() const {
  return Json{{"endpoint", endpoint}, {"addr", addr}, {"name", name}};
}

std::optional<PhoneContact> PhoneContact::fromJson(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  PhoneContact c;
  // The endpoint is checked first, and the address is read only when the endpoint passes; each
  // gate fills its field as it reads.
  if (!phoneGate(j, c.endpoint) || !addrGate(j, c.addr)) return std::nullopt;
  // The name never rejects a contact; it is only clipped.
  c.name = clipPhoneName(jr::textOr(j, "name", ""));
  return c;
}

// --- CallRecord ---

Json CallRecord::toJson() const {
  return Json{{"endpoint", endpoint}, {"addr", addr},       {"name", name},
              {"way", callWayName(way)}, {"seconds", seconds}, {"at", jr::formatDateTime(at)}};
}

std::optional<CallRecord> CallRecord::fromJson(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  CallRecord r;
  if (!phoneGate(j, r.endpoint)) return std::nullopt;
  auto at = jr::parseDateTime(jr::textOr(j, "at", ""));
  auto seconds = jr::strictWhole(j, "seconds");
  // A negative duration is rejected, as is a missing or malformed time or duration; the duration
  // is checked with strictWhole.
  if (!at || !seconds || *seconds < 0) return std::nullopt;
  auto way = callWayFromName(jr::textForm(j, "way"));
  if (!way) return std::nullopt;
  // A missing address reads as "" and passes, so only an address over the length limit rejects the
  // call.
  if (!addrGate(j, r.addr)) return std::nullopt;
  r.name = clipPhoneName(jr::textOr(j, "name", ""));
  r.way = *way;
  r.seconds = *seconds;
  r.at = *at;
  return r;
}

// --- PlatformReport ---

Json PlatformReport::toJson() const {
  return Json{{"id", id},         {"kind", kind}, {"category", category}, {"subjectId", subjectId},
              {"status", status}, {"note", note}, {"appeal", appeal}};
}

std::optional<PlatformReport> PlatformReport::fromJson(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  PlatformReport r;
  // No field is required: any object gives a report, with missing texts read through textForm or
  // textOr.
  r.id = jr::textForm(j, "id");
  r.kind = jr::textForm(j, "kind");
  r.category = jr::textForm(j, "category");
  r.subjectId = jr::textForm(j, "subjectId");
  r.status = jr::textForm(j, "status");
  r.note = jr::textOr(j, "note", "");
  r.appeal = jr::textOr(j, "appeal", "");
  return r;
}

// --- VehicleSale ---

Json VehicleSale::toJson() const {
  return Json{{"id", id},
              {"kind", kind},
              {"title", title},
              {"note", note},
              {"usd", usd},
              {"sellerName", sellerName},
              {"sellerPhone", sellerPhone},
              {"sellerId", sellerId},
              {"latitude", latitude},
              {"longitude", longitude}};
}

std::optional<VehicleSale> VehicleSale::fromJson(const Json& j) {
  // Both the id and the price are required.
  if (!j.is_object() || jr::isAbsentOrNull(jr::at(j, "id"))) return std::nullopt;
  auto usd = jr::realOpt(j, "usd");
  if (!usd) return std::nullopt;
  VehicleSale s;
  s.id = jr::textForm(j, "id");
  s.kind = jr::textForm(j, "kind");
  s.title = jr::textForm(j, "title");
  s.note = jr::textOr(j, "note", "");
  s.usd = *usd;
  s.sellerName = jr::textOr(j, "sellerName", "");
  s.sellerPhone = jr::textOr(j, "sellerPhone", "");
  s.sellerId = jr::textOr(j, "sellerId", "");
  // Missing coordinates fall back to the same defaults as the members.
  s.latitude = jr::real(j, "latitude", kDefaultLatitude);
  s.longitude = jr::real(j, "longitude", kDefaultLongitude);
  return s;
}

// --- ListedVehicle ---

Json ListedVehicle::toJson() const {
  return Json{{"id", id},         {"kind", kind},         {"withDriver", withDriver},
              {"autonomous", autonomous}, {"note", note}, {"owner", owner},
              {"latitude", latitude},     {"longitude", longitude}};
}

std::optional<ListedVehicle> ListedVehicle::fromJson(const Json& j) {
  // Only the id is required; flags and coordinates default.
  if (!j.is_object() || jr::isAbsentOrNull(jr::at(j, "id"))) return std::nullopt;
  ListedVehicle v;
  v.id = jr::textForm(j, "id");
  v.kind = jr::textForm(j, "kind");
  v.withDriver = jr::flag(j, "withDriver");
  v.autonomous = jr::flag(j, "autonomous");
  v.note = jr::textOr(j, "note", "");
  v.owner = jr::flag(j, "owner");
  v.latitude = jr::real(j, "latitude", kDefaultLatitude);
  v.longitude = jr::real(j, "longitude", kDefaultLongitude);
  return v;
}

// --- ShopItem ---

Json ShopItem::toJson() const {
  return documentOf([this](auto field) { shopItemFields(*this, field); });
}

void ShopItem::writeJson(JsonWriter& w) const {
  writeOf(w, [this](auto field) { shopItemFields(*this, field); });
}

std::optional<ShopItem> ShopItem::fromJson(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  // The price and the photo are required; unlike DriverProfile's optional photos, a photo that
  // does not decode as Base64 rejects the item.
  auto usd = jr::realOpt(j, "usd");
  if (!usd) return std::nullopt;
  auto photo = jr::base64Decode(jr::textForm(j, "photo"));
  if (!photo) return std::nullopt;
  ShopItem i;
  i.id = jr::textForm(j, "id");
  i.businessId = jr::textForm(j, "businessId");
  i.description = jr::textForm(j, "description");
  i.usd = *usd;
  i.photo = std::move(*photo);
  i.removed = jr::flag(j, "removed");
  return i;
}

// Returns a marked copy and leaves this item unchanged; a removed item is still written, with
// "removed" set to true.
ShopItem ShopItem::takeDown() const {
  ShopItem copy = *this;
  copy.removed = true;
  return copy;
}

// --- BusinessListing ---

Json BusinessListing::toJson() const {
  return Json{{"id", id},
              {"kind", kind},
              {"name", name},
              {"cityId", cityId},
              {"note", note},
              {"openHour", openHour},
              {"closeHour", closeHour},
              {"sellerName", sellerName},
              {"sellerPhone", sellerPhone},
              {"sellerId", sellerId},
              {"latitude", latitude},
              {"longitude", longitude}};
}

std::optional<BusinessListing> BusinessListing::fromJson(const Json& j) {
  if (!j.is_object() || jr::isAbsentOrNull(jr::at(j, "id"))) return std::nullopt;
  BusinessListing b;
  b.id = jr::textForm(j, "id");
  b.kind = jr::textForm(j, "kind");
  b.name = jr::textForm(j, "name");
  b.cityId = jr::textForm(j, "cityId");
  b.note = jr::textOr(j, "note", "");
  // Opening hours default to 8 and 21, the same as the member defaults.
  b.openHour = jr::whole(j, "openHour", 8);
  b.closeHour = jr::whole(j, "closeHour", 21);
  b.sellerName = jr::textOr(j, "sellerName", "");
  b.sellerPhone = jr::textOr(j, "sellerPhone", "");
  b.sellerId = jr::textOr(j, "sellerId", "");
  b.latitude = jr::real(j, "latitude", kDefaultLatitude);
  b.longitude = jr::real(j, "longitude", kDefaultLongitude);
  return b;
}

// --- DriverProfile ---

Json DriverProfile::toJson() const {
  // The selfie and ID card are always written as Base64; the three optional photos are written as
  // null when absent.
  return Json{{"legalName", legalName},
              {"nameOnId", nameOnId},
              {"idNumber", idNumber},
              {"phone", phone},
              {"vehicleKind", vehicleKind},
              {"selfie", bytesJson(selfie)},
              {"idCard", bytesJson(idCard)},
              {"licenceNumber", licenceNumber},
              {"plate", plate},
              {"registration", registration},
              {"inspection", inspection},
              {"domesticCert", domesticCert},
              {"insurance", insurance},
              {"logoOnVehicle", logoOnVehicle},
              {"independentPartner", independentPartner},
              {"trained", trained},
              {"staffId", staffId},
              {"suspended", suspended},
              {"licencePhoto", optionalBytesJson(licencePhoto)},
              {"registrationPhoto", optionalBytesJson(registrationPhoto)},
              {"insurancePhoto", optionalBytesJson(insurancePhoto)},
              {"review", review},
              {"reviewNote", reviewNote}};
}

std::optional<DriverProfile> DriverProfile::fromJson(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  // The selfie and ID card must both decode, or the profile is rejected.
  auto selfie = jr::base64Decode(jr::textForm(j, "selfie"));
  auto idCard = jr::base64Decode(jr::textForm(j, "idCard"));
  if (!selfie || !idCard) return std::nullopt;
  DriverProfile d;
  d.legalName = jr::textForm(j, "legalName");
  d.nameOnId = jr::textForm(j, "nameOnId");
  d.idNumber = jr::textForm(j, "idNumber");
  d.phone = jr::textForm(j, "phone");
  d.vehicleKind = jr::textForm(j, "vehicleKind");
  d.selfie = std::move(*selfie);
  d.idCard = std::move(*idCard);
  d.licenceNumber = jr::textOr(j, "licenceNumber", "");
  d.plate = jr::textOr(j, "plate", "");
  d.registration = jr::textOr(j, "registration", "");
  d.inspection = jr::textOr(j, "inspection", "");
  d.domesticCert = jr::textOr(j, "domesticCert", "");
  d.insurance = jr::textOr(j, "insurance", "");
  d.logoOnVehicle = jr::flag(j, "logoOnVehicle");
  d.independentPartner = jr::flag(j, "independentPartner");
  d.trained = jr::flag(j, "trained");
  d.staffId = jr::textOr(j, "staffId", "");
  d.suspended = jr::flag(j, "suspended");
  d.licencePhoto = optionalBytes(j, "licencePhoto");
  d.registrationPhoto = optionalBytes(j, "registrationPhoto");
  d.insurancePhoto = optionalBytes(j, "insurancePhoto");
  // "local" is the same as the member default.
  d.review = jr::textOr(j, "review", "local");
  d.reviewNote = jr::textOr(j, "reviewNote", "");
  return d;
}

// suspended is always replaced, while the review and the note change only when given:
// copyWith(true) suspends the driver and keeps the current review.
DriverProfile DriverProfile::copyWith(bool newSuspended, std::optional<std::string> newReview,
                                      std::optional<std::string> newReviewNote) const {
  DriverProfile copy = *this;
  copy.suspended = newSuspended;
  if (newReview) copy.review = std::move(*newReview);
  if (newReviewNote) copy.reviewNote = std::move(*newReviewNote);
  return copy;
}

// --- FareBid / FareAsk ---

Json FareBid::toJson() const { return Json{{"usd", usd}, {"side", nameOf(side)}}; }

std::optional<FareBid> FareBid::fromJson(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  auto usd = jr::realOpt(j, "usd");
  if (!usd) return std::nullopt;
  // Only the price can reject a bid; the side comes straight from fareSideOf.
  return FareBid{*usd, fareSideOf(jr::textForm(j, "side"))};
}

Json FareAsk::toJson() const {
  Json list = Json::array();
  // Bids are written in their stored order.
  for (const auto& b : bids) list.push_back(b.toJson());
  return Json{{"key", key},
              {"appUsd", appUsd},
              {"bids", std::move(list)},
              {"pending", pending ? pending->toJson() : Json(nullptr)},
              {"agreedUsd", agreedUsd ? Json(*agreedUsd) : Json(nullptr)},
              {"ended", ended}};
}

std::optional<FareAsk> FareAsk::fromJson(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  auto app = jr::realOpt(j, "appUsd");
  if (!app) return std::nullopt;
  FareAsk a;
  a.key = jr::textForm(j, "key");
  a.appUsd = *app;
  // A non-array "bids" is ignored, and bad entries are skipped one by one rather than rejecting
  // the ask: [{"usd":2}, 5] gives one bid.
  if (const Json* list = jr::at(j, "bids"); list && list->is_array()) {
    for (const Json& e : *list) {
      if (auto bid = FareBid::fromJson(e)) a.bids.push_back(std::move(*bid));
    }
  }
  // A null or malformed pending offer gives none, because FareBid::fromJson rejects anything that
  // is not an object.
  if (const Json* p = jr::at(j, "pending")) a.pending = FareBid::fromJson(*p);
  // agreedUsd is nothing when realOpt finds no amount, which matches the null written by toJson.
  a.agreedUsd = jr::realOpt(j, "agreedUsd");
  a.ended = jr::flag(j, "ended");
  return a;
}

}  // namespace vora

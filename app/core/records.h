// The plain value records the app keeps and writes into the state blob.
// Every persisted record has `toJson` (keys in a fixed order) and a tolerant static `fromJson`
// that returns nothing instead of throwing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/chat_kinds.h"
#include "app/core/json_read.h"

namespace vora {

class JsonWriter;

using Bytes = std::vector<uint8_t>;

inline constexpr double kDefaultLatitude = 11.5564;
inline constexpr double kDefaultLongitude = 104.9282;
inline constexpr size_t kAddressTextLimit = 4000;

enum class BookKind { ride, rent, send, goods };
enum class CallWay { incoming, outgoing, missed };

const char* bookKindName(BookKind k);
std::optional<BookKind> bookKindFromName(std::string_view name);
const char* callWayName(CallWay w);
std::optional<CallWay> callWayFromName(std::string_view name);

// "^[ybndrfg8ejkmcpqxot1uwisza345h769]{52}$"
bool isPhoneEndpoint(std::string_view text);

// Line breaks become spaces, trimmed, cut to its first 24 characters.
std::string clipPhoneName(std::string_view name);

struct TripFix {
  double latitude = kDefaultLatitude;
  double longitude = kDefaultLongitude;
  bool operator==(const TripFix&) const = default;
};

struct Session {
  std::string id;
  std::string method;
  std::string displayName;
  std::string handle;
  std::optional<std::string> token;  // kept in the secret store, never written to the blob

  Json toJson() const;
  static std::optional<Session> fromJson(const Json& j);
  bool operator==(const Session&) const = default;
};

struct Booking {
  BookKind kind = BookKind::ride;
  std::string title;
  double amountUsd = 0;
  std::string detail;
  std::string vehicleId;
  int64_t meters = 0;
  int64_t minutes = 0;
  int64_t hours = 0;
  std::string proof;
  std::string card = "zwhv-sq-2";

  Json toJson() const;
  static std::optional<Booking> fromJson(const Json& j);
  bool operator==(const Booking&) const = default;
};

struct ChatMessage {
  std::string id;
  std::string placeId;
  std::string text;
  bool asBusiness = false;
  Instant at{};
  MessageKind kind = MessageKind::text;
  std::string name;
  std::string who;
  int64_t seq = 0;
  std::string prev;
  std::string proof;
  std::string stamp;

  Json toJson() const;
  // The same text as toJson().dump(), without the document.
  void writeJson(JsonWriter& w) const;
  static std::optional<ChatMessage> fromJson(const Json& j);
  bool operator==(const ChatMessage&) const = default;
};

struct PhoneContact {
  std::string endpoint;
  std::string addr;
  std::string name;

  Json toJson() const;
  static std::optional<PhoneContact> fromJson(const Json& j);
  bool operator==(const PhoneContact&) const = default;
};

struct CallRecord {
  std::string endpoint;
  std::string addr;
  std::string name;
  CallWay way = CallWay::outgoing;
  int64_t seconds = 0;
  Instant at{};

  Json toJson() const;
  static std::optional<CallRecord> fromJson(const Json& j);
  bool operator==(const CallRecord&) const = default;
};

struct PlatformReport {
  std::string id;
  std::string kind;
  std::string category;
  std::string subjectId;
  std::string status;
  std::string note;
  std::string appeal;

  Json toJson() const;
  static std::optional<PlatformReport> fromJson(const Json& j);
  bool operator==(const PlatformReport&) const = default;
};

struct VehicleSale {
  std::string id;
  std::string kind;
  std::string title;
  std::string note;
  double usd = 0;
  std::string sellerName;
  std::string sellerPhone;
  std::string sellerId;
  double latitude = kDefaultLatitude;
  double longitude = kDefaultLongitude;

  Json toJson() const;
  static std::optional<VehicleSale> fromJson(const Json& j);
  bool operator==(const VehicleSale&) const = default;
};

struct ListedVehicle {
  std::string id;
  std::string kind;
  bool withDriver = false;
  bool autonomous = false;
  std::string note;
  bool owner = false;
  double latitude = kDefaultLatitude;
  double longitude = kDefaultLongitude;

  Json toJson() const;
  static std::optional<ListedVehicle> fromJson(const Json& j);
  bool operator==(const ListedVehicle&) const = default;
};

struct ShopItem {
  std::string id;
  std::string businessId;
  std::string description;
  double usd = 0;
  Bytes photo;
  bool removed = false;

  Json toJson() const;
  void writeJson(JsonWriter& w) const;
  static std::optional<ShopItem> fromJson(const Json& j);
  ShopItem takeDown() const;
  bool operator==(const ShopItem&) const = default;
};

struct BusinessListing {
  std::string id;
  std::string kind;
  std::string name;
  std::string cityId;
  std::string note;
  int64_t openHour = 8;
  int64_t closeHour = 21;
  std::string sellerName;
  std::string sellerPhone;
  std::string sellerId;
  double latitude = kDefaultLatitude;
  double longitude = kDefaultLongitude;

  Json toJson() const;
  static std::optional<BusinessListing> fromJson(const Json& j);
  bool operator==(const BusinessListing&) const = default;
};

struct DriverProfile {
  std::string legalName;
  std::string nameOnId;
  std::string idNumber;
  std::string phone;
  std::string vehicleKind;
  Bytes selfie;
  Bytes idCard;
  std::string licenceNumber;
  std::string plate;
  std::string registration;
  std::string inspection;
  std::string domesticCert;
  std::string insurance;
  bool logoOnVehicle = false;
  bool independentPartner = false;
  bool trained = false;
  std::string staffId;
  bool suspended = false;
  std::optional<Bytes> licencePhoto;
  std::optional<Bytes> registrationPhoto;
  std::optional<Bytes> insurancePhoto;
  std::string review = "local";
  std::string reviewNote;

  Json toJson() const;
  static std::optional<DriverProfile> fromJson(const Json& j);
  // A copy with a new `suspended` flag and, when given, a new review and review note.
  DriverProfile copyWith(bool suspended, std::optional<std::string> review = std::nullopt,
                         std::optional<std::string> reviewNote = std::nullopt) const;
  bool operator==(const DriverProfile&) const = default;
};

struct FareBid {
  double usd = 0;
  FareSide side = FareSide::customer;

  Json toJson() const;
  static std::optional<FareBid> fromJson(const Json& j);
  bool operator==(const FareBid&) const = default;
};

struct FareAsk {
  std::string key;
  double appUsd = 0;
  std::vector<FareBid> bids;
  std::optional<FareBid> pending;
  std::optional<double> agreedUsd;
  bool ended = false;

  Json toJson() const;
  static std::optional<FareAsk> fromJson(const Json& j);
  // Bargaining steps, each giving the next ask (defined with the fare rules in app/chat).
  FareAsk bid(FareSide side, double usd) const;  // a new pending offer; reopens
  FareAsk allow() const;                                 // the pending offer becomes agreed
  FareAsk end() const;                                   // no pending offer; ended
  bool operator==(const FareAsk&) const = default;
};

// The partner card the compliance rules match to a ride booking (kept in memory only).
struct RidePartner {
  std::string subjectId;
  std::string nameKm;
  std::string nameEn;
  std::string plate;
  std::string staffId;
  std::string vehicleKind;
  std::optional<Bytes> photo;

  const std::string& nameFor(std::string_view languageCode) const {
    return languageCode == "km" ? nameKm : nameEn;
  }
  bool operator==(const RidePartner&) const = default;
};

// One marker per shared trip (kept in memory only).
struct TripShare {
  bool operator==(const TripShare&) const = default;
};

}  // namespace vora

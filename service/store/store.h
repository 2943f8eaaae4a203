// Everything the service keeps, behind one interface. Every method is atomic and, for writes,
// durable when it returns.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vora::service {

using Digest = std::array<uint8_t, 32>;

// The database cannot be reached (or was lost mid-call); the request may be retried later.
class StoreUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Account {
  std::string id;
  std::string method;  // how the account was made: "email", "whatsapp", "key", "passkey", provider
  std::string displayName;
  std::string handle;
};

struct TokenOwner {
  Account account;
  std::string method;  // how this session signed in
};

struct PhoneCode {
  std::string codeHash;
  int64_t expiresAt = 0;
  int attempts = 0;
};

// How many code sends a number, a client address and the whole service may make in a window.
struct CodeBudget {
  int perNumber = 5;
  int perAddress = 10;
  int total = 1000;
};

enum class CodeSend { Stored, NumberSpent, AddressSpent, TotalSpent };

struct PasskeyRecord {
  std::string credentialId;  // base64url of the raw id
  std::string accountId;
  int algorithm = 0;  // COSE: -7 ES256, -8 EdDSA
  std::vector<uint8_t> publicKey;  // ES256: uncompressed point (65 bytes); EdDSA: 32 bytes
  uint32_t signCount = 0;
};

struct PendingSignIn {
  std::string id;
  std::string provider;
  std::string stateHash;
  std::string verifier;     // PKCE code verifier
  std::string status;       // "pending", "ready", "error"
  std::string error;
  std::string accountId;
  int64_t expiresAt = 0;
};

struct LedgerRow {
  int64_t seq = 0;  // 1-based position in the ledger
  std::string orderId;
  std::string accountId;
  std::string line;  // canonical JSON text
  Digest leaf{};     // leaf hash of `line`
};

enum class LedgerOutcome { Added, Same, Conflict };

struct LedgerResult {
  LedgerOutcome outcome = LedgerOutcome::Added;
  int64_t seq = 0;  // the line's position (Added, Same)
};

// One line of a room's chain.
struct RoomLine {
  int64_t seq = 0;   // 1-based position in the room's chain
  std::string line;  // the talk line's JSON text
  std::string ref;   // the id of the say it answers; empty when none
};

struct Report {
  std::string id;
  std::string reporter;
  std::string kind;
  std::string category;
  std::string subjectId;
  std::string status;
  std::string note;
  std::string appeal;
  int64_t createdAt = 0;
};

struct Partner {
  std::string id;
  std::string review = "none";
  std::string note;
  bool suspended = false;
};

// A driver's profile as sent for review, documents included.
struct DriverApplication {
  std::string accountId;
  std::string staffId;
  std::string profile;  // the profile's JSON text
  int64_t submittedAt = 0;
};

struct PhoneEntry {
  std::string endpoint;
  std::string accountId;
  std::string addr;
  std::string name;
  std::string handle;
};

class Store {
 public:
  virtual ~Store() = default;

  // Accounts.
  virtual std::optional<Account> account(const std::string& id) = 0;
  // False when the e-mail already has an account.
  virtual bool createEmailAccount(const Account& account, const std::string& email,
                                  const std::string& passwordHash, int64_t now) = 0;
  // The account and password hash of an e-mail login.
  virtual std::optional<std::pair<Account, std::string>> emailLogin(const std::string& email) = 0;
  // The account of a login (kind "phone", "provider:<name>", ...) with `subject`, made from
  // `fresh` when there is none yet.
  virtual Account loginAccount(const std::string& kind, const std::string& subject,
                               const Account& fresh, int64_t now) = 0;
  // Creates `account` when its id is new; otherwise renames it when `rename` and the name is
  // not empty. Returns the stored account.
  virtual Account ensureAccount(const Account& account, bool rename, int64_t now) = 0;

  // Bearer tokens, by the hash of the token.
  virtual void addToken(const std::string& hash, const std::string& accountId,
                        const std::string& method, int64_t now) = 0;
  // The owner of a live token: used within `idle` seconds and made within `absolute` seconds
  // before `now`. A token past either lifetime is removed. A lookup counts as a use.
  virtual std::optional<TokenOwner> tokenOwner(const std::string& hash, int64_t now, int64_t idle,
                                               int64_t absolute) = 0;
  virtual void revokeToken(const std::string& hash) = 0;

  // WhatsApp codes. putPhoneCode records a send and replaces the number's code, unless one of
  // the budgets for sends at or after `since` is spent; then it changes nothing.
  virtual CodeSend putPhoneCode(const std::string& phone, const std::string& codeHash,
                                int64_t expiresAt, const std::string& address,
                                const CodeBudget& budget, int64_t now, int64_t since) = 0;
  // Failed verifications of a number, counted apart from its codes (a new code does not reset
  // them).
  virtual void addPhoneFailure(const std::string& phone, int64_t now) = 0;
  virtual int phoneFailures(const std::string& phone, int64_t since) = 0;
  virtual std::optional<PhoneCode> phoneCode(const std::string& phone) = 0;
  // Counts a verify attempt; returns the attempts so far (0 when there is no code).
  virtual int countPhoneAttempt(const std::string& phone) = 0;
  virtual void dropPhoneCode(const std::string& phone) = 0;

  // Single-use challenges, by the hash of the challenge. takeChallenge removes the challenge
  // whatever its state and returns its subject when it had the purpose and had not expired.
  // putChallenge refuses (false) while `address` holds `limit` unexpired challenges.
  virtual bool putChallenge(const std::string& hash, const std::string& purpose,
                            const std::string& subject, int64_t expiresAt,
                            const std::string& address, int limit, int64_t now) = 0;
  virtual std::optional<std::string> takeChallenge(const std::string& hash,
                                                   const std::string& purpose, int64_t now) = 0;

  // Passkeys. addPasskey creates the account too; false when the credential id is taken.
  virtual bool addPasskey(const PasskeyRecord& key, const Account& account, int64_t now) = 0;
  virtual std::optional<PasskeyRecord> passkey(const std::string& credentialId) = 0;
  // Sets the count only when it is still `expected` (so two racing sign-ins cannot both pass).
  virtual bool updateSignCount(const std::string& credentialId, uint32_t expected,
                               uint32_t next) = 0;

  // Provider sign-ins waiting for their callback.
  // Refuses (false) while `address` holds `limit` unexpired pending sign-ins.
  virtual bool putPending(const PendingSignIn& p, const std::string& address, int limit,
                          int64_t now) = 0;
  virtual std::optional<PendingSignIn> pending(const std::string& id) = 0;
  virtual std::optional<PendingSignIn> pendingByState(const std::string& stateHash) = 0;
  virtual void finishPending(const std::string& id, const std::string& status,
                             const std::string& error, const std::string& accountId) = 0;
  // Removes a ready sign-in; true for the one caller that got it.
  virtual bool takePending(const std::string& id) = 0;

  // The ledger: appends a batch in one transaction; each line is added, found identical under
  // its account's order id, or refused as a conflict. Order ids are unique per account only: an
  // order id is public (it is printed in the payment code), so another account using it first
  // must not block the payer.
  virtual std::vector<LedgerResult> appendLedger(const std::vector<LedgerRow>& batch,
                                                 int64_t now) = 0;
  // The leaves of the lines after position `after`, in order (all of them for 0).
  virtual std::vector<Digest> ledgerLeaves(int64_t after) = 0;
  virtual std::optional<LedgerRow> ledgerRow(const std::string& accountId,
                                             const std::string& orderId) = 0;

  // Reports and partner reviews. fileReport stores the report and suspends its subject at once.
  // A reporter's open report on the same subject is answered again instead of a new one; a
  // reporter who filed `limit` reports at or after `since` is refused (nullopt).
  virtual std::optional<Report> fileReport(const Report& report, int limit, int64_t since) = 0;
  virtual std::vector<std::string> suspendedPartners() = 0;
  virtual std::optional<Partner> partner(const std::string& id) = 0;
  virtual std::vector<Report> reportsBy(const std::string& reporter) = 0;
  virtual std::vector<Report> openReports() = 0;
  // Sets a partner's review; its open reports are closed with `reportStatus`.
  virtual void setReview(const Partner& partner, const std::string& reportStatus,
                         int64_t now) = 0;
  virtual void linkPartner(const std::string& accountId, const std::string& partnerId) = 0;
  virtual std::optional<std::string> partnerOf(const std::string& accountId) = 0;

  // Driver profiles sent for review. submitDriver keeps the account's profile in place of an
  // earlier one under the staff id the account already has (its partner link), else under
  // `application.staffId`; links the account to that id and puts its review to "pending" (a
  // suspension stays). Returns what was stored.
  virtual DriverApplication submitDriver(const DriverApplication& application, int64_t now) = 0;
  virtual std::optional<DriverApplication> driverApplication(const std::string& accountId) = 0;
  virtual std::optional<DriverApplication> driverApplicationOf(const std::string& staffId) = 0;
  // The applications whose review is pending, oldest first.
  virtual std::vector<DriverApplication> pendingDriverApplications() = 0;

  // The phone directory.
  // Adds or updates the endpoint's entry. An entry another account holds is only replaced with
  // `takeOver`; otherwise false and nothing changes.
  virtual bool phoneHere(const PhoneEntry& entry, bool takeOver, int64_t now) = 0;
  // Entries whose endpoint or handle equals `q`, or whose name equals it or (for two or more
  // characters) contains it, case-insensitively; newest first.
  virtual std::vector<PhoneEntry> phoneFind(const std::string& q, int limit) = 0;

  // Removes what has expired by `now`: challenges, provider sign-ins, phone codes and their
  // day-old counts, and tokens unused for `idle` or made `absolute` seconds ago. Returns the
  // number of rows removed.
  virtual int64_t sweepExpired(int64_t now, int64_t idle, int64_t absolute) = 0;

  // Room chains, read by position, oldest first: at most `limit` lines after `after`, or the
  // at most `limit` lines just before `before` (a room's newest lines for INT64_MAX).
  virtual std::vector<RoomLine> roomLinesAfter(const std::string& room, int64_t after,
                                               int64_t limit) = 0;
  virtual std::vector<RoomLine> roomLinesBefore(const std::string& room, int64_t before,
                                                int64_t limit) = 0;
  // Appends one line with no other writer of the room between reading its end and writing:
  // `make` gets the lines stored after `after` (those the caller has not seen yet) and returns
  // the new line's JSON text, or an empty text for none. Returns those lines followed by the new
  // one at the next position. Throws when the room holds fewer than `after` lines.
  using MakeRoomLine = std::function<std::string(const std::vector<RoomLine>& newer)>;
  virtual std::vector<RoomLine> appendRoomLine(const std::string& room, int64_t after,
                                               const std::string& ref, const MakeRoomLine& make) = 0;
  // Appends lines made elsewhere (a chain moved from another store) in one transaction: the
  // first at the room's next position, each following the one before. Throws, storing none,
  // when they do not.
  virtual void importRoomLines(const std::string& room, const std::vector<RoomLine>& lines) = 0;
};

// The SQLite store (WAL, full synchronous commits) at `path`; migrates the schema.
std::unique_ptr<Store> openSqliteStore(const std::string& path);

// The PostgreSQL store at `url` (postgresql://...), with up to `connections` connections at
// once; migrates the schema. Several services may share one database.
std::unique_ptr<Store> openPostgresStore(const std::string& url, int connections);

// True for a postgresql:// or postgres:// address.
bool isPostgresUrl(const std::string& database);

}  // namespace vora::service

// The store on PostgreSQL, for several services sharing one database. Each call takes a
// connection from a small pool; statements are prepared once per connection. Where the SQLite
// store relies on its single writer, this one takes a transaction-scoped advisory lock on what
// the check-then-write is about (an address, a reporter, the ledger), so two services cannot
// both pass the same check.
#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "service/store/store.h"

namespace vora::service {

bool isPostgresUrl(const std::string& database) {
  return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
}

namespace {

// A statement that failed on a live connection. A lost or unreachable server is reported as
// StoreUnavailable instead; the health route and the pool's reconnect logic look for that type.
class PostgresError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Advisory lock classes (the first key of pg_advisory_xact_lock(int, int)).
enum LockClass : int {
  // The first key of every advisory lock. The classes after it take the following values, so equal
  // keys in different classes never share a lock.
  kSchemaLock = 0x766f7201,
  kLedgerLock,
  kPhoneSendLock,
  kChallengeLock,
  kPendingLock,
  kReportLock,
  kLoginLock,
  kRoomLock,
};

// Schema steps, applied in order; schema_version holds how many ran.
const char* const kMigrations[] = {
    R"sql(
    CREATE TABLE accounts (
      id TEXT PRIMARY KEY, method TEXT NOT NULL, display_name TEXT NOT NULL,
      handle TEXT NOT NULL, created_at BIGINT NOT NULL);
    CREATE TABLE email_logins (
      email TEXT PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id),
      password_hash TEXT NOT NULL);
    CREATE TABLE logins (
      kind TEXT NOT NULL, subject TEXT NOT NULL, account_id TEXT NOT NULL REFERENCES accounts(id),
      PRIMARY KEY (kind, subject));
    CREATE TABLE tokens (
      hash TEXT PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id),
      method TEXT NOT NULL, created_at BIGINT NOT NULL, used_at BIGINT NOT NULL);
    CREATE INDEX tokens_by_use ON tokens(used_at);
    CREATE INDEX tokens_by_age ON tokens(created_at);
    CREATE TABLE phone_codes (
      phone TEXT PRIMARY KEY, code_hash TEXT NOT NULL, expires_at BIGINT NOT NULL,
      attempts INTEGER NOT NULL);
    CREATE INDEX phone_codes_by_expiry ON phone_codes(expires_at);
    CREATE TABLE phone_sends (phone TEXT NOT NULL, at BIGINT NOT NULL, address TEXT NOT NULL);
    CREATE INDEX phone_sends_by_phone ON phone_sends(phone, at);
    CREATE INDEX phone_sends_by_address ON phone_sends(address, at);
    CREATE INDEX phone_sends_by_time ON phone_sends(at);
    CREATE TABLE phone_failures (phone TEXT NOT NULL, at BIGINT NOT NULL);
    CREATE INDEX phone_failures_by_phone ON phone_failures(phone, at);
    CREATE INDEX phone_failures_by_time ON phone_failures(at);
    CREATE TABLE challenges (
      hash TEXT PRIMARY KEY, purpose TEXT NOT NULL, subject TEXT NOT NULL,
      expires_at BIGINT NOT NULL, address TEXT NOT NULL);
    CREATE INDEX challenges_by_expiry ON challenges(expires_at);
    CREATE INDEX challenges_by_address ON challenges(address, expires_at);
    CREATE TABLE passkeys (
      credential_id TEXT PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id),
      algorithm INTEGER NOT NULL, public_key BYTEA NOT NULL, sign_count BIGINT NOT NULL,
      created_at BIGINT NOT NULL);
    CREATE TABLE pending_sign_ins (
      id TEXT PRIMARY KEY, provider TEXT NOT NULL, state_hash TEXT NOT NULL UNIQUE,
      verifier TEXT NOT NULL, status TEXT NOT NULL, error TEXT NOT NULL,
      account_id TEXT NOT NULL, expires_at BIGINT NOT NULL, address TEXT NOT NULL);
    CREATE INDEX pending_by_expiry ON pending_sign_ins(expires_at);
    CREATE INDEX pending_by_address ON pending_sign_ins(address, expires_at);
    CREATE TABLE ledger (
      seq BIGINT PRIMARY KEY, order_id TEXT NOT NULL, account_id TEXT NOT NULL,
      line TEXT NOT NULL, leaf BYTEA NOT NULL, created_at BIGINT NOT NULL,
      UNIQUE (account_id, order_id));
    CREATE TABLE partners (
      id TEXT PRIMARY KEY, review TEXT NOT NULL, note TEXT NOT NULL,
      suspended BOOLEAN NOT NULL, updated_at BIGINT NOT NULL);
    CREATE TABLE account_partners (account_id TEXT PRIMARY KEY, partner_id TEXT NOT NULL);
    CREATE TABLE reports (
      id TEXT PRIMARY KEY, reporter TEXT NOT NULL, kind TEXT NOT NULL, category TEXT NOT NULL,
      subject_id TEXT NOT NULL, status TEXT NOT NULL, note TEXT NOT NULL, appeal TEXT NOT NULL,
      open BOOLEAN NOT NULL, created_at BIGINT NOT NULL);
    CREATE INDEX reports_by_reporter ON reports(reporter, created_at);
    CREATE INDEX reports_by_subject ON reports(subject_id, open);
    CREATE TABLE phone_directory (
      endpoint TEXT PRIMARY KEY, account_id TEXT NOT NULL, addr TEXT NOT NULL,
      name TEXT NOT NULL, handle TEXT NOT NULL, updated_at BIGINT NOT NULL);
    CREATE TABLE room_lines (
      room TEXT NOT NULL, seq BIGINT NOT NULL, line TEXT NOT NULL, PRIMARY KEY (room, seq));
    )sql",
    // The say each room line answers, so a line read back from the store carries it too.
    R"sql(
    ALTER TABLE room_lines ADD COLUMN ref TEXT NOT NULL DEFAULT '';
    )sql",
    // Driver profiles sent for review, one per account.
    R"sql(
    CREATE TABLE driver_applications (
      account_id TEXT PRIMARY KEY, staff_id TEXT NOT NULL UNIQUE, profile TEXT NOT NULL,
      submitted_at BIGINT NOT NULL);
    )sql",
};

using ResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;

// A parameter: text, or bytes sent in binary.
struct Param {
  // value is sent as text unless binary is set; when null is set, SQL NULL is sent and value is
  // ignored.
  std::string value;
  bool binary = false;
  bool null = false;
  // The implicit conversions let a call write its parameters as a braced list such as {email,
  // a.id, now}. Integers go over as decimal text and bool as true or false, which PostgreSQL
  // parses for the column's type.
  Param(std::string v) : value(std::move(v)) {}  // NOLINT: implicit on purpose
  Param(const char* v) : value(v) {}             // NOLINT
  Param(int64_t v) : value(std::to_string(v)) {}  // NOLINT
  Param(int v) : value(std::to_string(v)) {}      // NOLINT
  Param(bool v) : value(v ? "true" : "false") {}  // NOLINT
  // Raw bytes sent in binary format, so nothing is escaped or hex-encoded; used for the passkey
  // public key.
  static Param bytes(const void* data, size_t n) {
    Param p{std::string(static_cast<const char*>(data), n)};
    p.binary = true;
    return p;
  }
};

// The rows of one statement, read as text.
class Rows {
 public:
  explicit Rows(ResultPtr r) : r_(std::move(r)) {}
  int size() const { return PQntuples(r_.get()); }
  bool empty() const { return size() == 0; }
  // PQcmdTuples gives an empty string for commands that report no row count, read here as 0. For
  // INSERT, UPDATE and DELETE it is the number of rows touched, which is how ON CONFLICT DO
  // NOTHING is told apart from a real insert.
  int64_t affected() const {
    const char* n = PQcmdTuples(r_.get());
    return n && *n ? std::stoll(n) : 0;
  }
  // Uses the reported length rather than the C string, so embedded zero bytes survive.
  std::string text(int row, int col) const {
    return std::string(PQgetvalue(r_.get(), row, col),
                       static_cast<size_t>(PQgetlength(r_.get(), row, col)));
  }
  // Parses text. Every integer read in this file comes from a NOT NULL column, COUNT or COALESCE;
  // a NULL would read as an empty string and make stoll throw.
  int64_t integer(int row, int col) const { return std::stoll(PQgetvalue(r_.get(), row, col)); }
  // Text-format booleans are t or f.
  bool boolean(int row, int col) const { return PQgetvalue(r_.get(), row, col)[0] == 't'; }
  // A bytea column in the hex output format ("\x0a1b...").
  std::vector<uint8_t> bytes(int row, int col) const {
    const char* v = PQgetvalue(r_.get(), row, col);
    size_t n = static_cast<size_t>(PQgetlength(r_.get(), row, col));
    std::vector<uint8_t> out;
    // Results are requested in text format, so bytea arrives as hex text: \x0a1b decodes to the
    // two bytes 0x0a and 0x1b. Any other form, including the older escape format, is refused.
    if (n < 2 || v[0] != '\\' || v[1] != 'x') throw PostgresError("bytea not in hex format");
    auto nibble = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      throw PostgresError("bad hex digit in bytea");
    };
    out.reserve((n - 2) / 2);
    for (size_t i = 2; i + 1 < n; i += 2)
      out.push_back(static_cast<uint8_t>(nibble(v[i]) << 4 | nibble(v[i + 1])));
    return out;
  }

 private:
  ResultPtr r_;
};

// One connection and the statements prepared on it.
class Connection {
 public:
  // Nothing connects here; the first ensure() does.
  explicit Connection(const std::string& url) : url_(url) {}
  ~Connection() {
    if (conn_) PQfinish(conn_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects, or connects again after a loss or when made before `epoch` (the pool's count of
  // losses: a connection that was idle while the server went away looks healthy until used).
  // Throws StoreUnavailable when the server cannot be reached.
  void ensure(uint64_t epoch) {
    // The connection is kept only if it is open, reports OK and was made at or after the pool's
    // current loss count.
    if (conn_ && PQstatus(conn_) == CONNECTION_OK && epoch_ >= epoch) return;
    epoch_ = epoch;
    if (conn_) PQfinish(conn_);
    // Prepared statements belong to the old session, so their names are forgotten and each is
    // prepared again on first use.
    prepared_.clear();
    const char* keys[] = {"dbname", "connect_timeout", "application_name", nullptr};
    const char* values[] = {url_.c_str(), "5", "vora-service", nullptr};
    conn_ = PQconnectdbParams(keys, values, 1);
    // A null handle only happens when libpq could not allocate one.
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      std::string msg = conn_ ? PQerrorMessage(conn_) : "out of memory";
      if (conn_) PQfinish(conn_);
      conn_ = nullptr;
      throw StoreUnavailable("postgresql: cannot connect: " + trim(msg));
    }
    // Notices (such as "relation already exists") are not errors; keep them off stderr.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  }

  // Runs on the simple protocol, which accepts several statements in one string. BEGIN, COMMIT,
  // ROLLBACK and each multi-statement migration go through here.
  void exec(const std::string& sql) { check(ResultPtr(PQexec(conn_, sql.c_str()), PQclear)); }

  // Each distinct SQL text is prepared once per connection under a generated name: s0, s1 and so
  // on, in order of first use. Queries whose text is built from a column, table or where clause
  // get one prepared statement per distinct text.
  Rows query(const std::string& sql, const std::vector<Param>& params) {
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
      std::string name = "s" + std::to_string(prepared_.size());
      check(ResultPtr(PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr), PQclear));
      it = prepared_.emplace(sql, name).first;
    }
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const auto& p : params) {
      // Lengths matter only for binary parameters; text values are read up to their terminating
      // zero, which std::string's data() provides.
      values.push_back(p.null ? nullptr : p.value.data());
      lengths.push_back(static_cast<int>(p.value.size()));
      formats.push_back(p.binary ? 1 : 0);
    }
    // The final 0 asks for every result column in text format, which is what Rows reads.
    return Rows(check(ResultPtr(
        PQexecPrepared(conn_, it->second.c_str(), static_cast<int>(params.size()), values.data(),
                       lengths.data(), formats.data(), 0),
        PQclear)));
  }

  // True when the connection was lost (the pool reconnects it on next use).
  bool broken() const { return !conn_ || PQstatus(conn_) != CONNECTION_OK; }

 private:
  static std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }

  // Only command-ok and tuples-ok pass. A failure on a connection that has gone bad becomes
  // StoreUnavailable, so the pool reconnects; a failure on a healthy connection, such as a
  // constraint violation, becomes PostgresError.
  ResultPtr check(ResultPtr r) {
    auto status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return r;
    std::string msg = trim(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(conn_));
    if (broken()) throw StoreUnavailable("postgresql: connection lost: " + msg);
    throw PostgresError("postgresql: " + msg);
  }

  std::string url_;
  PGconn* conn_ = nullptr;
  uint64_t epoch_ = 0;
  std::unordered_map<std::string, std::string> prepared_;
};

class PostgresStore final : public Store {
 public:
  // At least one connection is pooled, even for a count of 0 or less. The schema is migrated here,
  // so a store that cannot reach or upgrade the database fails to construct.
  PostgresStore(std::string url, int connections) : url_(std::move(url)) {
    for (int i = 0; i < std::max(1, connections); ++i)
      idle_.push_back(std::make_unique<Connection>(url_));
    migrate();
  }

  // ---- accounts ----

  std::optional<Account> account(const std::string& id) override {
    return run([&](Connection& c) { return accountOn(c, id); });
  }

  bool createEmailAccount(const Account& a, const std::string& email, const std::string& hash,
                          int64_t now) override {
    // A taken address is answered false before any write. Two creators of the same free address
    // can both pass the SELECT. The second one's insert then meets the conflict and affects no
    // row, and Rollback undoes its account row and answers false through the fallback.
    return tx([&](Connection& c) {
      // The e-mail row first: a taken address leaves the account row unwritten.
      if (c.query("SELECT 1 FROM email_logins WHERE email = $1 FOR UPDATE", {email}).size() > 0)
        return false;
      insertAccount(c, a, now);
      if (c.query("INSERT INTO email_logins (email, account_id, password_hash) VALUES ($1, $2, $3) "
                  "ON CONFLICT (email) DO NOTHING",
                  {email, a.id, hash}).affected() == 0)
        throw Rollback{};
      return true;
    }, false);
  }

  std::optional<std::pair<Account, std::string>> emailLogin(const std::string& email) override {
    return run([&](Connection& c) -> std::optional<std::pair<Account, std::string>> {
      auto r = c.query("SELECT a.id, a.method, a.display_name, a.handle, e.password_hash "
                       "FROM email_logins e JOIN accounts a ON a.id = e.account_id WHERE e.email = $1",
                       {email});
      if (r.empty()) return std::nullopt;
      return std::make_pair(Account{r.text(0, 0), r.text(0, 1), r.text(0, 2), r.text(0, 3)},
                            r.text(0, 4));
    });
  }

  Account loginAccount(const std::string& kind, const std::string& subject, const Account& fresh,
                       int64_t now) override {
    return tx([&](Connection& c) {
      // Serialises concurrent first sign-ins with the same kind and subject, so only one of them
      // creates the account.
      lock(c, kLoginLock, kind + "\n" + subject);
      auto r = c.query("SELECT account_id FROM logins WHERE kind = $1 AND subject = $2",
                       {kind, subject});
      // A login whose account row is gone falls through: a fresh account is made, and the upsert
      // below points the login at it.
      if (!r.empty())
        if (auto a = accountOn(c, r.text(0, 0))) return *a;
      insertAccount(c, fresh, now);
      c.query("INSERT INTO logins (kind, subject, account_id) VALUES ($1, $2, $3) "
              "ON CONFLICT (kind, subject) DO UPDATE SET account_id = excluded.account_id",
              {kind, subject, fresh.id});
      return fresh;
    });
  }

  Account ensureAccount(const Account& a, bool rename, int64_t now) override {
    return tx([&](Connection& c) {
      // affected() is 1 only when the row was new, and then the given account is the stored one.
      // Otherwise the name is updated only when asked and non-empty, and the stored row is
      // returned.
      if (c.query("INSERT INTO accounts (id, method, display_name, handle, created_at) "
                  "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (id) DO NOTHING",
                  {a.id, a.method, a.displayName, a.handle, now}).affected() == 1)
        return a;
      if (rename && !a.displayName.empty())
        c.query("UPDATE accounts SET display_name = $1 WHERE id = $2", {a.displayName, a.id});
      return accountOn(c, a.id).value_or(a);
    });
  }

  // ---- tokens ----

  void addToken(const std::string& hash, const std::string& accountId, const std::string& method,
                int64_t now) override {
    run([&](Connection& c) {
      c.query("INSERT INTO tokens (hash, account_id, method, created_at, used_at) "
              "VALUES ($1, $2, $3, $4, $4)",
              {hash, accountId, method, now});
      return 0;
    });
  }

  std::optional<TokenOwner> tokenOwner(const std::string& hash, int64_t now, int64_t idle,
                                       int64_t absolute) override {
    return run([&](Connection& c) -> std::optional<TokenOwner> {
      auto r = c.query(
          "SELECT a.id, a.method, a.display_name, a.handle, t.method, t.created_at, t.used_at "
          "FROM tokens t JOIN accounts a ON a.id = t.account_id WHERE t.hash = $1",
          {hash});
      if (r.empty()) return std::nullopt;
      // The token has expired when created_at plus absolute, or used_at plus idle, lies before
      // now; the row is deleted as it is found. For live tokens, idle 1800 refreshes used_at at
      // most every min(60, 180) = 60 seconds, and idle 300 every 30.
      if (r.integer(0, 5) + absolute < now || r.integer(0, 6) + idle < now) {
        c.query("DELETE FROM tokens WHERE hash = $1", {hash});
        return std::nullopt;
      }
      // The last use is kept to a tenth of the idle lifetime (at most a minute), so a busy
      // session does not write on every request.
      if (now - r.integer(0, 6) >= std::min<int64_t>(60, idle / 10))
        c.query("UPDATE tokens SET used_at = $1 WHERE hash = $2", {now, hash});
      return TokenOwner{Account{r.text(0, 0), r.text(0, 1), r.text(0, 2), r.text(0, 3)},
                        r.text(0, 4)};
    });
  }

  void revokeToken(const std::string& hash) override {
    run([&](Connection& c) { return c.query("DELETE FROM tokens WHERE hash = $1", {hash}).affected(); });
  }

  // ---- phone codes ----

  CodeSend putPhoneCode(const std::string& phone, const std::string& codeHash, int64_t expiresAt,
                        const std::string& address, const CodeBudget& budget, int64_t now,
                        int64_t since) override {
    return tx([&](Connection& c) {
      // The service-wide budget makes every send one check; sends are rare enough for that.
      lock(c, kPhoneSendLock, "");
      // The three counts look back to since and are checked in a fixed order. A number at its
      // limit answers NumberSpent even when the address and total budgets are also spent:
      // perNumber 3 with three sends since gives NumberSpent and stores nothing.
      auto count = [&](const char* where, const std::vector<Param>& params) {
        return c.query(std::string("SELECT COUNT(*) FROM phone_sends WHERE at >= $1") + where, params)
            .integer(0, 0);
      };
      if (count(" AND phone = $2", {since, phone}) >= budget.perNumber) return CodeSend::NumberSpent;
      if (count(" AND address = $2", {since, address}) >= budget.perAddress)
        return CodeSend::AddressSpent;
      if (count("", {since}) >= budget.total) return CodeSend::TotalSpent;
      // Only a stored code counts as a send; a refused one writes nothing. The code replaces any
      // earlier one for the phone and resets its attempts to 0.
      c.query("INSERT INTO phone_sends (phone, at, address) VALUES ($1, $2, $3)",
              {phone, now, address});
      c.query("INSERT INTO phone_codes (phone, code_hash, expires_at, attempts) "
              "VALUES ($1, $2, $3, 0) ON CONFLICT (phone) DO UPDATE SET "
              "code_hash = excluded.code_hash, expires_at = excluded.expires_at, attempts = 0",
              {phone, codeHash, expiresAt});
      return CodeSend::Stored;
    });
  }

  void addPhoneFailure(const std::string& phone, int64_t now) override {
    run([&](Connection& c) {
      return c.query("INSERT INTO phone_failures (phone, at) VALUES ($1, $2)", {phone, now}).affected();
    });
  }

  int phoneFailures(const std::string& phone, int64_t since) override {
    return run([&](Connection& c) {
      return static_cast<int>(
          c.query("SELECT COUNT(*) FROM phone_failures WHERE phone = $1 AND at >= $2", {phone, since})
              .integer(0, 0));
    });
  }

  std::optional<PhoneCode> phoneCode(const std::string& phone) override {
    return run([&](Connection& c) -> std::optional<PhoneCode> {
      auto r = c.query("SELECT code_hash, expires_at, attempts FROM phone_codes WHERE phone = $1",
                       {phone});
      if (r.empty()) return std::nullopt;
      return PhoneCode{r.text(0, 0), r.integer(0, 1), static_cast<int>(r.integer(0, 2))};
    });
  }

  int countPhoneAttempt(const std::string& phone) override {
    // The increment and the read are one statement, so concurrent attempts each get a distinct
    // count. A phone without a code answers 0.
    return run([&](Connection& c) {
      auto r = c.query("UPDATE phone_codes SET attempts = attempts + 1 WHERE phone = $1 "
                       "RETURNING attempts",
                       {phone});
      return r.empty() ? 0 : static_cast<int>(r.integer(0, 0));
    });
  }

  void dropPhoneCode(const std::string& phone) override {
    run([&](Connection& c) { return c.query("DELETE FROM phone_codes WHERE phone = $1", {phone}).affected(); });
  }

  // ---- challenges ----

  bool putChallenge(const std::string& hash, const std::string& purpose, const std::string& subject,
                    int64_t expiresAt, const std::string& address, int limit,
                    int64_t now) override {
    return tx([&](Connection& c) {
      // Per-address lock: two services cannot both count limit minus one live challenges and both
      // insert. Only challenges not yet expired count toward limit.
      lock(c, kChallengeLock, address);
      if (liveRows(c, "challenges", address, now) >= limit) return false;
      c.query("INSERT INTO challenges (hash, purpose, subject, expires_at, address) "
              "VALUES ($1, $2, $3, $4, $5)",
              {hash, purpose, subject, expiresAt, address});
      return true;
    });
  }

  std::optional<std::string> takeChallenge(const std::string& hash, const std::string& purpose,
                                           int64_t now) override {
    return run([&](Connection& c) -> std::optional<std::string> {
      // Deleting and returning in one statement makes a challenge single-use. It is consumed even
      // when the purpose does not match or it has expired, and two takers cannot both get it.
      auto r = c.query("DELETE FROM challenges WHERE hash = $1 RETURNING purpose, subject, expires_at",
                       {hash});
      if (r.empty() || r.text(0, 0) != purpose || r.integer(0, 2) < now) return std::nullopt;
      return r.text(0, 1);
    });
  }

  // ---- passkeys ----

  bool addPasskey(const PasskeyRecord& key, const Account& a, int64_t now) override {
    return tx([&](Connection& c) {
      // The account row is inserted only if missing; an existing account keeps its stored name and
      // handle.
      c.query("INSERT INTO accounts (id, method, display_name, handle, created_at) "
              "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (id) DO NOTHING",
              {a.id, a.method, a.displayName, a.handle, now});
      if (c.query("INSERT INTO passkeys (credential_id, account_id, algorithm, public_key, "
                  "sign_count, created_at) VALUES ($1, $2, $3, $4, $5, $6) "
                  "ON CONFLICT (credential_id) DO NOTHING",
                  {key.credentialId, a.id, key.algorithm,
                   Param::bytes(key.publicKey.data(), key.publicKey.size()),
                   int64_t{key.signCount}, now})
              .affected() == 0)
        throw Rollback{};  // taken: the account row goes too
      return true;
    }, false);
  }

  std::optional<PasskeyRecord> passkey(const std::string& credentialId) override {
    return run([&](Connection& c) -> std::optional<PasskeyRecord> {
      auto r = c.query("SELECT account_id, algorithm, public_key, sign_count FROM passkeys "
                       "WHERE credential_id = $1",
                       {credentialId});
      if (r.empty()) return std::nullopt;
      // The stored sign count is a BIGINT, read back as the 32-bit counter.
      return PasskeyRecord{credentialId, r.text(0, 0), static_cast<int>(r.integer(0, 1)),
                           r.bytes(0, 2), static_cast<uint32_t>(r.integer(0, 3))};
    });
  }

  bool updateSignCount(const std::string& credentialId, uint32_t expected, uint32_t next) override {
    return run([&](Connection& c) {
      // Compare-and-set: the count changes only if it still equals expected, so of two sign-ins
      // racing with the same counter, exactly one sees true.
      return c.query("UPDATE passkeys SET sign_count = $1 WHERE credential_id = $2 AND sign_count = $3",
                     {int64_t{next}, credentialId, int64_t{expected}})
                 .affected() == 1;
    });
  }

  // ---- provider sign-ins ----

  bool putPending(const PendingSignIn& p, const std::string& address, int limit,
                  int64_t now) override {
    return tx([&](Connection& c) {
      // Uses the same per-address lock and live-row limit as putChallenge, here for provider
      // sign-ins.
      lock(c, kPendingLock, address);
      if (liveRows(c, "pending_sign_ins", address, now) >= limit) return false;
      c.query("INSERT INTO pending_sign_ins (id, provider, state_hash, verifier, status, error, "
              "account_id, expires_at, address) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
              {p.id, p.provider, p.stateHash, p.verifier, p.status, p.error, p.accountId,
               p.expiresAt, address});
      return true;
    });
  }

  std::optional<PendingSignIn> pending(const std::string& id) override {
    return run([&](Connection& c) { return pendingWhere(c, "id", id); });
  }

  std::optional<PendingSignIn> pendingByState(const std::string& stateHash) override {
    return run([&](Connection& c) { return pendingWhere(c, "state_hash", stateHash); });
  }

  void finishPending(const std::string& id, const std::string& status, const std::string& error,
                     const std::string& accountId) override {
    run([&](Connection& c) {
      // Only a pending sign-in can be finished; a second finish, or one for an unknown id, changes
      // nothing.
      return c.query("UPDATE pending_sign_ins SET status = $1, error = $2, account_id = $3 "
                     "WHERE id = $4 AND status = 'pending'",
                     {status, error, accountId, id})
          .affected();
    });
  }

  bool takePending(const std::string& id) override {
    return run([&](Connection& c) {
      // Only a ready sign-in is taken, and only once: the delete succeeds for a single caller.
      return c.query("DELETE FROM pending_sign_ins WHERE id = $1 AND status = 'ready'", {id})
                 .affected() == 1;
    });
  }

  // ---- ledger ----

  std::vector<LedgerResult> appendLedger(const std::vector<LedgerRow>& batch, int64_t now) override {
    // A batch is a few statements whatever its size: its order ids looked up at once, its new
    // lines inserted at once.
    std::string accounts = "{", orders = "{";
    // Builds two parallel array literals, one entry per batch row, so every existing (account,
    // order) pair is found by one join.
    for (const auto& row : batch) {
      appendArrayItem(accounts, row.accountId);
      appendArrayItem(orders, row.orderId);
    }
    accounts += '}';
    orders += '}';
    return tx([&](Connection& c) {
      // One writer at a time across every service: positions stay contiguous.
      lock(c, kLedgerLock, "");
      // Positions continue from the highest stored seq, starting at 1 for an empty ledger. The
      // ledger lock is held until commit, so another appendLedger waits instead of reading the
      // same maximum.
      int64_t next = c.query("SELECT COALESCE(MAX(seq), 0) FROM ledger", {}).integer(0, 0) + 1;
      // Keyed by (account, order); holds the seq and line of each pair already stored.
      std::map<std::pair<std::string, std::string>, std::pair<int64_t, std::string>> known;
      auto found = c.query("SELECT l.account_id, l.order_id, l.seq, l.line FROM ledger l "
                           "JOIN unnest($1::text[], $2::text[]) AS b(account_id, order_id) "
                           "ON l.account_id = b.account_id AND l.order_id = b.order_id",
                           {accounts, orders});
      for (int i = 0; i < found.size(); ++i)
        known[{found.text(i, 0), found.text(i, 1)}] = {found.integer(i, 2), found.text(i, 3)};
      std::vector<LedgerResult> results;
      results.reserve(batch.size());
      std::string seqs = "{", newOrders = "{", newAccounts = "{", lines = "{", leaves = "{";
      for (const auto& row : batch) {
        // known holds the stored rows plus those added earlier in this batch, so a pair repeated
        // within one batch is answered like a stored one. E.g. with MAX(seq) 7, a batch of a new
        // pair, then a pair stored at seq 3 with the same line, then the first pair again with
        // another line answers Added 8, Same 3, Conflict 8.
        auto [it, fresh] = known.try_emplace({row.accountId, row.orderId}, next, row.line);
        if (!fresh) {
          bool same = it->second.second == row.line;
          results.push_back({same ? LedgerOutcome::Same : LedgerOutcome::Conflict, it->second.first});
          continue;
        }
        appendArrayItem(seqs, std::to_string(next));
        appendArrayItem(newOrders, row.orderId);
        appendArrayItem(newAccounts, row.accountId);
        appendArrayItem(lines, row.line);
        // The leaf goes into the array literal as bytea hex text. appendArrayItem doubles its
        // backslash, and the array parser undoes that before bytea reads the hex.
        appendArrayItem(leaves, byteaText(row.leaf));
        results.push_back({LedgerOutcome::Added, next});
        ++next;
      }
      // Runs only when something is new: seqs holding just its opening brace means every row was
      // Same or Conflict.
      if (seqs.size() > 1) {
        for (std::string* a : {&seqs, &newOrders, &newAccounts, &lines, &leaves}) *a += '}';
        // All new lines go in one statement, with unnest pairing the arrays element by element;
        // every line gets the same created_at.
        c.query("INSERT INTO ledger (seq, order_id, account_id, line, leaf, created_at) "
                "SELECT seq, order_id, account_id, line, leaf, $6 FROM "
                "unnest($1::bigint[], $2::text[], $3::text[], $4::text[], $5::bytea[]) "
                "AS n(seq, order_id, account_id, line, leaf)",
                {seqs, newOrders, newAccounts, lines, leaves, now});
      }
      return results;
    });
  }

  std::vector<Digest> ledgerLeaves(int64_t after) override {
    return run([&](Connection& c) {
      auto r = c.query("SELECT seq, leaf FROM ledger WHERE seq > $1 ORDER BY seq", {after});
      std::vector<Digest> out;
      out.reserve(static_cast<size_t>(r.size()));
      for (int i = 0; i < r.size(); ++i) {
        // Leaves must run contiguously from after + 1: after 5 needs seq 6, 7, 8 and so on. A
        // missing position throws rather than shifting every later leaf.
        if (r.integer(i, 0) != after + i + 1)
          throw PostgresError("ledger has a gap at line " + std::to_string(after + i + 1));
        auto b = r.bytes(i, 1);
        // A leaf of any other length is refused before it is copied into the Digest.
        if (b.size() != 32) throw PostgresError("ledger leaf of wrong size");
        Digest d;
        std::copy(b.begin(), b.end(), d.begin());
        out.push_back(d);
      }
      return out;
    });
  }

  std::optional<LedgerRow> ledgerRow(const std::string& accountId,
                                     const std::string& orderId) override {
    return run([&](Connection& c) -> std::optional<LedgerRow> {
      auto r = c.query("SELECT seq, line, leaf FROM ledger WHERE account_id = $1 AND order_id = $2",
                       {accountId, orderId});
      if (r.empty()) return std::nullopt;
      LedgerRow row;
      row.seq = r.integer(0, 0);
      row.orderId = orderId;
      row.accountId = accountId;
      row.line = r.text(0, 1);
      auto b = r.bytes(0, 2);
      // A leaf of another size is not refused here; the row comes back with its default leaf.
      if (b.size() == 32) std::copy(b.begin(), b.end(), row.leaf.begin());
      return row;
    });
  }

  // ---- reports and partners ----

  std::optional<Report> fileReport(const Report& r, int limit, int64_t since) override {
    return tx([&](Connection& c) -> std::optional<Report> {
      // Per-reporter lock: the duplicate check, the rate count and the insert below act as one
      // step for that reporter across services.
      lock(c, kReportLock, r.reporter);
      auto open = c.query("SELECT id, status, note, appeal, created_at FROM reports "
                          "WHERE reporter = $1 AND subject_id = $2 AND open "
                          "ORDER BY created_at LIMIT 1",
                          {r.reporter, r.subjectId});
      // An open report by this reporter about this subject is answered instead of a new one, with
      // its stored id, status, note, appeal and time. It does not count toward limit.
      if (!open.empty()) {
        Report same = r;
        same.id = open.text(0, 0);
        same.status = open.text(0, 1);
        same.note = open.text(0, 2);
        same.appeal = open.text(0, 3);
        same.createdAt = open.integer(0, 4);
        return same;
      }
      // When the reporter already has limit or more reports created at or after since, the answer
      // is nullopt and nothing is written: with limit 5 and five filed, a sixth is refused.
      if (c.query("SELECT COUNT(*) FROM reports WHERE reporter = $1 AND created_at >= $2",
                  {r.reporter, since})
              .integer(0, 0) >= limit)
        return std::nullopt;
      c.query("INSERT INTO reports (id, reporter, kind, category, subject_id, status, note, appeal, "
              "open, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, true, $9)",
              {r.id, r.reporter, r.kind, r.category, r.subjectId, r.status, r.note, r.appeal,
               r.createdAt});
      // Filing a report suspends the subject's partner at once, and creates the partner row if it
      // does not exist.
      c.query("INSERT INTO partners (id, review, note, suspended, updated_at) "
              "VALUES ($1, 'suspended', 'Suspended pending review of a report.', true, $2) "
              "ON CONFLICT (id) DO UPDATE SET review = 'suspended', "
              "note = 'Suspended pending review of a report.', suspended = true, updated_at = $2",
              {r.subjectId, r.createdAt});
      return r;
    });
  }

  std::vector<std::string> suspendedPartners() override {
    return run([&](Connection& c) {
      // Ordered by update time, then id, so every call lists the partners the same way. The health
      // route also uses this call as its database probe.
      auto r = c.query("SELECT id FROM partners WHERE suspended ORDER BY updated_at, id", {});
      std::vector<std::string> out;
      for (int i = 0; i < r.size(); ++i) out.push_back(r.text(i, 0));
      return out;
    });
  }

  std::optional<Partner> partner(const std::string& id) override {
    return run([&](Connection& c) -> std::optional<Partner> {
      auto r = c.query("SELECT review, note, suspended FROM partners WHERE id = $1", {id});
      if (r.empty()) return std::nullopt;
      return Partner{id, r.text(0, 0), r.text(0, 1), r.boolean(0, 2)};
    });
  }

  std::vector<Report> reportsBy(const std::string& reporter) override {
    return run([&](Connection& c) { return reportsWhere(c, "reporter = $1", {reporter}); });
  }

  std::vector<Report> openReports() override {
    // The where text is spliced into the SQL; only fixed clauses are passed.
    return run([&](Connection& c) { return reportsWhere(c, "open", {}); });
  }

  void setReview(const Partner& p, const std::string& reportStatus, int64_t now) override {
    tx([&](Connection& c) {
      // Upserts the partner, then closes every open report about it with reportStatus, all in one
      // transaction.
      c.query("INSERT INTO partners (id, review, note, suspended, updated_at) "
              "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (id) DO UPDATE SET "
              "review = excluded.review, note = excluded.note, suspended = excluded.suspended, "
              "updated_at = excluded.updated_at",
              {p.id, p.review, p.note, p.suspended, now});
      c.query("UPDATE reports SET open = false, status = $1 WHERE subject_id = $2 AND open",
              {reportStatus, p.id});
      return 0;
    });
  }

  void linkPartner(const std::string& accountId, const std::string& partnerId) override {
    run([&](Connection& c) {
      return c.query("INSERT INTO account_partners (account_id, partner_id) VALUES ($1, $2) "
                     "ON CONFLICT (account_id) DO UPDATE SET partner_id = excluded.partner_id",
                     {accountId, partnerId})
          .affected();
    });
  }

  std::optional<std::string> partnerOf(const std::string& accountId) override {
    return run([&](Connection& c) -> std::optional<std::string> {
      auto r = c.query("SELECT partner_id FROM account_partners WHERE account_id = $1", {accountId});
      if (r.empty()) return std::nullopt;
      return r.text(0, 0);
    });
  }

  // ---- driver applications ----

  DriverApplication submitDriver(const DriverApplication& a, int64_t now) override {
    return tx([&](Connection& c) {
      DriverApplication stored = a;
      stored.submittedAt = now;
      // An account already linked to a partner keeps that partner's id as its staff id, whatever
      // a.staffId says. FOR UPDATE locks an existing link row for the rest of the transaction.
      auto linked = c.query("SELECT partner_id FROM account_partners WHERE account_id = $1 "
                            "FOR UPDATE", {a.accountId});
      if (!linked.empty()) stored.staffId = linked.text(0, 0);
      c.query("INSERT INTO driver_applications (account_id, staff_id, profile, submitted_at) "
              "VALUES ($1, $2, $3, $4) ON CONFLICT (account_id) DO UPDATE SET "
              "staff_id = excluded.staff_id, profile = excluded.profile, "
              "submitted_at = excluded.submitted_at",
              {stored.accountId, stored.staffId, stored.profile, now});
      c.query("INSERT INTO account_partners (account_id, partner_id) VALUES ($1, $2) "
              "ON CONFLICT (account_id) DO UPDATE SET partner_id = excluded.partner_id",
              {stored.accountId, stored.staffId});
      // The partner goes back to pending with an empty note. On an existing row, suspended is left
      // as it was; only a new row starts unsuspended.
      c.query("INSERT INTO partners (id, review, note, suspended, updated_at) "
              "VALUES ($1, 'pending', '', false, $2) ON CONFLICT (id) DO UPDATE SET "
              "review = 'pending', note = '', updated_at = excluded.updated_at",
              {stored.staffId, now});
      return stored;
    });
  }

  std::optional<DriverApplication> driverApplication(const std::string& accountId) override {
    return run([&](Connection& c) -> std::optional<DriverApplication> {
      // Matches are ordered by submission time; the first is answered.
      auto all = applicationsWhere(c, "a.account_id = $1", {accountId});
      if (all.empty()) return std::nullopt;
      return all.front();
    });
  }

  std::optional<DriverApplication> driverApplicationOf(const std::string& staffId) override {
    return run([&](Connection& c) -> std::optional<DriverApplication> {
      auto all = applicationsWhere(c, "a.staff_id = $1", {staffId});
      if (all.empty()) return std::nullopt;
      return all.front();
    });
  }

  std::vector<DriverApplication> pendingDriverApplications() override {
    // The LEFT JOIN keeps applications that have no partner row, but this filter on p.review drops
    // them, so only applications whose partner is pending are listed.
    return run([&](Connection& c) { return applicationsWhere(c, "p.review = 'pending'", {}); });
  }

  // ---- phone directory ----

  bool phoneHere(const PhoneEntry& e, bool takeOver, int64_t now) override {
    return run([&](Connection& c) {
      // The conditional DO UPDATE rewrites an endpoint only when it already belongs to the same
      // account, or when takeOver is set. affected() is 1 for an insert or an allowed update, and
      // 0 when another account holds the endpoint.
      return c.query("INSERT INTO phone_directory (endpoint, account_id, addr, name, handle, "
                     "updated_at) VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (endpoint) DO UPDATE "
                     "SET account_id = excluded.account_id, addr = excluded.addr, "
                     "name = excluded.name, handle = excluded.handle, "
                     "updated_at = excluded.updated_at "
                     "WHERE phone_directory.account_id = excluded.account_id OR $7",
                     {e.endpoint, e.accountId, e.addr, e.name, e.handle, now, takeOver})
                 .affected() == 1;
    });
  }

  std::vector<PhoneEntry> phoneFind(const std::string& q, int limit) override {
    // Lower-cased the way the SQLite store does it (ASCII), so both stores find the same rows.
    std::string lowered = q;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // LIKE wildcards and the escape character in the query are escaped so they match literally:
    // the query A_b is lowered to a_b and gives the pattern %a\_b%.
    std::string like = "%";
    for (char c : lowered) {
      if (c == '%' || c == '_' || c == '\\') like.push_back('\\');
      like.push_back(c);
    }
    like.push_back('%');
    // Substring search needs a query of at least two bytes. Endpoint and handle always compare
    // with q exactly as given, and name with its lower-cased form.
    bool contains = q.size() >= 2;
    return run([&](Connection& c) {
      auto r = c.query(
          "SELECT endpoint, account_id, addr, name, handle FROM phone_directory "
          "WHERE endpoint = $1 OR handle = $1 OR lower(name) = $2 "
          "OR ($3 AND lower(name) LIKE $4 ESCAPE '\\') "
          "ORDER BY updated_at DESC, endpoint LIMIT $5",
          {q, lowered, contains, like, limit});
      std::vector<PhoneEntry> out;
      for (int i = 0; i < r.size(); ++i)
        out.push_back({r.text(i, 0), r.text(i, 1), r.text(i, 2), r.text(i, 3), r.text(i, 4)});
      return out;
    });
  }

  // ---- upkeep ----

  int64_t sweepExpired(int64_t now, int64_t idle, int64_t absolute) override {
    // All deletions share one transaction, and their counts add up to the number returned.
    return tx([&](Connection& c) {
      int64_t removed = 0;
      removed += c.query("DELETE FROM challenges WHERE expires_at < $1", {now}).affected();
      // A provider sign-in's poll may still be told "expired" for a while.
      removed += c.query("DELETE FROM pending_sign_ins WHERE expires_at < $1", {now - 3600}).affected();
      removed += c.query("DELETE FROM phone_codes WHERE expires_at < $1", {now}).affected();
      // Send and failure rows older than 86400 seconds, a day, are dropped.
      removed += c.query("DELETE FROM phone_sends WHERE at < $1", {now - 86400}).affected();
      removed += c.query("DELETE FROM phone_failures WHERE at < $1", {now - 86400}).affected();
      // A token goes when either its idle or its absolute lifetime has passed, the same rule
      // tokenOwner applies on use.
      removed += c.query("DELETE FROM tokens WHERE used_at < $1 OR created_at < $2",
                         {now - idle, now - absolute})
                     .affected();
      return removed;
    });
  }

  // ---- rooms ----

  std::vector<RoomLine> roomLinesAfter(const std::string& room, int64_t after,
                                       int64_t limit) override {
    return run([&](Connection& c) { return linesAfter(c, room, after, limit); });
  }

  std::vector<RoomLine> roomLinesBefore(const std::string& room, int64_t before,
                                        int64_t limit) override {
    return run([&](Connection& c) {
      // Lines are fetched newest first so LIMIT keeps those just below before, then reversed:
      // before 10 with limit 3 reads 9, 8, 7 and answers 7, 8, 9.
      auto r = c.query("SELECT seq, line, ref FROM room_lines WHERE room = $1 AND seq < $2 "
                       "ORDER BY seq DESC LIMIT $3",
                       {room, before, limit});
      std::vector<RoomLine> out;
      out.reserve(static_cast<size_t>(r.size()));
      for (int i = r.size() - 1; i >= 0; --i) out.push_back({r.integer(i, 0), r.text(i, 1), r.text(i, 2)});
      return out;
    });
  }

  std::vector<RoomLine> appendRoomLine(const std::string& room, int64_t after, const std::string& ref,
                                       const MakeRoomLine& make) override {
    return tx([&](Connection& c) {
      // Every service's says to this room take turns here, so the chain stays one chain.
      lock(c, kRoomLock, room);
      // Reads every line after the caller's after, with no limit. make() sees these lines, so a
      // caller that is behind the chain builds on what it had not yet seen.
      std::vector<RoomLine> out = linesAfter(c, room, after, kNoLimit);
      int64_t last = out.empty() ? after : out.back().seq;
      // Finding no lines after after is normal when after is the last seq. A chain shorter than
      // after, though, means the caller claims positions that were never written.
      if (out.empty() && after > 0 && lastSeq(c, room) < after)
        throw PostgresError("room chain is shorter than expected");
      std::string line = make(out);
      // When make() returns an empty line, nothing is written; the lines read are still answered.
      if (line.empty()) return out;
      c.query("INSERT INTO room_lines (room, seq, line, ref) VALUES ($1, $2, $3, $4)",
              {room, last + 1, line, ref});
      out.push_back({last + 1, std::move(line), ref});
      return out;
    });
  }

  void importRoomLines(const std::string& room, const std::vector<RoomLine>& lines) override {
    tx([&](Connection& c) {
      lock(c, kRoomLock, room);
      // Imports must continue the stored chain: when 4 is the last seq, the first imported line
      // must be 5, then 6, and so on.
      int64_t last = lastSeq(c, room);
      constexpr size_t kBatch = 1000;
      // Rows go in batches of 1000 per statement, all in one transaction, so a break in the
      // sequence in any batch rolls back every batch.
      for (size_t at = 0; at < lines.size(); at += kBatch) {
        std::string seqs = "{", texts = "{", refs = "{";
        for (size_t i = at; i < std::min(lines.size(), at + kBatch); ++i) {
          if (lines[i].seq != ++last) throw PostgresError("imported room lines do not continue the chain");
          appendArrayItem(seqs, std::to_string(lines[i].seq));
          appendArrayItem(texts, lines[i].line);
          appendArrayItem(refs, lines[i].ref);
        }
        for (std::string* a : {&seqs, &texts, &refs}) *a += '}';
        c.query("INSERT INTO room_lines (room, seq, line, ref) SELECT $1, seq, line, ref FROM "
                "unnest($2::bigint[], $3::text[], $4::text[]) AS n(seq, line, ref)",
                {room, seqs, texts, refs});
      }
      return 0;
    });
  }

 private:
  // Adds one element to an array literal in the text format ("{...}"): quoted, with quotes and
  // backslashes escaped.
  static void appendArrayItem(std::string& array, const std::string& item) {
    // Every element is double-quoted, so commas, braces and spaces inside it are literal. Quotes
    // and backslashes get a backslash, so a"b is added as "a\"b". The caller closes the array with
    // its brace.
    if (array.size() > 1) array += ',';
    array += '"';
    for (char ch : item) {
      if (ch == '"' || ch == '\\') array += '\\';
      array += ch;
    }
    array += '"';
  }

  // Bytes as bytea's hex input ("\\x0a1b...").
  static std::string byteaText(const Digest& d) {
    // Writes two lowercase hex digits per byte after the \x prefix, so the byte 0x0a gives 0a.
    static const char* digits = "0123456789abcdef";
    std::string out = "\\x";
    for (uint8_t b : d) {
      out += digits[b >> 4];
      out += digits[b & 15];
    }
    return out;
  }

  // Thrown inside tx() to roll back and answer the fallback.
  struct Rollback {};

  // Borrows a connection for `f`. A lost connection is made again on its next use, and so is
  // every other one made before the loss.
  template <class F>
  std::invoke_result_t<F&, Connection&> run(F&& f) {
    // Blocks until a connection is idle; the pool never grows beyond the connections made in the
    // constructor.
    std::unique_ptr<Connection> c = acquire();
    // Returns the connection to the pool on every exit, by return or exception, including an
    // exception from ensure().
    struct Giveback {
      PostgresStore& store;
      std::unique_ptr<Connection>& c;
      ~Giveback() { store.release(std::move(c)); }
    } giveback{*this, c};
    // Say connection A finds the server gone and raises lostEpoch_ from 0 to 1. Idle connection B
    // still has epoch 0, so its next ensure() reconnects it before any statement is sent.
    c->ensure(lostEpoch_.load());
    try {
      return f(*c);
    } catch (const StoreUnavailable&) {
      // Only a StoreUnavailable that left the connection broken counts as a loss; other errors
      // pass through without one.
      if (c->broken()) ++lostEpoch_;
      throw;
    }
  }

  // `f` inside a transaction, committed when it returns; rolled back on an exception, or on
  // Rollback with `fallback` answered.
  template <class F, class R = std::invoke_result_t<F&, Connection&>>
  R tx(F&& f, std::optional<std::type_identity_t<R>> fallback = std::nullopt) {
    return run([&](Connection& c) -> R {
      try {
        // A BEGIN that fails for the connection counts as a loss and is retried once on a fresh
        // connection, since no statement of f has run yet. A second failure propagates.
        c.exec("BEGIN");
      } catch (const StoreUnavailable&) {
        // Nothing was done yet: one more try on a connection made now.
        ++lostEpoch_;
        c.ensure(lostEpoch_.load());
        c.exec("BEGIN");
      }
      try {
        // f's result is answered only after COMMIT succeeds; a failing COMMIT goes to the
        // catch-all below.
        R result = f(c);
        c.exec("COMMIT");
        return result;
      } catch (const Rollback&) {
        rollback(c);
        // Without a fallback, Rollback turns into a PostgresError.
        if (fallback) return *fallback;
        throw PostgresError("postgresql: transaction rolled back");
      } catch (...) {
        rollback(c);
        throw;
      }
    });
  }

  static void rollback(Connection& c) {
    // A broken connection has no transaction to roll back. Errors from ROLLBACK are swallowed, so
    // the exception that led here is the one that propagates.
    if (c.broken()) return;
    try {
      c.exec("ROLLBACK");
    } catch (...) {
    }
  }

  std::unique_ptr<Connection> acquire() {
    std::unique_lock lock(poolMutex_);
    // The predicate guards against spurious wakeups; release() wakes one waiter per returned
    // connection.
    poolFree_.wait(lock, [this] { return !idle_.empty(); });
    auto c = std::move(idle_.back());
    idle_.pop_back();
    return c;
  }

  void release(std::unique_ptr<Connection> c) {
    {
      std::lock_guard lock(poolMutex_);
      idle_.push_back(std::move(c));
    }
    poolFree_.notify_one();
  }

  // Passed as LIMIT to read every remaining line.
  static constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();

  static std::vector<RoomLine> linesAfter(Connection& c, const std::string& room, int64_t after,
                                          int64_t limit) {
    auto r = c.query("SELECT seq, line, ref FROM room_lines WHERE room = $1 AND seq > $2 "
                     "ORDER BY seq LIMIT $3",
                     {room, after, limit});
    std::vector<RoomLine> out;
    out.reserve(static_cast<size_t>(r.size()));
    for (int i = 0; i < r.size(); ++i) out.push_back({r.integer(i, 0), r.text(i, 1), r.text(i, 2)});
    return out;
  }

  static int64_t lastSeq(Connection& c, const std::string& room) {
    return c.query("SELECT COALESCE(MAX(seq), 0) FROM room_lines WHERE room = $1", {room}).integer(0, 0);
  }

  static void lock(Connection& c, LockClass kind, const std::string& key) {
    // The lock is transaction-scoped: it is released at COMMIT or ROLLBACK, never explicitly.
    // hashtext reduces the key to a 32-bit integer, so two keys of one class that hash alike
    // merely wait on each other.
    c.query("SELECT pg_advisory_xact_lock($1, hashtext($2))", {static_cast<int>(kind), key});
  }

  void migrate() {
    tx([&](Connection& c) {
      // Services starting together migrate one after another.
      lock(c, kSchemaLock, "");
      c.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
      auto r = c.query("SELECT version FROM schema_version", {});
      // version counts the steps already run. At version 1 of 3, steps 1 and 2 run here and
      // version becomes 3. A version above the list's length stops the store from opening.
      int version = r.empty() ? 0 : static_cast<int>(r.integer(0, 0));
      if (r.empty()) c.exec("INSERT INTO schema_version (version) VALUES (0)");
      int total = static_cast<int>(std::size(kMigrations));
      if (version > total) throw PostgresError("database is newer than this service");
      // Every step and the new version commit together, so a failing step leaves the version where
      // it was.
      for (int v = version; v < total; ++v) c.exec(kMigrations[v]);
      c.query("UPDATE schema_version SET version = $1", {total});
      return 0;
    });
  }

  static int64_t liveRows(Connection& c, const std::string& table, const std::string& address,
                          int64_t now) {
    // table is spliced into the SQL text, so only the fixed table names above may reach here. A
    // row counts while expires_at is not before now.
    return c.query("SELECT COUNT(*) FROM " + table + " WHERE address = $1 AND expires_at >= $2",
                   {address, now})
        .integer(0, 0);
  }

  static std::optional<Account> accountOn(Connection& c, const std::string& id) {
    auto r = c.query("SELECT method, display_name, handle FROM accounts WHERE id = $1", {id});
    if (r.empty()) return std::nullopt;
    return Account{id, r.text(0, 0), r.text(0, 1), r.text(0, 2)};
  }

  static void insertAccount(Connection& c, const Account& a, int64_t now) {
    // A plain insert: a duplicate id throws PostgresError, which aborts the surrounding
    // transaction.
    c.query("INSERT INTO accounts (id, method, display_name, handle, created_at) "
            "VALUES ($1, $2, $3, $4, $5)",
            {a.id, a.method, a.displayName, a.handle, now});
  }

  static std::optional<PendingSignIn> pendingWhere(Connection& c, const std::string& column,
                                                   const std::string& value) {
    // column is spliced into the SQL; callers pass only id or state_hash.
    auto r = c.query("SELECT id, provider, state_hash, verifier, status, error, account_id, "
                     "expires_at FROM pending_sign_ins WHERE " + column + " = $1",
                     {value});
    if (r.empty()) return std::nullopt;
    return PendingSignIn{r.text(0, 0), r.text(0, 1), r.text(0, 2), r.text(0, 3),
                         r.text(0, 4), r.text(0, 5), r.text(0, 6), r.integer(0, 7)};
  }

  static std::vector<DriverApplication> applicationsWhere(Connection& c, const std::string& where,
                                                          const std::vector<Param>& params) {
    auto r = c.query("SELECT a.account_id, a.staff_id, a.profile, a.submitted_at "
                     "FROM driver_applications a LEFT JOIN partners p ON p.id = a.staff_id "
                     "WHERE " + where + " ORDER BY a.submitted_at, a.account_id",
                     params);
    std::vector<DriverApplication> out;
    for (int i = 0; i < r.size(); ++i)
      out.push_back({r.text(i, 0), r.text(i, 1), r.text(i, 2), r.integer(i, 3)});
    return out;
  }

  static std::vector<Report> reportsWhere(Connection& c, const std::string& where,
                                          const std::vector<Param>& params) {
    // Ordered by creation time, then id, for a stable listing.
    auto r = c.query("SELECT id, reporter, kind, category, subject_id, status, note, appeal, "
                     "created_at FROM reports WHERE " + where + " ORDER BY created_at, id",
                     params);
    std::vector<Report> out;
    for (int i = 0; i < r.size(); ++i)
      out.push_back({r.text(i, 0), r.text(i, 1), r.text(i, 2), r.text(i, 3), r.text(i, 4),
                     r.text(i, 5), r.text(i, 6), r.text(i, 7), r.integer(i, 8)});
    return out;
  }

  std::string url_;
  std::atomic<uint64_t> lostEpoch_{0};
  std::mutex poolMutex_;
  std::condition_variable poolFree_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace

// Opening connects and migrates, so it can throw StoreUnavailable or PostgresError.
std::unique_ptr<Store> openPostgresStore(const std::string& url, int connections) {
  return std::make_unique<PostgresStore>(url, connections);
}

}  // namespace vora::service

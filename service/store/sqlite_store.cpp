/*
 * Implements the service's Store interface on one SQLite database file: the connection is opened
 * once, numbered migrations bring the schema up to date, and each store operation is SQL over that
 * schema. Every public method first takes one recursive mutex. Most methods that read before
 * writing, or write more than once, also run inside a Tx, which rolls back unless committed, so
 * early returns and exceptions leave no partial writes. Statements are prepared once per distinct
 * SQL text and cached. Stmt wraps a cached handle for a single use and resets it when it goes out
 * of scope. SQLite failures surface as SqliteError.
 */
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "service/store/store.h"

namespace vora::service {

namespace {

// Thrown for every open, prepare, bind, step and exec failure in this file; the message carries
// SQLite's own error text.
class SqliteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One prepared statement, reset on every use.
class Stmt {
 public:
  // Does not own the statement; the handle belongs to SqliteStore's cache and is shared by every
  // Stmt made from the same SQL text, so two live Stmt objects for one query would step the same
  // handle.
  Stmt(sqlite3* db, sqlite3_stmt* s) : db_(db), s_(s) {}
  // Resetting and clearing bindings here returns the cached handle to a clean state, so the next
  // user of the same SQL starts from the first row with no stale parameters.
  ~Stmt() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  Stmt& bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may be destroyed right after
    // binding; parameter indexes start at 1.
    check(sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Stmt& bind(int i, int64_t v) {
    check(sqlite3_bind_int64(s_, i, v));
    return *this;
  }
  Stmt& bindBlob(int i, const void* data, size_t n) {
    // Also copied at bind time; a zero-length buffer binds an empty blob.
    check(sqlite3_bind_blob(s_, i, data, static_cast<int>(n), SQLITE_TRANSIENT));
    return *this;
  }
  // True when a row is available.
  bool step() {
    // Any result other than a row or completion, including SQLITE_BUSY after the connection's busy
    // timeout runs out, becomes an exception, so callers never see a half-failed step as "no
    // rows".
    int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw SqliteError(std::string("sqlite: ") + sqlite3_errmsg(db_));
  }
  // Steps until SQLITE_DONE and discards any rows, for INSERT, UPDATE and DELETE statements.
  void run() {
    while (step()) {
    }
  }
  std::string text(int col) const {
    // The text pointer is fetched before the byte count, the order SQLite needs for the count to
    // match the returned text; a NULL column yields an empty string.
    auto p = sqlite3_column_text(s_, col);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<size_t>(sqlite3_column_bytes(s_, col)))
             : std::string();
  }
  int64_t integer(int col) const { return sqlite3_column_int64(s_, col); }
  // SQLite returns a null pointer for both NULL and zero-length blobs, and both become an empty
  // vector.
  std::vector<uint8_t> blob(int col) const {
    auto p = static_cast<const uint8_t*>(sqlite3_column_blob(s_, col));
    return p ? std::vector<uint8_t>(p, p + sqlite3_column_bytes(s_, col)) : std::vector<uint8_t>();
  }

 private:
  // Only bind calls go through here; step reports its own errors.
  void check(int rc) {
    if (rc != SQLITE_OK) throw SqliteError(std::string("sqlite bind: ") + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* s_;
};

// Schema steps, applied in order; PRAGMA user_version holds how many ran.
const char* const kMigrations[] = {
    R"sql(
    CREATE TABLE accounts (
      id TEXT PRIMARY KEY, method TEXT NOT NULL, display_name TEXT NOT NULL,
      handle TEXT NOT NULL, created_at INTEGER NOT NULL);
    CREATE TABLE email_logins (
      email TEXT PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id),
      password_hash TEXT NOT NULL);
    CREATE TABLE logins (
      kind TEXT NOT NULL, subject TEXT NOT NULL, account_id TEXT NOT NULL REFERENCES accounts(id),
      PRIMARY KEY (kind, subject));
    CREATE TABLE tokens (
      hash TEXT PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id),
      method TEXT NOT NULL, created_at INTEGER NOT NULL);
    CREATE TABLE phone_codes (
      phone TEXT PRIMARY KEY, code_hash TEXT NOT NULL, expires_at INTEGER NOT NULL,
      attempts INTEGER NOT NULL);
    CREATE TABLE phone_sends (phone TEXT NOT NULL, at INTEGER NOT NULL);
    CREATE INDEX phone_sends_by_phone ON phone_sends(phone, at);
    CREATE TABLE challenges (
      hash TEXT PRIMARY KEY, purpose TEXT NOT NULL, subject TEXT NOT NULL,
      expires_at INTEGER NOT NULL);
    CREATE TABLE passkeys (
      credential_id TEXT PRIMARY KEY, account_id TEXT NOT NULL REFERENCES accounts(id),
      algorithm INTEGER NOT NULL, public_key BLOB NOT NULL, sign_count INTEGER NOT NULL,
      created_at INTEGER NOT NULL);
    CREATE TABLE pending_sign_ins (
      id TEXT PRIMARY KEY, provider TEXT NOT NULL, state_hash TEXT NOT NULL UNIQUE,
      verifier TEXT NOT NULL, status TEXT NOT NULL, error TEXT NOT NULL,
      account_id TEXT NOT NULL, expires_at INTEGER NOT NULL);
    CREATE TABLE ledger (
      seq INTEGER PRIMARY KEY, order_id TEXT NOT NULL UNIQUE, account_id TEXT NOT NULL,
      line TEXT NOT NULL, leaf BLOB NOT NULL, created_at INTEGER NOT NULL);
    CREATE TABLE partners (
      id TEXT PRIMARY KEY, review TEXT NOT NULL, note TEXT NOT NULL,
      suspended INTEGER NOT NULL, updated_at INTEGER NOT NULL);
    CREATE TABLE account_partners (account_id TEXT PRIMARY KEY, partner_id TEXT NOT NULL);
    CREATE TABLE reports (
      id TEXT PRIMARY KEY, reporter TEXT NOT NULL, kind TEXT NOT NULL, category TEXT NOT NULL,
      subject_id TEXT NOT NULL, status TEXT NOT NULL, note TEXT NOT NULL, appeal TEXT NOT NULL,
      open INTEGER NOT NULL, created_at INTEGER NOT NULL);
    CREATE INDEX reports_by_reporter ON reports(reporter, created_at);
    CREATE INDEX reports_by_subject ON reports(subject_id, open);
    CREATE TABLE phone_directory (
      endpoint TEXT PRIMARY KEY, account_id TEXT NOT NULL, addr TEXT NOT NULL,
      name TEXT NOT NULL, handle TEXT NOT NULL, updated_at INTEGER NOT NULL);
    CREATE TABLE room_lines (
      room TEXT NOT NULL, seq INTEGER NOT NULL, line TEXT NOT NULL, PRIMARY KEY (room, seq));
    )sql",
    // Order ids unique per account instead of globally; lines and their positions are kept.
    R"sql(
    CREATE TABLE ledger_by_account (
      seq INTEGER PRIMARY KEY, order_id TEXT NOT NULL, account_id TEXT NOT NULL,
      line TEXT NOT NULL, leaf BLOB NOT NULL, created_at INTEGER NOT NULL,
      UNIQUE (account_id, order_id));
    INSERT INTO ledger_by_account (seq, order_id, account_id, line, leaf, created_at)
      SELECT seq, order_id, account_id, line, leaf, created_at FROM ledger;
    DROP TABLE ledger;
    ALTER TABLE ledger_by_account RENAME TO ledger;
    )sql",
    // Session lifetimes: the last use of each token. Tokens from before count as used now.
    R"sql(
    ALTER TABLE tokens ADD COLUMN used_at INTEGER NOT NULL DEFAULT 0;
    UPDATE tokens SET used_at = CAST(strftime('%s', 'now') AS INTEGER);
    )sql",
    // Unauthenticated rows: expiry indexes for the sweep, and the client address that asked.
    R"sql(
    ALTER TABLE challenges ADD COLUMN address TEXT NOT NULL DEFAULT '';
    ALTER TABLE pending_sign_ins ADD COLUMN address TEXT NOT NULL DEFAULT '';
    CREATE INDEX challenges_by_expiry ON challenges(expires_at);
    CREATE INDEX challenges_by_address ON challenges(address, expires_at);
    CREATE INDEX pending_by_expiry ON pending_sign_ins(expires_at);
    CREATE INDEX pending_by_address ON pending_sign_ins(address, expires_at);
    CREATE INDEX phone_codes_by_expiry ON phone_codes(expires_at);
    CREATE INDEX phone_sends_by_time ON phone_sends(at);
    CREATE INDEX tokens_by_use ON tokens(used_at);
    CREATE INDEX tokens_by_age ON tokens(created_at);
    )sql",
    // WhatsApp budgets: sends by client address, failed verifications by number.
    R"sql(
    ALTER TABLE phone_sends ADD COLUMN address TEXT NOT NULL DEFAULT '';
    CREATE INDEX phone_sends_by_address ON phone_sends(address, at);
    CREATE TABLE phone_failures (phone TEXT NOT NULL, at INTEGER NOT NULL);
    CREATE INDEX phone_failures_by_phone ON phone_failures(phone, at);
    CREATE INDEX phone_failures_by_time ON phone_failures(at);
    )sql",
    // The say each room line answers, so a line read back from the store carries it too.
    R"sql(
    ALTER TABLE room_lines ADD COLUMN ref TEXT NOT NULL DEFAULT '';
    )sql",
    // Driver profiles sent for review, one per account.
    R"sql(
    CREATE TABLE driver_applications (
      account_id TEXT PRIMARY KEY, staff_id TEXT NOT NULL UNIQUE, profile TEXT NOT NULL,
      submitted_at INTEGER NOT NULL);
    )sql",
};

// All access goes through the one connection in db_, guarded by mutex_. Private helpers below take
// no lock and rely on the calling public method to hold it.
class SqliteStore final : public Store {
 public:
  explicit SqliteStore(const std::string& path) {
    // FULLMUTEX puts the connection in SQLite's serialized mode on top of the store's own mutex,
    // and OPEN_CREATE makes a missing file start as an empty database at version 0.
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
      // On allocation failure db_ can stay null; sqlite3_close accepts null, so the close below is
      // unconditional.
      std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw SqliteError("cannot open database " + path + ": " + msg);
    }
    // Waits up to 5000 ms for another connection's lock before a statement fails with SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 5000);
    // WAL lets readers on other connections proceed while this one writes. synchronous=FULL syncs
    // on every commit. foreign_keys is off by default in SQLite and is per connection, so the
    // REFERENCES clauses only take effect because of this line.
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    exec("PRAGMA foreign_keys=ON");
    migrate();
  }

  ~SqliteStore() override {
    // Cached statements must be finalized before the close; otherwise sqlite3_close refuses to
    // close a connection with unfinalized statements.
    for (auto& [sql, s] : cache_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  // ---- accounts ----

  std::optional<Account> account(const std::string& id) override {
    std::lock_guard lock(mutex_);
    // Delegates to the lock-free helper so code already holding the lock can reuse the same query.
    return accountLocked(id);
  }

  bool createEmailAccount(const Account& a, const std::string& email, const std::string& hash,
                          int64_t now) override {
    std::lock_guard lock(mutex_);
    // Declared after the lock guard, so on any return the transaction is rolled back or closed
    // before the mutex is released.
    Tx tx(*this);
    {
      auto s = stmt("SELECT 1 FROM email_logins WHERE email = ?");
      s.bind(1, email);
      // An existing email returns false without committing; Tx's destructor rolls back the empty
      // transaction.
      if (s.step()) return false;
    }
    // A duplicate account id makes the primary-key insert throw, and the exception rolls back the
    // transaction.
    insertAccount(a, now);
    stmt("INSERT INTO email_logins (email, account_id, password_hash) VALUES (?, ?, ?)")
        .bind(1, email).bind(2, a.id).bind(3, hash).run();
    tx.commit();
    return true;
  }

  // Returns the stored password hash with the account, leaving verification to the caller.
  std::optional<std::pair<Account, std::string>> emailLogin(const std::string& email) override {
    std::lock_guard lock(mutex_);
    auto s = stmt("SELECT account_id, password_hash FROM email_logins WHERE email = ?");
    s.bind(1, email);
    if (!s.step()) return std::nullopt;
    std::string id = s.text(0), hash = s.text(1);
    auto a = accountLocked(id);
    // A login row whose account row is missing reads as no login at all.
    if (!a) return std::nullopt;
    return std::make_pair(*a, hash);
  }

  // Looks up the account bound to an external identity (kind, subject) and returns it. Only when
  // none is found does it create fresh as a new account and bind the identity to it, so fresh is
  // ignored for returning users.
  Account loginAccount(const std::string& kind, const std::string& subject, const Account& fresh,
                       int64_t now) override {
    std::lock_guard lock(mutex_);
    Tx tx(*this);
    {
      auto s = stmt("SELECT account_id FROM logins WHERE kind = ? AND subject = ?");
      s.bind(1, kind).bind(2, subject);
      if (s.step()) {
        std::string id = s.text(0);
        // Returning here writes nothing, so the transaction is simply rolled back.
        if (auto a = accountLocked(id)) return *a;
      }
    }
    insertAccount(fresh, now);
    stmt("INSERT INTO logins (kind, subject, account_id) VALUES (?, ?, ?)")
        .bind(1, kind).bind(2, subject).bind(3, fresh.id).run();
    tx.commit();
    return fresh;
  }

  // Creates a if no account has its id, and otherwise returns the stored account. The stored
  // display name is replaced only when rename is set and a carries a different, non-empty name;
  // every other field keeps its stored value.
  Account ensureAccount(const Account& a, bool rename, int64_t now) override {
    std::lock_guard lock(mutex_);
    Tx tx(*this);
    auto existing = accountLocked(a.id);
    if (!existing) {
      insertAccount(a, now);
      tx.commit();
      return a;
    }
    if (rename && !a.displayName.empty() && a.displayName != existing->displayName) {
      stmt("UPDATE accounts SET display_name = ? WHERE id = ?").bind(1, a.displayName).bind(2, a.id).run();
      existing->displayName = a.displayName;
      // Committed only when something was written; the no-change path leaves the read-only
      // transaction to roll back.
      tx.commit();
    }
    return *existing;
  }

  // ---- tokens ----

  void addToken(const std::string& hash, const std::string& accountId, const std::string& method,
                int64_t now) override {
    std::lock_guard lock(mutex_);
    // created_at and used_at start equal, so the idle and absolute lifetimes are both measured
    // from creation until the first touch.
    stmt("INSERT INTO tokens (hash, account_id, method, created_at, used_at) VALUES (?, ?, ?, ?, ?)")
        .bind(1, hash).bind(2, accountId).bind(3, method).bind(4, now).bind(5, now).run();
  }

  // Returns the account and login method behind a token hash. A token found but past its absolute
  // lifetime (created_at + absolute < now) or idle lifetime (used_at + idle < now) is deleted and
  // reported as absent. For example, created_at 1000 with absolute 3600 is expired at now 4601 but
  // still valid at 4600.
  std::optional<TokenOwner> tokenOwner(const std::string& hash, int64_t now, int64_t idle,
                                       int64_t absolute) override {
    std::lock_guard lock(mutex_);
    std::optional<TokenOwner> owner;
    int64_t usedAt = 0;
    {
      auto s = stmt(
          "SELECT a.id, a.method, a.display_name, a.handle, t.method, t.created_at, t.used_at "
          "FROM tokens t JOIN accounts a ON a.id = t.account_id WHERE t.hash = ?");
      s.bind(1, hash);
      // A hash with no row, or whose account row is missing from the join, returns here without
      // deleting anything.
      if (!s.step()) return std::nullopt;
      if (s.integer(5) + absolute < now || s.integer(6) + idle < now) {
        owner.reset();
      } else {
        owner = TokenOwner{Account{s.text(0), s.text(1), s.text(2), s.text(3)}, s.text(4)};
        usedAt = s.integer(6);
      }
    }
    // Runs after the SELECT's block so the cached SELECT is already reset before the DELETE.
    if (!owner) {
      stmt("DELETE FROM tokens WHERE hash = ?").bind(1, hash).run();
      return std::nullopt;
    }
    // The last use is kept to a tenth of the idle lifetime (at most a minute), so a busy session
    // does not write on every request.
    if (now - usedAt >= std::min<int64_t>(60, idle / 10))
      stmt("UPDATE tokens SET used_at = ? WHERE hash = ?").bind(1, now).bind(2, hash).run();
    return owner;
  }

  // Deleting a hash that does not exist is a silent no-op.
  void revokeToken(const std::string& hash) override {
    std::lock_guard lock(mutex_);
    stmt("DELETE FROM tokens WHERE hash = ?").bind(1, hash).run();
  }

  // ---- phone codes ----

  CodeSend putPhoneCode(const std::string& phone, const std::string& codeHash, int64_t expiresAt,
                        const std::string& address, const CodeBudget& budget, int64_t now,
                        int64_t since) override {
    // Records a code send only if three budgets all allow it, counting sends since the window
    // start `since`. The per-number budget is checked first, then per-address, then the global
    // total, and the first one spent is the result reported. An early return rolls back, so a
    // refused request leaves no send record.
    std::lock_guard lock(mutex_);
    Tx tx(*this);
    auto count = [&](const char* column, const std::string* value) {
      // ?1 and ?2 are numbered so the same binds work whether or not the filter clause is
      // appended; each filter column yields its own cached statement.
      std::string sql = "SELECT COUNT(*) FROM phone_sends WHERE at >= ?1";
      if (value) sql += std::string(" AND ") + column + " = ?2";
      auto s = stmt(sql);
      s.bind(1, since);
      if (value) s.bind(2, *value);
      // COUNT(*) always yields one row, so the step result is not checked.
      s.step();
      return s.integer(0);
    };
    // Example: perNumber 3 with three sends from this number since `since` returns NumberSpent
    // even if the address and total budgets have room.
    if (count("phone", &phone) >= budget.perNumber) return CodeSend::NumberSpent;
    if (count("address", &address) >= budget.perAddress) return CodeSend::AddressSpent;
    if (count("", nullptr) >= budget.total) return CodeSend::TotalSpent;
    stmt("INSERT INTO phone_sends (phone, at, address) VALUES (?, ?, ?)")
        .bind(1, phone).bind(2, now).bind(3, address).run();
    // Replacing the row means a new code supersedes any earlier unexpired one for the number and
    // resets its attempt count to 0.
    stmt("INSERT OR REPLACE INTO phone_codes (phone, code_hash, expires_at, attempts) "
         "VALUES (?, ?, ?, 0)")
        .bind(1, phone).bind(2, codeHash).bind(3, expiresAt).run();
    tx.commit();
    return CodeSend::Stored;
  }

  void addPhoneFailure(const std::string& phone, int64_t now) override {
    std::lock_guard lock(mutex_);
    stmt("INSERT INTO phone_failures (phone, at) VALUES (?, ?)").bind(1, phone).bind(2, now).run();
  }

  // Counts failures for the number at or after `since`; rows older than a day are removed by
  // sweepExpired, so windows longer than that see fewer failures.
  int phoneFailures(const std::string& phone, int64_t since) override {
    std::lock_guard lock(mutex_);
    auto s = stmt("SELECT COUNT(*) FROM phone_failures WHERE phone = ? AND at >= ?");
    s.bind(1, phone).bind(2, since);
    s.step();
    return static_cast<int>(s.integer(0));
  }

  std::optional<PhoneCode> phoneCode(const std::string& phone) override {
    std::lock_guard lock(mutex_);
    auto s = stmt("SELECT code_hash, expires_at, attempts FROM phone_codes WHERE phone = ?");
    s.bind(1, phone);
    if (!s.step()) return std::nullopt;
    return PhoneCode{s.text(0), s.integer(1), static_cast<int>(s.integer(2))};
  }

  // Increments and then reads back the attempt count in one transaction, so concurrent
  // verifications each see a distinct count. A number with no stored code updates nothing and
  // returns 0.
  int countPhoneAttempt(const std::string& phone) override {
    std::lock_guard lock(mutex_);
    Tx tx(*this);
    stmt("UPDATE phone_codes SET attempts = attempts + 1 WHERE phone = ?").bind(1, phone).run();
    auto s = stmt("SELECT attempts FROM phone_codes WHERE phone = ?");
    s.bind(1, phone);
    int n = s.step() ? static_cast<int>(s.integer(0)) : 0;
    tx.commit();
    return n;
  }

  void dropPhoneCode(const std::string& phone) override {
    std::lock_guard lock(mutex_);
    stmt("DELETE FROM phone_codes WHERE phone = ?").bind(1, phone).run();
  }

  // ---- challenges ----

  bool putChallenge(const std::string& hash, const std::string& purpose, const std::string& subject,
                    int64_t expiresAt, const std::string& address, int limit,
                    int64_t now) override {
    std::lock_guard lock(mutex_);
    Tx tx(*this);
    // Counts only unexpired challenges from the same address, so expired rows stop counting before
    // the sweep removes them. With limit 5 and five live rows the request is refused.
    if (liveRows("challenges", address, now) >= limit) return false;
    stmt("INSERT INTO challenges (hash, purpose, subject, expires_at, address) VALUES (?, ?, ?, ?, ?)")
        .bind(1, hash).bind(2, purpose).bind(3, subject).bind(4, expiresAt).bind(5, address).run();
    tx.commit();
    return true;
  }

  // Challenges are single use: a found row is deleted whether or not it matches. The subject is
  // returned only when the purpose matches and expires_at is not yet past, so a wrong-purpose or
  // late attempt still consumes the challenge.
  std::optional<std::string> takeChallenge(const std::string& hash, const std::string& purpose,
                                           int64_t now) override {
    std::lock_guard lock(mutex_);
    Tx tx(*this);
    std::optional<std::string> subject;
    {
      auto s = stmt("SELECT purpose, subject, expires_at FROM challenges WHERE hash = ?");
      s.bind(1, hash);
      // An unknown hash returns before any delete, and the empty transaction rolls back.
      if (!s.step()) return std::nullopt;
      if (s.text(0) == purpose && s.integer(2) >= now) subject = s.text(1);
    }
    stmt("DELETE FROM challenges WHERE hash = ?").bind(1, hash).run();
    tx.commit();
    return subject;
  }

  // ---- passkeys ----

  bool addPasskey(const PasskeyRecord& key, const Account& a, int64_t now) override {
    std::lock_guard lock(mutex_);
    Tx tx(*this);
    {
      auto s = stmt("SELECT 1 FROM passkeys WHERE credential_id = ?");
      s.bind(1, key.credentialId);
      if (s.step()) return false;
    }
    if (!accountLocked(a.id)) insertAccount(a, now);
    stmt("INSERT INTO passkeys (credential_id, account_id, algorithm, public_key, sign_count, "
         "created_at) VALUES (?, ?, ?, ?, ?, ?)")
        .bind(1, key.credentialId).bind(2, a.id).bind(3, int64_t{key.algorithm})
        .bindBlob(4, key.publicKey.data(), key.publicKey.size())
        .bind(5, int64_t{key.signCount}).bind(6, now).run();
    tx.commit();
    return true;
  }

  std::optional<PasskeyRecord> passkey(const std::string& credentialId) override {
    std::lock_guard lock(mutex_);
    auto s = stmt(
        "SELECT account_id, algorithm, public_key, sign_count FROM passkeys WHERE credential_id = ?");
    s.bind(1, credentialId);
    if (!s.step()) return std::nullopt;
    // signCount comes back narrowed to 32 bits from the stored 64-bit integer.
    return PasskeyRecord{credentialId, s.text(0), static_cast<int>(s.integer(1)), s.blob(2),
                         static_cast<uint32_t>(s.integer(3))};
  }

  // Compare-and-set on the signature counter: the update applies only when the stored count still
  // equals expected, so of two concurrent assertions with the same old count at most one returns
  // true.
  bool updateSignCount(const std::string& credentialId, uint32_t expected, uint32_t next) override {
    std::lock_guard lock(mutex_);
    stmt("UPDATE passkeys SET sign_count = ? WHERE credential_id = ? AND sign_count = ?")
        .bind(1, int64_t{next}).bind(2, credentialId).bind(3, int64_t{expected}).run();
    // sqlite3_changes reports the most recent INSERT, UPDATE or DELETE on this connection, which
    // the held mutex keeps from being another thread's statement.
    return sqlite3_changes(db_) == 1;
  }

  // ---- provider sign-ins ----

  bool putPending(const PendingSignIn& p, const std::string& address, int limit,
                  int64_t now) override {
    std::lock_guard lock(mutex_);
    Tx tx(*this);
    // Same per-address budget as putChallenge, counted over unexpired pending sign-ins.
    if (liveRows("pending_sign_ins", address, now) >= limit) return false;
    stmt("INSERT INTO pending_sign_ins (id, provider, state_hash, verifier, status, error, "
         "account_id, expires_at, address) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, p.id).bind(2, p.provider).bind(3, p.stateHash).bind(4, p.verifier)
        .bind(5, p.status).bind(6, p.error).bind(7, p.accountId).bind(8, p.expiresAt)
        .bind(9, address).run();
    tx.commit();
    return true;
  }

  std::optional<PendingSignIn> pending(const std::string& id) override {
    std::lock_guard lock(mutex_);
    // id is the primary key, so at most one row matches.
    return pendingWhere("id", id);
  }

  std::optional<PendingSignIn> pendingByState(const std::string& stateHash) override {
    std::lock_guard lock(mutex_);
    // state_hash is UNIQUE, so this lookup also finds at most one row.
    return pendingWhere("state_hash", stateHash);
  }

  // Moves a sign-in out of 'pending' exactly once; later calls, or calls for an unknown id, update
  // nothing and report nothing.
  void finishPending(const std::string& id, const std::string& status, const std::string& error,
                     const std::string& accountId) override {
    std::lock_guard lock(mutex_);
    stmt("UPDATE pending_sign_ins SET status = ?, error = ?, account_id = ? WHERE id = ? AND "
         "status = 'pending'")
        .bind(1, status).bind(2, error).bind(3, accountId).bind(4, id).run();
  }

  // Deletes only a sign-in already marked 'ready', so of several callers only the first gets true
  // and the rest get false.
  bool takePending(const std::string& id) override {
    std::lock_guard lock(mutex_);
    stmt("DELETE FROM pending_sign_ins WHERE id = ? AND status = 'ready'").bind(1, id).run();
    return sqlite3_changes(db_) == 1;
  }

  // ---- ledger ----

  std::vector<LedgerResult> appendLedger(const std::vector<LedgerRow>& batch, int64_t now) override {
    std::lock_guard lock(mutex_);
    std::vector<LedgerResult> results;
    results.reserve(batch.size());
    Tx tx(*this);
    // seq values are assigned here rather than by SQLite, one past the current maximum, so new
    // rows stay gapless. Example: with a maximum of 7 and three new rows, they receive 8, 9 and
    // 10.
    int64_t next = 1;
    {
      auto s = stmt("SELECT COALESCE(MAX(seq), 0) FROM ledger");
      s.step();
      next = s.integer(0) + 1;
    }
    for (const auto& row : batch) {
      // Inside the transaction this lookup also sees rows inserted earlier in the same batch, so a
      // pair repeated in one batch is added once and then reported Same or Conflict.
      auto s = stmt("SELECT seq, line FROM ledger WHERE account_id = ? AND order_id = ?");
      s.bind(1, row.accountId).bind(2, row.orderId);
      if (s.step()) {
        bool same = s.text(1) == row.line;
        results.push_back({same ? LedgerOutcome::Same : LedgerOutcome::Conflict, s.integer(0)});
        continue;
      }
      stmt("INSERT INTO ledger (seq, order_id, account_id, line, leaf, created_at) "
           "VALUES (?, ?, ?, ?, ?, ?)")
          .bind(1, next).bind(2, row.orderId).bind(3, row.accountId).bind(4, row.line)
          .bindBlob(5, row.leaf.data(), row.leaf.size()).bind(6, now).run();
      results.push_back({LedgerOutcome::Added, next});
      // Advanced only on insert, so skipped duplicates leave no hole in seq.
      ++next;
    }
    tx.commit();
    return results;
  }

  // Returns the leaves of every ledger row with seq above `after`, in order. The rows must run
  // without gaps from after + 1 and each leaf must be exactly 32 bytes, otherwise it throws.
  // Example: after 5 expects seq 6, 7, 8 and so on.
  std::vector<Digest> ledgerLeaves(int64_t after) override {
    std::lock_guard lock(mutex_);
    std::vector<Digest> out;
    auto s = stmt("SELECT seq, leaf FROM ledger WHERE seq > ? ORDER BY seq");
    s.bind(1, after);
    while (s.step()) {
      if (s.integer(0) != after + static_cast<int64_t>(out.size()) + 1)
        throw SqliteError("ledger has a gap at line " + std::to_string(after + out.size() + 1));
      auto b = s.blob(1);
      if (b.size() != 32) throw SqliteError("ledger leaf of wrong size");
      Digest d;
      std::copy(b.begin(), b.end(), d.begin());
      out.push_back(d);
    }
    return out;
  }

  std::optional<LedgerRow> ledgerRow(const std::string& accountId,
                                     const std::string& orderId) override {
    std::lock_guard lock(mutex_);
    auto s = stmt("SELECT seq, line, leaf FROM ledger WHERE account_id = ? AND order_id = ?");
    s.bind(1, accountId).bind(2, orderId);
    if (!s.step()) return std::nullopt;
    LedgerRow r;
    r.seq = s.integer(0);
    r.orderId = orderId;
    r.accountId = accountId;
    r.line = s.text(1);
    auto b = s.blob(2);
    // A leaf of any other size is not copied, leaving r.leaf as LedgerRow's default.
    if (b.size() == 32) std::copy(b.begin(), b.end(), r.leaf.begin());
    return r;
  }

  // ---- reports and partners ----

  std::optional<Report> fileReport(const Report& r, int limit, int64_t since) override {
    std::lock_guard lock(mutex_);
    Tx tx(*this);
    {
      auto s = stmt("SELECT id, status, note, appeal, created_at FROM reports "
                    "WHERE reporter = ? AND subject_id = ? AND open = 1 ORDER BY created_at LIMIT 1");
      s.bind(1, r.reporter).bind(2, r.subjectId);
      if (s.step()) {
        Report same = r;
        same.id = s.text(0);
        same.status = s.text(1);
        same.note = s.text(2);
        same.appeal = s.text(3);
        same.createdAt = s.integer(4);
        return same;
      }
    }
    {
      // Counts every report by this reporter since `since`, open or closed. Reaching limit returns
      // nullopt, and the rollback discards nothing since nothing was written yet.
      auto s = stmt("SELECT COUNT(*) FROM reports WHERE reporter = ? AND created_at >= ?");
      s.bind(1, r.reporter).bind(2, since);
      s.step();
      if (s.integer(0) >= limit) return std::nullopt;
    }
    stmt("INSERT INTO reports (id, reporter, kind, category, subject_id, status, note, appeal, "
         "open, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, ?)")
        .bind(1, r.id).bind(2, r.reporter).bind(3, r.kind).bind(4, r.category)
        .bind(5, r.subjectId).bind(6, r.status).bind(7, r.note).bind(8, r.appeal)
        .bind(9, r.createdAt).run();
    // The same time is bound twice because the plain ? placeholders are numbered separately for
    // the insert and the update.
    stmt("INSERT INTO partners (id, review, note, suspended, updated_at) "
         "VALUES (?, 'suspended', 'Suspended pending review of a report.', 1, ?) "
         "ON CONFLICT(id) DO UPDATE SET review = 'suspended', "
         "note = 'Suspended pending review of a report.', suspended = 1, updated_at = ?")
        .bind(1, r.subjectId).bind(2, r.createdAt).bind(3, r.createdAt).run();
    tx.commit();
    return r;
  }

  std::vector<std::string> suspendedPartners() override {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    // Ordered by last update and then id, so the list order is stable between calls.
    auto s = stmt("SELECT id FROM partners WHERE suspended = 1 ORDER BY updated_at, id");
    while (s.step()) out.push_back(s.text(0));
    return out;
  }

  std::optional<Partner> partner(const std::string& id) override {
    std::lock_guard lock(mutex_);
    auto s = stmt("SELECT review, note, suspended FROM partners WHERE id = ?");
    s.bind(1, id);
    if (!s.step()) return std::nullopt;
    // Any non-zero stored value reads as suspended.
    return Partner{id, s.text(0), s.text(1), s.integer(2) != 0};
  }

  std::vector<Report> reportsBy(const std::string& reporter) override {
    std::lock_guard lock(mutex_);
    return reportsWhere("reporter = ?", reporter);
  }

  std::vector<Report> openReports() override {
    std::lock_guard lock(mutex_);
    return reportsWhere("open = 1", std::nullopt);
  }

  // Records a review decision and closes every open report on that partner with reportStatus, both
  // in one transaction, so a partner is never updated without its reports being closed.
  void setReview(const Partner& p, const std::string& reportStatus, int64_t now) override {
    std::lock_guard lock(mutex_);
    Tx tx(*this);
    stmt("INSERT INTO partners (id, review, note, suspended, updated_at) VALUES (?, ?, ?, ?, ?) "
         "ON CONFLICT(id) DO UPDATE SET review = excluded.review, note = excluded.note, "
         "suspended = excluded.suspended, updated_at = excluded.updated_at")
        .bind(1, p.id).bind(2, p.review).bind(3, p.note).bind(4, int64_t{p.suspended ? 1 : 0})
        .bind(5, now).run();
    stmt("UPDATE reports SET open = 0, status = ? WHERE subject_id = ? AND open = 1")
        .bind(1, reportStatus).bind(2, p.id).run();
    tx.commit();
  }

  void linkPartner(const std::string& accountId, const std::string& partnerId) override {
    std::lock_guard lock(mutex_);
    // account_id is the primary key, so each account links to at most one partner and a new link
    // replaces the old one.
    stmt("INSERT OR REPLACE INTO account_partners (account_id, partner_id) VALUES (?, ?)")
        .bind(1, accountId).bind(2, partnerId).run();
  }

  std::optional<std::string> partnerOf(const std::string& accountId) override {
    std::lock_guard lock(mutex_);
    auto s = stmt("SELECT partner_id FROM account_partners WHERE account_id = ?");
    s.bind(1, accountId);
    if (!s.step()) return std::nullopt;
    return s.text(0);
  }

  // ---- driver applications ----

  DriverApplication submitDriver(const DriverApplication& a, int64_t now) override {
    std::lock_guard lock(mutex_);
    Tx tx(*this);
    DriverApplication stored = a;
    stored.submittedAt = now;
    {
      auto s = stmt("SELECT partner_id FROM account_partners WHERE account_id = ?");
      s.bind(1, a.accountId);
      if (s.step()) stored.staffId = s.text(0);
    }
    stmt("INSERT INTO driver_applications (account_id, staff_id, profile, submitted_at) "
         "VALUES (?, ?, ?, ?) ON CONFLICT(account_id) DO UPDATE SET staff_id = excluded.staff_id, "
         "profile = excluded.profile, submitted_at = excluded.submitted_at")
        .bind(1, stored.accountId).bind(2, stored.staffId).bind(3, stored.profile).bind(4, now).run();
    stmt("INSERT OR REPLACE INTO account_partners (account_id, partner_id) VALUES (?, ?)")
        .bind(1, stored.accountId).bind(2, stored.staffId).run();
    // On conflict, suspended is left as stored, so a suspended partner stays suspended while its
    // review goes back to pending. A new row starts unsuspended.
    stmt("INSERT INTO partners (id, review, note, suspended, updated_at) "
         "VALUES (?, 'pending', '', 0, ?) ON CONFLICT(id) DO UPDATE SET review = 'pending', "
         "note = '', updated_at = excluded.updated_at")
        .bind(1, stored.staffId).bind(2, now).run();
    tx.commit();
    return stored;
  }

  std::optional<DriverApplication> driverApplication(const std::string& accountId) override {
    std::lock_guard lock(mutex_);
    // account_id is the application table's primary key, so the list has at most one entry.
    auto all = applicationsWhere("a.account_id = ?", accountId);
    if (all.empty()) return std::nullopt;
    return all.front();
  }

  std::optional<DriverApplication> driverApplicationOf(const std::string& staffId) override {
    std::lock_guard lock(mutex_);
    // staff_id is UNIQUE, so at most one application matches.
    auto all = applicationsWhere("a.staff_id = ?", staffId);
    if (all.empty()) return std::nullopt;
    return all.front();
  }

  std::vector<DriverApplication> pendingDriverApplications() override {
    std::lock_guard lock(mutex_);
    // Through the LEFT JOIN an application without a partner row has a NULL review, so this filter
    // leaves it out.
    return applicationsWhere("p.review = 'pending'", std::nullopt);
  }

  // ---- phone directory ----

  bool phoneHere(const PhoneEntry& e, bool takeOver, int64_t now) override {
    std::lock_guard lock(mutex_);
    stmt("INSERT INTO phone_directory (endpoint, account_id, addr, name, handle, updated_at) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(endpoint) DO UPDATE SET "
         "account_id = excluded.account_id, addr = excluded.addr, name = excluded.name, "
         "handle = excluded.handle, updated_at = excluded.updated_at "
         "WHERE phone_directory.account_id = excluded.account_id OR ?7")
        .bind(1, e.endpoint).bind(2, e.accountId).bind(3, e.addr).bind(4, e.name)
        .bind(5, e.handle).bind(6, now).bind(7, int64_t{takeOver ? 1 : 0}).run();
    return sqlite3_changes(db_) == 1;
  }

  // Matches an endpoint or handle exactly as given, a name case-insensitively in full, and, for
  // queries of two or more bytes, a name containing the query. Newest entries come first, at most
  // limit of them.
  std::vector<PhoneEntry> phoneFind(const std::string& q, int limit) override {
    std::lock_guard lock(mutex_);
    std::string lowered = q;
    // std::tolower in the default C locale, like SQLite's built-in lower(), changes only ASCII
    // letters, so both sides of the name comparison fold the same way.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string like = "%";
    for (char c : lowered) {
      // Escapes LIKE's wildcards and the escape character itself so the query matches literally.
      // Example: "A_b" becomes the pattern "%a\_b%".
      if (c == '%' || c == '_' || c == '\\') like.push_back('\\');
      like.push_back(c);
    }
    like.push_back('%');
    // Measured in bytes, so a single multibyte character also counts as two or more.
    bool contains = q.size() >= 2;
    auto s = stmt(
        "SELECT endpoint, account_id, addr, name, handle FROM phone_directory "
        "WHERE endpoint = ?1 OR handle = ?1 OR lower(name) = ?2 "
        "OR (?3 AND lower(name) LIKE ?4 ESCAPE '\\') "
        "ORDER BY updated_at DESC, endpoint LIMIT ?5");
    s.bind(1, q).bind(2, lowered).bind(3, int64_t{contains ? 1 : 0}).bind(4, like)
        .bind(5, int64_t{limit});
    std::vector<PhoneEntry> out;
    while (s.step()) out.push_back({s.text(0), s.text(1), s.text(2), s.text(3), s.text(4)});
    return out;
  }

  // ---- upkeep ----

  int64_t sweepExpired(int64_t now, int64_t idle, int64_t absolute) override {
    std::lock_guard lock(mutex_);
    Tx tx(*this);
    int64_t removed = 0;
    // Adds the row count of the statement just run; it must be called right after each DELETE,
    // before the next statement.
    auto count = [&] { removed += sqlite3_changes(db_); };
    stmt("DELETE FROM challenges WHERE expires_at < ?").bind(1, now).run();
    count();
    // A provider sign-in's poll may still be told "expired" for a while.
    stmt("DELETE FROM pending_sign_ins WHERE expires_at < ?").bind(1, now - 3600).run();
    count();
    stmt("DELETE FROM phone_codes WHERE expires_at < ?").bind(1, now).run();
    count();
    // Sends and failures are kept for 86400 s, so a budget window passed as `since` can reach back
    // at most one day.
    stmt("DELETE FROM phone_sends WHERE at < ?").bind(1, now - 86400).run();
    count();
    stmt("DELETE FROM phone_failures WHERE at < ?").bind(1, now - 86400).run();
    count();
    stmt("DELETE FROM tokens WHERE used_at < ? OR created_at < ?")
        .bind(1, now - idle).bind(2, now - absolute).run();
    count();
    tx.commit();
    return removed;
  }

  // ---- rooms ----

  std::vector<RoomLine> roomLinesAfter(const std::string& room, int64_t after,
                                       int64_t limit) override {
    std::lock_guard lock(mutex_);
    return linesAfter(room, after, limit);
  }

  // Takes the newest limit lines below before and reverses them into ascending order. Example: seq
  // 1 to 10 with before 8 and limit 3 selects 7, 6, 5 and returns 5, 6, 7.
  std::vector<RoomLine> roomLinesBefore(const std::string& room, int64_t before,
                                        int64_t limit) override {
    std::lock_guard lock(mutex_);
    auto s = stmt("SELECT seq, line, ref FROM room_lines WHERE room = ? AND seq < ? "
                  "ORDER BY seq DESC LIMIT ?");
    s.bind(1, room).bind(2, before).bind(3, limit);
    std::vector<RoomLine> out;
    while (s.step()) out.push_back({s.integer(0), s.text(1), s.text(2)});
    std::reverse(out.begin(), out.end());
    return out;
  }

  // Appends one line after the lines the caller has not seen yet. make receives those lines and
  // returns the new line, or an empty string to append nothing. The read and the insert share one
  // immediate transaction under the lock, so no other append can take the same seq. The result is
  // the unseen lines plus the new one.
  std::vector<RoomLine> appendRoomLine(const std::string& room, int64_t after, const std::string& ref,
                                       const MakeRoomLine& make) override {
    std::lock_guard lock(mutex_);
    Tx tx(*this);
    std::vector<RoomLine> out = linesAfter(room, after, kNoLimit);
    int64_t last = out.empty() ? after : out.back().seq;
    // An after that points beyond the stored chain throws. Example: a room holding seq 1 to 3 with
    // after 5 reads no lines, and its last seq 3 is below 5.
    if (out.empty() && after > 0 && lastSeq(room) < after)
      throw SqliteError("room chain is shorter than expected");
    std::string line = make(out);
    // Returning without a commit rolls back the empty transaction.
    if (line.empty()) return out;
    stmt("INSERT INTO room_lines (room, seq, line, ref) VALUES (?, ?, ?, ?)")
        .bind(1, room).bind(2, last + 1).bind(3, line).bind(4, ref).run();
    tx.commit();
    out.push_back({last + 1, std::move(line), ref});
    return out;
  }

  // Each imported line must carry exactly the next seq after the stored end of the chain. The
  // first mismatch throws, and the rollback discards every line inserted before it.
  void importRoomLines(const std::string& room, const std::vector<RoomLine>& lines) override {
    std::lock_guard lock(mutex_);
    Tx tx(*this);
    int64_t last = lastSeq(room);
    for (const RoomLine& l : lines) {
      if (l.seq != ++last) throw SqliteError("imported room lines do not continue the chain");
      stmt("INSERT INTO room_lines (room, seq, line, ref) VALUES (?, ?, ?, ?)")
          .bind(1, room).bind(2, l.seq).bind(3, l.line).bind(4, l.ref).run();
    }
    tx.commit();
  }

 private:
  // A write transaction; rolled back unless committed.
  class Tx {
   public:
    explicit Tx(SqliteStore& s) : s_(s) { s_.exec("BEGIN IMMEDIATE"); }
    ~Tx() {
      // Calls sqlite3_exec directly and ignores its result instead of using exec, so a destructor
      // running during exception unwinding never throws.
      if (!done_) sqlite3_exec(s_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
      // If COMMIT throws, done_ stays false and the destructor rolls back.
      s_.exec("COMMIT");
      done_ = true;
    }

   private:
    SqliteStore& s_;
    bool done_ = false;
  };

  static constexpr int64_t kNoLimit = -1;  // SQLite reads a negative limit as none

  // Returns lines in ascending seq order; pass kNoLimit for all of them.
  std::vector<RoomLine> linesAfter(const std::string& room, int64_t after, int64_t limit) {
    std::vector<RoomLine> out;
    auto s = stmt("SELECT seq, line, ref FROM room_lines WHERE room = ? AND seq > ? "
                  "ORDER BY seq LIMIT ?");
    s.bind(1, room).bind(2, after).bind(3, limit);
    while (s.step()) out.push_back({s.integer(0), s.text(1), s.text(2)});
    return out;
  }

  // Yields 0 for a room with no lines, the position the first line follows.
  int64_t lastSeq(const std::string& room) {
    auto s = stmt("SELECT COALESCE(MAX(seq), 0) FROM room_lines WHERE room = ?");
    s.bind(1, room);
    return s.step() ? s.integer(0) : 0;
  }

  // sqlite3_exec runs every statement in the string in turn, which is what lets one migration
  // string hold many statements. The message SQLite allocates is copied, then released with
  // sqlite3_free.
  void exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : "unknown error";
      sqlite3_free(err);
      throw SqliteError("sqlite: " + msg);
    }
  }

  // The cache is keyed by the exact SQL text, so queries built by concatenation get one entry per
  // distinct text. Prepared handles live until the store's destructor. Only the first statement of
  // the text is compiled.
  Stmt stmt(const std::string& sql) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
        throw SqliteError(std::string("sqlite prepare: ") + sqlite3_errmsg(db_));
      it = cache_.emplace(sql, s).first;
    }
    return Stmt(db_, it->second);
  }

  // Reads the schema version from user_version and runs each later migration in its own
  // transaction, with the version bump inside that same transaction. A failing step therefore
  // rolls back both, and the next start retries it. Example: version 4 with seven steps runs steps
  // 4, 5 and 6, leaving version 7.
  void migrate() {
    int version = 0;
    {
      auto s = stmt("PRAGMA user_version");
      if (s.step()) version = static_cast<int>(s.integer(0));
    }
    int total = static_cast<int>(std::size(kMigrations));
    // A database migrated by a build with more steps is refused rather than used with an unknown
    // schema.
    if (version > total) throw SqliteError("database is newer than this service");
    for (int v = version; v < total; ++v) {
      Tx tx(*this);
      exec(kMigrations[v]);
      exec(("PRAGMA user_version = " + std::to_string(v + 1)).c_str());
      tx.commit();
    }
  }

  // The table name is spliced into the SQL, so it must name a table with address and expires_at
  // columns. Rows expiring exactly at now still count as live.
  int64_t liveRows(const std::string& table, const std::string& address, int64_t now) {
    auto s = stmt("SELECT COUNT(*) FROM " + table + " WHERE address = ? AND expires_at >= ?");
    s.bind(1, address).bind(2, now);
    s.step();
    return s.integer(0);
  }

  // Runs without the mutex; callers must already hold it.
  std::optional<Account> accountLocked(const std::string& id) {
    auto s = stmt("SELECT method, display_name, handle FROM accounts WHERE id = ?");
    s.bind(1, id);
    if (!s.step()) return std::nullopt;
    return Account{id, s.text(0), s.text(1), s.text(2)};
  }

  // Stamps created_at with now; a duplicate id throws from the primary-key constraint.
  void insertAccount(const Account& a, int64_t now) {
    stmt("INSERT INTO accounts (id, method, display_name, handle, created_at) VALUES (?, ?, ?, ?, ?)")
        .bind(1, a.id).bind(2, a.method).bind(3, a.displayName).bind(4, a.handle).bind(5, now).run();
  }

  // column is spliced into the SQL and must be a column of pending_sign_ins; only the first
  // matching row is read.
  std::optional<PendingSignIn> pendingWhere(const std::string& column, const std::string& value) {
    auto s = stmt("SELECT id, provider, state_hash, verifier, status, error, account_id, expires_at "
                  "FROM pending_sign_ins WHERE " + column + " = ?");
    s.bind(1, value);
    if (!s.step()) return std::nullopt;
    return PendingSignIn{s.text(0), s.text(1), s.text(2), s.text(3),
                         s.text(4), s.text(5), s.text(6), s.integer(7)};
  }

  // where is spliced into the SQL and may contain at most one placeholder, bound only when value
  // is present. Results are ordered by creation time and then id.
  std::vector<Report> reportsWhere(const std::string& where,
                                   const std::optional<std::string>& value) {
    auto s = stmt("SELECT id, reporter, kind, category, subject_id, status, note, appeal, "
                  "created_at FROM reports WHERE " + where + " ORDER BY created_at, id");
    if (value) s.bind(1, *value);
    std::vector<Report> out;
    while (s.step())
      out.push_back({s.text(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5), s.text(6),
                     s.text(7), s.integer(8)});
    return out;
  }

  // Same splicing rule as reportsWhere. The partner join is there so conditions can filter on the
  // partner's review; only application columns are returned.
  std::vector<DriverApplication> applicationsWhere(const std::string& where,
                                                   const std::optional<std::string>& value) {
    auto s = stmt("SELECT a.account_id, a.staff_id, a.profile, a.submitted_at "
                  "FROM driver_applications a LEFT JOIN partners p ON p.id = a.staff_id WHERE " +
                  where + " ORDER BY a.submitted_at, a.account_id");
    if (value) s.bind(1, *value);
    std::vector<DriverApplication> out;
    while (s.step()) out.push_back({s.text(0), s.text(1), s.text(2), s.integer(3)});
    return out;
  }

  // Set by sqlite3_open_v2 in the constructor and closed only in the destructor.
  sqlite3* db_ = nullptr;
  // Recursive so that a thread already holding it can lock it again.
  std::recursive_mutex mutex_;
  // Maps SQL text to its prepared statement; entries are never removed before the destructor.
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

}  // namespace

// Construction opens the file and migrates it, so a failure in either throws SqliteError from here
// instead of returning a store.
std::unique_ptr<Store> openSqliteStore(const std::string& path) {
  return std::make_unique<SqliteStore>(path);
}

}  // namespace vora::service

// A running vora-service per test, with helpers to sign in and to run admin commands.
// With VORA_TEST_STORE=postgresql each test gets a fresh database of one PostgreSQL cluster
// started for the whole test program; otherwise the service's default SQLite file.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "tests/service/local_servers.h"
#include "tests/support/http_client.h"
#include "tests/support/service_process.h"

namespace vora::test {

// True when the suites run against PostgreSQL.
inline bool onPostgres() {
  const char* v = std::getenv("VORA_TEST_STORE");
  return v && std::string(v) == "postgresql";
}

// The cluster of this test program (started by the test environment when onPostgres()).
PostgresCluster* sharedPostgres();

// A fresh database on the shared cluster; its address, or empty with a test failure.
inline std::string freshPostgresDatabase() {
  static std::atomic<int> n{0};
  PostgresCluster* pg = sharedPostgres();
  if (!pg) {
    ADD_FAILURE() << "no PostgreSQL cluster";
    return {};
  }
  std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(n++);
  if (!pg->createDatabase(name)) {
    ADD_FAILURE() << "create database: " << pg->error();
    return {};
  }
  return pg->url(name);
}

class ServiceFixture : public ::testing::Test {
 protected:
  void SetUp() override { startService(); }
  // On failure, the service's own log helps to tell why.
  void TearDown() override {
    if (HasFailure() && service_) std::fprintf(stderr, "service log:\n%s", service_->output().c_str());
  }

  void startService(ServiceProcess::Options options = {}) {
    if (onPostgres()) {
      // As a fresh data folder holds a fresh SQLite file, a fresh service gets a fresh database.
      if (databaseUrl_.empty() || options.dataDir.empty()) databaseUrl_ = freshPostgresDatabase();
      options.env.push_back({"VORA_SERVICE_DATABASE_URL", databaseUrl_});
    }
    service_ = std::make_unique<ServiceProcess>(std::move(options));
    ASSERT_TRUE(service_->start()) << service_->error();
    client_ = std::make_unique<HttpClient>(service_->port());
  }

  HttpClient& http() { return *client_; }
  // This test's PostgreSQL database (empty on SQLite).
  const std::string& databaseUrl() const { return databaseUrl_; }
  ServiceProcess& service() { return *service_; }

  struct SignedIn {
    std::string id;
    std::string token;
    std::string displayName;
  };

  SignedIn registerEmail(const std::string& email, const std::string& name = "Ann") {
    auto a = http().post("/v1/auth/email/register",
                         {{"email", email}, {"password", "correct horse"}, {"name", name}});
    EXPECT_EQ(a.status, 200u) << a.body;
    Json j = a.json();
    return {jr::textOr(j["user"], "id", ""), jr::textOr(j, "token", ""),
            jr::textOr(j["user"], "displayName", "")};
  }

  // The environment a `vora-service` command needs to reach this test's database.
  std::string databaseEnv() const {
    return databaseUrl_.empty() ? std::string() : "VORA_SERVICE_DATABASE_URL='" + databaseUrl_ + "' ";
  }

  // Runs `vora-service admin --data-dir <dir> args...`; returns its standard output.
  std::string admin(const std::string& args) {
    std::string cmd = databaseEnv() + test::serviceBinary() + " admin --data-dir '" +
                      service().dataDir() + "' " + args;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    std::string out;
    char buf[512];
    while (pipe && fgets(buf, sizeof buf, pipe.get())) out += buf;
    return out;
  }

  // Runs SQL on the service's database behind its back (statements both stores understand).
  void storeExec(const std::string& sql) {
    if (!databaseUrl_.empty()) {
      std::string error;
      EXPECT_TRUE(pgQuery(databaseUrl_, sql, &error)) << error;
      return;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((service().dataDir() + "/vora.db").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
  }

  // The first column of the first row of a query on the service's database; -1 on an error.
  int64_t storeQueryInt(const std::string& sql) {
    if (!databaseUrl_.empty()) {
      auto v = pgQuery(databaseUrl_, sql);
      return v && !v->empty() ? std::stoll(*v) : -1;
    }
    sqlite3* db = nullptr;
    int64_t value = -1;
    if (sqlite3_open((service().dataDir() + "/vora.db").c_str(), &db) == SQLITE_OK) {
      sqlite3_busy_timeout(db, 5000);
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
          sqlite3_step(s) == SQLITE_ROW)
        value = sqlite3_column_int64(s, 0);
      sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return value;
  }

  // A literal of bytes given in hex, in the dialect of the service's database.
  std::string blobLiteral(const std::string& hex) const {
    return databaseUrl_.empty() ? "x'" + hex + "'" : "'\\x" + hex + "'::bytea";
  }

  // The service still answers its health check.
  void expectHealthy() {
    HttpClient fresh(service().port());
    auto h = fresh.get("/health");
    EXPECT_EQ(h.status, 200u) << h.body;
  }

 private:
  std::unique_ptr<ServiceProcess> service_;
  std::unique_ptr<HttpClient> client_;
  std::string databaseUrl_;  // this test's PostgreSQL database, when on PostgreSQL
};

}  // namespace vora::test

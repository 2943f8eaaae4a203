// PostgreSQL and Redis as local processes in a temporary folder on free loopback ports, for
// tests and benchmarks of services that share them. Nothing here needs a system service: the
// servers' own binaries are started directly (PostgreSQL's as the `postgres` user when we are
// root, since it refuses to run as root).
#pragma once

#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vora::test {

// A loopback TCP port nobody listens on right now.
inline uint16_t freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

inline std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

inline std::string makeTempDir(const std::string& prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(tmpl.data())) return {};
  return tmpl;
}

// Runs a shell command; true when it exits 0. Its output goes to `log` when given.
inline bool runCommand(const std::string& cmd, const std::string& log = {}) {
  std::string full = log.empty() ? cmd + " >/dev/null 2>&1" : cmd + " >>" + shellQuote(log) + " 2>&1";
  return std::system(full.c_str()) == 0;
}

// A PostgreSQL 15 cluster of its own. Databases made with createDatabase() are addressed by
// url(name).
class PostgresCluster {
 public:
  ~PostgresCluster() { stop(); }

  // `durable` keeps the server's own flushes to disk (fsync), as benchmarks of durable writes
  // need. Tests turn them off: what they check survives a killed process either way (the data is
  // in the kernel's cache), and a recovery after halt() then takes moments, not minutes.
  bool start(bool durable = true) {
    durable_ = durable;
    const std::string bin = binDir();
    if (bin.empty()) return fail("no PostgreSQL server binaries (install postgresql)");
    dir_ = makeTempDir("vora-pg");
    if (dir_.empty()) return fail("mkdtemp failed");
    port_ = freePort();
    if (::geteuid() == 0) {
      // The server refuses to run as root: the cluster belongs to `postgres`.
      passwd* pw = ::getpwnam("postgres");
      if (!pw) return fail("running as root and there is no postgres user");
      if (::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) return fail("chown failed");
      asUser_ = "runuser -u postgres -- ";
    }
    std::string log = dir_ + "/setup.log";
    if (!runCommand(asUser_ + bin + "/initdb -D " + shellQuote(dir_ + "/data") +
                        " -A trust -U postgres -E UTF8 --no-locale",
                    log))
      return fail("initdb failed: " + readLog(log));
    return resume() || fail("pg_ctl start failed: " + readLog(log) + readLog(dir_ + "/server.log"));
  }

  // Starts the stopped cluster again on the same port.
  bool resume() {
    std::string opts = "-c listen_addresses=127.0.0.1 -c port=" + std::to_string(port_) +
                       " -c unix_socket_directories=" + dir_ + " -c max_connections=200";
    if (!durable_) opts += " -c fsync=off -c checkpoint_timeout=30s -c max_wal_size=64MB";
    return runCommand(asUser_ + binDir() + "/pg_ctl -D " + shellQuote(dir_ + "/data") + " -l " +
                          shellQuote(dir_ + "/server.log") + " -w -t 60 -o " + shellQuote(opts) +
                          " start",
                      dir_ + "/setup.log");
  }

  // Stops the server at once, as a crash or a lost host would (no shutdown checkpoint, which
  // can take long on a busy disk); resume() recovers from the log.
  void halt() {
    if (!dir_.empty())
      runCommand(asUser_ + binDir() + "/pg_ctl -D " + shellQuote(dir_ + "/data") +
                 " -w -t 60 -m immediate stop");
  }

  void stop() {
    if (dir_.empty()) return;
    halt();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    dir_.clear();
  }

  // Creates a fresh database; false with error() set when it cannot.
  bool createDatabase(const std::string& name) {
    PGconn* c = PQconnectdb(url("postgres").c_str());
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
      PGresult* r = PQexec(c, ("CREATE DATABASE \"" + name + "\"").c_str());
      ok = PQresultStatus(r) == PGRES_COMMAND_OK;
      if (!ok) error_ = PQresultErrorMessage(r);
      PQclear(r);
    } else {
      error_ = PQerrorMessage(c);
    }
    PQfinish(c);
    return ok;
  }

  std::string url(const std::string& database) const {
    return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/" + database;
  }
  uint16_t port() const { return port_; }
  const std::string& error() const { return error_; }

  static std::string binDir() {
    for (const char* d : {"/usr/lib/postgresql/15/bin", "/usr/lib/postgresql/16/bin",
                          "/usr/lib/postgresql/17/bin"})
      if (std::filesystem::exists(std::string(d) + "/pg_ctl")) return d;
    return {};
  }

 private:
  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }
  static std::string readLog(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string dir_;
  std::string asUser_;
  bool durable_ = true;
  uint16_t port_ = 0;
  std::string error_;
};

// A Redis server of its own: no snapshots, no append-only file, nothing kept between starts.
class RedisServer {
 public:
  ~RedisServer() {
    halt();
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }

  bool start() {
    if (dir_.empty()) {
      dir_ = makeTempDir("vora-redis");
      if (dir_.empty()) return fail("mkdtemp failed");
      port_ = freePort();
    }
    return resume();
  }

  // Starts the halted server again on the same port (empty, as a restarted cache would be).
  bool resume() {
    if (pid_ > 0) return true;
    const std::string port = std::to_string(port_);
    pid_t pid = ::fork();
    if (pid < 0) return fail("fork failed");
    if (pid == 0) {
      std::string log = dir_ + "/server.log";
      execlp("redis-server", "redis-server", "--port", port.c_str(), "--bind", "127.0.0.1",
             "--save", "", "--appendonly", "no", "--dir", dir_.c_str(), "--logfile", log.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    pid_ = pid;
    // Up once it answers PING.
    for (int i = 0; i < 500; ++i) {
      if (runCommand("redis-cli -p " + port + " ping")) return true;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return fail("redis-server exited (is it installed?)");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fail("redis-server did not answer");
  }

  // Kills the server at once, as a crash would.
  void halt() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
  const std::string& error() const { return error_; }

 private:
  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }
  std::string dir_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
  std::string error_;
};

// Runs one SQL statement against a PostgreSQL database; the first column of the first row, or
// nullopt on an error (written to `error` when given).
inline std::optional<std::string> pgQuery(const std::string& url, const std::string& sql,
                                          std::string* error = nullptr) {
  PGconn* c = PQconnectdb(url.c_str());
  std::optional<std::string> out;
  if (PQstatus(c) == CONNECTION_OK) {
    PGresult* r = PQexec(c, sql.c_str());
    auto st = PQresultStatus(r);
    if (st == PGRES_TUPLES_OK && PQntuples(r) > 0) out = PQgetvalue(r, 0, 0);
    else if (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK) out = "";
    else if (error) *error = PQresultErrorMessage(r);
    PQclear(r);
  } else if (error) {
    *error = PQerrorMessage(c);
  }
  PQfinish(c);
  return out;
}

}  // namespace vora::test

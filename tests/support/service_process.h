// Starts the real vora-service on a free loopback port with a temporary data directory, for
// tests that talk to it. The binary comes from the environment variable VORA_SERVICE_BIN, else
// from the macro VORA_SERVICE_BIN_DEFAULT when the test target defines it.
//
//   vora::test::ServiceProcess service;
//   ASSERT_TRUE(service.start()) << service.error();
//   service.baseUrl();  // "http://127.0.0.1:PORT"
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vora::test {

// The vora-service to run: VORA_SERVICE_BIN when set, else the one of this build tree.
inline std::string serviceBinary() {
  if (const char* bin = std::getenv("VORA_SERVICE_BIN"); bin && *bin) return bin;
#ifdef VORA_SERVICE_BIN_DEFAULT
  return VORA_SERVICE_BIN_DEFAULT;
#else
  return {};
#endif
}

class ServiceProcess {
 public:
  struct Options {
    bool dev = true;                    // pass --dev (WhatsApp codes echoed as devCode)
    std::string dataDir;                // empty: a fresh temporary directory, removed afterwards
    std::string configFile;             // passed as --config when set
    std::vector<std::pair<std::string, std::string>> env;  // extra environment variables
  };

  ServiceProcess() : ServiceProcess(Options{}) {}
  explicit ServiceProcess(Options options) : options_(std::move(options)) {}
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  ~ServiceProcess() {
    stop();
    if (ownDir_ && !dataDir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dataDir_, ec);
    }
  }

  // Starts the service and waits (up to `timeout`) for its "listening" line. The data directory
  // is kept across start() calls, so a restart sees the same database.
  bool start(std::chrono::seconds timeout = std::chrono::seconds(30)) {
    if (pid_ > 0) return true;
    const std::string bin = serviceBinary();
    if (bin.empty()) return fail("no vora-service: set VORA_SERVICE_BIN");
    if (dataDir_.empty()) {
      if (!options_.dataDir.empty()) {
        dataDir_ = options_.dataDir;
      } else {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vora-service-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) return fail("mkdtemp failed");
        dataDir_ = tmpl;
        ownDir_ = true;
      }
    }
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return fail("pipe failed");
    std::vector<std::string> args = {bin, "serve", "--listen", "127.0.0.1:0", "--data-dir", dataDir_};
    if (options_.dev) args.push_back("--dev");
    if (!options_.configFile.empty()) {
      args.push_back("--config");
      args.push_back(options_.configFile);
    }
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) return fail("fork failed");
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      dup2(out[1], STDOUT_FILENO);
      for (const auto& [k, v] : options_.env) setenv(k.c_str(), v.c_str(), 1);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(bin.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    pid_ = pid;
    readFd_ = out[0];
    port_ = 0;
    {
      std::lock_guard lock(mutex_);
      lines_.clear();
      partial_.clear();
    }
    reader_ = std::thread([this] { drain(); });
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      if (auto p = listeningPort()) {
        port_ = *p;
        return true;
      }
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        joinReader();
        return fail("vora-service exited early: " + output());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill();
    return fail("vora-service did not report its port: " + output());
  }

  // SIGTERM, then waits for the exit (SIGKILL after `grace`). Returns the exit status as
  // waitpid reports it, or -1 when nothing was running.
  int stop(std::chrono::seconds grace = std::chrono::seconds(20)) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    return reap(grace);
  }

  // SIGKILL, as a crash would.
  int kill() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGKILL);
    return reap(std::chrono::seconds(20));
  }

  bool running() const { return pid_ > 0; }
  uint16_t port() const { return port_; }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  const std::string& dataDir() const { return dataDir_; }
  const std::string& error() const { return error_; }

  // Everything the service wrote to standard output so far (its JSON log lines).
  std::string output() const {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const auto& l : lines_) all += l + "\n";
    return all + partial_;
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  std::optional<uint16_t> listeningPort() const {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_) {
      if (l.find("\"event\":\"listening\"") == std::string::npos) continue;
      auto at = l.find("\"port\":");
      if (at == std::string::npos) continue;
      return static_cast<uint16_t>(std::atoi(l.c_str() + at + 7));
    }
    return std::nullopt;
  }

  void drain() {
    char buf[4096];
    for (;;) {
      ssize_t n = read(readFd_, buf, sizeof buf);
      if (n <= 0) break;
      std::lock_guard lock(mutex_);
      partial_.append(buf, static_cast<size_t>(n));
      size_t nl;
      while ((nl = partial_.find('\n')) != std::string::npos) {
        if (lines_.size() < kMaxLines) lines_.push_back(partial_.substr(0, nl));
        partial_.erase(0, nl + 1);
      }
    }
  }

  void joinReader() {
    if (reader_.joinable()) reader_.join();
    if (readFd_ >= 0) close(readFd_);
    readFd_ = -1;
  }

  int reap(std::chrono::seconds grace) {
    int status = 0;
    auto until = std::chrono::steady_clock::now() + grace;
    for (;;) {
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_ || r < 0) break;
      if (std::chrono::steady_clock::now() >= until) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    joinReader();
    return status;
  }

  static constexpr size_t kMaxLines = 100000;
  Options options_;
  pid_t pid_ = -1;
  int readFd_ = -1;
  uint16_t port_ = 0;
  std::string dataDir_;
  bool ownDir_ = false;
  std::string error_;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::string partial_;
};

}  // namespace vora::test

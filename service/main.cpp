// vora-service: `serve` runs the service, `admin` reviews reports and partners.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "service/core/log.h"
#include "service/core/settings.h"
#include "service/service.h"

namespace {

void usage() {
  std::fputs(
      "usage:\n"
      "  vora-service serve --listen HOST:PORT --data-dir DIR [--dev] [--config FILE]\n"
      "  vora-service admin --data-dir DIR [--config FILE] COMMAND ...\n"
      "admin commands:\n"
      "  reports                          list open reports\n"
      "  drivers                          list driver profiles waiting for review\n"
      "  driver STAFF_ID                  show a driver's profile with its documents\n"
      "  review PARTNER approved|rejected|suspended [--note TEXT]\n"
      "  lift PARTNER [--note TEXT]       lift a suspension\n",
      stderr);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vora::service;
  // Writing to a socket the peer has closed would otherwise end the process with SIGPIPE. With the
  // signal ignored, the write returns an error instead.
  std::signal(SIGPIPE, SIG_IGN);
  if (argc < 2) {
    usage();
    // Usage and setting errors exit with 2. Failures at run time exit with 1.
    return 2;
  }
  std::string mode = argv[1];
  if (mode != "serve" && mode != "admin") {
    usage();
    return 2;
  }

  Settings settings;
  std::string configFile, listen, dataDir;
  bool dev = false;
  std::vector<std::string> rest;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument as this option's value and moves `i` past it. It is false when the
    // option is the last argument.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    if (a == "--config") {
      // The comma operator prints the usage and then returns 2.
      if (!value(configFile)) return usage(), 2;
    } else if (a == "--listen" && mode == "serve") {
      if (!value(listen)) return usage(), 2;
    } else if (a == "--data-dir") {
      if (!value(dataDir)) return usage(), 2;
    } else if (a == "--dev" && mode == "serve") {
      dev = true;
    } else if (mode == "admin") {
      // In admin mode every other word is passed on in order, unknown options included. `review P
      // approved --note hi` gives rest = {review, P, approved, --note, hi}.
      rest.push_back(a);
    } else {
      usage();
      return 2;
    }
  }

  // Settings are layered: the config file first, then the environment, then the flags. Each layer
  // overwrites what the one before set.
  if (!configFile.empty()) {
    if (auto err = applyConfigFile(settings, configFile)) {
      std::fprintf(stderr, "%s\n", err->c_str());
      return 2;
    }
  }
  if (auto err = applyEnvironment(settings)) {
    std::fprintf(stderr, "%s\n", err->c_str());
    return 2;
  }
  if (!listen.empty()) {
    auto l = parseListen(listen);
    if (!l) {
      std::fprintf(stderr, "--listen must be HOST:PORT\n");
      return 2;
    }
    settings.listenHost = l->first;
    settings.listenPort = l->second;
  }
  if (!dataDir.empty()) settings.dataDir = dataDir;
  // The default directory applies only when no flag, file or environment variable named one.
  if (settings.dataDir.empty()) settings.dataDir = defaultDataDir();
  // Development mode comes from the flag alone and replaces whatever the file or environment set.
  settings.dev = dev;
  // Development mode hands out sign-in codes in answers: never where others can connect.
  if (dev && !isLoopbackHost(settings.listenHost)) {
    std::fprintf(stderr, "--dev only listens on a loopback address, not %s\n",
                 settings.listenHost.c_str());
    return 2;
  }

  std::error_code ec;
  // An existing directory is not an error. Only a failure to create it sets `ec`.
  std::filesystem::create_directories(settings.dataDir, ec);
  if (ec) {
    std::fprintf(stderr, "cannot create data directory %s: %s\n", settings.dataDir.c_str(),
                 ec.message().c_str());
    return 1;
  }

  // Any exception escaping serve or admin is logged and becomes exit status 1.
  try {
    if (mode == "serve") return serve(settings);
    return admin(settings, rest);
  } catch (const std::exception& e) {
    log::error("fatal", {{"what", e.what()}});
    return 1;
  }
}

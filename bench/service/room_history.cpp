// Rooms with long histories against a real vora-service on loopback, its SQLite database filled
// beforehand through the store with lines made by the talk rules:
//  - join → welcome: the time from sending "join" to reading the whole welcome, in a room of
//    --big lines against an empty room; cold (nobody in the room, so it is read from the
//    database) and warm (one member stays, so the room is in memory);
//  - memory: the service's resident memory with --rooms rooms of --lines lines each, every room
//    with one quiet member, and again after they all left.
//
//   room_history [--big 1000000] [--rooms 1000] [--lines 10000] [--joins 200]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/chat/talk_chain.h"
#include "service/store/store.h"
#include "tests/support/http_client.h"
#include "tests/support/service_process.h"

namespace {

using vora::Json;
using vora::test::HttpClient;
using vora::test::ServiceProcess;
using vora::test::WsClient;
using Clock = std::chrono::steady_clock;

// Resident memory in KiB of the one child process (the service).
long serviceRssKiB() {
  std::ifstream kids("/proc/self/task/" + std::to_string(getpid()) + "/children");
  long pid = 0;
  if (!(kids >> pid)) return -1;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// Appends `count` lines to `room`, made as the service makes them, in batches.
void fill(vora::service::Store& store, const std::string& room, int64_t count) {
  using namespace vora;
  TalkHead head;
  const Instant start = nowInstant() - std::chrono::hours(24 * 365);
  std::vector<service::RoomLine> batch;
  for (int64_t i = 1; i <= count; ++i) {
    TalkLine line = talkAppend(start + std::chrono::seconds(i), "text", "Guest", head, room,
                               "a line of the long history, number " + std::to_string(i),
                               talkWho("guest:bench" + std::to_string(i % 50)));
    head.advance(line);
    batch.push_back({line.seq, line.toJson().dump(), ""});
    if (batch.size() == 50'000 || i == count) {
      store.importRoomLines(room, batch);
      batch.clear();
    }
  }
}

Json joinFrame(const std::string& room, int guest) {
  char id[32];
  std::snprintf(id, sizeof id, "guest-%08d", guest);
  return {{"type", "join"}, {"room", room}, {"name", "Bench"}, {"guest", id}, {"lat", 11.55},
          {"lng", 104.92}, {"radius", 10}, {"face", "anon"}};
}

// Sends the join on a connected socket and reads up to the welcome; its time in microseconds,
// or -1 when no welcome came.
double joinToWelcome(WsClient& ws, const Json& frame) {
  const std::string text = frame.dump();
  const auto t0 = Clock::now();
  ws.send(text);
  for (auto m = ws.read(); m; m = ws.read())
    if (m->rfind(R"({"type":"welcome")", 0) == 0)
      return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  return -1;
}

int roomsInMemory(uint16_t port) {
  auto page = HttpClient(port).get("/metrics").body;
  auto at = page.find("\nvora_rooms ");
  return at == std::string::npos ? -1 : std::atoi(page.c_str() + at + 12);
}

void waitForRooms(uint16_t port, int count) {
  for (int i = 0; i < 2000 && roomsInMemory(port) != count; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

struct Times {
  double median = 0, p90 = 0;
};

Times summary(std::vector<double> us) {
  std::sort(us.begin(), us.end());
  if (us.empty()) return {};
  return {us[us.size() / 2], us[us.size() * 9 / 10]};
}

// `joins` joins to `room`, each on a fresh socket; cold ones wait for the room to leave memory
// before the next.
Times measure(uint16_t port, const std::string& room, int joins, bool cold, int& guest) {
  std::vector<double> us;
  for (int i = 0; i < joins; ++i) {
    WsClient ws;
    if (!ws.connect(port)) {
      std::fprintf(stderr, "connect failed\n");
      std::exit(1);
    }
    const double t = joinToWelcome(ws, joinFrame(room, ++guest));
    if (t < 0) {
      std::fprintf(stderr, "no welcome in %s\n", room.c_str());
      std::exit(1);
    }
    us.push_back(t);
    ws.close();
    if (cold) waitForRooms(port, 0);
  }
  return summary(us);
}

}  // namespace

int main(int argc, char** argv) {
  int64_t big = 1'000'000, lines = 10'000;
  int rooms = 1000, joins = 200;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--big") big = std::atoll(argv[i + 1]);
    else if (a == "--rooms") rooms = std::atoi(argv[i + 1]);
    else if (a == "--lines") lines = std::atoll(argv[i + 1]);
    else if (a == "--joins") joins = std::atoi(argv[i + 1]);
    else {
      std::fprintf(stderr, "usage: room_history [--big N] [--rooms R] [--lines L] [--joins J]\n");
      return 2;
    }
  }
  // Each member's socket and its client's own loop take a few descriptors; raised before the
  // service starts, so it inherits the limit.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  signal(SIGPIPE, SIG_IGN);

  const auto dir = std::filesystem::temp_directory_path() / ("vora-room-history-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  struct Cleanup {
    std::filesystem::path dir;
    ~Cleanup() { std::filesystem::remove_all(dir); }
  } cleanup{dir};

  const auto filling = Clock::now();
  {
    auto store = vora::service::openSqliteStore((dir / "vora.db").string());
    fill(*store, "big", big);
    for (int r = 0; r < rooms; ++r) fill(*store, "room:" + std::to_string(r), lines);
  }
  std::printf("filled %lld + %d x %lld lines in %.0f s\n", static_cast<long long>(big), rooms,
              static_cast<long long>(lines),
              std::chrono::duration<double>(Clock::now() - filling).count());
  std::fflush(stdout);

  // Rooms leave memory as soon as their last member does, so a cold join reads the database.
  std::ofstream(dir / "config.json") << R"({"rooms":{"idleMs":0}})";
  ServiceProcess::Options options;
  options.dataDir = dir.string();
  options.configFile = (dir / "config.json").string();
  options.env = {{"VORA_SERVICE_ACCESS_LOG", "0"}, {"VORA_SERVICE_CONNECTION_RATE", "0"},
                 {"VORA_SERVICE_CONNECTIONS_PER_ADDRESS", "1000000"}};
  ServiceProcess service(options);
  if (!service.start()) {
    std::fprintf(stderr, "%s\n", service.error().c_str());
    return 1;
  }
  const uint16_t port = service.port();
  int guest = 0;

  // Join → welcome.
  for (bool cold : {true, false}) {
    Times t[2];
    const char* names[2] = {"empty", "big"};
    for (int k = 0; k < 2; ++k) {
      WsClient stays;
      if (!cold && (!stays.connect(port) || joinToWelcome(stays, joinFrame(names[k], ++guest)) < 0))
        return 1;
      measure(port, names[k], std::max(1, joins / 10), cold, guest);  // warm-up
      t[k] = measure(port, names[k], joins, cold, guest);
    }
    std::printf("join -> welcome (%s): empty room median %.0f us p90 %.0f us; room of %lld lines "
                "median %.0f us p90 %.0f us; ratio of medians %.2f\n",
                cold ? "cold, read from the database" : "warm, room in memory", t[0].median,
                t[0].p90, static_cast<long long>(big), t[1].median, t[1].p90,
                t[1].median / t[0].median);
    std::fflush(stdout);
  }

  // Memory.
  waitForRooms(port, 0);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long base = serviceRssKiB();
  std::vector<std::unique_ptr<WsClient>> members;
  const auto joining = Clock::now();
  for (int r = 0; r < rooms; ++r) {
    members.push_back(std::make_unique<WsClient>());
    if (!members.back()->connect(port) ||
        joinToWelcome(*members.back(), joinFrame("room:" + std::to_string(r), ++guest)) < 0) {
      std::fprintf(stderr, "room %d: no welcome\n", r);
      return 1;
    }
  }
  const double joinSeconds = std::chrono::duration<double>(Clock::now() - joining).count();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long loaded = serviceRssKiB();
  const int inMemory = roomsInMemory(port);
  members.clear();
  waitForRooms(port, 0);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long left = serviceRssKiB();
  std::printf("memory: service RSS %.1f MiB before; %d rooms of %lld lines in memory, one quiet "
              "member each, %.1f MiB (%.1f KiB per room; all joined in %.1f s); after they left "
              "(%d rooms in memory) %.1f MiB\n",
              base / 1024.0, inMemory, static_cast<long long>(lines), loaded / 1024.0,
              double(loaded - base) / rooms, joinSeconds, roomsInMemory(port), left / 1024.0);
  return 0;
}

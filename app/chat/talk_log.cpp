/*
 * Stores each room's messages as JSON records, one per line, in two files in one folder. The .log
 * file holds messages appended in order; the .old file holds older history written newest first.
 * readOlder pages back through a room with a per-room cursor: it reads .log backwards from its
 * end, then .old forwards, and returns each page oldest first. Writes go through O_APPEND and mark
 * their paths unsynced until sync fsyncs them and the folder. A last-id file keeps the highest m_
 * number among the ids written.
 */
#include "app/chat/talk_log.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/core/json_read.h"
#include "app/core/json_write.h"
#include "app/core/logging.h"

namespace vora {

// Example: "m_42" gives 42, while "m_4x" and "m_" give 0. The 20-byte cap leaves at most 18
// digits, so the number fits in int64.
int64_t messageIdNumber(std::string_view id) {
  if (id.size() < 3 || id.size() > 20 || id.substr(0, 2) != "m_") return 0;
  int64_t n = 0;
  for (char c : id.substr(2)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

namespace {

namespace fs = std::filesystem;

constexpr size_t kChunk = 64 * 1024;
constexpr size_t kLongestHexName = 100;  // room id bytes written out in hex; longer ids are hashed
constexpr const char* kLastIdFile = "last-id";

// A file descriptor closed when it goes.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Partial writes are resumed and EINTR is retried. A write of zero bytes counts as failure, so the
// loop cannot spin.
bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// pread leaves the file offset alone. Reaching end of file before n bytes (a return of 0) counts
// as failure.
bool readAt(int fd, char* out, size_t n, int64_t at) {
  while (n > 0) {
    const ssize_t got = ::pread(fd, out, n, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    n -= static_cast<size_t>(got);
    at += got;
  }
  return true;
}

// A failed fstat reads as an empty file.
int64_t sizeOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// Each record ends with a line feed. newestFirst walks the span backwards; prepend uses it this
// way for .old.
std::string recordsOf(std::span<const ChatMessage> lines, bool newestFirst) {
  std::string text;
  JsonWriter w(text);
  auto add = [&](const ChatMessage& m) {
    m.writeJson(w);
    text.push_back('\n');
  };
  if (newestFirst) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) add(*it);
  } else {
    for (const ChatMessage& m : lines) add(m);
  }
  return text;
}

// Adds the record of one line to `out`; a line that does not read as a message is skipped.
void takeRecord(std::string_view line, std::vector<ChatMessage>& out) {
  // Empty and unparsable lines are skipped, so a record cut short by a crash is lost without
  // stopping the read.
  if (line.empty()) return;
  std::optional<Json> j = jr::parse(line);
  if (!j) return;
  if (std::optional<ChatMessage> m = ChatMessage::fromJson(*j)) out.push_back(std::move(*m));
}

// Reads records before `pos` going back, newest first into `out`, until it holds `want` or the
// file's start; `pos` ends at the start of the oldest record taken.
void readBack(int fd, int64_t& pos, size_t want, std::vector<ChatMessage>& out) {
  std::string carry;  // the start of the file's text after `pos`, cut mid-line
  while (out.size() < want) {
    if (pos == 0) {
      takeRecord(carry, out);
      return;
    }
    // Reads the chunk of at most 64 KiB that ends at pos, then appends the carried partial line so
    // that a record spanning two chunks is whole.
    const size_t n = static_cast<size_t>(std::min<int64_t>(kChunk, pos));
    std::string text(n, '\0');
    if (!readAt(fd, text.data(), n, pos - static_cast<int64_t>(n))) {
      // A failed read ends the paging by moving pos to the start.
      pos = 0;
      return;
    }
    pos -= static_cast<int64_t>(n);
    text += carry;
    size_t end = text.size();
    while (out.size() < want) {
      // Records are taken from the buffer's end back to each line feed. The text before the first
      // line feed is carried to the next chunk; at the file's start it is taken as the first
      // record.
      const size_t nl = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
      if (nl == std::string::npos) break;
      takeRecord(std::string_view(text).substr(nl + 1, end - nl - 1), out);
      end = nl;
      if (out.size() == want) {
        // pos moves to just after the line feed that precedes the last record taken, which is that
        // record's start, so the next call resumes with the record before it.
        pos += static_cast<int64_t>(nl + 1);
        return;
      }
    }
    carry = text.substr(0, end);
  }
}

// Reads records from `pos` on, in file order into `out`, until it holds `want` or the file's
// end; `pos` ends after the last record taken.
void readOn(int fd, int64_t& pos, size_t want, std::vector<ChatMessage>& out) {
  // The size is read once, so records appended during the read are not seen.
  const int64_t size = sizeOf(fd);
  std::string text;  // the file's bytes from `pos` on, as far as read
  while (out.size() < want && pos < size) {
    // text holds the unconsumed bytes from pos on; the next chunk is read right after them.
    const int64_t readTo = pos + static_cast<int64_t>(text.size());
    if (readTo < size) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(kChunk, size - readTo));
      const size_t kept = text.size();
      text.resize(kept + n);
      if (!readAt(fd, text.data() + kept, n, readTo)) {
        pos = size;
        return;
      }
    }
    const bool atEnd = pos + static_cast<int64_t>(text.size()) == size;
    size_t start = 0;
    for (size_t nl; out.size() < want && (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
      takeRecord(std::string_view(text).substr(start, nl - start), out);
    }
    // pos moves past the complete lines consumed and they are erased, leaving only the unfinished
    // tail.
    pos += static_cast<int64_t>(start);
    text.erase(0, start);
    if (atEnd && out.size() < want) {
      // The last line has no line feed: a record written whole or cut short.
      takeRecord(text, out);
      pos = size;
      return;
    }
  }
}

// Only lower-case hex of even length is accepted, which is the form pathOf writes.
std::optional<std::string> fromHex(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      return -1;
    };
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

// Returns false when the path cannot be opened or synced; sync ignores the result.
bool syncPath(const std::string& path, int flags) {
  Fd fd(::open(path.c_str(), flags | O_CLOEXEC));
  return fd.ok() && ::fsync(fd.get()) == 0;
}

}  // namespace

FileTalkLogs::FileTalkLogs(std::string folder) : folder_(std::move(folder)) {}

// Ids of up to 100 bytes become "r" plus their hex, which rooms can decode; longer ids become "h"
// plus a SHA-256 hex, so name length stays bounded. Example: room "ab" gives r6162.log.
std::string FileTalkLogs::pathOf(std::string_view room, std::string_view suffix) const {
  std::string name;
  if (room.size() <= kLongestHexName) {
    name = "r" + QByteArray(room.data(), static_cast<qsizetype>(room.size())).toHex().toStdString();
  } else {
    name = "h" + QCryptographicHash::hash(QByteArray(room.data(), static_cast<qsizetype>(room.size())),
                                          QCryptographicHash::Sha256)
                     .toHex()
                     .toStdString();
  }
  return folder_ + "/" + name + std::string(suffix);
}

bool FileTalkLogs::writeLines(const std::string& path, const std::string& text) {
  std::error_code ec;
  // Failure to create the folder is ignored here; the open below reports it.
  fs::create_directories(folder_, ec);
  Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (!fd.ok()) return false;
  // A record cut short by a crash ends without a line feed: the first write of this run after it
  // starts on a line of its own.
  if (checkedEnds_.insert(path).second) {
    const int64_t size = sizeOf(fd.get());
    char last = '\n';
    if (size > 0 && readAt(fd.get(), &last, 1, size - 1) && last != '\n' && !writeAll(fd.get(), "\n")) return false;
  }
  if (!writeAll(fd.get(), text)) return false;
  // The data is forced to disk only at the next sync.
  unsynced_.insert(path);
  return true;
}

void FileTalkLogs::noteIds(std::span<const ChatMessage> lines) {
  // lastId() loads the stored number on first use, so ids from earlier runs are not lowered.
  int64_t top = lastId();
  for (const ChatMessage& m : lines) top = std::max(top, messageIdNumber(m.id));
  // Nothing is written unless the highest number grew.
  if (top <= lastId_) return;
  lastId_ = top;
  // Written in place at a fixed width, so a later, larger number never leaves digits behind.
  char text[24];
  // The 20 digits plus the line feed are the 21 bytes pwrite must write.
  std::snprintf(text, sizeof text, "%20lld\n", static_cast<long long>(top));
  const std::string path = folder_ + "/" + kLastIdFile;
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  // On failure the raised number stays in lastId_ but not on disk.
  if (!fd.ok() || ::pwrite(fd.get(), text, 21, 0) != 21) {
    qCWarning(lcChat) << "the last message id could not be written";
    return;
  }
  unsynced_.insert(path);
}

bool FileTalkLogs::append(std::string_view room, std::span<const ChatMessage> lines) {
  if (lines.empty()) return true;
  const bool ok = writeLines(pathOf(room, ".log"), recordsOf(lines, false));
  if (ok) noteIds(lines);
  return ok;
}

bool FileTalkLogs::prepend(std::string_view room, std::span<const ChatMessage> older) {
  if (older.empty()) return true;
  // The span is written reversed. For a span given oldest first, .old then stays newest first and
  // a later prepend continues toward older history.
  const bool ok = writeLines(pathOf(room, ".old"), recordsOf(older, true));
  if (ok) noteIds(older);
  return ok;
}

std::vector<ChatMessage> FileTalkLogs::readOlder(std::string_view room, size_t max) {
  auto it = cursors_.find(room);
  if (it == cursors_.end()) it = cursors_.emplace(std::string(room), Cursor{}).first;
  Cursor& cursor = it->second;
  std::vector<ChatMessage> newestFirst;
  Fd log(::open(pathOf(room, ".log").c_str(), O_RDONLY | O_CLOEXEC));
  // The first call for a room starts at the end of .log. Later calls continue from the saved
  // positions, so lines appended after that first call are not included.
  if (!cursor.started) {
    cursor.started = true;
    cursor.logPos = log.ok() ? sizeOf(log.get()) : 0;
  }
  if (log.ok() && cursor.logPos > 0) readBack(log.get(), cursor.logPos, max, newestFirst);
  // Once the page is not filled from .log, reading moves on to .old from the cursor's position
  // there.
  if (newestFirst.size() < max) {
    Fd old(::open(pathOf(room, ".old").c_str(), O_RDONLY | O_CLOEXEC));
    if (old.ok()) readOn(old.get(), cursor.oldPos, max, newestFirst);
  }
  // Collected newest first, returned oldest first.
  std::reverse(newestFirst.begin(), newestFirst.end());
  return newestFirst;
}

std::vector<ChatMessage> FileTalkLogs::readAll(std::string_view room) {
  std::vector<ChatMessage> out;
  Fd old(::open(pathOf(room, ".old").c_str(), O_RDONLY | O_CLOEXEC));
  if (old.ok()) {
    int64_t pos = 0;
    readOn(old.get(), pos, SIZE_MAX, out);
    // .old is stored newest first, so it is reversed before .log is read in file order, giving the
    // whole room oldest first.
    std::reverse(out.begin(), out.end());
  }
  Fd log(::open(pathOf(room, ".log").c_str(), O_RDONLY | O_CLOEXEC));
  if (log.ok()) {
    int64_t pos = 0;
    readOn(log.get(), pos, SIZE_MAX, out);
  }
  return out;
}

std::vector<std::string> FileTalkLogs::rooms() {
  // The set merges a room that has both files and returns the ids sorted.
  std::set<std::string> ids;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder_, ec)) {
    const std::string name = e.path().filename().string();
    const std::string ext = e.path().extension().string();
    if (ext != ".log" && ext != ".old") continue;
    const std::string stem = e.path().stem().string();
    // A stem that is not valid hex is skipped.
    if (!stem.empty() && stem[0] == 'r') {
      if (auto id = fromHex(std::string_view(stem).substr(1))) ids.insert(*id);
    } else if (!stem.empty() && stem[0] == 'h') {
      // A long id is read from the first record that names it.
      Fd fd(::open(e.path().c_str(), O_RDONLY | O_CLOEXEC));
      std::vector<ChatMessage> first;
      int64_t pos = 0;
      if (fd.ok()) readOn(fd.get(), pos, 1, first);
      // The id is kept only if it maps back to this exact file name, so a record naming another
      // room is ignored.
      if (!first.empty() && pathOf(first[0].placeId, ext) == e.path().string()) ids.insert(first[0].placeId);
    }
  }
  return {ids.begin(), ids.end()};
}

bool FileTalkLogs::replaceAll(const std::map<std::string, std::vector<ChatMessage>>& rooms) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder_, ec)) {
    const std::string ext = e.path().extension().string();
    // Every .log and .old file is removed first; removal errors are ignored.
    if (ext == ".log" || ext == ".old") fs::remove(e.path(), ec);
  }
  // Cursors, end checks and pending syncs refer to the removed files, so they are reset.
  cursors_.clear();
  checkedEnds_.clear();
  unsynced_.clear();
  bool ok = true;
  // Every room is written even after a failure; ok stays false once any room fails.
  for (const auto& [room, lines] : rooms) ok = append(room, lines) && ok;
  // The rewrite is flushed before returning.
  sync();
  return ok;
}

int64_t FileTalkLogs::lastId() {
  // A negative lastId_ means the file has not been read yet.
  if (lastId_ >= 0) return lastId_;
  lastId_ = 0;
  Fd fd(::open((folder_ + "/" + kLastIdFile).c_str(), O_RDONLY | O_CLOEXEC));
  char text[32] = {};
  // The zeroed buffer is read one byte short, so strtoll sees terminated text and skips the
  // padding spaces. A missing file, garbled text or a negative value gives 0.
  if (fd.ok() && ::pread(fd.get(), text, sizeof text - 1, 0) > 0) {
    lastId_ = std::max<int64_t>(0, std::strtoll(text, nullptr, 10));
  }
  return lastId_;
}

void FileTalkLogs::sync() {
  for (const std::string& path : unsynced_) syncPath(path, O_RDONLY);
  // The folder is fsynced too, so newly created files keep their directory entries.
  if (!unsynced_.empty()) syncPath(folder_, O_RDONLY | O_DIRECTORY);
  unsynced_.clear();
}

}  // namespace vora

// Where each room's chat history is kept between runs. The state appends a room's lines as they
// are stored and reads them back a page at a time, newest first, when the room is first shown or
// its list scrolls back; nothing here is read at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/records.h"

namespace vora {

class TalkLogs {
 public:
  virtual ~TalkLogs() = default;

  // Adds messages after everything the room's log holds, oldest first.
  [[nodiscard]] virtual bool append(std::string_view room, std::span<const ChatMessage> lines) = 0;
  // Adds messages before everything the room's log holds, oldest first.
  [[nodiscard]] virtual bool prepend(std::string_view room, std::span<const ChatMessage> older) = 0;
  // The next page of the room's log going back in time: up to `max` messages just before those
  // read so far (the newest ones on the first call), oldest first. Empty once all were read.
  // Records that cannot be read are skipped.
  virtual std::vector<ChatMessage> readOlder(std::string_view room, size_t max) = 0;
  // Every message of the room's log, oldest first.
  virtual std::vector<ChatMessage> readAll(std::string_view room) = 0;
  // The rooms that have a log.
  virtual std::vector<std::string> rooms() = 0;
  // Replaces every log with these rooms' messages (each oldest first).
  [[nodiscard]] virtual bool replaceAll(const std::map<std::string, std::vector<ChatMessage>>& rooms) = 0;
  // The highest number N of an id "m_N" ever appended, also across runs; 0 for none.
  virtual int64_t lastId() = 0;
  // Makes what was written so far durable.
  virtual void sync() = 0;
};

// N of an id "m_N"; 0 for any other id.
int64_t messageIdNumber(std::string_view id);


// The rooms' logs as files in one folder, one JSON message a line:
//   r<hex of the room id>.log  the room's lines, oldest first (a room id longer than 100 bytes
//                              gives h<SHA-256 of it> instead; a room id never forms a path)
//   <same>.old                 lines put before them later, newest first
//   last-id                    the highest id number appended
// A line is appended with one write and no sync: a crash of the app loses nothing written, a
// crash of the machine at most the end of a log. A record cut short or otherwise unreadable is
// skipped when read, and the next line written after it starts on a line of its own. sync()
// flushes to the disk what was appended since.
class FileTalkLogs : public TalkLogs {
 public:
  explicit FileTalkLogs(std::string folder);

  bool append(std::string_view room, std::span<const ChatMessage> lines) override;
  bool prepend(std::string_view room, std::span<const ChatMessage> older) override;
  std::vector<ChatMessage> readOlder(std::string_view room, size_t max) override;
  std::vector<ChatMessage> readAll(std::string_view room) override;
  std::vector<std::string> rooms() override;
  bool replaceAll(const std::map<std::string, std::vector<ChatMessage>>& rooms) override;
  int64_t lastId() override;
  void sync() override;

  // The path of the room's log (".log") or of its older lines (".old").
  std::string pathOf(std::string_view room, std::string_view suffix) const;
  const std::string& folder() const { return folder_; }

 private:
  // How far back a room was read: its log from the end down to `logPos`, then its older lines
  // from their start up to `oldPos`.
  struct Cursor {
    bool started = false;
    int64_t logPos = 0;
    int64_t oldPos = 0;
  };
  bool writeLines(const std::string& path, const std::string& text);
  void noteIds(std::span<const ChatMessage> lines);

  std::string folder_;
  std::map<std::string, Cursor, std::less<>> cursors_;
  std::set<std::string> checkedEnds_;  // files whose end was checked for a cut record this run
  std::set<std::string> unsynced_;
  int64_t lastId_ = -1;  // -1 until read
};

}  // namespace vora

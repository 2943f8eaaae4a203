// A temporary folder of the desktop's file stores whose rooms' logs hold a chained chat history:
// nine lines in ten in the front room, the rest in a shop's room.
#pragma once

#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/chat/talk_log.h"
#include "app/core/vora_state.h"

namespace vora::bench {

struct StoredHistory {
  explicit StoredHistory(int lines) {
    const Instant at = *jr::parseDateTime("2026-05-01T08:00:00.123Z");
    FileTalkLogs logs(roomsDir());
    int64_t id = 0;
    for (const auto& [room, n] : {std::pair{"front", lines - lines / 10}, std::pair{"shop_1", lines / 10}}) {
      std::vector<ChatMessage> batch;
      TalkHead head;
      for (int i = 0; i < n; ++i) {
        TalkLine line = talkAppend(at, "text", "Vibol", head, room, "សួស្តី hello message number " + std::to_string(i),
                                   "0123456789abcdef");
        head.advance(line);
        batch.push_back(chatMessageOf(line, "m_" + std::to_string(++id), false, at));
      }
      if (!logs.append(room, batch)) throw std::runtime_error("could not write the logs");
    }
  }

  QString prefsPath() const { return dir.filePath("config/prefs.json"); }
  std::string roomsDir() const { return dir.filePath("data/rooms").toStdString(); }
  qint64 bytesOnDisk() const {
    qint64 total = 0;
    QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      it.next();
      total += it.fileInfo().size();
    }
    return total;
  }

  QTemporaryDir dir;
};

}  // namespace vora::bench

// A file picker that answers from a queue instead of asking anyone, and keeps what it was asked.
#pragma once

#include <deque>
#include <optional>

#include "app/platform/file_picker.h"

namespace vora::testing {

class FakeFilePicker : public FilePicker {
 public:
  QCoro::Task<std::optional<QByteArray>> pickOne(FileTypeGroup types, QString title, qint64 maxBytes,
                                                 QWidget* /*parent*/) override {
    ++asked;
    lastTypes = std::move(types);
    lastTitle = std::move(title);
    lastMaxBytes = maxBytes;
    std::optional<QByteArray> answer;  // an empty queue cancels
    if (!answers.empty()) {
      answer = std::move(answers.front());
      answers.pop_front();
    }
    co_return answer;
  }

  // The next picks' answers in order: bytes, or none for a cancelled pick.
  std::deque<std::optional<QByteArray>> answers;
  int asked = 0;
  FileTypeGroup lastTypes;
  QString lastTitle;
  qint64 lastMaxBytes = 0;
};

}  // namespace vora::testing

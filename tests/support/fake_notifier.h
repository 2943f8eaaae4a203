// A desktop without a notification server: records what the app shows and withdraws, and lets a
// test press a note's action as the user would.
#pragma once

#include <QString>

#include <map>
#include <vector>

#include "app/platform/notifier.h"

namespace vora::testing {

class FakeNotifier : public Notifier {
 public:
  void show(const Note& note) override {
    shown.push_back(note);
    current[note.tag] = note;
  }
  void withdraw(const QString& tag) override {
    withdrawn.push_back(tag);
    current.erase(tag);
  }
  // The user presses `action` on the note of `tag`; the note goes.
  void press(const QString& tag, const QString& action) {
    current.erase(tag);
    emit activated(tag, action);
  }

  std::vector<Note> shown;
  std::vector<QString> withdrawn;
  std::map<QString, Note> current;
};

}  // namespace vora::testing

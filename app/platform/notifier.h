// Desktop notifications: a note outside the window, with buttons the user may press. The app
// names each note by its own tag ("call", "chat:front"); showing a tag again replaces its note.
#pragma once

#include <QObject>
#include <QString>

#include <utility>
#include <vector>

namespace vora {

namespace plugins {
// The notifier's registration name (beside the others of registry.h).
inline constexpr const char* kNotifier = "notifier";
}  // namespace plugins

// The action a click on the note's body sends.
inline constexpr const char* kDefaultNoteAction = "default";

struct NoteAction {
  QString key;    // what activated() reports ("accept")
  QString label;  // what the button shows, in the app's language
};

enum class NoteUrgency { normal, critical };

struct Note {
  QString tag = {};
  QString summary = {};
  QString body = {};
  std::vector<NoteAction> actions = {};
  NoteUrgency urgency = NoteUrgency::normal;
  // "call.incoming", "im.received", ... (the desktop's notification categories).
  QString category = {};
};

class Notifier : public QObject {
  Q_OBJECT

 public:
  // Shows `note`, replacing the one shown under its tag.
  virtual void show(const Note& note) = 0;
  // Takes the note of `tag` away; nothing when none is shown.
  virtual void withdraw(const QString& tag) = 0;

 signals:
  // The user pressed `action` on the note of `tag` (kDefaultNoteAction: its body). The note is
  // gone afterwards.
  void activated(const QString& tag, const QString& action);
};

}  // namespace vora

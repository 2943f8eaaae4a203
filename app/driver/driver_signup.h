// The "Drive with Vora" form's decisions: the draft profile the user fills in (started from the
// own profile), which documents its vehicle kind asks for, the checklist of what it still lacks,
// and sending it for review. The screen only shows the draft and forwards what the user does.
//
//   editing --submit()--> sending --taken--> editing (the state holds the profile, pending review)
//                                 --refused--> editing with error() set
//
// The draft carries personal documents: it lives only as long as the form, and nothing here
// logs it.
#pragma once

#include <QByteArray>
#include <QObject>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/records.h"
#include "app/listings/cambodia_rules.h"

namespace vora {

class VoraState;

class DriverSignup : public QObject {
  Q_OBJECT

 public:
  enum class Photo { selfie, idCard, licence, registration, insurance };

  explicit DriverSignup(VoraState& state, QObject* parent = nullptr);

  const DriverProfile& draft() const { return draft_; }
  // Changes the draft. A changed draft goes back to review: its review reads "pending" until it
  // is sent and the service decides.
  void update(const std::function<void(DriverProfile&)>& change);
  void setPhoto(Photo photo, Bytes bytes);
  // Keeps a picked file as the photo, bounded as every photo the app keeps. Answers the error
  // code instead when the file is not an image ("photo_invalid") or is too large to send even
  // so ("photo_too_large"); the draft is then unchanged and the code is error().
  std::optional<std::string> takePhoto(Photo photo, const QByteArray& file);
  std::optional<Bytes> photo(Photo photo) const;

  // The items the draft's vehicle kind asks for, each with whether the draft has it.
  std::vector<DriverCheck> checklist() const;
  // Every item but the review is done, a session can send it, and nothing is being sent.
  bool canSubmit() const;
  bool sending() const { return sending_; }
  // The error code of the last refused sending; none after a taken one or an edit.
  const std::optional<std::string>& error() const { return error_; }

  // Sends the draft for review; on success the state holds it as the own profile.
  QCoro::Task<> submit();

 signals:
  void changed();

 private:
  // Takes the state's own profile as the draft while the user has not edited it.
  void follow();

  VoraState& state_;
  DriverProfile draft_;
  bool edited_ = false;
  bool sending_ = false;
  std::optional<std::string> error_;
};

}  // namespace vora

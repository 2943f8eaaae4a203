// The biometric face check used before a device-key sign-in.
#pragma once

#include <QCoroTask>

namespace vora {

enum class FaceAnswer {
  yes,       // the user passed the check
  no,        // the user did not pass it
  noAnswer,  // no face recognition enrolled, or the prompt failed
};

class FaceGate {
 public:
  virtual ~FaceGate() = default;
  virtual QCoro::Task<FaceAnswer> confirm() = 0;
};

}  // namespace vora

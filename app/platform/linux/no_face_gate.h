// Linux desktops offer no face recognition to applications, so the check never answers.
#pragma once

#include "app/platform/face_gate.h"

namespace vora {

class NoFaceGate : public FaceGate {
 public:
  QCoro::Task<FaceAnswer> confirm() override;
};

}  // namespace vora

/*
 * Answers every face check at once with noAnswer, never prompting.
 */
#include "app/platform/linux/no_face_gate.h"

namespace vora {

QCoro::Task<FaceAnswer> NoFaceGate::confirm() { co_return FaceAnswer::noAnswer; }

}  // namespace vora

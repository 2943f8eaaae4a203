// G.711 μ-law voice, 8000 samples per second, mono, and the sounds the phone makes itself.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vora {

inline constexpr int kVoiceRate = 8000;
inline constexpr size_t kFrameSamples = 160;

uint8_t ulawEncode(int16_t sample);
int16_t ulawDecode(uint8_t code);

// Twice as many bytes of signed 16-bit little-endian PCM.
std::vector<uint8_t> ulawToPcm16(std::span<const uint8_t> codes);

// Keep every n-th captured sample for a capture that reports `sampleRate`: the rate divided by
// 8000, rounded, within 1 to 12. Nothing for rates below 8000 (they are ignored).
std::optional<int> decimationFor(double sampleRate);

// Turns captured 16-bit little-endian PCM chunks into 160-sample μ-law frames, keeping every
// n-th sample (no low-pass filter).
class VoiceFramer {
 public:
  void setDecimation(int n) { decimation_ = n; }
  int decimation() const { return decimation_; }
  // Chunks shorter than 2 bytes are ignored, an odd last byte is unused. Calls `onFrame` with each
  // finished 160-byte frame.
  template <class OnFrame>
  void take(std::span<const uint8_t> chunk, OnFrame&& onFrame) {
    if (chunk.size() < 2) return;
    for (size_t i = 0; i + 1 < chunk.size(); i += 2) {
      auto sample = static_cast<int16_t>(static_cast<uint16_t>(chunk[i] | (chunk[i + 1] << 8)));
      ++counter_;
      if (counter_ % static_cast<uint64_t>(decimation_) != 0) continue;
      frame_[kept_++] = ulawEncode(sample);
      if (kept_ == kFrameSamples) {
        kept_ = 0;
        onFrame(std::span<const uint8_t>(frame_.data(), kFrameSamples));
      }
    }
  }
  void clear() {
    kept_ = 0;
    counter_ = 0;
  }
  size_t buffered() const { return kept_; }
  uint64_t samplesSeen() const { return counter_; }

 private:
  std::array<uint8_t, kFrameSamples> frame_{};
  size_t kept_ = 0;
  uint64_t counter_ = 0;
  int decimation_ = 1;
};

// --- ringer ---

// Ticks of 20 ms in one cadence: 150 for "in" (3 s), 200 for "out" (4 s); 0 for silence.
int ringCycleTicks(std::string_view mode);
// Whether the tone sounds at tick `t` of the cadence of `mode`.
bool ringSounds(std::string_view mode, int t);
// 425 Hz for "in", 440 Hz for "out".
double ringFrequency(std::string_view mode);
// 160 samples of sin(2π f (phase + i) / 8000) × 9000 as 16-bit little-endian PCM.
std::vector<uint8_t> toneFrame(double frequency, uint64_t phase);

}  // namespace vora

#pragma once
// How one level meter moves besides its bar: a peak-hold mark that stays at the highest percent
// for a while and then falls back to the bar, and a clip light that, once lit, stays lit until
// the user puts it out. The window only draws what this says; it feeds the bar's percents and
// the times, in milliseconds on one steady clock (nothing here reads a clock).
// User-interface thread only.

#include <cstdint>
#include <optional>

namespace velmora {

class MeterBallistics {
 public:
  // The mark stays this long where the bar last reached it or rose above it.
  static constexpr int64_t kHoldMs = 1500;
  // Then it falls one percent every kFallStepMs until it meets the bar.
  static constexpr int64_t kFallStepMs = 20;

  // The bar's percent from `nowMs` on (clamped to 0..100). Reaching the mark or going above it
  // holds the mark there from now.
  void Show(int percent, int64_t nowMs);
  int level() const { return level_; }
  // Where the mark stands at `nowMs`: never below the bar.
  int MarkAt(int64_t nowMs) const;
  // When the mark next moves after `nowMs`, or none while it rests on the bar.
  std::optional<int64_t> NextMarkMove(int64_t nowMs) const;

  void LightClip() { clipped_ = true; }
  void ClearClip() { clipped_ = false; }
  bool clipped() const { return clipped_; }

 private:
  int level_ = 0;
  int held_ = 0;
  int64_t heldSince_ = 0;
  bool clipped_ = false;
};

}  // namespace velmora

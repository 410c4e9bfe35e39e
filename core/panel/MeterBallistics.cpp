/*
 * Moves the peak-hold mark. It holds where the bar last reached it, then falls one percent per
 * kFallStepMs until it meets the bar.
 */
#include "panel/MeterBallistics.h"

#include <algorithm>

namespace velmora {

void MeterBallistics::Show(int percent, int64_t nowMs) {
  level_ = std::clamp(percent, 0, 100);
  if (level_ >= MarkAt(nowMs)) {
    held_ = level_;
    heldSince_ = nowMs;
  }
}

int MeterBallistics::MarkAt(int64_t nowMs) const {
  // Example: held 80 since 0, bar 40, now 1600: falling is 100 ms, so the mark is 80 − 5 = 75.
  const int64_t falling = nowMs - heldSince_ - kHoldMs;
  if (falling <= 0) return std::max(held_, level_);
  const int64_t fallen = held_ - falling / kFallStepMs;
  return static_cast<int>(std::max<int64_t>(level_, fallen));
}

std::optional<int64_t> MeterBallistics::NextMarkMove(int64_t nowMs) const {
  if (MarkAt(nowMs) <= level_) return std::nullopt;
  const int64_t fallStart = heldSince_ + kHoldMs;
  // The first step falls at fallStart + kFallStepMs, when falling / kFallStepMs first reaches 1;
  // after that at each later multiple, e.g. fallStart 1500, now 1530 gives 1540.
  if (nowMs < fallStart) return fallStart + kFallStepMs;
  // The next whole step of the fall.
  return nowMs + kFallStepMs - (nowMs - fallStart) % kFallStepMs;
}

}  // namespace velmora

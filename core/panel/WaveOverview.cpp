#include "panel/WaveOverview.h"

#include <algorithm>

#include "document/VelmoraDoc.h"

namespace velmora {

namespace {

// A stored peak as a magnitude against the full scale of its format.
int32_t Magnitude(int32_t stored, int bytesPerSample) {
  if (bytesPerSample == 1) return stored >= 128 ? stored - 128 : 128 - stored;
  const auto sample = static_cast<int16_t>(static_cast<uint16_t>(stored));
  return sample < 0 ? -static_cast<int32_t>(sample) : sample;
}

std::vector<OverviewColumn> MixColumns(const CVelmoraDoc& doc, int width, int height) {
  const BlockPeakTable& peaks = doc.blockPeaks();
  const uint64_t frames = doc.mixFrames();
  const uint64_t blockFrames = std::max<uint32_t>(doc.mixBlockFrames(), 1);
  const int32_t fullScale = peaks.bytesPerSample() == 1 ? 128 : 32768;
  const int middle = (height - 1) / 2;
  const int reach = std::max(middle, 0);
  std::vector<OverviewColumn> columns(static_cast<std::size_t>(width), {middle, middle});
  if (!peaks.has() || frames == 0) return columns;
  for (int x = 0; x < width; ++x) {
    const uint64_t first = frames * static_cast<uint64_t>(x) / static_cast<uint64_t>(width);
    const uint64_t end = frames * static_cast<uint64_t>(x + 1) / static_cast<uint64_t>(width);
    const uint64_t lastFrame = std::max(first, end) - (end > first ? 1 : 0);
    const std::size_t firstEntry = first / blockFrames;
    const std::size_t lastEntry =
        std::min<std::size_t>(lastFrame / blockFrames, peaks.entries() - 1);
    int32_t loudest = 0;
    for (std::size_t e = firstEntry; e <= lastEntry; ++e) {
      loudest = std::max({loudest, Magnitude(peaks.Left(e), peaks.bytesPerSample()),
                          Magnitude(peaks.Right(e), peaks.bytesPerSample())});
    }
    const int half = static_cast<int>(int64_t{std::min(loudest, fullScale)} * reach / fullScale);
    columns[static_cast<std::size_t>(x)] = {middle - half, middle + half};
  }
  return columns;
}

}  // namespace

int XOfFrame(uint64_t frame, uint64_t frames, int width) {
  if (frames == 0 || width <= 0) return 0;
  const uint64_t x = std::min(frame, frames - 1) * static_cast<uint64_t>(width) / frames;
  return static_cast<int>(x);
}

uint32_t FrameAtX(int x, uint32_t frames, int width) {
  if (frames == 0 || width <= 0) return 0;
  const auto column = static_cast<uint64_t>(std::clamp(x, 0, width - 1));
  // The first frame whose column is `x`: the smallest f with f * width / frames >= x.
  const uint64_t frame =
      (column * frames + static_cast<uint64_t>(width) - 1) / static_cast<uint64_t>(width);
  return static_cast<uint32_t>(std::min<uint64_t>(frame, frames - 1));
}

WaveOverview MixOverview(const CVelmoraDoc& doc, int width, int height) {
  WaveOverview overview;
  overview.width = std::max(width, 1);
  overview.height = std::max(height, 1);
  if (!doc.HasMix()) return overview;
  const uint32_t frames = doc.mixFrames();
  overview.columns = MixColumns(doc, overview.width, overview.height);
  // Read first: while a build runs the mix is stale and its log is not looked at.
  overview.stale = doc.mixStale();
  if (frames == 0) return overview;
  if (doc.startMark() != 0) overview.startMarkX = XOfFrame(doc.startMark(), frames, overview.width);
  if (doc.endMark() != 0 && doc.endMark() < frames - 1) {
    overview.endMarkX = XOfFrame(doc.endMark(), frames, overview.width);
  }
  overview.positionX = XOfFrame(doc.position(), frames, overview.width);
  if (!overview.stale && !doc.workerBusy()) {
    for (const MixCorrection& run : doc.corrections()) {
      const int x = XOfFrame(run.start, frames, overview.width);
      if (overview.clipX.empty() || overview.clipX.back() != x) overview.clipX.push_back(x);
    }
  }
  return overview;
}

}  // namespace velmora

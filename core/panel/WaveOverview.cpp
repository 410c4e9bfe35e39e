/*
 * Turns stored peaks into column extents for drawing waveform overviews, and maps between frames
 * and columns. MixOverview draws the built mix from the document's block peak table, adding mark,
 * position and correction columns. With no mix, it draws the selected channels' peaks where the
 * planned mix would place them. ChannelOverview spreads one channel's blocks across a width. Every
 * column is centred on the row (height - 1) / 2 and reaches up and down by the loudest magnitude,
 * scaled to half the height.
 */
#include "panel/WaveOverview.h"

#include <algorithm>

#include "document/VelmoraDoc.h"

namespace velmora {

namespace {

// A stored peak as a magnitude against the full scale of its format.
int32_t Magnitude(int32_t stored, int bytesPerSample) {
  // 8-bit peaks are unsigned around 128: 100 gives 28, 200 gives 72.
  if (bytesPerSample == 1) return stored >= 128 ? stored - 128 : 128 - stored;
  // Wider formats keep a 16-bit sample in the low bits, so 0xFFFF reads as -1 and gives magnitude
  // 1; -32768 gives 32768, which fits in int32.
  const auto sample = static_cast<int16_t>(static_cast<uint16_t>(stored));
  return sample < 0 ? -static_cast<int32_t>(sample) : sample;
}

// Half a column's height for a magnitude on the 16-bit scale.
int HalfOf(int32_t loudest, int reach) {
  // Clamped to 32768 so a column never passes reach; the 64-bit product avoids overflow. Loudest
  // 16384 with reach 50 gives 25.
  return static_cast<int>(int64_t{std::min(loudest, 32768)} * reach / 32768);
}

std::vector<OverviewColumn> MixColumns(const CVelmoraDoc& doc, int width, int height) {
  const BlockPeakTable& peaks = doc.blockPeaks();
  const uint64_t frames = doc.mixFrames();
  const uint64_t blockFrames = std::max<uint32_t>(doc.mixBlockFrames(), 1);
  const int32_t fullScale = peaks.bytesPerSample() == 1 ? 128 : 32768;
  const int middle = (height - 1) / 2;
  const int reach = std::max(middle, 0);
  std::vector<OverviewColumn> columns(static_cast<std::size_t>(width), {middle, middle});
  // Without peaks or frames every column stays a flat line on the middle row.
  if (!peaks.has() || frames == 0) return columns;
  for (int x = 0; x < width; ++x) {
    // Column x covers frames first up to end; with 1000 frames and width 3, column 0 is 0..333 and
    // column 1 is 333..666.
    const uint64_t first = frames * static_cast<uint64_t>(x) / static_cast<uint64_t>(width);
    const uint64_t end = frames * static_cast<uint64_t>(x + 1) / static_cast<uint64_t>(width);
    // When width exceeds frames, end can equal first (2 frames, width 4, column 0). lastFrame is
    // then first, so the column still reads the block holding that frame.
    const uint64_t lastFrame = std::max(first, end) - (end > first ? 1 : 0);
    const std::size_t firstEntry = first / blockFrames;
    const std::size_t lastEntry =
        std::min<std::size_t>(lastFrame / blockFrames, peaks.entries() - 1);
    int32_t loudest = 0;
    for (std::size_t e = firstEntry; e <= lastEntry; ++e) {
      loudest = std::max({loudest, Magnitude(peaks.Left(e), peaks.bytesPerSample()),
                          Magnitude(peaks.Right(e), peaks.bytesPerSample())});
    }
    // An 8-bit mix uses full scale 128: magnitude 64 with reach 50 gives 25.
    const int half = static_cast<int>(int64_t{std::min(loudest, fullScale)} * reach / fullScale);
    columns[static_cast<std::size_t>(x)] = {middle - half, middle + half};
  }
  return columns;
}

// The selected channels' own peaks where the mix would place them (no mix yet): channel frame i
// sounds at mix frames (i + offset) × ratio up to the next, as the kernel places it.
std::vector<OverviewColumn> ChannelColumns(const CVelmoraDoc& doc, const MixPlan& plan, int width,
                                           int height) {
  const int middle = (height - 1) / 2;
  const int reach = std::max(middle, 0);
  std::vector<OverviewColumn> columns(static_cast<std::size_t>(width), {middle, middle});
  const uint64_t mixFrames = plan.job.frames;
  for (const ChannelSlot& slot : doc.slots()) {
    // A rate of 0 is skipped because it is used as a divisor below.
    if (!slot.HasData() || !slot.selected || !slot.peaks.has() || slot.Rate() == 0) continue;
    // Integer ratio: plan rate 44100 over channel rate 22050 gives 2. A channel faster than the
    // plan gives 0, raised to 1.
    const uint64_t ratio = std::max<uint64_t>(plan.job.rate / slot.Rate(), 1);
    // Milliseconds to channel frames, negative offsets as 0: 500 ms at 22050 gives 11025.
    const uint64_t offset = static_cast<uint64_t>(std::max(slot.offset, 0)) * slot.Rate() / 1000;
    const uint64_t blockFrames = slot.peaks.blockFrames;
    for (std::size_t b = 0; b < slot.peaks.blocks.size(); ++b) {
      const uint64_t first = (b * blockFrames + offset) * ratio;
      // Blocks only move later, so once one starts past the mix end, none of the rest can show.
      if (first >= mixFrames) break;
      // The last block may be partial, so its end is cut at the channel's frame count.
      const uint64_t end =
          (std::min<uint64_t>((b + 1) * blockFrames, slot.frames) + offset) * ratio;
      const BlockPeak& peak = slot.peaks.blocks[b];
      const int32_t loudest =
          std::max(-static_cast<int32_t>(peak.low), static_cast<int32_t>(peak.high));
      const int half = HalfOf(loudest, reach);
      // XOfFrame clamps to the mix's last frame, so a block running past the end stops at the last
      // column.
      const int lastX = XOfFrame(end - 1, mixFrames, width);
      for (int x = XOfFrame(first, mixFrames, width); x <= lastX; ++x) {
        OverviewColumn& column = columns[static_cast<std::size_t>(x)];
        // Columns only grow, so overlapping channels show their union.
        column.top = std::min(column.top, middle - half);
        column.bottom = std::max(column.bottom, middle + half);
      }
    }
  }
  return columns;
}

}  // namespace

std::vector<OverviewColumn> ChannelOverview(const ChannelSlot& slot, int width, int height) {
  width = std::max(width, 1);
  const int middle = (std::max(height, 1) - 1) / 2;
  std::vector<OverviewColumn> columns(static_cast<std::size_t>(width), {middle, middle});
  const std::vector<BlockPeak>& blocks = slot.peaks.blocks;
  if (!slot.HasData() || blocks.empty()) return columns;
  const uint64_t count = blocks.size();
  for (int x = 0; x < width; ++x) {
    const uint64_t first = count * static_cast<uint64_t>(x) / static_cast<uint64_t>(width);
    // Each column reads at least one block, so few blocks stretch: 2 blocks at width 4 give column
    // 0 block 0, column 1 block 0.
    const uint64_t end =
        std::max(count * static_cast<uint64_t>(x + 1) / static_cast<uint64_t>(width), first + 1);
    int32_t loudest = 0;
    for (uint64_t b = first; b < end && b < count; ++b) {
      loudest = std::max(
          {loudest, -static_cast<int32_t>(blocks[b].low), static_cast<int32_t>(blocks[b].high)});
    }
    const int half = HalfOf(loudest, middle);
    columns[static_cast<std::size_t>(x)] = {middle - half, middle + half};
  }
  return columns;
}

void SetNearerMark(CVelmoraDoc& doc, uint32_t frame) {
  const uint32_t frames = doc.mixFrames();
  // Without a mix, or with an empty one, neither mark changes.
  if (!doc.HasMix() || frames == 0) return;
  frame = std::min(frame, frames - 1);
  const uint32_t start = doc.startMark();
  const uint32_t end = doc.endMark();
  // 0 and the last frame are the unset marks (as the mark commands treat them).
  const bool startSet = start != 0;
  const bool endSet = end != 0 && end != frames - 1;
  bool moveStart = true;
  if (startSet && endSet) {
    // With both marks set, a frame before start moves start and one after end moves end. Between
    // them, the nearer mark moves, with ties going to start: start 100 and end 300 move start for
    // 200 and end for 201.
    moveStart = frame < start || (frame <= end && frame - start <= end - frame);
  } else if (startSet) {
    moveStart = frame <= start;
  } else if (endSet) {
    moveStart = frame < end;
  }
  if (moveStart) {
    doc.SetStartMark(frame);
  } else {
    doc.SetEndMark(frame);
  }
}

int XOfFrame(uint64_t frame, uint64_t frames, int width) {
  if (frames == 0 || width <= 0) return 0;
  // Frame 999 of 1000 at width 3 gives 2997 / 1000 = 2.
  const uint64_t x = std::min(frame, frames - 1) * static_cast<uint64_t>(width) / frames;
  return static_cast<int>(x);
}

uint32_t FrameAtX(int x, uint32_t frames, int width) {
  if (frames == 0 || width <= 0) return 0;
  const auto column = static_cast<uint64_t>(std::clamp(x, 0, width - 1));
  // The first frame whose column is `x`: the smallest f with f * width / frames >= x.
  const uint64_t frame =
      (column * frames + static_cast<uint64_t>(width) - 1) / static_cast<uint64_t>(width);
  // Width 3 with 1000 frames and x 1 gives 334; XOfFrame maps 334 to 1 and 333 to 0.
  return static_cast<uint32_t>(std::min<uint64_t>(frame, frames - 1));
}

WaveOverview MixOverview(const CVelmoraDoc& doc, int width, int height) {
  WaveOverview overview;
  overview.width = std::max(width, 1);
  overview.height = std::max(height, 1);
  if (!doc.HasMix()) {
    // With no mix, only the planned placement is drawn; marks, position and clips keep their
    // defaults.
    const MixPlan plan = doc.PlannedMix(std::nullopt);
    if (plan.MakesMix())
      overview.columns = ChannelColumns(doc, plan, overview.width, overview.height);
    return overview;
  }
  const uint32_t frames = doc.mixFrames();
  overview.columns = MixColumns(doc, overview.width, overview.height);
  // Read first: while a build runs the mix is stale and its log is not looked at.
  overview.stale = doc.mixStale();
  if (frames == 0) return overview;
  if (doc.startMark() != 0) overview.startMarkX = XOfFrame(doc.startMark(), frames, overview.width);
  // An end mark at or past the last frame counts as unset, as in SetNearerMark.
  if (doc.endMark() != 0 && doc.endMark() < frames - 1) {
    overview.endMarkX = XOfFrame(doc.endMark(), frames, overview.width);
  }
  overview.positionX = XOfFrame(doc.position(), frames, overview.width);
  if (!overview.stale && !doc.workerBusy()) {
    for (const MixCorrection& run : doc.corrections()) {
      const int x = XOfFrame(run.start, frames, overview.width);
      // Only a repeat of the previous column is dropped, so runs sharing a column draw one mark.
      if (overview.clipX.empty() || overview.clipX.back() != x) overview.clipX.push_back(x);
    }
  }
  return overview;
}

}  // namespace velmora

#include "document/ChannelSlot.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

namespace velmora {

void ChannelSlot::Clear() {
  data.Reset();
  frames = 0;
  autoLevel = 0;
  selected = false;
  inUse = false;
  level = kDefaultLevel;
  balance = kBalanceCentre;
  offset = 0;
  path.clear();
  header = RiffHeader{};
  dataChunk = ChunkHeader{};
  peaks.Reset();
}

ChannelSlot ChannelSlot::WithSamples(ByteBuffer samples) const {
  ChannelSlot copy;
  copy.inUse = inUse;
  copy.level = level;
  copy.balance = balance;
  copy.offset = offset;
  copy.data = std::move(samples);
  copy.autoLevel = autoLevel;
  copy.header = header;
  copy.dataChunk = dataChunk;
  copy.path = path;
  copy.frames = frames;
  copy.selected = selected;
  return copy;
}

void ChannelSlot::HoldRecording(ByteBuffer samples, uint32_t sampleFrames, int channels,
                                int samplesPerSec, int bits) {
  data = std::move(samples);
  frames = sampleFrames;
  FillCanonical(header, dataChunk, channels, samplesPerSec, bits, frames);
  inUse = true;
  selected = true;
  MeasureSamples();
  level = autoLevel;
  balance = kBalanceCentre;
  offset = 0;
}

void ChannelSlot::MeasureSamples() {
  const int bits = header.bitsPerSample;
  autoLevel =
      AutoLevelFromPeak(ScanChannel(data.data(), frames, header.channels, bits, &peaks), bits);
}

namespace {

// The lowest and highest of `count` little-endian 16-bit samples. Kept as a plain min/max
// reduction over a run so that the compiler vectorises it: a channel of an hour is scanned on
// every load, and a plain abs/max loop over assembled bytes costs as much as reading the file.
BlockPeak RangeOf16Bit(const uint8_t* bytes, uint64_t count) {
  int16_t low = std::numeric_limits<int16_t>::max();
  int16_t high = std::numeric_limits<int16_t>::min();
  for (uint64_t i = 0; i < count; ++i) {
    const auto s = static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * i]) |
                                        static_cast<uint16_t>(bytes[2 * i + 1] << 8));
    low = std::min(low, s);
    high = std::max(high, s);
  }
  return {low, high};
}

// The same for 8-bit samples, on the 16-bit scale.
BlockPeak RangeOf8Bit(const uint8_t* bytes, uint64_t count) {
  uint8_t low = 255;
  uint8_t high = 0;
  for (uint64_t i = 0; i < count; ++i) {
    low = std::min(low, bytes[i]);
    high = std::max(high, bytes[i]);
  }
  return {static_cast<int16_t>((low - 128) * 256), static_cast<int16_t>((high - 128) * 256)};
}

// The largest |sample| of samples ranging from `low` to `high` on the 16-bit scale (8-bit:
// deviation from 128).
int32_t PeakOfRange(int32_t low, int32_t high, int bits) {
  const int32_t peak = std::max(high, -low);
  return bits == 16 ? peak : peak / 256;
}

// Frames of pieces taken as one run, in blocks of `blockFrames` frames (a block may span two
// pieces); each block's range goes to `blocks` when it is given. Returns the largest |sample|
// (8-bit: deviation from 128).
int32_t ScanBlocks(const SamplePiece* pieces, std::size_t pieceCount, int channels, int bits,
                   uint64_t blockFrames, std::vector<BlockPeak>* blocks) {
  const uint64_t sides = channels == 2 ? 2 : 1;
  const uint64_t frameBytes = sides * (bits == 16 ? 2 : 1);
  const BlockPeak empty{std::numeric_limits<int16_t>::max(), std::numeric_limits<int16_t>::min()};
  int32_t low = 0;
  int32_t high = 0;
  BlockPeak block = empty;
  uint64_t filled = 0;
  for (std::size_t p = 0; p < pieceCount; ++p) {
    for (uint64_t at = 0; at < pieces[p].frames;) {
      const uint64_t count = std::min(blockFrames - filled, pieces[p].frames - at);
      const uint8_t* bytes = pieces[p].data + at * frameBytes;
      const BlockPeak range =
          bits == 16 ? RangeOf16Bit(bytes, count * sides) : RangeOf8Bit(bytes, count * sides);
      block.low = std::min(block.low, range.low);
      block.high = std::max(block.high, range.high);
      at += count;
      filled += count;
      if (filled == blockFrames) {
        low = std::min<int32_t>(low, block.low);
        high = std::max<int32_t>(high, block.high);
        if (blocks != nullptr) blocks->push_back(block);
        block = empty;
        filled = 0;
      }
    }
  }
  if (filled > 0) {
    low = std::min<int32_t>(low, block.low);
    high = std::max<int32_t>(high, block.high);
    if (blocks != nullptr) blocks->push_back(block);
  }
  return PeakOfRange(low, high, bits);
}

constexpr uint64_t kLevelRunFrames = 4096;

}  // namespace

uint32_t PeakBlockFrames(uint32_t frames) {
  constexpr uint32_t kFewest = 64;
  constexpr uint32_t kMost = 4096;
  constexpr uint32_t kBlocksWanted = 4096;
  uint32_t blockFrames = kFewest;
  while (blockFrames < kMost && frames / (2 * blockFrames) >= kBlocksWanted) blockFrames *= 2;
  return blockFrames;
}

int32_t PeakOfSamples(const uint8_t* data, uint64_t samples, int bits) {
  const SamplePiece piece{data, samples};
  return ScanBlocks(&piece, 1, 1, bits, kLevelRunFrames, nullptr);
}

std::optional<int32_t> PeakOfTable(const ChannelPeaks& peaks, int bits) {
  if (!peaks.has()) return std::nullopt;
  int32_t low = 0;
  int32_t high = 0;
  for (const BlockPeak& block : peaks.blocks) {
    low = std::min<int32_t>(low, block.low);
    high = std::max<int32_t>(high, block.high);
  }
  return PeakOfRange(low, high, bits);
}

int32_t ScanPieces(std::initializer_list<SamplePiece> pieces, int channels, int bits,
                   ChannelPeaks* peaks) {
  if (peaks == nullptr) {
    return ScanBlocks(pieces.begin(), pieces.size(), channels, bits, kLevelRunFrames, nullptr);
  }
  peaks->Reset();
  uint64_t frames = 0;
  for (const SamplePiece& piece : pieces) frames += piece.frames;
  const uint32_t blockFrames = PeakBlockFrames(static_cast<uint32_t>(frames));
  try {
    peaks->blocks.reserve((frames + blockFrames - 1) / blockFrames);
  } catch (const std::bad_alloc&) {
    // The waveform is a view: a channel without one still loads.
    return ScanBlocks(pieces.begin(), pieces.size(), channels, bits, kLevelRunFrames, nullptr);
  }
  peaks->blockFrames = blockFrames;
  return ScanBlocks(pieces.begin(), pieces.size(), channels, bits, blockFrames, &peaks->blocks);
}

int32_t ScanChannel(const uint8_t* data, uint32_t frames, int channels, int bits,
                    ChannelPeaks* peaks) {
  return ScanPieces({{data, frames}}, channels, bits, peaks);
}

int32_t AutoLevelFromPeak(int32_t peak, int bits) {
  const int32_t g = peak * 200 / (bits == 16 ? 32768 : 128);
  // Under 1 % of full scale the steps give 0 %, which the mixdown takes for silence and leaves
  // out: any signal counts as at least 1 %, so that a quiet take is mixed at unity gain.
  const int32_t percent = std::max(g / 2, peak > 0 ? 1 : 0);
  return 200 - percent;
}

int32_t AutoLevelFromSamples(const uint8_t* data, uint32_t frames, int channels, int bits) {
  const uint64_t samples = static_cast<uint64_t>(frames) * (channels == 2 ? 2 : 1);
  return AutoLevelFromPeak(PeakOfSamples(data, samples, bits), bits);
}

bool IsRateCompatibleWith(int32_t rate, const LoadedRates& loaded) {
  if (rate <= 0) return false;
  int32_t base = rate;
  if (rate % 11025 == 0) {
    base = 11025;
  } else if (rate % 48000 == 0) {
    base = 48000;
  }
  // The mixdown repeats each sample mix rate / channel rate times (integer division), so every
  // rate must divide the mix rate, the highest of them, or its channel plays at the wrong speed.
  int32_t mixRate = rate;
  for (const int32_t other : loaded) mixRate = std::max(mixRate, other);
  for (const int32_t other : loaded) {
    if (other <= 0) continue;
    if (other % base != 0 || mixRate % other != 0) return false;
  }
  return mixRate % rate == 0;
}

}  // namespace velmora

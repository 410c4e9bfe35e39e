#pragma once
// One of the document's four channels: its samples exactly as in a WAV data chunk, its format as
// a 36-byte header image, and the mixer parameters the panel edits.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "document/WavHeader.h"
#include "io/ByteBuffer.h"
#include "mixdown/ChannelParameters.h"

namespace velmora {

constexpr int kChannelCount = 4;

// The lowest and highest sample of a block of frames, both sides together, on the 16-bit scale
// (an 8-bit sample s counts as (s − 128) × 256), so that a drawing needs no format.
struct BlockPeak {
  int16_t low = 0;
  int16_t high = 0;
};

// A channel's samples in blocks of `blockFrames` frames, made in the same pass as its automatic
// level so that a waveform is drawn without reading the samples again. Block i covers frames
// [i × blockFrames, (i + 1) × blockFrames), the last block what is left.
struct ChannelPeaks {
  uint32_t blockFrames = 0;  // 0: no table (there was no memory for one)
  std::vector<BlockPeak> blocks;

  bool has() const { return blockFrames != 0; }
  void Reset() { *this = ChannelPeaks{}; }
};

// Frames per block for a channel of `frames` frames: a power of two from 64 to 4096 that gives at
// least 4096 blocks where it can. An hour at 48 kHz has 42 188 blocks of 4096 (170 KB, a few
// blocks per pixel across a screen); a take of a few seconds still has enough blocks to fill a
// wide window, and blocks of 64 frames or more keep the fused scan as fast as the level alone.
uint32_t PeakBlockFrames(uint32_t frames);

struct ChannelSlot {
  bool inUse = false;                // filled by loading or recording, until release or New
  int32_t level = kDefaultLevel;     // slider position 0..200 (0 = loudest)
  int32_t balance = kBalanceCentre;  // 0..20, 10 = centre
  int32_t offset = 0;                // milliseconds; positive places the channel later
  ByteBuffer data;                   // absent = empty slot
  int32_t autoLevel = 0;             // level derived from the peak; 0 when empty
  RiffHeader header{};
  ChunkHeader dataChunk{};
  std::string path;  // UTF-8; empty = the samples exist in no file
  uint32_t frames = 0;
  bool selected = false;  // takes part in playback and the mix
  ChannelPeaks peaks;     // of `data`; absent when the samples stay in their file

  bool HasData() const { return data.has(); }
  bool IsStereo() const { return header.channels == 2; }
  bool Is16Bit() const { return header.bitsPerSample == 16; }
  uint32_t Rate() const { return static_cast<uint32_t>(header.samplesPerSec); }
  int FrameBytes() const { return velmora::FrameBytes(header); }

  // Back to the state of a slot that was never filled (fields and buffer); fades are the
  // document's and stay.
  void Clear();
  // This channel with other samples: every field copied but the samples, which are `samples`,
  // and their peaks, which are left for MeasureSamples.
  ChannelSlot WithSamples(ByteBuffer samples) const;
  // The automatic level and the block peaks of the samples held, in one pass over them.
  void MeasureSamples();
  // Holds recorded samples (a take, or one found after a crash) as a recording leaves them: in
  // use, selected, at their automatic level, centred, at offset 0; the path stays as it is.
  void HoldRecording(ByteBuffer samples, uint32_t sampleFrames, int channels, int samplesPerSec,
                     int bits);
};

// Level slider position from a channel's peak: g = peak × 200 / full scale, 200 − g / 2, and
// at most 199 for a channel with any signal. A full-scale channel gets 100, a silent one 200.
int32_t AutoLevelFromSamples(const uint8_t* data, uint32_t frames, int channels, int bits);
// The same in steps, for samples read a piece at a time: the largest |sample| (8-bit: deviation
// from 128) of `samples` samples of `bits` bits, and the level of the largest over all pieces.
int32_t PeakOfSamples(const uint8_t* data, uint64_t samples, int bits);
int32_t AutoLevelFromPeak(int32_t peak, int bits);
// The largest |sample| of a block table, as PeakOfSamples gives it for the same samples; nothing
// without a table.
std::optional<int32_t> PeakOfTable(const ChannelPeaks& peaks, int bits);
// The peak of `frames` frames (as PeakOfSamples) and, when `peaks` is given, their block table,
// from one pass over the samples. A table there is no memory for is left absent.
int32_t ScanChannel(const uint8_t* data, uint32_t frames, int channels, int bits,
                    ChannelPeaks* peaks);
// The same for pieces of samples taken as one channel (a trim's new ends around the middle it
// keeps), so that an edit scans what it keeps once.
struct SamplePiece {
  const uint8_t* data = nullptr;
  uint64_t frames = 0;
};
int32_t ScanPieces(std::initializer_list<SamplePiece> pieces, int channels, int bits,
                   ChannelPeaks* peaks);

// The rates of the loaded channels, 0 for an empty one.
using LoadedRates = std::array<int32_t, kChannelCount>;
// Whether a channel at `rate` may join channels at the `loaded` rates: every loaded rate must be
// a multiple of the new rate's family base (11025 or 48000 Hz), or of the rate itself.
bool IsRateCompatibleWith(int32_t rate, const LoadedRates& loaded);

}  // namespace velmora

/*
 * Load decodes the file once to count its whole frames and find its peak, fills the slot from
 * them, and keeps the decoder, path, format and frame size. Rewind opens a fresh stream. Read
 * pulls blocks from that stream into held_, a window of decoded frames that starts at the latest
 * requested frame, and copies each piece out of it. Calls go Load, then Rewind, then Reads whose
 * first frames never go back.
 */
#include "document/DecodedInput.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "document/CReader.h"
#include "document/ChannelLoading.h"
#include "document/WavHeader.h"

namespace velmora {

namespace {

// The import stopped at `step` with the decoder's `code`, as the whole decode reports it.
Failure Stopped(FailureKind step, DecoderCode code) {
  return Failure{step, {}, code, {}, 0};
}

// Rewind refuses a reopened file unless these match the format Load counted frames with.
bool SameFormat(const PcmFormat& a, const PcmFormat& b) {
  return a.channels == b.channels && a.samplesPerSec == b.samplesPerSec &&
         a.bitsPerSample == b.bitsPerSample;
}

}  // namespace

void DecodedInput::Reset() {
  decoder_ = nullptr;
  path_.clear();
  stream_.reset();
  held_.Reset();
  heldAt_ = 0;
  heldFirst_ = 0;
  heldFrames_ = 0;
  frames_ = 0;
}

Result DecodedInput::Load(AudioDecoder* decoder, const RateRule& rateAccepted, ChannelSlot& slot) {
  // Cleared first, so a failed Load leaves loaded() false, with no stream or held frames from an
  // earlier file.
  Reset();
  if (decoder == nullptr) return FailureOf(FailureKind::NoDecoder, slot.path);
  CReader reader(*decoder);
  if (Result opened = OpenForImport(reader, slot.path, rateAccepted); !opened) return opened;
  const PcmFormat format = reader.outputFormat;
  const uint32_t blockAlign = BlockAlignOf(format);
  // A zero frame size would leave every later count dividing by it, as block.length / frameBytes_
  // in Read does.
  if (blockAlign == 0) return Stopped(FailureKind::CollectSamples, kCodeUnexpected);
  // As the whole decode counts them: the whole frames of each block, up to the WAV size limit.
  const uint64_t samplesPerFrame = blockAlign / ((format.bitsPerSample + 7) / 8);
  uint64_t decodedFrames = 0;
  int32_t peak = 0;
  Result decoded = reader.DecodeFrames([&](const uint8_t* bytes, std::size_t frames) {
    decodedFrames += frames;
    // For 16-bit stereo, a block alignment of 4 and 2 bytes a sample give samplesPerFrame 2, so
    // 1000 frames hand PeakOfSamples 2000 samples.
    peak = std::max(peak, PeakOfSamples(bytes, frames * samplesPerFrame, format.bitsPerSample));
    return true;
  });
  if (!decoded) return decoded;
  reader.reader.reset();
  // Checked again after the decode, as DecodeIntoSlot does, since OpenForImport checks only when
  // the opened format already gives channels and bits.
  if (Result accepted = AcceptDecodedFormat(format, rateAccepted, slot.path); !accepted) {
    return accepted;
  }
  const auto frames = static_cast<uint32_t>(decodedFrames);
  FillCanonical(slot.header, slot.dataChunk, format.channels, format.samplesPerSec,
                format.bitsPerSample, frames);
  slot.frames = frames;
  slot.autoLevel = AutoLevelFromPeak(peak, format.bitsPerSample);
  decoder_ = decoder;
  path_ = slot.path;
  format_ = format;
  frameBytes_ = blockAlign;
  frames_ = frames;
  return {};
}

Result DecodedInput::Rewind() {
  stream_.reset();
  heldAt_ = 0;
  heldFirst_ = 0;
  heldFrames_ = 0;
  CReader reader(*decoder_);
  if (Result opened = reader.Open(path_); !opened) {
    Failure failure = opened.failure();
    failure.what = FailureKind::ReadFailed;
    return failure;
  }
  if (!SameFormat(reader.outputFormat, format_)) return FailureOf(FailureKind::ReadFailed, path_);
  stream_ = std::move(reader.reader);
  return {};
}

bool DecodedInput::Read(uint8_t* out, int64_t first, uint32_t count) {
  if (!stream_ || first < 0 || static_cast<uint64_t>(first) < heldFirst_ ||
      static_cast<uint64_t>(first) + count > frames_) {
    return false;
  }
  if (count == 0) return true;
  const auto from = static_cast<uint64_t>(first);
  // The frames before `from` are done with.
  const uint64_t done = std::min(from - heldFirst_, heldFrames_);
  heldAt_ += done * frameBytes_;
  heldFirst_ += done;
  heldFrames_ -= done;
  while (heldFirst_ + heldFrames_ < from + count) {
    PcmBlock block;
    if (DecoderFailed(stream_->Next(block)) || block.length == 0) return false;
    const uint8_t* bytes = block.bytes;
    // Bytes past a block's last whole frame are left out, as the whole decode counts them.
    uint64_t frames = block.length / frameBytes_;
    if (heldFrames_ == 0) {
      // Still short of `from`: frames before it are passed over, not held.
      const uint64_t skipped = std::min(frames, from - heldFirst_);
      heldFirst_ += skipped;
      bytes += skipped * frameBytes_;
      frames -= skipped;
    }
    if (frames > 0 && !Hold(bytes, frames)) return false;
  }
  // By now heldFirst_ equals `from` and at least `count` frames are held, so the piece starts at
  // heldAt_.
  std::memcpy(out, held_.data() + heldAt_, std::size_t{count} * frameBytes_);
  return true;
}

bool DecodedInput::Hold(const uint8_t* bytes, uint64_t frames) {
  if (heldFrames_ == 0) heldAt_ = 0;
  const std::size_t heldBytes = heldFrames_ * frameBytes_;
  const std::size_t adding = frames * frameBytes_;
  // Example: a 4096-byte buffer holding 500 bytes at 3000, with 1000 to add, moves the 500 to the
  // front and fits without growing.
  if (heldAt_ + heldBytes + adding > held_.size()) {
    // Room at the front first; the buffer grows only to what a piece and one block need.
    if (heldAt_ > 0) std::memmove(held_.data(), held_.data() + heldAt_, heldBytes);
    heldAt_ = 0;
    if (heldBytes + adding > held_.size() && !held_.Resize(heldBytes + adding)) return false;
  }
  std::memcpy(held_.data() + heldAt_ + heldBytes, bytes, adding);
  heldFrames_ += frames;
  return true;
}

}  // namespace velmora

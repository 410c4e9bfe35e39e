#include "document/CReader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <system_error>

#include "document/DitherTo16.h"
#include "io/File.h"

namespace velmora {

namespace {

// The first block is large enough for a few seconds of CD audio, so short files never grow.
constexpr std::size_t kFirstCapacity = std::size_t{1} << 20;

Failure Stop(FailureKind step, DecoderCode code) {
  return Failure{step, {}, code, {}, 0};
}

// The system's own words for a code that carries its error number, as decoders pass them on,
// else the decoder's own.
std::string ReasonOf(const AudioDecoder& decoder, DecoderCode code) {
  if (code == kCodeNotADiskFile) return NotARegularFileError().message();
  if (code < 0 && code > -kLargestSystemError) return std::generic_category().message(-code);
  return decoder.ReasonOf(code);
}

}  // namespace

uint32_t BlockAlignOf(const PcmFormat& format) {
  if (format.bitsPerSample <= 0 || format.channels <= 0) return 0;
  return static_cast<uint32_t>(format.bitsPerSample) * static_cast<uint32_t>(format.channels) / 8;
}

bool IsNetworkStreamPath(const std::string& path) {
  static constexpr char kScheme[] = "http";
  if (path.size() < 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if (std::tolower(static_cast<unsigned char>(path[i])) != kScheme[i]) return false;
  }
  return true;
}

Result CReader::Open(const std::string& path) {
  if (IsNetworkStreamPath(path)) {
    return Failure{FailureKind::NetworkStream, path, kCodeInvalidArgument, {}, 0};
  }
  samples.Reset();
  samplesBytes_ = 0;
  samplesFrames = 0;
  reader.reset();

  std::unique_ptr<DecodedStream> opened;
  const DecoderCode code = decoder_.Open(path, opened);
  if (code == kCodeDecoderUnavailable) {
    return Failure{FailureKind::NoDecoder, path, 0, decoder_.Unavailable(), 0};
  }
  if (DecoderFailed(code) || !opened) {
    const DecoderCode failed = DecoderFailed(code) ? code : kCodeUnexpected;
    return Failure{FailureKind::DecoderOpen, path, failed, ReasonOf(decoder_, failed), 0};
  }
  const std::optional<PcmFormat> format = opened->format();
  if (!format) return Failure{FailureKind::NoAudioStream, path, kCodeUnexpected, {}, 0};
  // Audio of more than 16 bits arrives in 32 and is held in 16, dithered.
  if (format->bitsPerSample == 32) {
    opened = ReducedTo16(std::move(opened));
    if (!opened) return Failure{FailureKind::CollectSamples, path, kCodeOutOfMemory, {}, 0};
  }
  outputFormat = *opened->format();
  reader = std::move(opened);
  return {};
}

Result CReader::ReadSamples() {
  const uint32_t blockAlign = BlockAlignOf(outputFormat);
  samples.Reset();
  samplesBytes_ = 0;
  samplesFrames = 0;
  Result decoded = DecodeFrames([this, blockAlign](const uint8_t* bytes, std::size_t frames) {
    return AppendFrames(bytes, frames, blockAlign);
  });
  if (!decoded) return decoded;
  if (!ShrinkToFrames(blockAlign)) return Stop(FailureKind::CollectSamples, kCodeOutOfMemory);
  return {};
}

Result CReader::DecodeFrames(const FrameSink& take) {
  const uint32_t blockAlign = BlockAlignOf(outputFormat);
  if (!reader || blockAlign == 0) return Stop(FailureKind::CollectSamples, kCodeUnexpected);
  uint64_t bytes = 0;
  for (;;) {
    PcmBlock block;
    const DecoderCode code = reader->Next(block);
    if (DecoderFailed(code)) {
      Failure failed = Stop(FailureKind::DecodeBlock, code);
      failed.reason = ReasonOf(decoder_, code);
      return failed;
    }
    if (block.length == 0) return {};
    // A trailing partial frame would shift every later frame by a few bytes; it is dropped.
    const std::size_t frames = block.length / blockAlign;
    if (frames == 0) continue;
    if (frames * blockAlign > kMaxDecodedBytes - bytes || !take(block.bytes, frames)) {
      return Stop(FailureKind::CollectSamples, kCodeOutOfMemory);
    }
    bytes += frames * blockAlign;
  }
}

bool CReader::AppendFrames(const uint8_t* bytes, std::size_t frames, uint32_t blockAlign) {
  const std::size_t adding = frames * blockAlign;
  const std::size_t needed = samplesBytes_ + adding;
  if (needed > samples.size()) {
    std::size_t capacity = std::max({needed, samples.size() * 2, kFirstCapacity});
    capacity = std::min(capacity, kMaxDecodedBytes);
    // Near the memory's limit the doubled block may not exist while the exact one does.
    if (!samples.Resize(capacity) && !samples.Resize(needed)) return false;
  }
  std::memcpy(samples.data() + samplesBytes_, bytes, adding);
  samplesBytes_ = needed;
  samplesFrames += static_cast<uint32_t>(frames);
  return true;
}

bool CReader::ShrinkToFrames(uint32_t blockAlign) {
  const std::size_t exact = static_cast<std::size_t>(samplesFrames) * blockAlign;
  if (samples.has() && samples.size() == exact) return true;
  // The slot's buffer holds exactly its frames, as a WAV load leaves it; shrinking in place
  // costs no copy of the samples.
  return samples.Resize(exact);
}

}  // namespace velmora

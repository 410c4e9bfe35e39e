// The compressed-audio branch of the channel loader: decode the whole file through the audio
// decoder and fill the slot like a WAV load; the loader then completes it as any other.

#include <utility>

#include "document/CReader.h"
#include "document/ChannelLoading.h"
#include "document/VelmoraDoc.h"

namespace velmora {

namespace {

// The rest of the program mixes, plays and saves 8- or 16-bit mono or stereo only, at rates it
// can play.
bool IsSupportedFormat(const PcmFormat& format) {
  return (format.channels == 1 || format.channels == 2) &&
         (format.bitsPerSample == 8 || format.bitsPerSample == 16) &&
         IsPlayableRate(format.samplesPerSec);
}

}  // namespace

Result AcceptDecodedFormat(const PcmFormat& format, const RateRule& rateAccepted,
                           const std::string& path) {
  if (!IsSupportedFormat(format)) return FailureOf(FailureKind::UnsupportedFormat, path);
  if (!rateAccepted(format.samplesPerSec)) return FailureOf(FailureKind::RateMismatch, path);
  return {};
}

Result OpenForImport(CReader& reader, const std::string& path, const RateRule& rateAccepted) {
  if (Result opened = reader.Open(path); !opened) return opened;
  const PcmFormat& format = reader.outputFormat;
  if (format.channels > 0 && format.bitsPerSample > 0) {
    return AcceptDecodedFormat(format, rateAccepted, path);
  }
  return {};
}

Result DecodeIntoSlot(AudioDecoder* decoder, const RateRule& rateAccepted, ChannelSlot& slot) {
  if (decoder == nullptr) return FailureOf(FailureKind::NoDecoder, slot.path);
  CReader reader(*decoder);
  if (Result opened = OpenForImport(reader, slot.path, rateAccepted); !opened) return opened;
  const PcmFormat& format = reader.outputFormat;
  if (Result read = reader.ReadSamples(); !read) return read;
  reader.reader.reset();

  if (Result accepted = AcceptDecodedFormat(format, rateAccepted, slot.path); !accepted) {
    return accepted;
  }
  FillCanonical(slot.header, slot.dataChunk, format.channels, format.samplesPerSec,
                format.bitsPerSample, reader.samplesFrames);
  slot.data = std::move(reader.samples);
  slot.frames = reader.samplesFrames;
  return {};
}

}  // namespace velmora

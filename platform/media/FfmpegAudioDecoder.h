#pragma once
// The FFmpeg implementation of core's AudioDecoder seam: reads the audio containers FFmpeg probes
// (ASF, WAV, FLAC, MP3, Ogg, MP4/M4A, AAC, AIFF) and delivers the first audio stream from its
// first sample, at its own rate with all its channels, as interleaved signed 16-bit PCM when the
// source has no more bits and as 32-bit PCM when it has more or is float. Creating one silences
// FFmpeg's console log for the whole process, so a load prints nothing but the program's own
// messages.

#include <memory>
#include <string>

#include "seams/AudioDecoder.h"

namespace velmora {

class FfmpegAudioDecoder final : public AudioDecoder {
 public:
  FfmpegAudioDecoder();
  // Codes: the file stream's (see FfmpegFileStream), FFmpeg's own when the file is of no container
  // it reads or its audio has no decoder, kCodeOutOfMemory.
  DecoderCode Open(const std::string& path, std::unique_ptr<DecodedStream>& stream) override;
  // FFmpeg's words for its code.
  std::string ReasonOf(DecoderCode code) const override;
};

}  // namespace velmora

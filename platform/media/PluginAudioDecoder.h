#pragma once
// The program's AudioDecoder: the FFmpeg decoder in its plug-in (velmora-ffmpeg), loaded at the
// first Open, so that a program that only reads WAV files never maps FFmpeg's libraries. A
// plug-in that is missing or broken makes every Open fail with kCodeDecoderUnavailable, and
// Unavailable() says why; it is tried once.

#include <memory>
#include <string>

#include "seams/AudioDecoder.h"

namespace velmora {

class PluginAudioDecoder final : public AudioDecoder {
 public:
  // `path`: the plug-in's file.
  explicit PluginAudioDecoder(std::string path);
  ~PluginAudioDecoder() override;
  PluginAudioDecoder(const PluginAudioDecoder&) = delete;
  PluginAudioDecoder& operator=(const PluginAudioDecoder&) = delete;

  DecoderCode Open(const std::string& path, std::unique_ptr<DecodedStream>& stream) override;
  std::string ReasonOf(DecoderCode code) const override {
    return decoder_ ? decoder_->ReasonOf(code) : std::string();
  }
  std::string Unavailable() const override { return unavailable_; }

 private:
  bool Load();

  std::string path_;
  bool tried_ = false;
  std::unique_ptr<AudioDecoder> decoder_;
  std::string unavailable_;
};

// Where the program's plug-in is: $VELMORA_FFMPEG_PLUGIN when set (tests), else in the library
// folder the build installs it in, found from the running program's own folder (in the build
// tree the plug-in is built at the same place relative to the programs).
std::string DecoderPluginPath();

}  // namespace velmora

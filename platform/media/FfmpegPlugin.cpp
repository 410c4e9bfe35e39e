// The entry point of the plug-in velmora-ffmpeg: the FFmpeg decoder, loaded by the program only
// when a file needs it.

#include <new>

#include "media/DecoderPlugin.h"
#include "media/FfmpegAudioDecoder.h"

extern "C" VELMORA_PLUGIN_EXPORT velmora::AudioDecoder* VelmoraCreateAudioDecoder(int version) {
  if (version != velmora::kDecoderPluginVersion) return nullptr;
  return new (std::nothrow) velmora::FfmpegAudioDecoder;
}

#pragma once
// The one entry point of the FFmpeg decoder's plug-in (velmora-ffmpeg), as the plug-in defines it
// and the program looks it up. The plug-in is built with the program, from the same sources.

#include "seams/AudioDecoder.h"

namespace velmora {

// Raised whenever AudioDecoder or DecodedStream change shape, so that a plug-in of another build
// refuses to make a decoder instead of being called wrongly.
constexpr int kDecoderPluginVersion = 1;
constexpr const char* kDecoderPluginEntry = "VelmoraCreateAudioDecoder";

}  // namespace velmora

#ifdef _WIN32
#define VELMORA_PLUGIN_EXPORT __declspec(dllexport)
#else
#define VELMORA_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

// A new decoder when `version` is the plug-in's own, else null (also when memory ran out). The
// caller owns it; it and its streams must go before the plug-in is unloaded.
extern "C" VELMORA_PLUGIN_EXPORT velmora::AudioDecoder* VelmoraCreateAudioDecoder(int version);
using VelmoraCreateAudioDecoderFunction = velmora::AudioDecoder* (*)(int version);

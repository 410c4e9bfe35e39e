#pragma once
// What the channels' column says of each channel: the file's name and length, a take that is in
// no file yet, and the channel a recording goes to.

#include <string>

namespace velmora {

class CVelmoraDoc;

inline constexpr const char* kUnsavedTake = "未保存の録音";

struct ChannelCaption {
  std::string name;        // the file's name; kUnsavedTake for a take; empty for an empty channel
  std::string path;        // the whole path (the tooltip); empty unless the samples have a file
  std::string length;      // "mm:ss.mmm"; empty for an empty channel
  bool recording = false;  // the take being recorded goes into this channel
};

ChannelCaption CaptionOf(const CVelmoraDoc& doc, int channel);

}  // namespace velmora

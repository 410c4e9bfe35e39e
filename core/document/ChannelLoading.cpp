/*
 * Turns a file name into the reader that loads it, and fills a channel slot the same way for every
 * caller. LoadChannelFile clears the slot's level and peaks and hands the slot to the chosen
 * reader. On failure it fills an empty failure location with the path. On success it measures the
 * samples held in memory and sets the mixer fields a fresh load starts with.
 */
#include "document/ChannelLoading.h"

#include <array>
#include <utility>

#include "document/VelmoraDoc.h"

namespace velmora {

namespace {

// Names of the formats FFmpeg decodes besides WMA, in upper case.
constexpr std::array<const char*, 10> kDecodedExtensions = {"FLAC", "MP3", "OGG", "OGA",  "OPUS",
                                                            "M4A",  "AAC", "AIF", "AIFF", "AIFC"};

// What follows the last dot of the file's name, in upper case; empty without one.
std::string UpperExtension(const std::string& path) {
  // Example: "Take.flac" gives "FLAC"; "take." and "take" give an empty extension, which matches
  // no format.
  const std::string name = FileNameOf(path);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return extension;
}

}  // namespace

const char* const kNotAnAudioName =
    "音声ファイルの名前ではありません（読めるのは .wav .flac .mp3 .ogg .opus .m4a .aac .aiff "
    ".wma など）";

ChannelFileKind KindOfChannelFile(const std::string& path) {
  // WAV and WMA are judged by the extension UpperExtension3 gives, and every other format by the
  // whole extension after the last dot.
  const std::string extension = UpperExtension3(path);
  if (extension == "WAV") return ChannelFileKind::Wav;
  if (extension == "WMA") return ChannelFileKind::Compressed;
  const std::string named = UpperExtension(path);
  for (const char* decoded : kDecodedExtensions) {
    if (named == decoded) return ChannelFileKind::Compressed;
  }
  return ChannelFileKind::Other;
}

Result ReadWholeWav(const RateRule& rateAccepted, ChannelSlot& slot) {
  WavFile file;
  Result result = ReadWavFile(slot.path, rateAccepted, file);
  // The slot changes only on success: a failed read leaves its header, data chunk, data and frames
  // as they were.
  if (result) {
    slot.header = file.header;
    slot.dataChunk = file.dataChunk;
    slot.data = std::move(file.samples);
    slot.frames = file.frames;
  }
  return result;
}

Result LoadChannelFile(AudioDecoder* decoder, const RateRule& rateAccepted,
                       const WavChannelReader& readWav, ChannelSlot& slot, PeakTable table,
                       const CompressedChannelReader& readCompressed) {
  // Cleared first so that no level or peaks of a previous file outlive a failure or a reader that
  // sets neither.
  slot.autoLevel = 0;
  slot.peaks.Reset();
  Result loaded;
  switch (KindOfChannelFile(slot.path)) {
    case ChannelFileKind::Wav:
      // More than 16 bits, float, or a chunk before the format: the decoder reads those. Without
      // one the reader refuses them as it always has.
      if (decoder != nullptr && IsWavFileForDecoder(slot.path)) {
        loaded = readCompressed(decoder, rateAccepted, slot);
      } else {
        loaded = readWav(rateAccepted, slot);
      }
      break;
    case ChannelFileKind::Compressed:
      loaded = readCompressed(decoder, rateAccepted, slot);
      break;
    case ChannelFileKind::Other:
      loaded = Failure{FailureKind::WrongType, {}, 0, kNotAnAudioName, 0};
      break;
  }
  if (!loaded) {
    // The Other case leaves the location empty, so its message goes out with the file's path.
    if (loaded.failure().where.empty()) loaded.failure().where = slot.path;
    return loaded;
  }
  // With samples in memory the level is measured here, with the peaks too when the table is Made.
  // With samples left in the file, the autoLevel the reader set stands.
  if (slot.HasData() && table == PeakTable::Made) {
    slot.MeasureSamples();
  } else if (slot.HasData()) {
    slot.autoLevel = AutoLevelFromSamples(slot.data.data(), slot.frames, slot.header.channels,
                                          slot.header.bitsPerSample);
  }
  slot.level = slot.autoLevel;
  slot.balance = kBalanceCentre;
  slot.offset = 0;
  slot.inUse = true;
  slot.selected = true;
  return {};
}

}  // namespace velmora

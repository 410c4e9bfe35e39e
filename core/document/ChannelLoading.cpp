#include "document/ChannelLoading.h"

#include <utility>

#include "document/VelmoraDoc.h"

namespace velmora {

ChannelFileKind KindOfChannelFile(const std::string& path) {
  const std::string extension = UpperExtension3(path);
  if (extension == "WAV") return ChannelFileKind::Wav;
  if (extension == "WMA") return ChannelFileKind::Compressed;
  return ChannelFileKind::Other;
}

Result ReadWholeWav(const RateRule& rateAccepted, ChannelSlot& slot) {
  WavFile file;
  Result result = ReadWavFile(slot.path, rateAccepted, file);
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
  slot.autoLevel = 0;
  slot.peaks.Reset();
  Result loaded;
  switch (KindOfChannelFile(slot.path)) {
    case ChannelFileKind::Wav:
      loaded = readWav(rateAccepted, slot);
      break;
    case ChannelFileKind::Compressed:
      loaded = readCompressed(decoder, rateAccepted, slot);
      break;
    case ChannelFileKind::Other:
      loaded = FailureOf(FailureKind::WrongType);
      break;
  }
  if (!loaded) {
    if (loaded.failure().where.empty()) loaded.failure().where = slot.path;
    return loaded;
  }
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

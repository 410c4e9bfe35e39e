#pragma once
// Loading a file into a channel, one way for the document's Open and velmora-mix's streaming mix,
// so that both read the same files the same way and refuse the others with the same messages.

#include <functional>
#include <string>

#include "document/ChannelSlot.h"
#include "document/WavReader.h"
#include "io/Failure.h"
#include "seams/AudioDecoder.h"

namespace velmora {

class CReader;

// The reader a file goes to, by its name in any case: one ending in "WAV" to the WAV reader, in
// "WMA" or with the extension of another format FFmpeg decodes (FLAC, MP3, OGG, OGA, OPUS, M4A,
// AAC, AIF, AIFF, AIFC) to the compressed import through the decoder; any other name is refused.
// The reader then judges the content; a WAV file of more than 16 bits, of float samples or with a
// chunk before its format goes on to the decoder.
enum class ChannelFileKind { Wav, Compressed, Other };
ChannelFileKind KindOfChannelFile(const std::string& path);

// The Open command's filter: the names above.
extern const char* const kOpenFilter;
// The reason a name of no format is refused for, given with the format message.
extern const char* const kNotAnAudioName;

// Reads the WAV file named by slot.path into the slot's header, data chunk and frames, with its
// samples either whole into slot.data or left in the file; in the latter case it sets
// slot.autoLevel from the samples on disk.
using WavChannelReader = std::function<Result(const RateRule& rateAccepted, ChannelSlot& slot)>;

// The window's WAV reader: the samples whole into slot.data.
Result ReadWholeWav(const RateRule& rateAccepted, ChannelSlot& slot);

// Whether a load held in memory also makes the channel's block peaks (the window draws them; a
// mix of files made without a window has no use for them).
enum class PeakTable { Made, Skipped };

// Reads the compressed file named by slot.path through `decoder` (null: refused) into the slot's
// header, data chunk and frames, with its samples either whole into slot.data or left in the
// file; in the latter case it sets slot.autoLevel from all of them.
using CompressedChannelReader =
    std::function<Result(AudioDecoder* decoder, const RateRule& rateAccepted, ChannelSlot& slot)>;

// Decodes the compressed file named by slot.path whole into the slot's data, header and frames.
// `decoder` may be null (the import then fails with NoDecoder).
Result DecodeIntoSlot(AudioDecoder* decoder, const RateRule& rateAccepted, ChannelSlot& slot);

// The import's checks of a decoded file's format, made once its samples are decoded: a format the
// program cannot mix is UnsupportedFormat, a rate that clashes RateMismatch.
Result AcceptDecodedFormat(const PcmFormat& format, const RateRule& rateAccepted,
                           const std::string& path);
// Opens the compressed file `path` in `reader`, refusing at once a format the decoder announces
// that AcceptDecodedFormat would refuse, rather than after an hour of audio; a format without
// whole frames is left to the reading.
Result OpenForImport(CReader& reader, const std::string& path, const RateRule& rateAccepted);

// Loads the file named by slot.path into `slot` with the reader its name chooses (`readWav` for a
// WAV file, `readCompressed` with `decoder`, which may be null, for a compressed one), accepting
// its rate by `rateAccepted`. Shows nothing: a failure names the file (slot.path) and says why, for
// the caller to show. A loaded slot holds the file's format, frames and automatic level (and, with
// samples in memory and `table` Made, their block peaks from the same pass), and stands as a load
// leaves it: at its automatic level, centred, at offset 0, in use and selected.
Result LoadChannelFile(AudioDecoder* decoder, const RateRule& rateAccepted,
                       const WavChannelReader& readWav, ChannelSlot& slot,
                       PeakTable table = PeakTable::Made,
                       const CompressedChannelReader& readCompressed = DecodeIntoSlot);

}  // namespace velmora

/*
 * Turns a Failure into the texts of the message boxes the user sees. FailureMessages picks one
 * fixed text per kind. For the decoder's kinds it asks DecoderMessages for a chain of texts that
 * follows the decoder's nested steps, each with the system code in hex. ShowFailure shows those
 * texts one box each. When the failure carries a reason, it instead hands them all to the Ui's
 * file-error call, together with the file and that reason.
 */
#include "document/FailureMessages.h"

#include <cstdint>
#include <filesystem>

#include "document/VelmoraDoc.h"
#include "io/Format.h"
#include "seams/Ui.h"

namespace velmora {

namespace {

// The compressed-file import's texts, as the decoder's steps say them.
constexpr const char* kStreamsNotSupported =
    "Wrong input file - streams are not supported : (hr=0x%08x).\n";
constexpr const char* kCouldNotOpenFile = "Could not open file (hr=0x%08x).\n";
constexpr const char* kNoAudioStream = "Could not find an audio stream in the specified file";
constexpr const char* kCouldNotGetAudioOutput = "Could not get audio output (hr=0x%08x).\n";
constexpr const char* kNextSampleFailed = "GetNextSample() failed : (hr=0x%08x).\n";
constexpr const char* kCannotOpenReader = "Cannot open reader: hr = 0x%08x\n";
constexpr const char* kReadSamplesFailed = "ReadSamples failed: hr = 0x%08x\n";
constexpr const char* kReaderFailed = "WMSyncReader failed (hr=0x%08x).\n";

// A decoder's steps each show their own chain, ending in the general failure; empty for a kind
// that is no step of the decoder's.
std::vector<std::string> DecoderMessages(FailureKind what, int systemCode) {
  // Going through uint32_t makes a negative code print as its 32-bit pattern, e.g. -1 as
  // 0xffffffff, rather than depending on how %x treats a negative int.
  const auto code = static_cast<unsigned>(static_cast<uint32_t>(systemCode));
  std::vector<std::string> chain;
  // Each chain runs from the innermost step outwards. DecodeBlock, for instance, gives three
  // boxes: the GetNextSample text, the ReadSamples text, then the reader's general text appended
  // below.
  switch (what) {
    case FailureKind::NetworkStream:
      chain = {Format(kStreamsNotSupported, 0u), Format(kCannotOpenReader, code)};
      break;
    case FailureKind::DecoderOpen:
      chain = {Format(kCouldNotOpenFile, code), Format(kCannotOpenReader, code)};
      break;
    case FailureKind::NoAudioStream:
      chain = {Format("%s (hr=%#X)", kNoAudioStream, code), Format(kCouldNotGetAudioOutput, code),
               Format(kCannotOpenReader, code)};
      break;
    case FailureKind::DecodeBlock:
      chain = {Format(kNextSampleFailed, code), Format(kReadSamplesFailed, code)};
      break;
    case FailureKind::CollectSamples:
      chain = {Format(kReadSamplesFailed, code)};
      break;
    // Returning here instead of breaking keeps a kind that is no decoder step from getting the
    // general reader text on its own.
    default:
      return {};
  }
  chain.push_back(Format(kReaderFailed, code));
  return chain;
}

}  // namespace

std::vector<std::string> FailureMessages(const Failure& failure) {
  switch (failure.what) {
    case FailureKind::NotPcm:
      return {msg::kNotPcm};
    case FailureKind::ShortHeader:
      return {msg::kShortHeader};
    case FailureKind::UnsupportedFormat:
      return {msg::kUnsupportedFormat};
    case FailureKind::RateMismatch:
      return {msg::kRateMismatch};
    case FailureKind::OutOfMemory:
      return {msg::kOutOfMemory};
    case FailureKind::WrongType:
      return {msg::kWrongType};
    // The reader says no more than that the file could not be read.
    case FailureKind::CannotOpen:
    case FailureKind::TruncatedHeader:
    case FailureKind::NoDataChunk:
    case FailureKind::ReadFailed:
      return {msg::kReadFailed};
    case FailureKind::NoDecoder:
      return {msg::kNoDecoder};
    case FailureKind::NetworkStream:
    case FailureKind::DecoderOpen:
    case FailureKind::NoAudioStream:
    case FailureKind::DecodeBlock:
    case FailureKind::CollectSamples:
      return DecoderMessages(failure.what, failure.systemCode);
    case FailureKind::SaveFailed:
      return {msg::kSaveFailed};
    case FailureKind::ProjectUnreadable:
      return {msg::kProjectUnreadable};
    case FailureKind::ProjectVersion:
      return {msg::kProjectVersion};
    case FailureKind::ChannelFileChanged:
      // CheckAsSaved leaves offset at 0 for a size mismatch and sets it to 1 before the rate
      // check, so the offset picks between the two texts.
      return {failure.offset == 0 ? msg::kFileSizeChanged : msg::kFileRateChanged};
    // These kinds yield an empty list; when the failure has no reason, ShowFailure then shows no
    // box at all.
    case FailureKind::None:
    case FailureKind::WriteFailed:
    case FailureKind::DeviceNotOpen:
    case FailureKind::TooManyBlocks:
    case FailureKind::DeviceOpen:
    case FailureKind::DeviceStart:
    case FailureKind::BlockStillQueued:
    case FailureKind::OutputWrite:
    case FailureKind::Requeue:
    case FailureKind::OutputFailed:
    case FailureKind::InputFailed:
      break;
  }
  return {};
}

std::string FileErrorCaption(const std::string& path, const std::string& reason) {
  // A path ending in a separator has an empty file name, which leaves the caption starting with ":
  // ".
  return std::filesystem::u8path(path).filename().u8string() + ": " + reason;
}

void ShowFailure(Ui& ui, const Failure& failure) {
  const std::vector<std::string> texts = FailureMessages(failure);
  // Without a reason each text becomes its own error box, in order; with one, the texts go
  // together with the failing path and the reason.
  if (failure.reason.empty()) {
    for (const std::string& text : texts) ui.ShowError(text);
  } else {
    ui.ShowFileErrors(texts, failure.where, failure.reason);
  }
}

}  // namespace velmora

// Opening files into channel slots: the Open command and the document's own load steps.

#include <optional>
#include <utility>

#include "document/ChannelLoading.h"
#include "document/FailureMessages.h"
#include "document/PeakCache.h"
#include "document/ProjectChannels.h"
#include "document/ProjectFile.h"
#include "document/VelmoraDoc.h"
#include "document/WavReader.h"
#include "io/ByteBuffer.h"
#include "io/FileStamp.h"
#include "seams/Ui.h"

namespace velmora {

// Every name the loader takes (ChannelLoading's KindOfChannelFile).
const char* const kOpenFilter =
    "Velmora ﾌｧｲﾙ(*.wav, *.flac, *.mp3, *.ogg, *.opus, *.m4a, *.aac, *.aiff, *.wma)|"
    "*.wav;*.flac;*.mp3;*.ogg;*.oga;*.opus;*.m4a;*.aac;*.aif;*.aiff;*.aifc;*.wma||";

void CVelmoraDoc::OpenFileCommand() {
  FileDialogRequest request;
  request.filter = kOpenFilter;
  request.mustExist = true;
  const std::optional<std::string> chosen = ui_.ChooseOpenFile(request);
  if (!chosen) return;
  OpenPath(*chosen);
}

void CVelmoraDoc::OpenPath(const std::string& path) {
  const int index = FirstEmptySlot();
  if (index < 0) {
    ui_.ShowError(msg::kNoEmptySlot);
    return;
  }
  // Taken before the load, whose notice already has the views refresh (which may mark the
  // document).
  const bool wasModified = IsModified();
  LoadIntoSlot(index, path);

  SetModifiedFlag(true);
  UpdateAllViews();
  if (!wasModified && index == 0) SetModifiedFlag(false);
}

bool CVelmoraDoc::LoadIntoSlot(int index, const std::string& path) {
  ChannelSlot content;
  content.path = path;
  const bool loaded = ReadChannel(content);
  if (loaded) {
    // The marks go with a load; the step brings them back with the channel's former content.
    ApplyStep(ChangeList(ChannelContentChange{index, std::move(content), ChannelEvent::Loaded},
                         MarksChange{0, 0}));
    CompleteLoad();
    if (GetPathName().empty()) SetPathName(path);
    // Said before the refresh that follows, so that a view can tell a load from other changes.
    UpdateAllViews(DocumentNotice::Content(index, ChannelEvent::Loaded));
  }
  if (outputPath_.empty()) SetTitle(msg::kUntitled);
  return loaded;
}

bool CVelmoraDoc::ReadChannel(ChannelSlot& content) {
  const Result loaded = ReadChannelFile(content);
  if (!loaded) ShowFailure(ui_, loaded.failure());
  return loaded.ok();
}

Result CVelmoraDoc::ReadChannelFile(ChannelSlot& content) {
  WaitCursor wait(ui_);
  // The document holds a WAV channel's samples whole; the peak found in them is kept for
  // velmora-mix, for the version of the file seen before they were read.
  std::optional<FileStamp> before;
  const WavChannelReader readWhole = [this, &before](const RateRule& rateAccepted,
                                                     ChannelSlot& slot) {
    if (peakCache_ != nullptr) before = StampOfPath(slot.path);
    Result read = ReadWholeWav(rateAccepted, slot);
    if (!read) before.reset();
    return read;
  };
  Result loaded = LoadChannelFile(
      audioDecoder_, [this](int32_t rate) { return IsRateCompatible(rate); }, readWhole, content);
  if (loaded && before) KeepPeakOf(content, *before);
  return loaded;
}

void CVelmoraDoc::KeepPeakOf(const ChannelSlot& content, const FileStamp& before) const {
  const int bits = content.header.bitsPerSample;
  const std::optional<int32_t> peak = PeakOfTable(content.peaks, bits);
  const std::optional<FileStamp> after = StampOfPath(content.path);
  // Without a table (no memory for one) the peak is not known here.
  if (!peak || !after || AutoLevelFromPeak(*peak, bits) != content.autoLevel) return;
  peakCache_->Keep(before, *after, PeakFormatOf(content), *peak);
}

std::vector<ChannelFailure> CVelmoraDoc::TakeProject(const Project& project) {
  std::vector<ChannelFailure> failures;
  for (int i = 0; i < kChannelCount; ++i) {
    const ProjectChannel& channel = project.channels[i];
    if (channel.file.empty()) continue;
    ChannelSlot content;
    content.path = channel.file;
    Result loaded = ReadChannelFile(content);
    if (loaded) loaded = CheckAsSaved(channel, content);
    if (!loaded) {
      failures.push_back({i, loaded.failure()});
      continue;
    }
    Apply(ChannelContentChange{i, std::move(content), ChannelEvent::Loaded});
  }
  // The very settings velmora-mix puts on its mix of the project; opening is no step to undo.
  ApplyProjectSettings(project, *this);
  Apply(OutputPathChange{project.outputPath});
  history_.Clear();
  CompleteLoad();
  // The marks stand as saved, the end mark kept by the first build as with an undo.
  if (HasAnyChannel()) {
    startMark_ = project.startMark;
    endMark_ = project.endMark;
    endMarkRestored_ = endMark_ != 0;
  }
  return failures;
}

void CVelmoraDoc::CompleteLoad() {
  UpdateOutputFormat();
  SetMixStale(true);
  startMark_ = endMark_ = position_ = 0;
  endMarkRestored_ = false;
  transportState_ = TransportState::Stopped;
  paused_ = false;
}

}  // namespace velmora

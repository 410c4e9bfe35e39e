#pragma once
// Opening a project's mix: its text read from the disk, its channels' files loaded each into its
// own channel number and checked against what the project saved, and its settings put on the
// channels and the mix. velmora-mix renders a project this way; the window's project opening
// takes the same steps.

#include <optional>
#include <string>

#include "document/ProjectFile.h"
#include "io/Failure.h"

namespace velmora {

class StreamingMix;

// Reads the project file at `path` into `project`. A name that cannot be opened or is no regular
// file (a folder, a pipe, a device: refused without waiting on it) is CannotOpen with the
// system's reason, a file that cannot be read whole ReadFailed; a file over kProjectMaxBytes is
// ProjectUnreadable before any of it is read; anything else is ParseProject's.
Result ReadProjectFile(const std::string& path, Project& project);

// The first channel (0..3) holding a recorded take that no file holds, which nothing can load.
std::optional<int> FirstTakeWithoutFile(const Project& project);

// Why a project's channel could not be filled from its file.
struct ProjectChannelFailure {
  int channel = 0;  // 0..3
  Failure failure;  // the load's failure, or CheckAsSaved's; it names the file
};

// Loads each channel's file into its own channel number, in channel order (a channel stays where
// it is when those before it are empty), and checks each against the size and rate the project
// saved with it. Stops at the first failure. The project must have no take without a file.
std::optional<ProjectChannelFailure> LoadProjectChannels(const Project& project, StreamingMix& mix);

// Puts the project's settings on `mixer` (the document or a streaming mix, whose setters are
// alike): each filled channel's level, balance, offset and selection, every channel's fades and
// the whole mix's, and mono playback. The marks and the output path make no difference to the
// mix.
template <typename Mixer>
void ApplyProjectSettings(const Project& project, Mixer& mixer) {
  for (int i = 0; i < kChannelCount; ++i) {
    const ProjectChannel& channel = project.channels[i];
    if (!channel.file.empty()) {
      mixer.SetLevel(i, channel.level);
      mixer.SetBalance(i, channel.balance);
      mixer.SetOffset(i, channel.offset);
      mixer.SetSelected(i, channel.selected);
    }
    mixer.SetFadeIn(i, channel.fadeIn);
    mixer.SetFadeOut(i, channel.fadeOut);
  }
  mixer.SetFadeIn(kWholeMix, project.fadeIn);
  mixer.SetFadeOut(kWholeMix, project.fadeOut);
  mixer.SetMonoPlayback(project.monoPlayback);
}

}  // namespace velmora

/*
 * Reads a project's text from disk for ParseProject, and fills a StreamingMix's channels from the
 * parsed files, checking each against the size and rate the project saved.
 */
#include "document/ProjectChannels.h"

#include <system_error>

#include "document/StreamingMix.h"
#include "io/ByteSource.h"

namespace velmora {

Result ReadProjectFile(const std::string& path, Project& project) {
  FileSource file;
  std::error_code why;
  if (!file.Open(path, &why)) return FileFailure(FailureKind::CannotOpen, path, why);
  // Larger is no project: refused before it is read.
  if (file.Size() > kProjectMaxBytes) return FailureOf(FailureKind::ProjectUnreadable, path);
  // The buffer is sized from the file beforehand, so a file that shrinks during the read comes
  // back short and is ReadFailed.
  std::string text(static_cast<std::size_t>(file.Size()), '\0');
  if (file.ReadAt(text.data(), text.size(), 0) != text.size()) {
    return FailureOf(FailureKind::ReadFailed, path);
  }
  return ParseProject(text, path, project);
}

std::optional<int> FirstTakeWithoutFile(const Project& project) {
  for (int i = 0; i < kChannelCount; ++i) {
    if (project.channels[i].take && project.channels[i].file.empty()) return i;
  }
  return std::nullopt;
}

std::optional<ProjectChannelFailure> LoadProjectChannels(const Project& project,
                                                         StreamingMix& mix) {
  for (int i = 0; i < kChannelCount; ++i) {
    const ProjectChannel& channel = project.channels[i];
    if (channel.file.empty()) continue;
    Result loaded = mix.LoadChannel(i, channel.file);
    // The check runs only on a channel that loaded, so when both would fail, the failure reported
    // is the load's.
    if (loaded) loaded = CheckAsSaved(channel, mix.slot(i));
    if (!loaded) return ProjectChannelFailure{i, loaded.failure()};
  }
  return std::nullopt;
}

}  // namespace velmora

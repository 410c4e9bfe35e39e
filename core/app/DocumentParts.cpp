/*
 * Puts the document together with its commands, building each member in declaration order on top
 * of the ones declared before it. It then gives the document its decoder and peak cache, and
 * records each project used in the recent files.
 */
#include "app/DocumentParts.h"

#include <utility>

namespace velmora {

namespace {

// A project opens as the project; any other file by Open's steps. True when it opened.
bool OpenRecent(CVelmoraDoc& doc, ProjectSession& project, const std::string& path) {
  // The slot is picked before OpenPath runs, so success means that very slot now holds data. With
  // no free slot (index -1), the result is false.
  if (IsProjectPath(path)) return project.OpenProject(path);
  const int index = doc.FirstEmptySlot();
  doc.OpenPath(path);
  return index >= 0 && doc.slot(index).HasData();
}

}  // namespace

// Members are built in header order: peakCache_ and doc_ come before every part that takes doc_.
// The lambdas capture this and run only after construction has finished.
DocumentParts::DocumentParts(Ui& ui, AudioDecoder* decoder, RecentFileStore* recentStore,
                             std::string peakCacheFolder)
    : peakCache_(std::move(peakCacheFolder)),
      doc_(ui),
      documentCommands_(doc_),
      project_(doc_, ui),
      newCommand_(doc_, project_),
      recentFiles_(recentStore),
      recentFileCommands_(
          recentFiles_, doc_, ui,
          [this](const std::string& path) { return OpenRecent(doc_, project_, path); }),
      updateTargets_{&recentFileCommands_, &project_} {
  doc_.SetAudioDecoder(decoder);
  doc_.UsePeakCache(&peakCache_);
  project_.onProjectUsed = [this](const std::string& path) { recentFiles_.Add(path); };
}

}  // namespace velmora

#pragma once
// The document put together in core with the commands that act on it as a whole: the document's
// own (Open, the saves, trimming), the project it is, the application's New and the recently used
// files. The window layer's document holds one, registers its commands on the route and hands it
// the document's notices.

#include <string>
#include <vector>

#include "app/ProjectSession.h"
#include "app/RecentFiles.h"
#include "app/ShellCommands.h"
#include "document/PeakCache.h"
#include "document/VelmoraDoc.h"

namespace velmora {

class AudioDecoder;
class RecentFileStore;
class Ui;

class DocumentParts {
 public:
  // All must outlive the parts; a null decoder leaves compressed files unreadable, a null store
  // keeps the recent files for this run only. Each WAV file loaded leaves its peak in the cache
  // folder `peakCacheFolder` for velmora-mix (empty: nowhere).
  DocumentParts(Ui& ui, AudioDecoder* decoder, RecentFileStore* recentStore = nullptr,
                std::string peakCacheFolder = {});
  DocumentParts(const DocumentParts&) = delete;
  DocumentParts& operator=(const DocumentParts&) = delete;

  CVelmoraDoc& doc() { return doc_; }
  const CVelmoraDoc& doc() const { return doc_; }
  CommandTarget& documentCommands() { return documentCommands_; }  // on the document's route
  CommandTarget& newCommand() { return newCommand_; }              // on the application's route
  ProjectSession& project() { return project_; }                   // on the document's route
  // On the document's route; a chosen project opens as the project, any other file into the next
  // free channel.
  RecentFileCommands& recentFileCommands() { return recentFileCommands_; }
  RecentFiles& recentFiles() { return recentFiles_; }
  // What must hear every notice of the document.
  const std::vector<ViewUpdateTarget*>& updateTargets() const { return updateTargets_; }

 private:
  PeakCache peakCache_;
  CVelmoraDoc doc_;
  DocumentCommands documentCommands_;
  ProjectSession project_;
  NewDocumentCommand newCommand_;
  RecentFiles recentFiles_;
  RecentFileCommands recentFileCommands_;
  std::vector<ViewUpdateTarget*> updateTargets_;
};

}  // namespace velmora

#include "app/DocumentParts.h"

namespace velmora {

namespace {

// Open's steps for `path`; true when it landed in a channel.
bool OpenIntoChannel(CVelmoraDoc& doc, const std::string& path) {
  const int index = doc.FirstEmptySlot();
  doc.OpenPath(path);
  return index >= 0 && doc.slot(index).HasData();
}

}  // namespace

DocumentParts::DocumentParts(Ui& ui, AudioDecoder* decoder, RecentFileStore* recentStore)
    : doc_(ui),
      documentCommands_(doc_),
      newCommand_(doc_),
      recentFiles_(recentStore),
      recentFileCommands_(recentFiles_, doc_, ui,
                          [this](const std::string& path) { return OpenIntoChannel(doc_, path); }),
      updateTargets_{&recentFileCommands_} {
  doc_.SetAudioDecoder(decoder);
}

}  // namespace velmora

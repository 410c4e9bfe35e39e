/*
 * Fills one channel's caption from the document: the recording flag, the file's name and full path
 * or the unsaved-take name, and the length as time text.
 */
#include "panel/ChannelCaption.h"

#include <filesystem>

#include "document/VelmoraDoc.h"
#include "view/TimeText.h"

namespace velmora {

ChannelCaption CaptionOf(const CVelmoraDoc& doc, int channel) {
  ChannelCaption caption;
  // Set before the empty-slot return, so the empty channel that will receive the take still shows
  // the recording mark.
  caption.recording =
      doc.transportState() == TransportState::Recording && doc.FirstEmptySlot() == channel;
  const ChannelSlot& slot = doc.slot(channel);
  if (!slot.HasData()) return caption;
  if (slot.path.empty()) {
    caption.name = kUnsavedTake;
  } else {
    caption.path = slot.path;
    caption.name = std::filesystem::u8path(slot.path).filename().u8string();
    // A path ending in a separator has an empty filename; the whole path is shown instead.
    if (caption.name.empty()) caption.name = slot.path;
  }
  if (slot.Rate() != 0) caption.length = PositionTimeText(slot.frames, slot.Rate());
  return caption;
}

}  // namespace velmora

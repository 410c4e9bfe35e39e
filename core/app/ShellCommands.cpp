/*
 * Routes the file menu's document commands to the document, including the per-channel Save and
 * Trim ranges. Also loads the startup files into free channels one by one.
 */
#include "app/ShellCommands.h"

#include "document/VelmoraDoc.h"
#include "seams/CommandIds.h"
#include "seams/Ui.h"

namespace velmora {

bool DocumentCommands::HandlesCommand(int id) const {
  using namespace cmd;
  return id == kOpen || id == kSave || id == kSaveAs || id == kSaveBetweenMarks ||
         ChannelOf(id, kSaveChannel) >= 0 || ChannelOf(id, kTrim) >= 0;
}

bool DocumentCommands::OnCommand(int id) {
  using namespace cmd;
  switch (id) {
    case kOpen:
      doc_.OpenFileCommand();
      return true;
    case kSave:
      doc_.OnFileSave();
      return true;
    case kSaveAs:
      doc_.SaveMixAs();
      return true;
    case kSaveBetweenMarks:
      doc_.SaveBetweenMarks();
      return true;
    default:
      break;
  }
  // ChannelOf gives the channel for an id in that command's range, and a negative value otherwise.
  if (const int i = ChannelOf(id, kSaveChannel); i >= 0) {
    doc_.SaveChannel(i);
    return true;
  }
  if (const int i = ChannelOf(id, kTrim); i >= 0) {
    doc_.TrimToMarks(i);
    return true;
  }
  return false;
}

void OpenStartupFiles(CVelmoraDoc& doc, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    // At the first path with no free channel, one error is shown and the remaining paths are not
    // opened.
    if (doc.FirstEmptySlot() < 0) {
      doc.ui().ShowError(msg::kNoEmptySlot);
      return;
    }
    doc.OpenPath(path);
  }
}

}  // namespace velmora

/*
 * Fills the recording settings dialog from the view settings and record options and runs it,
 * metering the input while it is open. It then checks the chosen rate's family against the
 * document and the format against the input's supported formats. The choices are written back only
 * when both checks pass; a failed check shows a message and reopens the dialog with the stored
 * values. The dialog's handlers keep the self-timer seconds within 0..kMaxSelfTimerSeconds and the
 * auto-start level within 0..kMaxAutoStartLevel.
 */
#include "recorder/RecordSetup.h"

#include <algorithm>

#include "audio/FormatMask.h"
#include "dialogs/DialogFields.h"
#include "document/VelmoraDoc.h"
#include "recorder/InputMonitor.h"
#include "recorder/Recorder.h"
#include "seams/CommandIds.h"
#include "seams/Ui.h"
#include "view/ViewSettings.h"

namespace velmora {

int RecordRateIndex(uint32_t rate) {
  for (size_t i = 0; i < kRecordRates.size(); ++i) {
    if (kRecordRates[i].rate == rate) return static_cast<int>(i);
  }
  return -1;
}

bool RecordSetup::OnSpinDelta(int delta) {
  // int64_t keeps seconds + delta from overflowing. For example, 3599 + 5 gives 3604, so the
  // seconds become 3600 and the step is refused.
  const int64_t next = int64_t{seconds} + delta;
  if (next < 0 || next > kMaxSelfTimerSeconds) {
    seconds = next < 0 ? 0 : kMaxSelfTimerSeconds;
    return false;
  }
  seconds = static_cast<int32_t>(next);
  return true;
}

void RecordSetup::OnSecondsText(const std::string& text) {
  // Already within the int range: a larger number is clamped to it.
  if (const std::optional<int64_t> value = ParseIntegerField(text)) {
    seconds = static_cast<int32_t>(*value);
  }
}

void RecordSetup::OnAutoLevelScroll(ScrollCode code, int trackBarPosition) {
  switch (code) {
    case ScrollCode::LineUp:
      autoLevel = std::max(autoLevel - 1, 0);
      break;
    case ScrollCode::LineDown:
      autoLevel = std::min(autoLevel + 1, kMaxAutoStartLevel);
      break;
    case ScrollCode::EndScroll:
      // The track bar's own position is clamped, since it is taken as given.
      autoLevel = std::clamp(trackBarPosition, 0, kMaxAutoStartLevel);
      break;
    default:
      break;
  }
}

std::optional<std::string> RecordSetup::Accept(const std::string& secondsText) {
  return AcceptIntegerField(secondsText, 0, kMaxSelfTimerSeconds, seconds);
}

RecordSetupCommand::RecordSetupCommand(const ViewContext& context, RecordOptions& options,
                                       RecordSetupWindow& window)
    : doc_(context.doc),
      ui_(context.ui),
      view_(context.settings),
      options_(options),
      window_(window) {}

bool RecordSetupCommand::HandlesCommand(int id) const {
  return id == cmd::kRecordSetup;
}

bool RecordSetupCommand::OnCommand(int id) {
  if (id != cmd::kRecordSetup) return false;
  Run();
  return true;
}

bool RecordSetupCommand::RunMonitored(RecordSetup& dialog) {
  if (inputMonitor == nullptr) return window_.Run(dialog);
  // The input's level at the format the dialog shows as it opens, for as long as it is open.
  const RecordRate& rate = kRecordRates[static_cast<std::size_t>(dialog.rateIndex)];
  inputMonitor->Open(rate.rate, dialog.bitsChoice == 1 ? 8 : 16, dialog.channelsChoice == 1 ? 1 : 2,
                     rate.blockFrames);
  const bool accepted = window_.Run(dialog);
  // Closed after the window returns, whatever the answer, so the input is free and the meters are
  // at 0 before the choices are checked or stored.
  inputMonitor->Close();
  return accepted;
}

void RecordSetupCommand::Run() {
  for (;;) {
    const int index = RecordRateIndex(view_.recordRate);
    if (index < 0) {
      ui_.ShowError(msg::kCannotChangeSettings);
      return;
    }
    RecordSetup dialog;
    dialog.rateIndex = index;
    dialog.autoLevel = options_.autoStartLevel;
    dialog.bitsChoice = view_.recordBits == 8 ? 1 : 0;
    dialog.beeps = options_.beepBeforeStart;
    dialog.channelsChoice = view_.recordChannels == 1 ? 1 : 0;
    dialog.simultaneous = options_.simultaneousPlayback;
    dialog.seconds = options_.selfTimerSeconds;
    if (!RunMonitored(dialog)) return;

    // The index is clamped into the table. Rows 0..2 (192000, 96000, 48000) count as the 48000
    // family; the rest (44100, 22050, 11025) count as the 11025 family.
    const int chosen = std::clamp(dialog.rateIndex, 0, static_cast<int>(kRecordRates.size()) - 1);
    const uint32_t family = chosen <= 2 ? 48000 : 11025;
    if (!doc_.IsRateCompatible(static_cast<int32_t>(family))) {
      ui_.ShowError(msg::kRecordRateMismatch);
      continue;
    }
    const uint32_t rate = kRecordRates[chosen].rate;
    const uint16_t bits = dialog.bitsChoice == 1 ? 8 : 16;
    const uint16_t channels = dialog.channelsChoice == 1 ? 1 : 2;
    // A format missing from the input devices' mask needs a Yes to go on; any other answer reopens
    // the dialog.
    if ((view_.maxInputFormats & FormatBit(rate, bits, channels)) == 0 &&
        ui_.ShowMessage(msg::kUnsupportedRecordFormat, MessageIcon::Warning,
                        MessageButtons::YesNo) != Answer::Yes) {
      continue;
    }
    view_.recordRate = rate;
    // Both block lengths come from the chosen rate's row; for example, 44100 gives 2048 frames.
    view_.blockFrames = kRecordRates[chosen].blockFrames;
    view_.recordBlockFrames = kRecordRates[chosen].blockFrames;
    view_.recordChannels = channels;
    options_.autoStartLevel = dialog.autoLevel;
    view_.recordBits = bits;
    options_.simultaneousPlayback = dialog.simultaneous;
    options_.selfTimerSeconds = dialog.seconds;
    options_.beepBeforeStart = dialog.beeps;
    return;
  }
}

}  // namespace velmora

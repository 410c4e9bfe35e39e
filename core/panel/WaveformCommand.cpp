/*
 * Toggles the view setting showWaveform on cmd::kShowWaveform and hands the new value to the show
 * callback; IsChecked reports the same flag, so the menu check and the window follow one value.
 */
#include "panel/WaveformCommand.h"

#include <utility>

#include "seams/CommandIds.h"

namespace velmora {

WaveformCommand::WaveformCommand(ViewSettings& settings, std::function<void(bool)> show)
    : settings_(settings), show_(std::move(show)) {}

bool WaveformCommand::HandlesCommand(int id) const {
  return id == cmd::kShowWaveform;
}

bool WaveformCommand::OnCommand(int id) {
  if (id != cmd::kShowWaveform) return false;
  // Flipped before ShowAsSet so the callback gets the new state.
  settings_.showWaveform = !settings_.showWaveform;
  ShowAsSet();
  return true;
}

std::optional<bool> WaveformCommand::IsChecked(int id) const {
  if (id != cmd::kShowWaveform) return std::nullopt;
  return settings_.showWaveform;
}

void WaveformCommand::ShowAsSet() {
  if (show_) show_(settings_.showWaveform);
}

}  // namespace velmora

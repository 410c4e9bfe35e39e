#pragma once
// cmd::kShowWaveform: shows or hides the waveform overview. The choice is the view's setting,
// written with the others when the view closes, so the next start shows what the user left.

#include <functional>
#include <optional>

#include "seams/CommandTarget.h"
#include "view/ViewSettings.h"

namespace velmora {

class WaveformCommand : public CommandTarget {
 public:
  // `show` puts the overview on or off the window; `settings` must outlive the command.
  WaveformCommand(ViewSettings& settings, std::function<void(bool shown)> show);

  bool OnCommand(int id) override;
  bool HandlesCommand(int id) const override;
  std::optional<bool> IsChecked(int id) const override;
  // Shows the overview or not as the setting says (at start).
  void ShowAsSet();

 private:
  ViewSettings& settings_;
  std::function<void(bool)> show_;
};

}  // namespace velmora

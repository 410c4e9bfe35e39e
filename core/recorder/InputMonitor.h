#pragma once
// The input's level on the form's meters while the recording settings dialog is open, so that the
// level can be set before a take. The view's input device opens at the dialog's format when the
// dialog opens; the view timer timer::kInputMonitor shows the newest filled block as a recording
// shows it (same percents, same clip lights); the input closes when the dialog closes and the
// meters go back to 0. An input that cannot open, or that fails later, shows nothing and says
// nothing: the dialog works as before. Not while the mix plays or a take records (the meters are
// theirs then).
//
// User-interface thread only; the input callback only fills the ring's blocks
// (audio/WaveDevice.h).

#include <cstdint>

#include "io/ByteBuffer.h"
#include "seams/CommandTarget.h"
#include "seams/TimerIds.h"
#include "view/ViewContext.h"

namespace velmora {

class CVelmoraDoc;
class Form;
class Timers;
class WaveDevice;
struct ViewSettings;

class InputMonitor : public TimerTarget {
 public:
  // `device` is the view's input device (the recorder's, free while nothing records); it and the
  // context outlive the monitor.
  InputMonitor(const ViewContext& context, WaveDevice& device);
  ~InputMonitor() override;
  InputMonitor(const InputMonitor&) = delete;
  InputMonitor& operator=(const InputMonitor&) = delete;

  // Opens the chosen input device at this format (blocks of `blockFrames` frames) and starts the
  // meters' timer; nothing while the transport plays or records, or when the input will not open.
  void Open(uint32_t rate, uint16_t bits, uint16_t channels, uint32_t blockFrames);
  // Closes the input (when open) and sets the meters to 0.
  void Close();
  bool isOpen() const { return open_; }

  // timer::kInputMonitor.
  void OnTimer(int id) override;

 private:
  uint32_t BlockBytes() const;
  void ShowNewestBlock();

  CVelmoraDoc& doc_;
  Form& form_;
  Timers& timers_;
  ViewSettings& view_;
  WaveDevice& device_;
  ByteBuffer ring_;
  bool open_ = false;
};

}  // namespace velmora

/*
 * Shows the input level on the meters. Open sets the shared WaveDevice's format, points its ring
 * slots into one buffer and starts a timer. Each tick checks the input, meters the newest filled
 * block and hands it back to the device. Close, or a failed check, stops the timer, closes the
 * input, frees the ring and zeroes the meters. The device's doneCount and cursor, shared with the
 * input callback, mark which blocks have been seen.
 */
#include "recorder/InputMonitor.h"

#include <algorithm>

#include "audio/WaveDevice.h"
#include "document/VelmoraDoc.h"
#include "seams/ControlIds.h"
#include "seams/Form.h"
#include "seams/Timers.h"
#include "view/MeterDisplay.h"
#include "view/ViewSettings.h"

namespace velmora {

namespace {

// Meter updates come no faster than this, whatever the block.
constexpr int kMinTickMs = 20;

}  // namespace

InputMonitor::InputMonitor(const ViewContext& context, WaveDevice& device)
    : doc_(context.doc),
      form_(context.form),
      timers_(context.timers),
      view_(context.settings),
      device_(device) {}

InputMonitor::~InputMonitor() {
  if (open_) {
    timers_.Kill(timer::kInputMonitor);
    device_.CloseRecord();
  }
}

uint32_t InputMonitor::BlockBytes() const {
  // Bytes in one block: for example, 2 channels × 16 bits / 8 × 2048 frames = 8192.
  return uint32_t{device_.channels} * device_.bitsPerSample / 8 * device_.blockLength;
}

void InputMonitor::Open(uint32_t rate, uint16_t bits, uint16_t channels, uint32_t blockFrames) {
  const TransportState state = doc_.transportState();
  if (open_ || state == TransportState::Playing || state == TransportState::Recording) return;
  if (rate == 0 || blockFrames == 0 || !device_.Initialised()) return;
  device_.sampleRate = rate;
  device_.bitsPerSample = bits;
  device_.channels = channels;
  device_.blockLength = blockFrames;
  // Each slot must point into the ring before the input opens, since the input callback fills
  // those blocks.
  if (!ring_.Allocate(uint64_t{kBlockSlots} * BlockBytes())) return;
  for (uint32_t k = 0; k < kBlockSlots; ++k) {
    device_.blockData[k] = ring_.data() + uint64_t{k} * BlockBytes();
  }
  device_.cursor = 0;
  if (!device_.OpenRecord(view_.inputDevice, false)) {
    ring_.Reset();
    return;
  }
  open_ = true;
  // Tick period from the block length: 2048 frames at 48000 Hz gives 42 ms, raised to at least
  // kMinTickMs.
  const auto blockMs = static_cast<int>(uint64_t{blockFrames} * 1000 / rate);
  timers_.Start(timer::kInputMonitor, std::max(blockMs, kMinTickMs));
}

void InputMonitor::Close() {
  if (!open_) return;
  open_ = false;
  timers_.Kill(timer::kInputMonitor);
  device_.CloseRecord();
  ring_.Reset();
  form_.SetPosition(ctl::kMeterLeft, 0);
  form_.SetPosition(ctl::kMeterRight, 0);
}

void InputMonitor::OnTimer(int id) {
  if (id != timer::kInputMonitor || !open_) return;
  if (!device_.CheckInput()) {
    Close();
    return;
  }
  ShowNewestBlock();
}

void InputMonitor::ShowNewestBlock() {
  const uint32_t filled = device_.doneCount.load(std::memory_order_acquire);
  // Only the newest filled block is metered, so blocks filled earlier since the last tick are
  // skipped. With no new block, the meters stay as they are.
  if (filled <= device_.cursor) return;
  const uint32_t slot = (filled - 1) % kBlockSlots;
  const uint32_t bytes =
      std::min(device_.recordedBytes[slot].load(std::memory_order_acquire), BlockBytes());
  ShowMeterReading(form_, InputMeterReading(device_.blockData[slot], bytes, device_.bitsPerSample,
                                            device_.channels));
  device_.cursor = filled;
  // A block that cannot go back leaves fewer to fill; the meters go on with the rest.
  (void)device_.RequeueInput();
}

}  // namespace velmora

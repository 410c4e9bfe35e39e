/*
 * Turns a recorded block's per-side peaks into percentages for the meters and pushes a reading to
 * the form's two bars and clip lights.
 */
#include "view/MeterDisplay.h"

#include "audio/SampleLevels.h"
#include "seams/ControlIds.h"
#include "seams/Form.h"

namespace velmora {

MeterReading InputMeterReading(const uint8_t* data, uint32_t bytes, uint16_t bits,
                               uint16_t channels) {
  const FrameLevels levels = MeasureFrames(data, bytes, bits, channels);
  // The divisor is full scale for the sample width, so a 16-bit peak of 16384 reads 16384 × 100 /
  // 32768 = 50; any width other than 16 is scaled as 8-bit.
  const int32_t scale = bits == 16 ? 32768 : 128;
  return {static_cast<int>(levels.left.peak * 100 / scale),
          static_cast<int>(levels.right.peak * 100 / scale), levels.left.fullScale,
          levels.right.fullScale};
}

void ShowMeterReading(Form& form, const MeterReading& reading) {
  form.SetPosition(ctl::kMeterLeft, reading.left);
  form.SetPosition(ctl::kMeterRight, reading.right);
  if (reading.leftFullScale) form.SetCheck(ctl::kClipLeft, true);
  if (reading.rightFullScale) form.SetCheck(ctl::kClipRight, true);
}

}  // namespace velmora

#pragma once
// What the two level meters of the form show: a bar per side in percent of full scale, and a
// clip light per side that core only ever lights (the user puts it out by clicking it).
// User-interface thread only.

#include <cstdint>

namespace velmora {

class Form;

struct MeterReading {
  int left = 0;  // percent, 0..100
  int right = 0;
  bool leftFullScale = false;  // a sample reached full scale
  bool rightFullScale = false;
};

// An input block as the meters read it: peak × 100 / 32768 (8-bit: / 128) per side.
MeterReading InputMeterReading(const uint8_t* data, uint32_t bytes, uint16_t bits,
                               uint16_t channels);

// Sets both bars and lights the clip light of each side that reached full scale.
void ShowMeterReading(Form& form, const MeterReading& reading);

}  // namespace velmora

#pragma once
// What the waveform overview under the position slider shows, in the pixels of its strip: for
// each column the loudest peak of the mix's frames it covers, the start and end marks as flags,
// each clipped run as a tick and the play position as a line, each at its x, and whether the mix
// is stale (drawn greyed). The window draws this and decides nothing itself.

#include <cstdint>
#include <optional>
#include <vector>

namespace velmora {

class CVelmoraDoc;
struct ChannelSlot;

// The y of a column's bar's ends, top <= bottom; a silent column is the middle line alone.
struct OverviewColumn {
  int top = 0;
  int bottom = 0;
};

struct WaveOverview {
  int width = 0;
  int height = 0;
  std::vector<OverviewColumn> columns;  // one a column; empty when there is no mix
  bool stale = false;
  std::optional<int> startMarkX;
  std::optional<int> endMarkX;
  std::optional<int> positionX;
  std::vector<int> clipX;  // the x of each clipped run's first frame, ascending, no repeats
};

// The column that frame `frame` of `frames` falls in, in a strip `width` wide.
int XOfFrame(uint64_t frame, uint64_t frames, int width);
// The first frame of the column at `x` (clamped into the strip): where a click there moves to.
uint32_t FrameAtX(int x, uint32_t frames, int width);

// The overview of the document's mix for a strip of `width` x `height` pixels (both at least 1).
// Reads the peak table as it stands, also while a background build writes it; the clipped runs
// only of a finished, current mix. Before there is a mix, the selected channels' own peaks where
// the mix will place them (their offsets and rates), loudest on top, and no marks.
WaveOverview MixOverview(const CVelmoraDoc& doc, int width, int height);

// A channel's own samples across a strip of `width` x `height` pixels, from the peaks made when it
// was loaded (none read again); all middle lines when it has none.
std::vector<OverviewColumn> ChannelOverview(const ChannelSlot& slot, int width, int height);

// Shift+click on the overview at mix frame `frame`: the start mark when no mark is set, else the
// mark nearer to the frame moves there (a frame before the start mark or after the end mark
// moves that one). Each is one undoable step of the document; nothing without a mix.
void SetNearerMark(CVelmoraDoc& doc, uint32_t frame);

}  // namespace velmora

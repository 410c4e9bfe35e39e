#pragma once
// The channels' column beside the strips: for each channel its file's name (shortened in the
// middle when long, the whole path as the tooltip), its length, "未保存の録音" for a take in no
// file yet, a red record mark on the channel being recorded into, and a small waveform of the
// channel from the peaks made when it was loaded. It looks at the document five times a second and
// repaints a channel only when what it shows has changed.

#include <wx/timer.h>
#include <wx/window.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

class CVelmoraDoc;

class ChannelInfoWindow : public wxWindow {
 public:
  ChannelInfoWindow(wxWindow* parent, wxWindowID id, CVelmoraDoc& doc);

  // Looks at the document now.
  void Poll();
  // Channel `i`'s card (tests read its tooltip and pixels).
  wxWindow* card(int i) const;
  // The text the card shows as the file's name, as drawn (shortened when it had to be).
  wxString shownName(int i) const;
  // Where channel `i`'s record mark is drawn, in its card.
  wxRect recordMarkRect(int i) const;

 private:
  class Card;
  void OnSize(wxSizeEvent& event);

  CVelmoraDoc& doc_;
  std::array<Card*, 4> cards_{};
  wxTimer timer_;
};

}  // namespace velmora

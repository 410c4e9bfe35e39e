#pragma once
// The waveform overview under the position slider: the document's MixOverview drawn once into a
// bitmap whenever what it shows changes, the play position a line over it. A click or drag moves
// the position as the slider does, Shift+click sets the nearer mark. It looks at the document 30
// times a second while something plays, records or mixes, 5 times a second otherwise, and
// repaints only the columns the line left and reached, so following playback costs next to no
// time on the user-interface thread.

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmora {

class CVelmoraDoc;
class MixerPanel;

class WaveOverviewWindow : public wxWindow {
 public:
  // Colours the pixel tests look for.
  static const wxColour kBackground;
  static const wxColour kWave;
  static const wxColour kStaleWave;
  static const wxColour kMark;
  static const wxColour kClip;
  static const wxColour kPosition;

  WaveOverviewWindow(wxWindow* parent, wxWindowID id, CVelmoraDoc& doc);
  // The panel that moves the position; null while there is none.
  void Attach(MixerPanel* panel) { panel_ = panel; }

  // Looks at the document now (tests, and after a change the window was told of).
  void Poll();
  // The x of the play position line in the window, if it shows one.
  std::optional<int> positionX() const { return positionX_; }
  // Milliseconds the last full redraw of the picture took (figures for the notes).
  double lastRedrawMs() const { return lastRedrawMs_; }

 private:
  // What the picture depends on; a change of any of it draws it again.
  struct Signature {
    std::array<uint64_t, 11 + 6 * 4> values{};
    bool operator==(const Signature& other) const { return values == other.values; }
  };
  Signature Sign() const;
  void Redraw();
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnMouse(wxMouseEvent& event);
  void OnTimer(wxTimerEvent& event);
  bool Busy() const;
  void MoveLineTo(std::optional<int> x);
  uint32_t FrameAt(int x) const;

  CVelmoraDoc& doc_;
  MixerPanel* panel_ = nullptr;
  wxTimer timer_;
  wxImage image_;  // kept between redraws of the same size
  wxBitmap picture_;
  Signature drawn_;
  std::chrono::steady_clock::time_point drawnAt_;
  std::optional<int> positionX_;
  double lastRedrawMs_ = 0;
  bool dragging_ = false;
};

}  // namespace velmora

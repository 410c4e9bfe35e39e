/*
 * Draws the mix as a strip: the wave, clip ticks, the start and end marks and the play position
 * line. A timer polls the document, builds a signature of everything the picture depends on and
 * redraws an RGB image only when that changes; while a mix is being built, redraws come at most
 * every 100 ms. Otherwise it only moves the position line with narrow repaints. The image is drawn
 * in device pixels at the content scale and shown as a bitmap, with the line drawn over it at
 * paint time. Clicks and drags move the panel's position; a shift-click sets the nearer mark.
 */
#include "WaveOverviewWindow.h"

#include <wx/dcclient.h>
#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/VelmoraDoc.h"
#include "panel/MixerPanel.h"
#include "panel/WaveOverview.h"
#include "seams/ControlIds.h"

namespace velmora {

const wxColour WaveOverviewWindow::kBackground(0xFF, 0xFF, 0xFF);
const wxColour WaveOverviewWindow::kWave(0x2F, 0x6F, 0xD0);
const wxColour WaveOverviewWindow::kStaleWave(0xB4, 0xB4, 0xB4);
const wxColour WaveOverviewWindow::kMark(0x1E, 0x8A, 0x3A);
const wxColour WaveOverviewWindow::kClip(0xE0, 0x20, 0x20);
const wxColour WaveOverviewWindow::kPosition(0x00, 0x00, 0x00);

namespace {

constexpr int kBusyTickMs = 33;   // 30 a second while the line moves
constexpr int kIdleTickMs = 200;  // changes made elsewhere show within a fifth of a second
constexpr auto kLeastRedrawGap = std::chrono::milliseconds(100);  // while a mix is being made
const wxColour kMiddleLine(0xD8, 0xD8, 0xD8);

// Pixels written straight into an image's RGB bytes: a few hundred thousand a picture.
class Canvas {
 public:
  // The canvas writes through a pointer to the image's bytes, three a pixel in rows without
  // padding, so the image must not be recreated while it is in use.
  explicit Canvas(wxImage& image)
      : data_(image.GetData()), width_(image.GetWidth()), height_(image.GetHeight()) {}
  // The background with the middle line, and each column's bar.
  void Wave(const std::vector<OverviewColumn>& columns, const wxColour& background,
            const wxColour& middle, const wxColour& wave) {
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * 3;
    const std::vector<unsigned char> plain = RowOf(background);
    const std::vector<unsigned char> centre = RowOf(middle);
    // The middle line is row (height - 1) / 2, e.g. row 49 for a strip 100 rows high.
    const int middleRow = (height_ - 1) / 2;
    for (int y = 0; y < height_; ++y) {
      std::memcpy(data_ + static_cast<std::size_t>(y) * rowBytes,
                  (y == middleRow ? centre : plain).data(), rowBytes);
    }
    const unsigned char r = wave.Red();
    const unsigned char g = wave.Green();
    const unsigned char b = wave.Blue();
    // Columns beyond the image width are dropped, and each bar is clamped to rows 0 .. height - 1;
    // a column whose top lies below its bottom paints nothing.
    const int count = std::min(static_cast<int>(columns.size()), width_);
    for (int x = 0; x < count; ++x) {
      const OverviewColumn& column = columns[static_cast<std::size_t>(x)];
      const int bottom = std::min(column.bottom, height_ - 1);
      unsigned char* p = data_ + static_cast<std::size_t>(std::max(column.top, 0)) * rowBytes +
                         static_cast<std::size_t>(x) * 3;
      for (int y = std::max(column.top, 0); y <= bottom; ++y, p += rowBytes) {
        p[0] = r;
        p[1] = g;
        p[2] = b;
      }
    }
  }
  // Columns x .. x + thickness - 1, rows top .. bottom - 1.
  void Column(int x, int thickness, int top, int bottom, const wxColour& colour) {
    for (int y = std::max(top, 0); y < std::min(bottom, height_); ++y) {
      Row(y, x, x + thickness, colour);
    }
  }
  void Row(int y, int from, int to, const wxColour& colour) {
    // Rows outside the image are skipped and columns are clamped, so marks and ticks at the edges
    // never write outside the buffer.
    if (y < 0 || y >= height_) return;
    from = std::max(from, 0);
    to = std::min(to, width_);
    unsigned char* p = data_ + (static_cast<std::size_t>(y) * width_ + from) * 3;
    for (int x = from; x < to; ++x, p += 3) {
      p[0] = colour.Red();
      p[1] = colour.Green();
      p[2] = colour.Blue();
    }
  }

 private:
  std::vector<unsigned char> RowOf(const wxColour& colour) const {
    std::vector<unsigned char> row(static_cast<std::size_t>(width_) * 3);
    for (std::size_t i = 0; i < row.size(); i += 3) {
      row[i] = colour.Red();
      row[i + 1] = colour.Green();
      row[i + 2] = colour.Blue();
    }
    return row;
  }

  unsigned char* data_;
  int width_;
  int height_;
};

// A mark: its line across the strip, and a flag at the top pointing into the marked stretch.
void DrawMark(Canvas& canvas, int x, int height, int thickness, bool pointsRight) {
  canvas.Column(x, thickness, 0, height, WaveOverviewWindow::kMark);
  // The flag is a triangle 2 * flag rows tall whose reach grows and then shrinks: with thickness
  // 1, flag is 5 and rows 0, 5 and 9 reach 0, 5 and 1 pixels beyond the line.
  const int flag = 5 * thickness;
  for (int row = 0; row < 2 * flag; ++row) {
    const int reach = flag - std::abs(row - flag);
    if (pointsRight) {
      canvas.Row(row, x, x + thickness + reach, WaveOverviewWindow::kMark);
    } else {
      canvas.Row(row, x - reach, x + thickness, WaveOverviewWindow::kMark);
    }
  }
}

}  // namespace

WaveOverviewWindow::WaveOverviewWindow(wxWindow* parent, wxWindowID id, CVelmoraDoc& doc)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize,
               wxBORDER_SIMPLE | wxFULL_REPAINT_ON_RESIZE, "waveform"),
      doc_(doc),
      timer_(this) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &WaveOverviewWindow::OnPaint, this);
  Bind(wxEVT_SIZE, &WaveOverviewWindow::OnSize, this);
  Bind(wxEVT_TIMER, &WaveOverviewWindow::OnTimer, this);
  for (const auto& type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_MOTION}) {
    Bind(type, &WaveOverviewWindow::OnMouse, this);
  }
  // A lost capture ends the drag, so later motion no longer moves the position.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { dragging_ = false; });
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    // Skip leaves the show event to other handlers as well.
    event.Skip();
    if (event.IsShown()) {
      // Polls at once on showing, so the picture is current before the first tick.
      Poll();
      timer_.Start(kIdleTickMs);
    } else {
      timer_.Stop();
    }
  });
  // Starts before the window shows; ticks do nothing while it is not on screen.
  timer_.Start(kIdleTickMs);
}

WaveOverviewWindow::Signature WaveOverviewWindow::Sign() const {
  Signature s;
  const wxSize size = GetClientSize();
  const bool busy = doc_.workerBusy();
  // The cursor counts only while the worker is busy and the corrections' count only while it is
  // idle, so each change redraws only in the state where it matters.
  s.values = {static_cast<uint64_t>(size.x),
              static_cast<uint64_t>(size.y),
              doc_.HasMix(),
              doc_.mixFrames(),
              doc_.mixBlockFrames(),
              doc_.mixStale(),
              busy,
              busy ? doc_.mixCursor() : 0,
              doc_.startMark(),
              doc_.endMark(),
              busy ? 0 : doc_.corrections().size()};
  // Each slot adds six values after the eleven fixed ones; its buffer address is one of them, so a
  // replaced buffer of the same length still counts as a change.
  std::size_t at = 11;
  for (const ChannelSlot& slot : doc_.slots()) {
    for (const uint64_t value :
         {static_cast<uint64_t>(reinterpret_cast<uintptr_t>(slot.data.data())),
          uint64_t{slot.frames}, uint64_t{slot.selected},
          static_cast<uint64_t>(static_cast<int64_t>(slot.offset)), uint64_t{slot.Rate()},
          uint64_t{slot.peaks.blocks.size()}}) {
      s.values[at++] = value;
    }
  }
  return s;
}

void WaveOverviewWindow::Poll() {
  const Signature now = Sign();
  if (!(now == drawn_)) {
    // A mix being made changes the picture with every block; a few pictures a second show it.
    const bool building = doc_.workerBusy() && drawnAt_ != std::chrono::steady_clock::time_point();
    if (!building || std::chrono::steady_clock::now() - drawnAt_ >= kLeastRedrawGap) {
      Redraw();
      Refresh(false);
      return;
    }
  }
  std::optional<int> x;
  // Without a mix with frames, x stays empty and the line is removed.
  if (doc_.HasMix() && doc_.mixFrames() > 0) {
    const double scale = GetContentScaleFactor();
    const int width = std::max(1, static_cast<int>(std::lround(GetClientSize().x * scale)));
    // The frame's column is found in device pixels and divided back into window units.
    x = static_cast<int>(XOfFrame(doc_.position(), doc_.mixFrames(), width) / scale);
  }
  MoveLineTo(x);
}

void WaveOverviewWindow::Redraw() {
  const auto began = std::chrono::steady_clock::now();
  const double scale = GetContentScaleFactor();
  const wxSize size = GetClientSize();
  const int width = std::max(1, static_cast<int>(std::lround(size.x * scale)));
  const int height = std::max(1, static_cast<int>(std::lround(size.y * scale)));
  const WaveOverview overview = MixOverview(doc_, width, height);

  // The image is recreated only when its size changes; its bytes need no clearing because Wave
  // writes every one of them.
  if (!image_.IsOk() || image_.GetWidth() != width || image_.GetHeight() != height) {
    image_.Create(width, height, false);
  }
  Canvas canvas(image_);
  const int thickness = std::max(1, static_cast<int>(std::lround(scale)));
  canvas.Wave(overview.columns, kBackground, kMiddleLine, overview.stale ? kStaleWave : kWave);
  // Clip ticks take a quarter of the height at the top and at the bottom, e.g. 20 rows each in an
  // 80-row strip, but never less than one line's thickness.
  const int tick = std::max(height / 4, thickness);
  for (const int x : overview.clipX) {
    canvas.Column(x, thickness, 0, tick, kClip);
    canvas.Column(x, thickness, height - tick, height, kClip);
  }
  if (overview.startMarkX) DrawMark(canvas, *overview.startMarkX, height, thickness, true);
  if (overview.endMarkX) DrawMark(canvas, *overview.endMarkX, height, thickness, false);

  // The bitmap carries the scale, so its logical size matches the client size that OnPaint
  // compares against.
  picture_ = wxBitmap(image_, -1, scale);
  drawn_ = Sign();
  drawnAt_ = std::chrono::steady_clock::now();
  positionX_.reset();
  if (overview.positionX) positionX_ = static_cast<int>(*overview.positionX / scale);
  lastRedrawMs_ = std::chrono::duration<double, std::milli>(drawnAt_ - began).count();
}

void WaveOverviewWindow::MoveLineTo(std::optional<int> x) {
  if (x == positionX_) return;
  const int height = GetClientSize().y;
  // Example: from 40 to 43 the area starts at 39 and is 43 + 2 - 39 = 6 wide, columns 39 to 44,
  // one past each line. Farther moves repaint two 3-wide strips instead.
  if (positionX_ && x && std::abs(*x - *positionX_) <= 8) {
    // A playback moves the line a column or two: one narrow repaint covers both.
    const int from = std::min(*x, *positionX_) - 1;
    RefreshRect(wxRect(from, 0, std::max(*x, *positionX_) + 2 - from, height), false);
    positionX_ = x;
    return;
  }
  if (positionX_) RefreshRect(wxRect(*positionX_ - 1, 0, 3, height), false);
  positionX_ = x;
  if (positionX_) RefreshRect(wxRect(*positionX_ - 1, 0, 3, height), false);
}

void WaveOverviewWindow::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  // OnSize only invalidates the window, so a picture of the old size is redrawn here.
  if (!picture_.IsOk() || picture_.GetLogicalSize() != GetClientSize()) Redraw();
  dc.DrawBitmap(picture_, 0, 0);
  if (positionX_) {
    dc.SetPen(wxPen(kPosition, 1));
    dc.DrawLine(*positionX_, 0, *positionX_, GetClientSize().y);
  }
}

void WaveOverviewWindow::OnSize(wxSizeEvent& event) {
  event.Skip();
  Refresh(false);
}

bool WaveOverviewWindow::Busy() const {
  return doc_.transportState() != TransportState::Stopped || doc_.workerBusy();
}

void WaveOverviewWindow::OnTimer(wxTimerEvent&) {
  if (!IsShownOnScreen()) return;
  Poll();
  const int tick = Busy() ? kBusyTickMs : kIdleTickMs;
  // The timer restarts only when the pace changes; restarting it on every tick would needlessly
  // restart its countdown.
  if (timer_.GetInterval() != tick) timer_.Start(tick);
}

uint32_t WaveOverviewWindow::FrameAt(int x) const {
  const double scale = GetContentScaleFactor();
  const int width = std::max(1, static_cast<int>(std::lround(GetClientSize().x * scale)));
  // Window x is scaled to device pixels so that it matches the column widths used for drawing.
  return FrameAtX(static_cast<int>(std::lround(x * scale)), doc_.mixFrames(), width);
}

void WaveOverviewWindow::OnMouse(wxMouseEvent& event) {
  // A drag whose button is no longer down, as after a release outside the window, ends the drag
  // like a release does.
  if (event.LeftUp() || (event.Dragging() && !event.LeftIsDown())) {
    if (HasCapture()) ReleaseMouse();
    dragging_ = false;
    return;
  }
  // Plain moves are ignored, and so are drags that did not start with a press in this strip.
  if (event.Moving() || (event.Dragging() && !dragging_)) return;
  // Only where the slider itself could move: with a mix, not while recording.
  const wxWindow* slider = wxWindow::FindWindowById(ctl::kPositionSlider, GetParent());
  if (panel_ == nullptr || !doc_.HasMix() || (slider != nullptr && !slider->IsEnabled()) ||
      doc_.transportState() == TransportState::Recording) {
    return;
  }
  const uint32_t frame = FrameAt(event.GetX());
  // A shift-click sets the nearer mark and starts no drag.
  if (event.LeftDown() && event.ShiftDown()) {
    SetNearerMark(doc_, frame);
    Poll();
    return;
  }
  if (event.LeftDown()) {
    dragging_ = true;
    if (!HasCapture()) CaptureMouse();
  }
  // Polling right after the move shows the new line without waiting for the next tick.
  panel_->MovePositionTo(frame);
  Poll();
}

}  // namespace velmora

/*
 * Shows four stacked cards, one per channel, each with a caption line (record mark, channel
 * number, shortened name, length) above a waveform of the channel. A 200 ms timer polls every card
 * while the window is on screen. Each card builds a signature of what it shows and repaints only
 * when that signature differs from the last one. Paint uses the caption cached by Poll, but reads
 * the waveform and the selection colour from the document when it draws. The outer window shares
 * its height evenly among the cards on each resize.
 */
#include "ChannelInfoWindow.h"

#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>

#include "WaveOverviewWindow.h"
#include "document/VelmoraDoc.h"
#include "io/Format.h"
#include "panel/ChannelCaption.h"
#include "panel/WaveOverview.h"

namespace velmora {

namespace {

constexpr int kPollMs = 200;
constexpr int kPad = 4;
const wxColour kRecordMark(0xE0, 0x20, 0x20);

wxString FromUtf8(const std::string& text) {
  return wxString::FromUTF8(text.c_str());
}

}  // namespace

// One channel: caption line, then the waveform below it.
class ChannelInfoWindow::Card : public wxWindow {
 public:
  Card(wxWindow* parent, CVelmoraDoc& doc, int channel)
      : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_THEME,
                 Format("channel%d", channel + 1)),
        doc_(doc),
        channel_(channel) {
    // OnPaint clears the whole card itself through the buffered DC, so the background erase is
    // turned off.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &Card::OnPaint, this);
    // Skip keeps the default size handling; the repaint is needed because the shortened name and
    // the waveform both depend on the width.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
      event.Skip();
      Refresh(false);
    });
  }

  void Poll() {
    const ChannelSlot& slot = doc_.slot(channel_);
    const ChannelCaption caption = CaptionOf(doc_, channel_);
    // The buffer's address changes when a channel gets new data, even at the same length; path and
    // name enter as hashes so the whole signature is a flat list of numbers.
    const std::vector<uint64_t> signature = {reinterpret_cast<uintptr_t>(slot.data.data()),
                                             slot.frames,
                                             slot.selected,
                                             slot.peaks.blocks.size(),
                                             caption.recording,
                                             std::hash<std::string>()(caption.path),
                                             std::hash<std::string>()(caption.name)};
    // An unchanged signature leaves the tooltip, the cached caption and the picture as they are.
    if (signature == signature_) return;
    signature_ = signature;
    caption_ = caption;
    // A take with no file has an empty path, so its tooltip falls back to the name.
    SetToolTip(FromUtf8(caption.path.empty() ? caption.name : caption.path));
    Refresh(false);
  }

  wxString shownName() const { return shownName_; }
  wxRect recordMarkRect() const {
    // The mark is two thirds of a text line and centred on the caption line: with a 15-pixel line
    // it is 10 square, at top 4 + (15 − 10) / 2 = 6.
    const int size = GetCharHeight() * 2 / 3;
    return wxRect(kPad, kPad + (GetCharHeight() - size) / 2, size, size);
  }

 private:
  void OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc.Clear();
    dc.SetFont(GetFont());
    const int line = GetCharHeight();
    int x = kPad;
    if (caption_.recording) {
      const wxRect mark = recordMarkRect();
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(wxBrush(kRecordMark));
      dc.DrawEllipse(mark);
      x = mark.GetRight() + kPad;
    }
    const wxString label = Format("Ch%d ", channel_ + 1);
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    dc.DrawText(label, x, kPad);
    x += dc.GetTextExtent(label).x;
    const wxString length = FromUtf8(caption_.length);
    // The length is right-aligned against the card's edge, and the name gets only what is left
    // between the label and the length.
    const int lengthWidth = length.empty() ? 0 : dc.GetTextExtent(length).x;
    if (!length.empty()) dc.DrawText(length, size.x - kPad - lengthWidth, kPad);
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    // The room is clamped at 0 so that a narrow card shortens the name to nothing rather than
    // passing a negative width.
    const int room = std::max(size.x - kPad - lengthWidth - kPad - x, 0);
    // Kept so that shownName returns exactly what was drawn; it stays empty until the first paint.
    shownName_ = wxControl::Ellipsize(FromUtf8(caption_.name), dc, wxELLIPSIZE_MIDDLE, room);
    dc.DrawText(shownName_, x, kPad);

    // The waveform starts below the caption line and one pad; its height removes the line and
    // three pads, so a 100-pixel card with a 15-pixel line gives y 23 and height 73.
    const wxRect wave(kPad, kPad + line + kPad, size.x - 2 * kPad, size.y - line - 3 * kPad);
    // A card too small for any waveform still shows its caption.
    if (wave.height <= 0 || wave.width <= 0) return;
    const std::vector<OverviewColumn> columns =
        ChannelOverview(doc_.slot(channel_), wave.width, wave.height);
    const bool heard = doc_.slot(channel_).selected;
    dc.SetPen(wxPen(heard ? WaveOverviewWindow::kWave : WaveOverviewWindow::kStaleWave));
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const int cx = wave.x + static_cast<int>(i);
      // One column per pixel; the +1 is there because wx's DrawLine leaves out its end point, so
      // the bottom row is drawn too.
      dc.DrawLine(cx, wave.y + columns[i].top, cx, wave.y + columns[i].bottom + 1);
    }
  }

  CVelmoraDoc& doc_;
  int channel_;
  ChannelCaption caption_;
  std::vector<uint64_t> signature_;
  wxString shownName_;
};

ChannelInfoWindow::ChannelInfoWindow(wxWindow* parent, wxWindowID id, CVelmoraDoc& doc)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, "channels"),
      doc_(doc),
      timer_(this) {
  // The cards are children of this window, so wx destroys them along with it.
  for (int i = 0; i < 4; ++i) cards_[static_cast<std::size_t>(i)] = new Card(this, doc, i);
  Bind(wxEVT_SIZE, &ChannelInfoWindow::OnSize, this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (IsShownOnScreen()) Poll();
  });
  timer_.Start(kPollMs);
  // Polls once at once, so the first paint already has captions rather than waiting for the first
  // tick.
  Poll();
}

void ChannelInfoWindow::Poll() {
  for (Card* card : cards_) card->Poll();
}

wxWindow* ChannelInfoWindow::card(int i) const {
  return cards_[static_cast<std::size_t>(i)];
}

wxString ChannelInfoWindow::shownName(int i) const {
  return cards_[static_cast<std::size_t>(i)]->shownName();
}

wxRect ChannelInfoWindow::recordMarkRect(int i) const {
  return cards_[static_cast<std::size_t>(i)]->recordMarkRect();
}

void ChannelInfoWindow::OnSize(wxSizeEvent& event) {
  event.Skip();
  const wxSize size = GetClientSize();
  const int gap = FromDIP(2);
  // Three gaps separate the four cards: a 400-pixel window with 2-pixel gaps gives (400 − 6) / 4 =
  // 98, with the cards at 0, 100, 200 and 300; the height never goes below 1.
  const int height = std::max((size.y - 3 * gap) / 4, 1);
  for (int i = 0; i < 4; ++i) {
    cards_[static_cast<std::size_t>(i)]->SetSize(0, i * (height + gap), size.x, height);
  }
}

}  // namespace velmora

// The waveform overview of a one-hour four-channel mix in a real window 1920 pixels wide: a full
// redraw (the document's overview and its picture) and the paint that shows it; then a playback
// followed at 30 frames a second for 10 seconds, with the processor time the program spent on it
// beside the same 10 seconds with the overview hidden. Needs a display (Xvfb will do).
//
//   build/bench/velmora_bench_overview

#include <sys/resource.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "BenchDocument.h"
#include "WaveOverviewWindow.h"
#include "seams/QuietUi.h"

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

void Pump() {
  for (int i = 0; i < 5; ++i) {
    while (wxTheApp->Pending()) wxTheApp->Dispatch();
    wxTheApp->ProcessIdle();
  }
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs the event loop for `seconds` while the position moves as a playback's would at `speed`
// times real time (its tick every 10 ms); the processor seconds the whole process spent.
double FollowPlayback(CVelmoraDoc& doc, double seconds, double speed) {
  const Clock::time_point start = Clock::now();
  wxTimer tick;
  tick.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    const double played = std::chrono::duration<double>(Clock::now() - start).count();
    doc.SetPosition(static_cast<uint32_t>(played * kRate * speed));
    if (played >= seconds) wxEventLoopBase::GetActive()->Exit();
  });
  const double cpuBefore = ProcessCpuSeconds();
  tick.Start(10);
  wxEventLoop loop;
  loop.Run();
  return ProcessCpuSeconds() - cpuBefore;
}

int Run() {
  QuietUi ui(stderr);
  std::unique_ptr<CVelmoraDoc> doc = MakeDocument(ui, 60 * 60 * kRate);
  if (doc->BuildMix(std::nullopt, false) != MixBuild::Built) {
    std::fprintf(stderr, "no mix\n");
    return 1;
  }
  auto* frame = new wxFrame(nullptr, wxID_ANY, "overview", wxPoint(0, 0), wxSize(1940, 260));
  auto* overview = new WaveOverviewWindow(frame, wxID_ANY, *doc);
  overview->SetClientSize(1920, 200);
  frame->Show();
  Pump();
  overview->Poll();
  Pump();

  std::vector<double> redraw;
  std::vector<double> paint;
  for (int i = 0; i < 60; ++i) {
    doc->SetStartMark(i % 2 == 0 ? doc->mixFrames() / 3 : 0);  // a change that draws it all again
    overview->Poll();
    redraw.push_back(overview->lastRedrawMs());
    const Clock::time_point before = Clock::now();
    overview->Update();
    paint.push_back(Ms(before, Clock::now()));
  }
  std::printf("overview %d x %d of a %.0f-minute mix (%zu peak entries)\n",
              overview->GetClientSize().x, overview->GetClientSize().y,
              doc->mixFrames() / (60.0 * kRate), doc->blockPeaks().entries());
  std::printf("full redraw: median %.2f ms, worst %.2f ms; its paint: median %.2f ms\n",
              Median(redraw), *std::max_element(redraw.begin(), redraw.end()), Median(paint));

  doc->SetTransportState(TransportState::Playing);
  const double seconds = 10;
  // Real time moves the line a column every 1.9 s; 60 times real time moves it at every frame.
  const double still = FollowPlayback(*doc, seconds, 1);
  const double moving = FollowPlayback(*doc, seconds, 60);
  overview->Hide();
  const double hidden = FollowPlayback(*doc, seconds, 60);
  std::printf(
      "following a playback, 30 looks a second: %.2f %% of a core at real time, %.2f %% with the "
      "line moving at every look, %.2f %% with the overview hidden; so the overview costs %.2f %% "
      "and %.2f %%\n",
      100 * still / seconds, 100 * moving / seconds, 100 * hidden / seconds,
      100 * (still - hidden) / seconds, 100 * (moving - hidden) / seconds);
  doc->SetTransportState(TransportState::Stopped);
  frame->Destroy();
  Pump();
  return 0;
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  const int status = velmora::Run();
  wxEntryCleanup();
  return status;
}

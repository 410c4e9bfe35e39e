/*
 * Builds each tool-bar image from an SVG fragment. ArtFor picks the fragment for a command id,
 * either a fixed string or one that ChannelArt composes from a colour and a digit path. ToolImage
 * wraps the fragment in an <svg> element and hands it to wxBitmapBundle::FromSVG, which renders it
 * afresh for each display scale. Nothing is shared but the constant strings, so calls need no
 * order.
 */
#include "ToolBarArt.h"

#include <wx/bmpbndl.h>

#include <string>

#include "seams/CommandIds.h"

namespace velmora {

namespace {

// Each image is drawn on a 16 x 15 grid. Straight edges lie on whole units (outlines on the
// half units between) so that the images stay as crisp at scale 1 as pixel art would; slanted
// and round edges are what the finer pixels of a higher scale draw better.
const wxSize kToolImageSize(16, 15);

// Outlines use .5 coordinates such as 3.5 or 12.5, so a one-unit stroke covers exactly one pixel
// column at scale 1; filled rects without a stroke use whole coordinates instead.
const char kNewArt[] =
    R"(<path d="M3.5 1.5H9.5L12.5 4.5V13.5H3.5Z" fill="#FFFFFF" stroke="#303030"/>)"
    R"(<path d="M9.5 1.5V4.5H12.5Z" fill="#A0A0A0" stroke="#303030" stroke-linejoin="round"/>)";

const char kOpenArt[] =
    R"(<path d="M1.5 12.5V3.5L2.5 2.5H6.5L8 4.5H14.5V12.5Z" fill="#FBE7A1" stroke="#303030"/>)"
    R"(<rect x="2" y="5" width="12" height="7" fill="#F2C94C"/>)";

const char kSaveArt[] =
    R"(<rect x="1.5" y="1.5" width="12" height="12" rx="1" fill="#2F6FD0" stroke="#303030"/>)"
    R"(<rect x="3" y="2" width="9" height="5" fill="#FFFFFF"/>)"
    R"(<rect x="4" y="3" width="7" height="1" fill="#B8C4D8"/>)"
    R"(<rect x="4" y="5" width="7" height="1" fill="#B8C4D8"/>)"
    R"(<rect x="4" y="9" width="7" height="4" fill="#A0A0A0"/>)"
    R"(<rect x="7" y="10" width="2" height="2" fill="#303030"/>)";

const char kStopArt[] = R"(<rect x="3" y="2" width="10" height="10" rx="0.75" fill="#303030"/>)";

const char kPlayArt[] = R"(<path d="M4.5 1.5L10.5 7L4.5 12.5Z" fill="#3FB55F" stroke="#1E7A3A")"
                        R"( stroke-linejoin="round"/>)";

const char kPauseArt[] = R"(<rect x="4" y="2" width="3" height="10" rx="0.5" fill="#303030"/>)"
                         R"(<rect x="9" y="2" width="3" height="10" rx="0.5" fill="#303030"/>)";

const char kRecordArt[] = R"(<circle cx="8" cy="7" r="4.5" fill="#E03A3A" stroke="#A82020"/>)"
                          R"(<circle cx="6.2" cy="5.2" r="1.2" fill="#F59A9A"/>)";

const char kGoToStartArt[] = R"(<rect x="2" y="2" width="2" height="10" fill="#303030"/>)"
                             R"(<path d="M13 2V12L5 7Z" fill="#303030"/>)";

const char kGoToEndArt[] = R"(<rect x="12" y="2" width="2" height="10" fill="#303030"/>)"
                           R"(<path d="M3 2V12L11 7Z" fill="#303030"/>)";

const char kStartMarkArt[] = R"(<path d="M2 1H7V3H5V12H7V14H2Z" fill="#2F6FD0"/>)"
                             R"(<path d="M8 3.5L12 7.5L8 11.5Z" fill="#303030"/>)";

const char kEndMarkArt[] = R"(<path d="M14 1H9V3H11V12H9V14H14Z" fill="#2F6FD0"/>)"
                           R"(<path d="M8 3.5L4 7.5L8 11.5Z" fill="#303030"/>)";

const char kMonoArt[] =
    R"(<path d="M1.5 5.5H3.5L6.5 2.5V12.5L3.5 9.5H1.5Z" fill="#FFFFFF" stroke="#303030")"
    R"( stroke-linejoin="round"/>)"
    R"(<path d="M10.3 5Q12.3 7.5 10.3 10M12.4 3Q15.8 7.5 12.4 12" fill="none" stroke="#2F6FD0")"
    R"( stroke-width="1.25" stroke-linecap="round"/>)";

// A channel button: the channel's colour behind its number in white.
std::string ChannelArt(const char* colour, const char* digit) {
  // The colour goes straight into the fill attribute and the digit into the path's d attribute, so
  // colour must be a complete colour value and digit bare path data without an element of its own.
  return std::string(R"(<rect x="1.5" y="0.5" width="13" height="14" rx="1.5" fill=")") + colour +
         R"(" stroke="#303030"/><path fill="#FFFFFF" fill-rule="evenodd" d=")" + digit + R"("/>)";
}

// Path data only, drawn in white over the channel's box; kDigit4's second subpath becomes a hole
// because ChannelArt fills with the evenodd rule.
const char kDigit1[] = "M7 4H9V10H10V11H6V10H7V6.3L5.8 6.9V5.7Z";
const char kDigit2[] =
    "M5.3 6C5.3 4.7 6.4 4 8 4C9.6 4 10.7 4.7 10.7 6C10.7 7 10 7.6 9.2 8.2L7.4 10H10.8V11H5.2V10"
    "L8.3 7.3C8.9 6.8 9.3 6.5 9.3 6C9.3 5.4 8.8 5 8 5C7.2 5 6.7 5.4 6.7 6.1Z";
const char kDigit3[] =
    "M5 4H9C10.2 4 10.9 4.7 10.9 5.7C10.9 6.5 10.5 7.1 9.8 7.5C10.6 7.8 11 8.4 11 9.2C11 10.3 10.2"
    " 11 9 11H5V10H9C9.4 10 9.7 9.6 9.7 9.2C9.7 8.6 9.3 8 8.6 8H6.5V7H8.6C9.2 7 9.6 6.5 9.6 5.9"
    "C9.6 5.3 9.3 5 8.9 5H5Z";
const char kDigit4[] = "M8 4H10V8H11V9H10V11H8V9H5V7.7ZM8 6.2L6.4 8H8Z";

const char kAboutArt[] = R"(<circle cx="8" cy="7.5" r="6.5" fill="#2F6FD0"/>)"
                         R"(<circle cx="8" cy="4" r="1.1" fill="#FFFFFF"/>)"
                         R"(<path d="M6 6H9V11H10V12H6V11H7V7H6Z" fill="#FFFFFF"/>)";

// The drawing for `id` without its <svg> frame; empty when the command has no image.
std::string ArtFor(int id) {
  using namespace cmd;
  // The channel buttons use four consecutive ids from kSelectChannel; an id outside that run, such
  // as kSelectChannel + 4, falls to default like any other unknown command.
  switch (id) {
    case kNew:
      return kNewArt;
    case kOpen:
      return kOpenArt;
    case kSave:
      return kSaveArt;
    case kStop:
      return kStopArt;
    case kPlay:
      return kPlayArt;
    case kPause:
      return kPauseArt;
    case kRecord:
      return kRecordArt;
    case kGoToStart:
      return kGoToStartArt;
    case kGoToEnd:
      return kGoToEndArt;
    case kStartMark:
      return kStartMarkArt;
    case kEndMark:
      return kEndMarkArt;
    case kMonoPlayback:
      return kMonoArt;
    case kSelectChannel:
      return ChannelArt("#D0483C", kDigit1);
    case kSelectChannel + 1:
      return ChannelArt("#3A8F4A", kDigit2);
    case kSelectChannel + 2:
      return ChannelArt("#2F6FD0", kDigit3);
    case kSelectChannel + 3:
      return ChannelArt("#C08A1E", kDigit4);
    case kAbout:
      return kAboutArt;
    default:
      // The empty string is how ToolImage learns that the command has no image.
      return {};
  }
}

}  // namespace

wxBitmapBundle ToolImage(int id) {
  const std::string art = ArtFor(id);
  // A default-constructed bundle is returned for a command without art, rather than an <svg> frame
  // with nothing in it.
  if (art.empty()) return {};
  // The width, height and viewBox are all 16 x 15, so one SVG unit is one unit of kToolImageSize;
  // at a display scale of 2 the bundle renders 32 x 30 pixels.
  const std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="15" viewBox="0 0 16 15">)" +
      art + "</svg>";
  // kToolImageSize is the bundle's default size; other sizes are rendered from the same SVG text
  // when the tool bar asks for them.
  return wxBitmapBundle::FromSVG(svg.c_str(), kToolImageSize);
}

}  // namespace velmora

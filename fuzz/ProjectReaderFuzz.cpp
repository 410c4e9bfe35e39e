// Runs arbitrary bytes through the project reader as the text of a project file. Text it takes
// must come back the same when written and read again, and text it refuses must leave the
// project it was given as it was; either fault aborts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "document/ProjectFile.h"

namespace {

// Where the project is said to be: its channels' files lie beside it, below it or elsewhere.
constexpr const char* kProjectPath = "/fuzz/projects/song.velmora";

// A project unlike any the reader makes of an empty channel list, to see that a refusal keeps it.
velmora::Project Sentinel() {
  velmora::Project project;
  project.outputPath = "/sentinel.wav";
  project.endMark = 12345;
  project.channels[2].file = "/sentinel-channel.wav";
  project.channels[2].level = 7;
  return project;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  velmora::Project read = Sentinel();
  if (!velmora::ParseProject(text, kProjectPath, read)) {
    if (!(read == Sentinel())) std::abort();
    return 0;
  }
  const std::string written = velmora::ProjectText(read, kProjectPath);
  velmora::Project again;
  if (!velmora::ParseProject(written, kProjectPath, again) || !(again == read)) std::abort();
  return 0;
}

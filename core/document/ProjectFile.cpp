/*
 * Turns a Project into line-based text and back. ProjectOf gathers settings from a document.
 * ProjectText writes a magic and version line, the project's settings, then one block per channel.
 * ParseProject reads the same lines back through small range-checked number readers. Paths are
 * escaped so each stays on one line; a channel file below the project's folder is stored relative
 * to it and joined back to that folder on reading. CheckAsSaved compares a loaded channel with the
 * size and rate recorded when the project was written.
 */
#include "document/ProjectFile.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string_view>

#include "document/VelmoraDoc.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMagic = "velmora-project";

// A path's '%' and line breaks as %25, %0A and %0D, so that every value fits its line.
struct Escape {
  char plain;
  std::string_view code;
};
constexpr Escape kEscapes[] = {{'%', "25"}, {'\n', "0A"}, {'\r', "0D"}};

// Example: a%b, a line break and c become a%25b%0Ac; escaping '%' itself keeps UnescapePath from
// taking a literal percent for a code.
std::string EscapePath(const std::string& path) {
  std::string out;
  for (const char c : path) {
    const auto* escape = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                      [c](const Escape& e) { return e.plain == c; });
    if (escape == std::end(kEscapes)) {
      out += c;
    } else {
      out += '%';
      out += escape->code;
    }
  }
  return out;
}

bool UnescapePath(std::string_view text, std::string& path) {
  path.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      path += text[i];
      continue;
    }
    // A '%' must be followed by exactly one of the three codes, matched case for case: %0a, %41,
    // or a '%' in the last two places of the text all make the path unreadable.
    const std::string_view code = text.substr(i + 1, 2);
    const auto* escape = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                      [code](const Escape& e) { return e.code == code; });
    if (escape == std::end(kEscapes)) return false;
    path += escape->plain;
    i += 2;
  }
  return true;
}

fs::path ProjectFolder(const std::string& projectPath) {
  // The path is made absolute against the current directory first, so songs/demo.vmp read from
  // /home/u gives the folder /home/u/songs.
  return fs::absolute(fs::u8path(projectPath)).lexically_normal().parent_path();
}

// Relative to the project's folder when the file lies below it. The folder itself is written
// whole: "." would read back with a trailing slash.
std::string StoredPath(const std::string& file, const fs::path& folder) {
  if (file.empty()) return file;
  const fs::path whole = fs::absolute(fs::u8path(file)).lexically_normal();
  const fs::path relative = whole.lexically_relative(folder);
  // With folder /p, /p/a/x.wav is stored as a/x.wav, while /q/x.wav gives ../q/x.wav and is stored
  // whole; an empty result means the two share no root.
  if (relative.empty() || relative == "." || *relative.begin() == "..") return whole.u8string();
  return relative.generic_u8string();
}

// Any ".." part counts, even one that comes back inside, such as a/../b.
bool ClimbsOut(const fs::path& relative) {
  for (const fs::path& part : relative) {
    if (part == "..") return true;
  }
  return false;
}

void WriteFade(std::ostringstream& out, const char* key, const FadeSetting& fade) {
  out << key << ' ' << static_cast<int>(fade.curve) << ' ' << fade.time << '\n';
}

// One line's key and the rest after the first space.
struct Line {
  std::string_view key;
  std::string_view value;
};

Line SplitLine(std::string_view line) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return {line, {}};
  return {line.substr(0, space), line.substr(space + 1)};
}

// Reads the word up to the next space and moves text past it. The whole word must be a number in
// low..high, so a leading '+', a fraction or two spaces in a row fail.
template <typename Int>
bool ReadNumber(std::string_view& text, Int& value, Int low, Int high) {
  const std::size_t end = text.find(' ');
  const std::string_view word = text.substr(0, end);
  Int parsed{};
  const auto [rest, error] = std::from_chars(word.data(), word.data() + word.size(), parsed);
  if (error != std::errc() || rest != word.data() + word.size() || parsed < low || parsed > high) {
    return false;
  }
  value = parsed;
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  return true;
}

// ReadOnly, ReadOnly64 and ReadOnlyRate each accept a value that is exactly one number;
// ReadOnlyRate caps a rate at 1,000,000.
bool ReadOnly(std::string_view text, int32_t& value, int32_t low, int32_t high) {
  return ReadNumber(text, value, low, high) && text.empty();
}

bool ReadOnly64(std::string_view text, uint64_t& value) {
  return ReadNumber(text, value, uint64_t{0}, UINT64_MAX) && text.empty();
}

bool ReadOnlyRate(std::string_view text, uint32_t& value) {
  return ReadNumber(text, value, 0u, 1'000'000u) && text.empty();
}

bool ReadFlag(std::string_view text, bool& flag) {
  int32_t value = 0;
  if (!ReadOnly(text, value, 0, 1)) return false;
  flag = value == 1;
  return true;
}

bool ReadFade(std::string_view text, FadeSetting& fade) {
  int32_t curve = 0;
  int32_t time = 0;
  // The curve must be 0, 1 or 2 before it is cast to FadeCurve, and the time must be
  // 0..kMaxFadeMs, with nothing after.
  if (!ReadNumber(text, curve, 0, 2) || !ReadNumber(text, time, 0, kMaxFadeMs) || !text.empty()) {
    return false;
  }
  fade = FadeSetting{static_cast<FadeCurve>(curve), time};
  return true;
}

// Both marks are taken as written, in either order; nothing here relates them to a mix's length.
bool ReadMarks(std::string_view text, Project& project) {
  return ReadNumber(text, project.startMark, 0u, UINT32_MAX) &&
         ReadNumber(text, project.endMark, 0u, UINT32_MAX) && text.empty();
}

bool ReadFile(std::string_view text, const fs::path& folder, std::string& file) {
  std::string path;
  if (text.empty() || !UnescapePath(text, path)) return false;
  const fs::path stored = fs::u8path(path);
  // An absolute path is kept, only normalized; a relative one must not climb out, and is joined to
  // the project's folder the way StoredPath wrote it.
  if (stored.is_absolute()) {
    file = stored.lexically_normal().u8string();
    return true;
  }
  if (ClimbsOut(stored)) return false;
  file = (folder / stored).lexically_normal().u8string();
  return true;
}

bool ReadChannelSetting(const Line& line, const fs::path& folder, ProjectChannel& channel) {
  // Each key only assigns, so a key repeated within one channel's block keeps its last value; an
  // unknown key returns false and makes its line unreadable.
  if (line.key == "file") return ReadFile(line.value, folder, channel.file);
  if (line.key == "level") return ReadOnly(line.value, channel.level, 0, kLevelMax);
  if (line.key == "balance") return ReadOnly(line.value, channel.balance, 0, kBalanceMax);
  if (line.key == "offset") return ReadOnly(line.value, channel.offset, 0, kOffsetMaxMs);
  if (line.key == "selected") return ReadFlag(line.value, channel.selected);
  if (line.key == "fade-in") return ReadFade(line.value, channel.fadeIn);
  if (line.key == "fade-out") return ReadFade(line.value, channel.fadeOut);
  if (line.key == "size") return ReadOnly64(line.value, channel.fileBytes);
  if (line.key == "rate") return ReadOnlyRate(line.value, channel.rate);
  if (line.key == "take") return ReadFlag(line.value, channel.take);
  return false;
}

bool ReadProjectSetting(const Line& line, Project& project) {
  // The output path is only unescaped, never made relative or absolute. An output line with no
  // value gives an empty path, which is how ProjectText writes one.
  if (line.key == "output") return UnescapePath(line.value, project.outputPath);
  if (line.key == "origin") return UnescapePath(line.value, project.origin);
  if (line.key == "mono") return ReadFlag(line.value, project.monoPlayback);
  if (line.key == "marks") return ReadMarks(line.value, project);
  if (line.key == "fade-in") return ReadFade(line.value, project.fadeIn);
  if (line.key == "fade-out") return ReadFade(line.value, project.fadeOut);
  return false;
}

Failure Unreadable(const std::string& projectPath, uint64_t line) {
  Failure failure = FailureOf(FailureKind::ProjectUnreadable, projectPath);
  failure.offset = line;
  return failure;
}

}  // namespace

bool operator==(const ProjectChannel& a, const ProjectChannel& b) {
  return a.file == b.file && a.level == b.level && a.balance == b.balance && a.offset == b.offset &&
         a.selected == b.selected && a.fadeIn.curve == b.fadeIn.curve &&
         a.fadeIn.time == b.fadeIn.time && a.fadeOut.curve == b.fadeOut.curve &&
         a.fadeOut.time == b.fadeOut.time && a.fileBytes == b.fileBytes && a.rate == b.rate &&
         a.take == b.take;
}

bool operator==(const Project& a, const Project& b) {
  return a.channels == b.channels && a.fadeIn == b.fadeIn && a.fadeOut == b.fadeOut &&
         a.startMark == b.startMark && a.endMark == b.endMark && a.monoPlayback == b.monoPlayback &&
         a.outputPath == b.outputPath && a.origin == b.origin;
}

Project ProjectOf(const CVelmoraDoc& doc) {
  Project project;
  for (int i = 0; i < kChannelCount; ++i) {
    const ChannelSlot& slot = doc.slot(i);
    ProjectChannel& channel = project.channels[i];
    if (slot.HasData()) {
      channel.file = slot.path;
      channel.level = slot.level;
      channel.balance = slot.balance;
      channel.offset = slot.offset;
      channel.selected = slot.selected;
      channel.rate = slot.Rate();
      // A slot with data but no path holds a recorded take; it is written as take 1 so that a
      // loader can tell it from an empty channel.
      channel.take = slot.path.empty();
      std::error_code error;
      // A file whose size cannot be read is saved with size 0, which CheckAsSaved treats as
      // nothing to compare.
      const uintmax_t bytes = slot.path.empty() ? 0 : fs::file_size(fs::u8path(slot.path), error);
      channel.fileBytes = error ? 0 : bytes;
    }
    channel.fadeIn = doc.fadeIn()[i];
    channel.fadeOut = doc.fadeOut()[i];
  }
  project.fadeIn = doc.fadeIn()[kWholeMix];
  project.fadeOut = doc.fadeOut()[kWholeMix];
  project.startMark = doc.startMark();
  project.endMark = doc.endMark();
  project.monoPlayback = doc.monoPlayback();
  project.outputPath = doc.outputPath();
  return project;
}

std::string ProjectText(const Project& project, const std::string& projectPath) {
  const fs::path folder = ProjectFolder(projectPath);
  std::ostringstream out;
  out << kMagic << ' ' << kProjectVersion << '\n';
  out << "output " << EscapePath(project.outputPath) << '\n';
  // origin is written only when set, and ParseProject accepts a text without it.
  if (!project.origin.empty()) out << "origin " << EscapePath(project.origin) << '\n';
  out << "mono " << (project.monoPlayback ? 1 : 0) << '\n';
  out << "marks " << project.startMark << ' ' << project.endMark << '\n';
  WriteFade(out, "fade-in", project.fadeIn);
  WriteFade(out, "fade-out", project.fadeOut);
  for (int i = 0; i < kChannelCount; ++i) {
    const ProjectChannel& channel = project.channels[i];
    // Every channel gets a block, even an empty one, numbered from 1; size, rate and take lines
    // appear only when they carry something.
    out << "channel " << i + 1 << '\n';
    if (!channel.file.empty())
      out << "file " << EscapePath(StoredPath(channel.file, folder)) << '\n';
    if (channel.fileBytes != 0) out << "size " << channel.fileBytes << '\n';
    if (channel.rate != 0) out << "rate " << channel.rate << '\n';
    if (channel.take) out << "take 1\n";
    out << "level " << channel.level << '\n';
    out << "balance " << channel.balance << '\n';
    out << "offset " << channel.offset << '\n';
    out << "selected " << (channel.selected ? 1 : 0) << '\n';
    WriteFade(out, "fade-in", channel.fadeIn);
    WriteFade(out, "fade-out", channel.fadeOut);
  }
  return out.str();
}

Result ParseProject(const std::string& text, const std::string& projectPath, Project& project) {
  if (text.size() > kProjectMaxBytes || text.find('\0') != std::string::npos) {
    return Unreadable(projectPath, 0);
  }
  const fs::path folder = ProjectFolder(projectPath);
  Project read;
  std::array<bool, kChannelCount> seen{};
  int channel = -1;  // settings before the first "channel N" line are the project's
  std::string_view rest(text);
  for (uint64_t number = 1; !rest.empty(); ++number) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // Dropping one trailing CR lets a file with CRLF endings read like one with LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const Line split = SplitLine(line);
    if (number == 1) {
      int32_t version = 0;
      std::string_view value = split.value;
      if (split.key != kMagic || !ReadNumber(value, version, 0, INT32_MAX) || !value.empty()) {
        return Unreadable(projectPath, number);
      }
      // A well-formed first line of another version is ProjectVersion, carrying the version found
      // in systemCode, not ProjectUnreadable.
      if (version != kProjectVersion) {
        Failure failure = FailureOf(FailureKind::ProjectVersion, projectPath);
        failure.systemCode = version;
        return failure;
      }
      continue;
    }
    if (line.empty()) continue;
    bool taken = false;
    if (split.key == "channel") {
      int32_t n = 0;
      // N must be 1..kChannelCount, and each block may appear only once; a second "channel 2" line
      // is unreadable rather than merged.
      taken = ReadOnly(split.value, n, 1, kChannelCount) && !seen[n - 1];
      if (taken) {
        channel = n - 1;
        seen[channel] = true;
      }
    } else if (channel < 0) {
      taken = ReadProjectSetting(split, read);
    } else {
      taken = ReadChannelSetting(split, folder, read.channels[channel]);
    }
    if (!taken) return Unreadable(projectPath, number);
  }
  // An empty text never enters the loop, so it is caught here instead of passing as an empty
  // project.
  if (text.empty()) return Unreadable(projectPath, 0);
  // project changes only on success; after any failure the caller's Project stays as it was.
  project = std::move(read);
  return {};
}

Result CheckAsSaved(const ProjectChannel& channel, const ChannelSlot& loaded) {
  Failure changed = FailureOf(FailureKind::ChannelFileChanged, channel.file);
  std::error_code error;
  const uintmax_t bytes = fs::file_size(fs::u8path(loaded.path), error);
  // The saved size is checked only when it is nonzero, and then a size that cannot be read counts
  // as changed. offset stays 0 for a size change and becomes 1 for a rate change, matching the two
  // texts in FailureMessages.
  if (channel.fileBytes != 0 && (error || bytes != channel.fileBytes)) return changed;
  changed.offset = 1;
  if (channel.rate != 0 && loaded.Rate() != channel.rate) return changed;
  return {};
}

}  // namespace velmora

/*
 * Fixtures for tests on disk. TempDir makes a unique folder and removes it. MakeWav builds a RIFF
 * WAVE image from a WavSpec and raw sample bytes, which Pcm16 and StereoNoise make. WriteBytes,
 * ReadBytes and WriteWav move these images to and from files by UTF-8 paths.
 */
#include "support/WavFixture.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "io/LittleEndian.h"

namespace velmora::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // The counter is shared by every TempDir in the process; together with the process id it keeps
  // names apart between threads and between test processes.
  static std::atomic<int> counter{0};
  const fs::path base = fs::temp_directory_path();
  for (;;) {
    const fs::path candidate =
        base / ("velmora-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // create_directory returns false when the name already exists, so the loop moves on to the
    // next number.
    if (fs::create_directory(candidate)) {
      path_ = candidate.u8string();
      return;
    }
  }
}

std::string TempDir::File(const std::string& name) const {
  return (fs::u8path(path_) / fs::u8path(name)).make_preferred().u8string();
}

std::string WholePath(const std::string& posixPath) {
#ifdef _WIN32
  if (posixPath.empty()) return posixPath;
  // On Windows "/a/b" becomes "C:\a\b"; an empty path stays empty.
  return fs::u8path("C:" + posixPath).make_preferred().u8string();
#else
  return posixPath;
#endif
}

TempDir::~TempDir() {
  std::error_code error;
  // Owner permissions are restored first so that folders a test made read-only can be removed;
  // errors go to `error` instead of being thrown from the destructor.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(path_, error);
}

std::vector<uint8_t> Pcm16(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes(samples.size() * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Stored little-endian on any host: −2 becomes the bytes FE FF.
    le::Put16(&bytes[2 * i], static_cast<uint16_t>(samples[i]));
  }
  return bytes;
}

std::vector<uint8_t> StereoNoise(uint32_t frames, uint32_t seed) {
  std::vector<int16_t> samples(std::size_t{frames} * 2);
  uint32_t state = seed;
  for (int16_t& s : samples) {
    // Xorshift steps on 32 bits; a seed of 0 stays 0 and gives silence.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // The top 16 bits are taken as a signed sample and divided by 4, which gives values from −8192
    // to 8191.
    s = static_cast<int16_t>(static_cast<int16_t>(state >> 16) / 4);
  }
  return Pcm16(samples);
}

namespace {

// Byte by byte: GCC's optimiser reports a range insert into the still empty vector as an
// overflow (-Wstringop-overflow) although it is none.
void AppendBytes(std::vector<uint8_t>& out, const uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out.push_back(bytes[i]);
}
void Append(std::vector<uint8_t>& out, const char* id) {
  AppendBytes(out, reinterpret_cast<const uint8_t*>(id), 4);
}
void Append32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  le::Put32(b, v);
  AppendBytes(out, b, 4);
}
void Append16(std::vector<uint8_t>& out, uint16_t v) {
  uint8_t b[2];
  le::Put16(b, v);
  AppendBytes(out, b, 2);
}

}  // namespace

std::vector<uint8_t> MakeWav(const WavSpec& spec, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  // For example, two channels of 16 bits make 4 bytes per frame, and 176400 bytes a second at
  // 44100 Hz.
  const int blockAlign = spec.channels * spec.bits / 8;
  Append(out, "RIFF");
  Append32(out, 0);  // patched below
  Append(out, "WAVE");
  const auto appendFillers = [&out, &spec](const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
      Append(out, id.c_str());
      Append32(out, spec.fillerSize);
      // Each filler chunk holds fillerSize bytes of 0x55.
      out.insert(out.end(), spec.fillerSize, 0x55);
    }
  };
  appendFillers(spec.chunksBeforeFmt);
  Append(out, "fmt ");
  Append32(out, static_cast<uint32_t>(spec.fmtSize));
  Append16(out, spec.formatTag);
  Append16(out, static_cast<uint16_t>(spec.channels));
  Append32(out, static_cast<uint32_t>(spec.rate));
  Append32(out, static_cast<uint32_t>(spec.rate * blockAlign));
  Append16(out, static_cast<uint16_t>(blockAlign));
  Append16(out, static_cast<uint16_t>(spec.bits));
  // The number of fmt body bytes written so far: 16 for the plain form.
  int32_t extra = 16;
  // The extension is written only when subFormat is set and fmtSize leaves room for its 40 bytes.
  if (spec.subFormat != 0 && spec.fmtSize >= 40) {
    // cbSize, valid bits, channel mask, then KSDATAFORMAT_SUBTYPE_PCM with the sub-format's tag.
    static constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    // 22 is the size of the extension that follows cbSize.
    Append16(out, 22);
    Append16(out, static_cast<uint16_t>(spec.bits));
    Append32(out, 0);
    Append16(out, spec.subFormat);
    out.insert(out.end(), kGuidTail, kGuidTail + sizeof kGuidTail);
    extra = 40;
  }
  // Zeros pad the body up to fmtSize: a fmtSize of 18 adds two.
  for (int32_t i = extra; i < spec.fmtSize; ++i) out.push_back(0);
  appendFillers(spec.chunksBeforeData);
  Append(out, "data");
  // A negative declaredDataSize means the real size; any other value is written as given, while
  // all of `data` still follows.
  Append32(out, spec.declaredDataSize < 0 ? static_cast<uint32_t>(data.size())
                                          : static_cast<uint32_t>(spec.declaredDataSize));
  out.insert(out.end(), data.begin(), data.end());
  // The RIFF size covers everything after the first 8 bytes, so it is known only once the image is
  // complete.
  le::Put32(&out[4], static_cast<uint32_t>(out.size() - 8));
  return out;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(fs::u8path(path), std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // Throws when the file could not be opened or fully written.
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream file(fs::u8path(path), std::ios::binary);
  // An unreadable or missing file gives an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

std::string WriteWav(const TempDir& dir, const std::string& name, const WavSpec& spec,
                     const std::vector<uint8_t>& data) {
  std::string path = dir.File(name);
  WriteBytes(path, MakeWav(spec, data));
  return path;
}

}  // namespace velmora::test

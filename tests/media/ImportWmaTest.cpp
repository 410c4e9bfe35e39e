// Loading real WMA files through the document with the FFmpeg decoder. Every test runs in an
// empty current folder with an empty temporary folder of its own, and ends by checking that both
// are still empty: an import leaves no file behind.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "MediaFiles.h"
#include "document/VelmoraDoc.h"
#include "media/FfmpegAudioDecoder.h"
#include "seams/AudioDecoder.h"
#include "support/FakeUi.h"
#include "support/SameChannel.h"
#include "support/WavFixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::FakeUi;

// Length of every tone file made by Wma; cut to whole frames, 1.3 s is 28665 frames at 22050 Hz,
// 57330 at 44100 Hz and 62400 at 48000 Hz.
constexpr double kSeconds = 1.3;

// Reads a slot's bytes as 16-bit samples in the machine's byte order; an odd last byte is dropped,
// since the count is size / 2.
std::vector<int16_t> SamplesOf(const ChannelSlot& slot) {
  std::vector<int16_t> samples(slot.data.size() / 2);
  std::memcpy(samples.data(), slot.data.data(), samples.size() * 2);
  return samples;
}

class WmaImport : public ::testing::Test {
 protected:
  // root_ is built before this runs, so its folder lies in the temporary folder from before TMPDIR
  // is changed below; only cwd_ and tmp_ are the folders TearDown checks.
  void SetUp() override {
    // A folder whose path is longer than 260 bytes and holds spaces and Japanese.
    files_ = fs::u8path(root_.path()) / fs::u8path("素材 フォルダ " + std::string(120, 'x')) /
             fs::u8path("sub dir " + std::string(120, 'y'));
    cwd_ = fs::u8path(root_.path()) / "cwd";
    tmp_ = fs::u8path(root_.path()) / "tmp";
    fs::create_directories(files_);
    fs::create_directories(cwd_);
    fs::create_directories(tmp_);
    // Each Japanese character takes three bytes in UTF-8; the check makes sure the path really
    // passes 260 bytes.
    ASSERT_GT(files_.u8string().size(), 260u);

    // The old folder and TMPDIR are kept so that TearDown can put them back for the next test.
    oldCwd_ = fs::current_path();
    fs::current_path(cwd_);
    if (const char* tmp = std::getenv("TMPDIR")) oldTmp_ = tmp;
    // Anything that takes its temporary folder from TMPDIR now writes into tmp_, where TearDown
    // looks for leftovers.
    setenv("TMPDIR", tmp_.c_str(), 1);
    // One decoder per test, borrowed by every document that NewDocument makes.
    decoder_ = std::make_unique<FfmpegAudioDecoder>();
  }

  // The emptiness checks come before the folder and TMPDIR are restored.
  void TearDown() override {
    EXPECT_TRUE(fs::is_empty(cwd_)) << "files left in the current folder";
    EXPECT_TRUE(fs::is_empty(tmp_)) << "files left in the temporary folder";
    fs::current_path(oldCwd_);
    // TMPDIR is unset again when it was unset before SetUp, rather than left pointing into a
    // folder that root_ removes.
    if (oldTmp_) {
      setenv("TMPDIR", oldTmp_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

  // Goes through u8path so the Japanese folder names are read as UTF-8 and the result comes back
  // as UTF-8.
  std::string File(const std::string& name) const { return (files_ / fs::u8path(name)).u8string(); }

  // Makes a WMA file of the known tones; returns its path.
  std::string Wma(const std::string& name, int rate, int channels) {
    const auto source = test::Tones(rate, channels, static_cast<int>(rate * kSeconds));
    std::string path = File(name);
    // The intermediate WAV goes next to the WMA in files_, so it does not count against cwd_ or
    // tmp_. EXPECT rather than ASSERT lets the test go on and fail at the load.
    EXPECT_TRUE(test::MakeWma(File(name + ".wav"), path, rate, channels, source));
    return path;
  }

  // The document only borrows decoder_, which outlives it because fixture members are destroyed
  // after the test body.
  std::unique_ptr<CVelmoraDoc> NewDocument(FakeUi& ui) {
    auto doc = std::make_unique<CVelmoraDoc>(ui);
    doc->SetAudioDecoder(decoder_.get());
    return doc;
  }

  test::TempDir root_;
  fs::path files_;
  fs::path cwd_;
  fs::path tmp_;
  fs::path oldCwd_;
  std::optional<std::string> oldTmp_;
  std::unique_ptr<AudioDecoder> decoder_;
};

// codecFrame serves twice: as the allowed difference in frame count and as the last argument of
// BestCorrelation.
struct Source {
  int rate;
  int channels;
  int codecFrame;  // frames in one wmav2 frame at this rate
};

TEST_F(WmaImport, DecodesEveryRateAndLayoutCloseToItsSource) {
  const Source sources[] = {{22050, 1, 1024}, {22050, 2, 1024}, {44100, 1, 2048},
                            {44100, 2, 2048}, {48000, 1, 2048}, {48000, 2, 2048}};
  for (const Source& s : sources) {
    // Every file name holds Japanese, a space and, below, an upper-case extension.
    const std::string name = "音 " + std::to_string(s.rate) + "-" + std::to_string(s.channels);
    SCOPED_TRACE(name);
    const std::string path = Wma(name + ".WMA", s.rate, s.channels);
    const auto source = test::Tones(s.rate, s.channels, static_cast<int>(s.rate * kSeconds));
    // Frames, not samples: 57330 samples of 22050 Hz stereo are 28665 frames.
    const long sourceFrames = static_cast<long>(source.size()) / s.channels;

    FakeUi ui;
    auto doc = NewDocument(ui);
    // The same file goes into two slots; the second load must pass the rate the first one set and
    // give the same length.
    ASSERT_TRUE(doc->LoadIntoSlot(0, path));
    ASSERT_TRUE(doc->LoadIntoSlot(1, path));
    EXPECT_TRUE(ui.messages.empty()) << ::testing::PrintToString(ui.Texts());

    const ChannelSlot& slot = doc->slot(0);
    // Whatever the source, the channel holds 16-bit PCM (tag 1) at the file's own rate and layout.
    EXPECT_EQ(slot.header.formatTag, 1);
    EXPECT_EQ(slot.header.channels, s.channels);
    EXPECT_EQ(slot.header.samplesPerSec, s.rate);
    EXPECT_EQ(slot.header.bitsPerSample, 16);
    EXPECT_EQ(slot.header.blockAlign, 2 * s.channels);
    // For example, 28665 stereo frames take 28665 × 2 × 2 = 114660 bytes.
    EXPECT_EQ(slot.data.size(), slot.frames * 2u * s.channels);
    // A lossy decode may gain or lose up to one codec frame: at 44100 Hz, anything from 55282 to
    // 59378 frames against 57330 passes.
    EXPECT_LE(std::labs(static_cast<long>(slot.frames) - sourceFrames), s.codecFrame)
        << slot.frames << " frames from " << sourceFrames;
    EXPECT_EQ(doc->slot(1).frames, slot.frames);

    const auto decoded = SamplesOf(slot);
    for (int c = 0; c < s.channels; ++c) {
      EXPECT_GT(test::BestCorrelation(decoded, source, s.channels, c, s.codecFrame), 0.95)
          << "channel " << c;
    }
  }
}

TEST_F(WmaImport, MoreThanTwoChannelsAreRefusedWithTheFormatMessage) {
  // Six channels of 16-bit PCM in an ASF file.
  const int rate = 48000;
  test::WavSpec spec;
  spec.channels = 6;
  spec.rate = rate;
  // All-zero data for a tenth of a second: 6 channels × 2 bytes × 4800 frames = 57600 bytes.
  test::WriteBytes(File("six.wav"), test::MakeWav(spec, std::vector<uint8_t>(6 * 2 * rate / 10)));
  // The audio is PCM, so only the channel count can be the reason for the refusal.
  ASSERT_TRUE(
      test::RunFfmpeg({"-i", File("six.wav"), "-c:a", "pcm_s16le", "-f", "asf", File("six.wma")}));

  FakeUi ui;
  auto doc = NewDocument(ui);
  EXPECT_FALSE(doc->LoadIntoSlot(0, File("six.wma")));
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{msg::kUnsupportedFormat});
  EXPECT_FALSE(doc->slot(0).HasData());
}

TEST_F(WmaImport, LosslessAudioImportsExactlyAsTheSameSamplesLoadFromWav) {
  // PCM in an ASF file: what the import leaves in a channel equals a WAV load of the source.
  for (const int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    const int rate = 22050;
    const std::string name = "pcm" + std::to_string(channels);
    test::WavSpec spec;
    spec.channels = channels;
    spec.rate = rate;
    test::WriteBytes(File(name + ".wav"),
                     test::MakeWav(spec, test::Pcm16(test::Tones(rate, channels, rate))));
    ASSERT_TRUE(test::RunFfmpeg(
        {"-i", File(name + ".wav"), "-c:a", "pcm_s16le", "-f", "asf", File(name + ".wma")}));

    FakeUi ui;
    auto doc = NewDocument(ui);
    // Slot 0 is loaded from the WAV and slot 1 from the WMA, so ExpectSameChannel holds the import
    // against a plain WAV load.
    ASSERT_TRUE(doc->LoadIntoSlot(0, File(name + ".wav")));
    ASSERT_TRUE(doc->LoadIntoSlot(1, File(name + ".wma")));
    EXPECT_TRUE(ui.messages.empty()) << ::testing::PrintToString(ui.Texts());
    test::ExpectSameChannel(doc->slot(1), doc->slot(0));
  }
}

struct Refusal {
  const char* name;
  std::string path;
  std::vector<std::string> messages;
};

// The three lines that an open failure shows, in order, with the same code in each.
std::vector<std::string> OpenFileFailed(const char* code) {
  return {std::string("Could not open file (hr=0x") + code + ").\n",
          std::string("Cannot open reader: hr = 0x") + code + "\n",
          std::string("WMSyncReader failed (hr=0x") + code + ").\n"};
}

TEST_F(WmaImport, RefusesWhatItCannotDecode) {
  // A video stream with no audio, from FFmpeg's test picture source, saved under a .wma name.
  ASSERT_TRUE(test::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t", "1", "-c:v",
                               "wmv2", "-f", "asf", File("video only.wma")}));
  // A fixed seed keeps the noise file the same on every run.
  std::mt19937 random(9);
  std::vector<uint8_t> noise(std::size_t{64} * 1024);
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
  test::WriteBytes(File("noise.wma"), noise);
  test::WriteBytes(File("empty.wma"), {});
  // A folder with a .wma name, handed over as if it were a file.
  fs::create_directory(files_ / "folder.wma");

  // Each case lists the exact messages the user sees, in order; the network and video cases have
  // chains of their own.
  const std::vector<Refusal> cases = {
      {"network stream",
       "http://127.0.0.1/a.wma",
       {"Wrong input file - streams are not supported : (hr=0x00000000).\n",
        "Cannot open reader: hr = 0x80070057\n", "WMSyncReader failed (hr=0x80070057).\n"}},
      {"video only",
       File("video only.wma"),
       {"Could not find an audio stream in the specified file (hr=0X8000FFFF)",
        "Could not get audio output (hr=0x8000ffff).\n", "Cannot open reader: hr = 0x8000ffff\n",
        "WMSyncReader failed (hr=0x8000ffff).\n"}},
      // FFmpeg's AVERROR_INVALIDDATA.
      {"random bytes", File("noise.wma"), OpenFileFailed("bebbb1b7")},
      {"empty file", File("empty.wma"), OpenFileFailed("bebbb1b7")},
      // Not a disk file: E_FAIL.
      {"folder", File("folder.wma"), OpenFileFailed("80004005")},
      // AVERROR(ENOENT).
      {"missing file", File("missing.wma"), OpenFileFailed("fffffffe")},
  };
  // A fresh document and UI for each case, so the messages of one case cannot count against the
  // next.
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    FakeUi ui;
    auto doc = NewDocument(ui);
    EXPECT_FALSE(doc->LoadIntoSlot(0, c.path));
    EXPECT_EQ(ui.Texts(), c.messages);
    EXPECT_FALSE(doc->slot(0).HasData());
    // A refused load leaves no path in the slot either.
    EXPECT_TRUE(doc->slot(0).path.empty());
  }
}

TEST_F(WmaImport, ARateThatClashesWithALoadedChannelIsRefused) {
  const std::string at48 = Wma("48k.wma", 48000, 2);
  const std::string at44 = Wma("44k.wma", 44100, 2);
  FakeUi ui;
  auto doc = NewDocument(ui);
  // Slot 0 at 48000 Hz sets the document's mix rate, which the last check reads.
  ASSERT_TRUE(doc->LoadIntoSlot(0, at48));
  const uint32_t frames = doc->slot(0).frames;

  // The 44100 Hz file is refused for its rate with one message, and slot 0 keeps its length.
  EXPECT_FALSE(doc->LoadIntoSlot(1, at44));
  EXPECT_EQ(ui.Texts(), (std::vector<std::string>{msg::kRateMismatch}));
  EXPECT_FALSE(doc->slot(1).HasData());
  EXPECT_EQ(doc->slot(0).frames, frames);
  EXPECT_EQ(doc->MixRate(), 48000u);
}

TEST_F(WmaImport, ATruncatedFileLoadsTheAudioItHolds) {
  const std::string whole = Wma("whole.wma", 44100, 2);
  auto bytes = test::ReadBytes(whole);
  // Only the first half of the bytes is kept, so the file ends partway through.
  bytes.resize(bytes.size() / 2);
  test::WriteBytes(File("half.wma"), bytes);

  FakeUi ui;
  auto doc = NewDocument(ui);
  ASSERT_TRUE(doc->LoadIntoSlot(0, whole));
  // The decoder's complaints about the cut packet stay off the console.
  ::testing::internal::CaptureStderr();
  const bool loaded = doc->LoadIntoSlot(1, File("half.wma"));
  // Read before the ASSERT below, so the capture ends even when the load failed.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_GT(doc->slot(1).frames, 0u);
  EXPECT_LT(doc->slot(1).frames, doc->slot(0).frames);
  // What is there is the start of the same audio.
  const std::size_t bytesHeld = doc->slot(1).data.size();
  // Only the first half of what slot 1 holds is compared with the start of slot 0, so the stretch
  // decoded just before the cut need not match.
  EXPECT_EQ(std::memcmp(doc->slot(0).data.data(), doc->slot(1).data.data(), bytesHeld / 2), 0);
}

TEST_F(WmaImport, DamagedPacketsBecomeSilenceAndTheAudioAfterThemKeepsItsPlace) {
  // Five seconds: about twenty packets, so that damage in the middle leaves audio on both sides.
  const int rate = 44100;
  // rate * 5 is 220500 frames.
  const auto source = test::Tones(rate, 2, rate * 5);
  ASSERT_TRUE(test::MakeWma(File("clean.wav"), File("clean.wma"), rate, 2, source));
  const auto clean = test::ReadBytes(File("clean.wma"));
  FakeUi cleanUi;
  auto reference = NewDocument(cleanUi);
  ASSERT_TRUE(reference->LoadIntoSlot(0, File("clean.wma")));
  const std::vector<int16_t> expected = SamplesOf(reference->slot(0));

  // 300 flipped bits around the middle: some seeds lose whole packets, others break a packet
  // header so that the demuxer stops there.
  for (const unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    // Each seed starts from a fresh copy of the clean bytes.
    std::vector<uint8_t> damaged = clean;
    std::mt19937 random(seed);
    for (int i = 0; i < 300; ++i) {
      // at falls in the 4000 bytes from size/2 − 2000 to size/2 + 1999.
      const std::size_t at = damaged.size() / 2 - 2000 + random() % 4000;
      // Flips one of the byte's eight bits; a bit hit twice goes back to its clean value.
      damaged[at] ^= static_cast<uint8_t>(1u << (random() % 8));
    }
    test::WriteBytes(File("damaged.wma"), damaged);

    FakeUi ui;
    auto doc = NewDocument(ui);
    ASSERT_TRUE(doc->LoadIntoSlot(0, File("damaged.wma")));
    // Damage is repaired without a message to the user.
    EXPECT_TRUE(ui.messages.empty());
    const std::vector<int16_t> got = SamplesOf(doc->slot(0));
    // Silence fills what was lost to within a millisecond.
    EXPECT_LE(std::labs(static_cast<long>(got.size()) - static_cast<long>(expected.size())),
              2 * rate / 1000)
        << got.size() / 2 << " frames, undamaged " << expected.size() / 2;
    // The last second is where it was: the same samples as the undamaged file's.
    const std::size_t second = 2 * static_cast<std::size_t>(rate);
    ASSERT_GT(got.size(), second);
    std::size_t same = 0;
    for (std::size_t i = 0; i < second; ++i) {
      // Both indices count back from each array's own end, so the tails line up sample for sample
      // even when the lengths differ.
      const std::size_t g = got.size() - second + i;
      const std::size_t e = expected.size() - second + i;
      // The subtraction happens in int, so −32768 against 32767 gives 65535 without overflow; a
      // difference of up to 2 counts as the same.
      if (std::abs(got[g] - expected[e]) <= 2) ++same;
    }
    // More than 87318 of the 88200 samples must match.
    EXPECT_GT(same, second * 99 / 100);
  }
}

}  // namespace
}  // namespace velmora

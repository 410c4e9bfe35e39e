// The streaming mix against the document's own mix, in pieces of any size, and an input that
// changes on disk while it is mixed.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/StreamingMix.h"
#include "document/VelmoraDoc.h"
#include "io/ByteBuffer.h"
#include "seams/AudioDecoder.h"
#include "support/FakeDecoder.h"
#include "support/FakeUi.h"
#include "support/WavFixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;

// Four WAV inputs are written once per test. inputs_[0] holds the 16-bit stereo and mono files and
// inputs_[1] their 8-bit copies, always in the order stereo, mono, to match channels 0 and 1.
class StreamedMix : public testing::Test {
 protected:
  void SetUp() override {
    // Loud enough together to clip; the second at half the rate, so that its frames are held.
    std::vector<int16_t> stereo;
    for (int f = 0; f < 5000; ++f) {
      // Peaks of 30000 and -26000 on the stereo channel, added to the mono channel's ±30000, go
      // past the 16-bit range, so the mixes clip and produce corrections.
      stereo.push_back(static_cast<int16_t>(30000 * std::sin(f * 0.013)));
      stereo.push_back(static_cast<int16_t>(-26000 * std::sin(f * 0.007)));
    }
    std::vector<int16_t> mono(2600);
    // A sawtooth stepping 53 per frame through -30000…29999. For example, frame 1000 gives 53000 -
    // 30000 = 23000.
    for (int f = 0; f < 2600; ++f) mono[f] = static_cast<int16_t>(f * 53 % 60000 - 30000);
    test::WavSpec monoSpec;
    monoSpec.channels = 1;
    monoSpec.rate = 22050;
    // The same again in 8 bits, for an 8-bit mix.
    auto eightBits = [](const std::vector<int16_t>& samples) {
      std::vector<uint8_t> bytes(samples.size());
      for (std::size_t i = 0; i < samples.size(); ++i) {
        // 8-bit WAV samples are unsigned with 128 as the midpoint. Dividing by 256 (truncated)
        // maps -30000 to 128 - 117 = 11 and 30000 to 245.
        bytes[i] = static_cast<uint8_t>(128 + samples[i] / 256);
      }
      return bytes;
    };
    const std::vector<uint8_t> stereo8 = eightBits(stereo);
    const std::vector<uint8_t> mono8 = eightBits(mono);
    test::WavSpec stereo8Spec;
    stereo8Spec.bits = 8;
    test::WavSpec mono8Spec = monoSpec;
    mono8Spec.bits = 8;
    inputs_[0] = {test::WriteWav(dir_, "stereo.wav", test::WavSpec{}, test::Pcm16(stereo)),
                  test::WriteWav(dir_, "mono.wav", monoSpec, test::Pcm16(mono))};
    inputs_[1] = {test::WriteWav(dir_, "stereo8.wav", stereo8Spec, stereo8),
                  test::WriteWav(dir_, "mono8.wav", mono8Spec, mono8)};
  }

  // The bool selects the row of inputs_, false for 16 bits and true for 8 bits. A failed ASSERT
  // here returns only from this helper, not from the calling test.
  void Load(StreamingMix& mix, bool eightBit = false) {
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(mix.LoadChannel(i, inputs_[eightBit][i]));
  }

  // The streamed mix's file, clipped runs and block peaks are the document's.
  static void ExpectTheDocumentsMix(const StreamingMix& mix, const CVelmoraDoc& doc,
                                    const std::string& output, const std::string& expected) {
    // Whole-file byte equality, header included.
    EXPECT_TRUE(ReadBytes(output) == ReadBytes(expected));
    ASSERT_FALSE(doc.corrections().empty()) << "the inputs are meant to clip";
    ASSERT_EQ(mix.corrections().size(), doc.corrections().size());
    for (std::size_t i = 0; i < doc.corrections().size(); ++i) {
      EXPECT_EQ(mix.corrections()[i].start, doc.corrections()[i].start);
      EXPECT_EQ(mix.corrections()[i].count, doc.corrections()[i].count);
    }
    // Block peaks are compared through their serialized bytes rather than field by field.
    EXPECT_EQ(mix.blockPeaks().ToBytes(), doc.blockPeaks().ToBytes());
  }

  test::TempDir dir_;
  std::array<std::vector<std::string>, 2> inputs_;  // 16-bit, 8-bit
  test::FakeUi ui_;
};

// Each case streams the mix with one piece size, start position, written range and write-back
// step. It then builds the same mix with CVelmoraDoc from the same files and settings, as the
// reference.
TEST_F(StreamedMix, PiecesOfAnySizeGiveTheDocumentsMix) {
  struct Case {
    uint32_t pieceFrames;
    uint32_t start;
    uint32_t first, count;  // frames written
    bool eightBit;
    uint64_t writeBackBytes = StreamingMix::kWriteBackBytes;
  };
  // The mix has 8219 frames: the stereo channel's 5000 after its 73 ms (3219 frames).
  const Case cases[] = {{1, 2345, 0, 8219, false},
                        {777, 2345, 0, 8219, false},
                        {777, 0, 100, 3000, false},
                        {777, 6000, 1000, 6500, false},
                        {4096, 8218, 0, 8219, false},
                        {1, 2345, 0, 8219, true},
                        {777, 6000, 1000, 6500, true},
                        // Pieces long enough to be mixed in two parts on two threads.
                        {65536, 2345, 0, 8219, false},
                        {65536, 6000, 1000, 6500, true},
                        // Written behind to the disk and let go of from memory in small steps,
                        // while the mix wraps around from its position to its start.
                        {777, 2345, 0, 8219, false, 4096},
                        {100, 6000, 1000, 6500, true, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE("pieces of " + std::to_string(c.pieceFrames) + " from " + std::to_string(c.start) +
                 ", frames " + std::to_string(c.first) + " + " + std::to_string(c.count) +
                 (c.eightBit ? ", 8 bits" : "") + ", written back in steps of " +
                 std::to_string(c.writeBackBytes));
    // There is no decoder because every input here is a WAV.
    StreamingMix mix(ui_, nullptr);
    mix.SetPieceFrames(c.pieceFrames);
    mix.SetWriteBackBytes(c.writeBackBytes);
    Load(mix, c.eightBit);
    // Offset, fades and position are set identically on the document below; any difference would
    // make the files or corrections differ.
    mix.SetOffset(0, 73);
    mix.SetFadeIn(1, {FadeCurve::Concave, 40});
    mix.SetFadeOut(kWholeMix, {FadeCurve::Linear, 30});
    mix.SetPosition(c.start);
    ASSERT_EQ(mix.Prepare(500, true), MixBuild::Built);
    const std::string output = dir_.File("streamed.wav");
    ASSERT_TRUE(mix.WriteMixFile(output, c.first, c.count, true).ok());

    CVelmoraDoc doc(ui_);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(doc.LoadIntoSlot(i, inputs_[c.eightBit][i]));
    doc.SetOffset(0, 73);
    doc.SetFadeIn(1, {FadeCurve::Concave, 40});
    doc.SetFadeOut(kWholeMix, {FadeCurve::Linear, 30});
    doc.SetPosition(c.start);
    ASSERT_EQ(doc.BuildMix(500, false), MixBuild::Built);
    ASSERT_EQ(mix.mixFrames(), doc.mixFrames());
    // The mix's sample size follows the inputs: 8 bits only when both are 8-bit.
    ASSERT_EQ(mix.MixBits(), c.eightBit ? 8 : 16);
    const std::string expected = dir_.File("document.wav");
    ASSERT_TRUE(doc.WriteMixFile(expected, c.first, c.count).ok());

    ExpectTheDocumentsMix(mix, doc, output, expected);
  }
  EXPECT_TRUE(ui_.messages.empty());
}

// The two runs differ only in SetCorrectionsKept. The written files must be identical, and only
// the corrections list may differ, being empty when they are not kept.
TEST_F(StreamedMix, CorrectionsNotKeptLeaveTheMixAsItWas) {
  std::vector<std::vector<uint8_t>> outputs;
  for (const bool kept : {true, false}) {
    StreamingMix mix(ui_, nullptr);
    mix.SetPieceFrames(65536);
    mix.SetCorrectionsKept(kept);
    Load(mix);
    ASSERT_EQ(mix.Prepare(500, true), MixBuild::Built);
    const std::string output = dir_.File("streamed.wav");
    ASSERT_TRUE(mix.WriteMixFile(output, 0, mix.mixFrames(), true).ok());
    EXPECT_EQ(mix.corrections().empty(), !kept);
    outputs.push_back(ReadBytes(output));
  }
  EXPECT_TRUE(outputs[0] == outputs[1]);
}

// A compressed input decoded in blocks of any size is mixed in pieces of any size (a piece's
// frames come from several blocks, a block's frames go to several pieces, and pieces of a
// half-rate channel share a frame) as the document mixes the whole decode.
TEST_F(StreamedMix, ACompressedInputStreamedInPiecesGivesTheDocumentsMix) {
  struct Case {
    const char* name;
    bool halfRate;  // the decoded channel is the 22050 Hz mono one, the WAV the stereo one
    uint32_t pieceFrames;
    std::size_t blockFrames;
    std::size_t strayBytes;
    int32_t offset;  // of the decoded channel, ms
    uint32_t start;
    uint32_t first, count;  // frames written; count 0 = the whole mix
  };
  const Case cases[] = {
      {"one frame per block", false, 777, 1, 0, 20, 3000, 0, 0},
      {"blocks as long as a piece", false, 777, 777, 0, 20, 0, 0, 0},
      {"blocks a frame shorter than a piece", false, 777, 776, 0, 20, 3000, 0, 0},
      {"blocks a frame longer than a piece, with stray bytes", false, 777, 778, 3, 20, 3000, 0, 0},
      {"the whole file in one block", false, 1000, 5000, 0, 20, 3000, 0, 0},
      {"starting before the mix", false, 777, 500, 0, -40, 1500, 0, 0},
      {"half rate, odd pieces", true, 777, 100, 1, 20, 1234, 0, 0},
      {"marks only", false, 777, 333, 0, 20, 3000, 1000, 2500},
      {"pieces mixed on two threads", false, 65536, 2048, 0, 20, 3000, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Channel 0 is always a WAV and channel 1 the decoded song. halfRate swaps which fixture file
    // provides the song's samples.
    const std::string& decodedSource = inputs_[0][c.halfRate ? 1 : 0];
    const std::string& wav = inputs_[0][c.halfRate ? 0 : 1];
    const std::vector<uint8_t> source = ReadBytes(decodedSource);
    test::FakeDecoder decoder;
    decoder.file.format = c.halfRate ? PcmFormat{1, 22050, 16} : PcmFormat{2, 44100, 16};
    const std::size_t frameBytes = c.halfRate ? 2 : 4;
    // The first 44 bytes, the header counted in this suite's 44 + data sizes, are dropped. The
    // samples are cut into blocks of blockFrames × frameBytes bytes, plus strayBytes.
    decoder.file.blocks =
        test::SplitIntoBlocks(std::vector<uint8_t>(source.begin() + 44, source.end()),
                              c.blockFrames * frameBytes, c.strayBytes);
    // No file is written under this name; the test gives it only to LoadChannel and LoadIntoSlot.
    const std::string song = dir_.File("song.wma");

    const std::string output = dir_.File("streamed.wav");
    {
      StreamingMix mix(ui_, &decoder);
      mix.SetPieceFrames(c.pieceFrames);
      ASSERT_TRUE(mix.LoadChannel(0, wav));
      ASSERT_TRUE(mix.LoadChannel(1, song));
      mix.SetOffset(1, c.offset);
      mix.SetPosition(c.start);
      ASSERT_EQ(mix.Prepare(700, true), MixBuild::Built);
      // Count 0 stands for the whole mix, which is known only after Prepare.
      const uint32_t count = c.count != 0 ? c.count : mix.mixFrames();
      ASSERT_TRUE(mix.WriteMixFile(output, c.first, count, true).ok());

      CVelmoraDoc doc(ui_);
      doc.SetAudioDecoder(&decoder);
      ASSERT_TRUE(doc.LoadIntoSlot(0, wav));
      ASSERT_TRUE(doc.LoadIntoSlot(1, song));
      // Loading the decoded channel must give the same length and automatic level as the
      // document's load.
      EXPECT_EQ(mix.slot(1).frames, doc.slot(1).frames);
      EXPECT_EQ(mix.slot(1).autoLevel, doc.slot(1).autoLevel);
      doc.SetOffset(1, c.offset);
      doc.SetPosition(c.start);
      ASSERT_EQ(doc.BuildMix(700, false), MixBuild::Built);
      const std::string expected = dir_.File("document.wav");
      ASSERT_TRUE(doc.WriteMixFile(expected, c.first, count).ok());

      ExpectTheDocumentsMix(mix, doc, output, expected);
    }
    EXPECT_EQ(decoder.streamsAlive, 0);
  }
  EXPECT_TRUE(ui_.messages.empty());
}

// Far more decoded audio than memory allows at once: no step holds the whole of it.
TEST_F(StreamedMix, ACompressedInputIsNeverHeldWhole) {
  // 200000 stereo frames are 800000 bytes, fed in blocks of 1152 frames (4608 bytes).
  test::FakeDecoder decoder;
  std::vector<int16_t> samples(2 * 200000);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(20000 * std::sin(static_cast<double>(i) * 0.001));
  }
  decoder.file.blocks = test::SplitIntoBlocks(test::Pcm16(samples), 4 * 1152);
  const std::string song = dir_.File("long.wma");
  // A failed ASSERT leaves only the lambda, so the ByteBuffer limit below is still set back
  // afterwards.
  auto render = [&](const std::string& output) {
    StreamingMix mix(ui_, &decoder);
    mix.SetPieceFrames(4096);
    ASSERT_TRUE(mix.LoadChannel(0, song));
    ASSERT_EQ(mix.Prepare(std::nullopt, false), MixBuild::Built);
    ASSERT_TRUE(mix.WriteMixFile(output, 0, mix.mixFrames(), true).ok());
  };
  render(dir_.File("free.wav"));
  // 800 KB decoded; pieces of 16 KB.
  ByteBuffer::SetFailAboveForTesting(std::size_t{64} << 10);
  render(dir_.File("limited.wav"));
  ByteBuffer::SetFailAboveForTesting(0);

  EXPECT_EQ(ReadBytes(dir_.File("limited.wav")), ReadBytes(dir_.File("free.wav")));
  EXPECT_TRUE(ui_.messages.empty());
}

// The file changes between the load and the mix: the mix fails naming it, the old output stays.
TEST_F(StreamedMix, ACompressedInputThatChangedSinceItsLoadNamesItAndKeepsTheOldOutput) {
  struct Case {
    const char* name;
    void (*change)(test::FakeFile& file);
  };
  // Each change is made to decoder.file after Prepare and before WriteMixFile: half the blocks, a
  // block that fails, an open failure, or mono instead of stereo.
  const Case cases[] = {
      {"shorter", [](test::FakeFile& file) { file.blocks.resize(file.blocks.size() / 2); }},
      {"undecodable", [](test::FakeFile& file) { file.failingBlock = 3; }},
      {"gone", [](test::FakeFile& file) { file.openFailure = -2; }},
      {"another format",
       [](test::FakeFile& file) {
         file.format = PcmFormat{1, 44100, 16};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeDecoder decoder;
    // 5000 stereo frames of constant bytes, in blocks of 512 frames.
    decoder.file.blocks = test::SplitIntoBlocks(std::vector<uint8_t>(4 * 5000, 0x11), 4 * 512);
    const std::string song = dir_.File("song.wma");
    StreamingMix mix(ui_, &decoder);
    mix.SetPieceFrames(1000);
    ASSERT_TRUE(mix.LoadChannel(0, inputs_[0][0]));
    ASSERT_TRUE(mix.LoadChannel(1, song));
    ASSERT_EQ(mix.Prepare(4096, false), MixBuild::Built);
    c.change(decoder.file);
    const std::string output = dir_.File("out.wav");
    // Three known bytes show whether the failed write touched the old output.
    test::WriteBytes(output, {1, 2, 3});

    const Result result = mix.WriteMixFile(output, 0, mix.mixFrames(), false);

    ASSERT_EQ(result.what(), FailureKind::ReadFailed);
    EXPECT_EQ(result.failure().where, song);
    EXPECT_EQ(ReadBytes(output), (std::vector<uint8_t>{1, 2, 3}));
  }
}

TEST_F(StreamedMix, AnInputCutShortWhileMixingNamesItAndKeepsTheOldOutput) {
  StreamingMix mix(ui_, nullptr);
  mix.SetPieceFrames(1000);
  Load(mix);
  ASSERT_EQ(mix.Prepare(4096, false), MixBuild::Built);
  // mono.wav is cut to 1500 frames of 2 bytes after Prepare, fewer than the 2600 it had at load.
  fs::resize_file(inputs_[0][1], 44 + 2 * 1500);
  const std::string output = dir_.File("out.wav");
  test::WriteBytes(output, {1, 2, 3});

  const Result result = mix.WriteMixFile(output, 0, mix.mixFrames(), false);

  ASSERT_EQ(result.what(), FailureKind::ReadFailed);
  EXPECT_EQ(result.failure().where, inputs_[0][1]);
  EXPECT_EQ(ReadBytes(output), (std::vector<uint8_t>{1, 2, 3}));
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_.path())) ++files;
  // The directory holds the four inputs and out.wav; a sixth entry would be a temporary file left
  // by the failed write.
  EXPECT_EQ(files, 5) << "the four inputs and the old output, no temporary file";
}

TEST_F(StreamedMix, AnOutputThatCannotBeWrittenEndsTheMixAndItsReading) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  StreamingMix mix(ui_, nullptr);
  // Pieces of 100 frames, so the mix is written in many steps before the first write fails.
  mix.SetPieceFrames(100);
  Load(mix);
  ASSERT_EQ(mix.Prepare(4096, false), MixBuild::Built);

  const Result result = mix.WriteMixFile("/dev/full", 0, mix.mixFrames(), false);

  // A failed write is reported as SaveFailed, naming the device, with the system's reason text.
  ASSERT_EQ(result.what(), FailureKind::SaveFailed);
  EXPECT_EQ(result.failure().where, "/dev/full");
  EXPECT_FALSE(result.failure().reason.empty()) << "the system's reason";
}

}  // namespace
}  // namespace velmora

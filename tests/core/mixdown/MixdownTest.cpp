/*
 * Tests the mixdown in two layers: the document's BuildMix driver, checked frame by frame on
 * hand-built channels, and the MixKernel, checked against test::ReferenceMixdown on random jobs.
 * The driver tests turn a Pcm of signed values into little-endian bytes and fill a slot with
 * PutChannel. They then call BuildMix and read the 16-bit stereo result back with Sample16. Each
 * driver test covers one area: result codes, output format and length, offsets, level and balance,
 * clamping runs, block peaks, worker and memory failures, marks or fades. The kernel tests run it
 * whole and in wrapped pieces fed through windows of source frames, and compare PCM, peak bytes
 * and correction runs with the reference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ReferenceMixdown.h"
#include "document/VelmoraDoc.h"
#include "mixdown/Mixdown.h"
#include "support/DocumentFixture.h"
#include "support/FakeUi.h"

namespace velmora {
namespace {

// ---------------------------------------------------------------------------------------------
// Helpers

// Interleaved signed sample values of one channel; 8-bit values are stored as value + 128.
struct Pcm {
  int rate = 44100;
  int channels = 2;
  int bits = 16;
  std::vector<int32_t> samples;
};

// Produces the byte layout loading expects. A 16-bit value gives its low byte, then its high byte,
// so -2 becomes FE FF. Any other width takes the 8-bit path and adds 128, so -128 becomes 0 and
// 127 becomes 255.
std::vector<uint8_t> BytesOf(const Pcm& pcm) {
  std::vector<uint8_t> bytes;
  for (int32_t v : pcm.samples) {
    if (pcm.bits == 16) {
      bytes.push_back(static_cast<uint8_t>(v & 0xFF));
      bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    } else {
      bytes.push_back(static_cast<uint8_t>(v + 128));
    }
  }
  return bytes;
}

// Puts samples into a slot as loading does: level at the channel's own peak, selected, centred.
ChannelSlot& PutChannel(CVelmoraDoc& doc, int index, const Pcm& pcm) {
  return test::PutChannel(doc, index, {pcm.rate, pcm.channels, pcm.bits}, BytesOf(pcm));
}

// One 16-bit channel, so each value is a whole frame, and the mix plays it on both sides.
Pcm Mono16(int rate, std::vector<int32_t> samples) {
  return Pcm{rate, 1, 16, std::move(samples)};
}

// A mono 16-bit channel of `frames` frames all holding `value`.
Pcm Constant16(int rate, uint32_t frames, int32_t value) {
  return Pcm{rate, 1, 16, std::vector<int32_t>(frames, value)};
}

// Reads one side of a frame from a 16-bit stereo mix: four bytes per frame, side 0 left and 1
// right, low byte first. The int16_t cast restores the sign, so bytes 00 80 read as -32768. It is
// only meaningful while MixBits is 16.
int32_t Sample16(const CVelmoraDoc& doc, uint32_t frame, int side) {
  const uint8_t* p = doc.mixBuffer().data() + 4 * static_cast<std::size_t>(frame) +
                     2 * static_cast<std::size_t>(side);
  return static_cast<int16_t>(p[0] | (p[1] << 8));
}

// Joins runs as {start,count} text, e.g. {2,3}{8,1}, so a whole run list compares in one assertion
// and prints readably when it fails.
std::string Describe(const std::vector<MixCorrection>& runs) {
  std::string text;
  for (const MixCorrection& run : runs) {
    text += "{" + std::to_string(run.start) + "," + std::to_string(run.count) + "}";
  }
  return text;
}

// ui is declared before doc, so it is constructed first and is alive when doc takes it; the FakeUi
// records the messages a build shows.
class MixDriver : public ::testing::Test {
 protected:
  test::FakeUi ui;
  CVelmoraDoc doc{ui};
};

// ---------------------------------------------------------------------------------------------
// The driver

TEST_F(MixDriver, NoChannelBuildsNothing) {
  // With every slot empty the build reports NoChannels and leaves no mix and zero frames.
  EXPECT_EQ(doc.BuildMix(2048, false), MixBuild::NoChannels);
  EXPECT_FALSE(doc.HasMix());
  EXPECT_EQ(doc.mixFrames(), 0u);
}

// A second build without changes returns AlreadyCurrent and keeps the same buffer. Changing the
// level marks the mix stale, and level 200 silences the channel, so the rebuilt frame 50 reads 0.
TEST_F(MixDriver, ACurrentMixIsKeptAndAStaleOneRebuilt) {
  PutChannel(doc, 0, Constant16(44100, 100, 1000));
  ASSERT_EQ(doc.BuildMix(2048, false), MixBuild::Built);
  EXPECT_FALSE(doc.mixStale());
  const uint8_t* first = doc.mixBuffer().data();
  EXPECT_EQ(doc.BuildMix(2048, false), MixBuild::AlreadyCurrent);
  EXPECT_EQ(doc.mixBuffer().data(), first);
  EXPECT_EQ(doc.mixFrames(), 100u);

  doc.SetLevel(0, 200);
  EXPECT_TRUE(doc.mixStale());
  ASSERT_EQ(doc.BuildMix(2048, false), MixBuild::Built);
  EXPECT_EQ(Sample16(doc, 50, 0), 0);
}

TEST_F(MixDriver, OutputFormatAndLengthFollowTheLoadedChannels) {
  // 22050 Hz beside 44100 Hz: every 22050 Hz frame is held for two output frames; the
  // unselected channel still counts for the format and the length.
  PutChannel(doc, 0, Mono16(22050, {1000, 2000, 3000, 4000, 32767}));
  PutChannel(doc, 1, Pcm{44100, 2, 8, {10, -10, 20, -20, 30, -30}});
  doc.SetSelected(1, false);
  PutChannel(doc, 2, Pcm{11025, 1, 8, std::vector<int32_t>(1, 5)});
  doc.SetOffset(2, 1000);  // (1 + 11025) × 4 frames
  // Block size 4 makes the peak table 44104 / 4 + 1 = 11027 entries.
  ASSERT_EQ(doc.BuildMix(4, false), MixBuild::Built);
  // The highest rate wins and any 16-bit channel makes the mix 16-bit; the output is stereo even
  // though two of the channels are mono.
  EXPECT_EQ(doc.MixRate(), 44100u);
  EXPECT_EQ(doc.MixBits(), 16);
  EXPECT_EQ(doc.outHeader().riff.channels, 2);
  EXPECT_EQ(doc.mixFrames(), 44104u);
  EXPECT_EQ(doc.mixBuffer().size(), 44104u * 4);
  EXPECT_EQ(doc.blockPeaks().entries(), 44104u / 4 + 1);
  EXPECT_EQ(doc.mixBlockFrames(), 4u);
  // Each 22050 Hz frame covers two output frames. Frame 10 is past that channel's five frames, and
  // the only other sound starts at 44100, so it reads 0.
  const int32_t expected[] = {1000, 1000, 2000, 2000, 3000, 3000, 4000, 4000, 32767, 32767, 0};
  for (uint32_t f = 0; f < 11; ++f) {
    EXPECT_EQ(Sample16(doc, f, 0), expected[f]) << f;
    EXPECT_EQ(Sample16(doc, f, 1), expected[f]) << f;
  }
  // The 8-bit channel at 11025 Hz sounds from 1000 ms on, scaled by 256 (its peak gives unity).
  EXPECT_EQ(Sample16(doc, 44099, 0), 0);
  EXPECT_EQ(Sample16(doc, 44100, 0), 5 * 256);
  EXPECT_EQ(Sample16(doc, 44103, 1), 5 * 256);
}

TEST_F(MixDriver, OffsetsMoveAChannelOnTheTimeLine) {
  Pcm pcm = Constant16(44100, 44100, 0);
  // Each frame holds i % 30000 + 1, never 0, so a value read back tells which source frame was
  // played.
  for (uint32_t i = 0; i < 44100; ++i) pcm.samples[i] = static_cast<int32_t>(i % 30000) + 1;
  pcm.samples[0] = 32767;  // unity gain
  PutChannel(doc, 0, pcm);

  // At 44100 Hz, 1500 ms is 66150 frames of leading silence; later, -500 ms drops the channel's
  // first 22050 frames.
  doc.SetOffset(0, 1500);
  ASSERT_EQ(doc.BuildMix(2048, false), MixBuild::Built);
  EXPECT_EQ(doc.mixFrames(), 44100u + 66150u);
  EXPECT_EQ(Sample16(doc, 66149, 0), 0);
  // Output frame 66150 is source frame 0, and 66151 is source frame 1, holding 1 % 30000 + 1 = 2.
  EXPECT_EQ(Sample16(doc, 66150, 0), 32767);
  EXPECT_EQ(Sample16(doc, 66151, 1), 2);

  doc.SetOffset(0, -500);
  doc.SetMixStale(true);
  ASSERT_EQ(doc.BuildMix(2048, false), MixBuild::Built);
  EXPECT_EQ(doc.mixFrames(), 44100u - 22050u);
  // After the cut, output frame 0 is source frame 22050 (value 22051), and the last output frame
  // 22049 is source frame 44099.
  EXPECT_EQ(Sample16(doc, 0, 0), 22051);
  EXPECT_EQ(Sample16(doc, 22049, 1), (44099 % 30000) + 1);
}

// One row of the gain table: the channel's level and balance, the document's mono flag, one stereo
// source frame and the mix frame expected from it.
struct GainCase {
  std::string name;
  int32_t level;
  int32_t balance;
  int32_t mono;
  int32_t left, right;              // source frame
  int32_t expectLeft, expectRight;  // mixed frame
};

TEST_F(MixDriver, LevelBalanceAndMonoPlayback) {
  // Peak 16384 (50 %): autoLevel 150, so level 150 is unity and level 100 doubles.
  const GainCase cases[] = {
      {"unity", 150, 10, 0, 1000, -3000, 1000, -3000},
      {"level 100 doubles a 50 % channel", 100, 10, 0, 1000, -3000, 2000, -6000},
      {"level 200 is silence", 200, 10, 0, 1000, -3000, 0, 0},
      {"balance 0: left doubled, right silent", 150, 0, 0, 1000, -3000, 2000, 0},
      {"balance 20: right doubled", 150, 20, 0, 1000, -3000, 0, -6000},
      {"balance 5", 150, 5, 0, 1001, -3001, 1501, -1500},
      {"mono, balance 0: the left side on both", 150, 0, 1, 1000, -3000, 1000, 1000},
      {"mono, balance 10: the average", 150, 10, 1, 1001, -3000, -999, -999},
      {"mono, balance 20: the right side on both", 150, 20, 1, 1000, -3000, -3000, -3000},
  };
  // Frame 0 of each source is the 16384 peak and frame 1 the tested one; refilling slot 0 per case
  // makes every BuildMix build anew. The balance 5 row matches left ×1.5 and right ×0.5 truncated
  // toward zero: 1501.5 gives 1501 and -1500.5 gives -1500. In mono, (1001 − 3000) / 2 = -999.5
  // gives -999.
  for (const GainCase& c : cases) {
    PutChannel(doc, 0, Pcm{44100, 2, 16, {16384, 16384, c.left, c.right}});
    doc.SetLevel(0, c.level);
    doc.SetBalance(0, c.balance);
    doc.SetMonoPlayback(c.mono);
    ASSERT_EQ(doc.BuildMix(2048, false), MixBuild::Built) << c.name;
    EXPECT_EQ(Sample16(doc, 1, 0), c.expectLeft) << c.name;
    EXPECT_EQ(Sample16(doc, 1, 1), c.expectRight) << c.name;
  }
}

TEST_F(MixDriver, ClampedFramesFormCorrectionRunsInMixingOrder) {
  // Two full-scale channels at unity: frames 2, 3, 4 and 8 leave the range.
  std::vector<int32_t> a(10, 100);
  a[0] = 32767;
  a[2] = a[3] = a[4] = 20000;
  a[8] = -20000;
  std::vector<int32_t> b = a;
  b[0] = -32768;
  PutChannel(doc, 0, Mono16(44100, a));
  PutChannel(doc, 1, Mono16(44100, b));
  // Frame 0: 32767 − 32768 stays in range. Level of both: unity.
  ASSERT_EQ(doc.BuildMix(4, false), MixBuild::Built);
  // Frames 2 to 4 sum to 40000 and frame 8 to -40000; each is clamped, and adjacent clamped frames
  // join one run, so two runs are logged.
  EXPECT_EQ(Describe(doc.corrections()), "{2,3}{8,1}");
  EXPECT_EQ(Sample16(doc, 3, 0), 32767);
  EXPECT_EQ(Sample16(doc, 8, 1), -32768);
  EXPECT_EQ(doc.correctionCount(), 2);

  // From position 3 the mix wraps: 3, 4, 8, then 2 after the wrap.
  doc.SetPosition(3);
  doc.SetMixStale(true);
  ASSERT_EQ(doc.BuildMix(4, false), MixBuild::Built);
  // Frame 2 is reached only after the wrap and does not continue the run before it, so it forms a
  // third run.
  EXPECT_EQ(Describe(doc.corrections()), "{3,2}{8,1}{2,1}");
  EXPECT_EQ(doc.position(), 3u);
}

// AppendCorrections merges the first later run into the log's last run only when it starts exactly
// where that run ends (2 + 3 = 5 gives {2,5}). Other runs are appended, so frame 0 after the wrap
// never joins a run ending at 100.
TEST(CorrectionRuns, APartLoggedApartJoinsTheRunItContinues) {
  struct Case {
    const char* name;
    std::vector<MixCorrection> log, later;
    const char* joined;
  };
  const Case cases[] = {
      {"continues the last run", {{2, 3}}, {{5, 2}, {9, 1}}, "{2,5}{9,1}"},
      {"after a gap", {{2, 3}}, {{6, 1}}, "{2,3}{6,1}"},
      {"into an empty log", {}, {{0, 4}}, "{0,4}"},
      {"nothing later", {{7, 1}}, {}, "{7,1}"},
      {"after the wrap to frame 0", {{98, 2}}, {{0, 1}}, "{98,2}{0,1}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MixCorrection> log = c.log;
    AppendCorrections(log, c.later);
    EXPECT_EQ(Describe(log), c.joined);
  }
}

TEST_F(MixDriver, BlockPeaksInBothWidths) {
  // 16-bit: a peak of 32768 is stored as -32768; the block holding the start position is
  // visited in two pieces and keeps the larger peak.
  std::vector<int32_t> s = {0, 0, 0, 0, 9000, 100, 200, 300, -32768, 5, 5, 5, 1, 1};
  PutChannel(doc, 0, Pcm{44100, 1, 16, s});
  doc.SetPosition(5);
  // Fourteen frames in blocks of 4: block 0 is frames 0–3 and block 1 is frames 4–7. Position 5
  // starts inside block 1, so its frame 4 is reached last. Block 2 is frames 8–11 and block 3 is
  // frames 12–13. The mono source gives equal left and right peaks.
  ASSERT_EQ(doc.BuildMix(4, false), MixBuild::Built);
  ASSERT_EQ(doc.blockPeaks().entries(), 14u / 4 + 1);
  EXPECT_EQ(doc.blockPeaks().Left(0), 0);
  EXPECT_EQ(doc.blockPeaks().Left(1), 9000);
  // -32768 stands for a magnitude of 32768, which reads as 100 percent.
  EXPECT_EQ(doc.blockPeaks().Right(2), -32768);
  EXPECT_EQ(doc.blockPeaks().RightPercent(2), 100);
  EXPECT_EQ(doc.blockPeaks().Left(3), 1);
  // Only a peak at an end of the range may be a full-scale sample (the meters' clip lights).
  EXPECT_TRUE(doc.blockPeaks().MayHoldFullScale(2));
  EXPECT_FALSE(doc.blockPeaks().MayHoldFullScale(1));

  // 8-bit: 128 + deviation, with a full-scale deviation of 128 wrapped to byte 0.
  test::DocumentAccess::slot(doc, 0).Clear();
  PutChannel(doc, 0, Pcm{22050, 2, 8, {-128, 3, 10, -20, 0, 0, 127, 0}});
  // The old position 5 would lie past the new four-frame mix, which makes a build return
  // PositionBeyondEnd.
  doc.SetPosition(0);
  ASSERT_EQ(doc.BuildMix(2, false), MixBuild::Built);
  EXPECT_EQ(doc.MixBits(), 8);
  // Left -128 is stored as byte 0 and right 3 as 131.
  EXPECT_EQ(doc.mixBuffer().data()[0], 0);
  EXPECT_EQ(doc.mixBuffer().data()[1], 131);
  // Block 0 left holds -128 and 10, deviation 128, so 128 + 128 wraps to byte 0; right holds 3 and
  // -20, giving 148. Block 1 left peaks at 127 (255), and its right side stays 128 for silence.
  EXPECT_EQ(doc.blockPeaks().Left(0), 0);
  EXPECT_EQ(doc.blockPeaks().LeftPercent(0), 100);
  EXPECT_EQ(doc.blockPeaks().Right(0), 128 + 20);
  EXPECT_EQ(doc.blockPeaks().Left(1), 255);
  EXPECT_EQ(doc.blockPeaks().Right(1), 128);
  EXPECT_EQ(doc.blockPeaks().Left(2), 128);  // the entry after the last block stays silent
  EXPECT_TRUE(doc.blockPeaks().MayHoldFullScale(0));
  EXPECT_TRUE(doc.blockPeaks().MayHoldFullScale(1)) << "255: the sample 255, or 1";
  EXPECT_FALSE(doc.blockPeaks().MayHoldFullScale(2));
}

// With the worker flag set, BuildMix called with true returns Building and changes nothing: the
// same buffer stays and the mix stays stale.
TEST_F(MixDriver, AWorkerBuildInProgressStands) {
  PutChannel(doc, 0, Constant16(44100, 100, 1000));
  ASSERT_EQ(doc.BuildMix(2048, false), MixBuild::Built);
  doc.SetMixStale(true);
  const uint8_t* mix = doc.mixBuffer().data();
  test::DocumentAccess::SetWorkerBusy(doc, true);  // as while a worker runs
  EXPECT_EQ(doc.BuildMix(2048, true), MixBuild::Building);
  EXPECT_EQ(doc.mixBuffer().data(), mix);
  EXPECT_TRUE(doc.mixStale());
  test::DocumentAccess::SetWorkerBusy(doc, false);
}

TEST_F(MixDriver, RunningOutOfMemoryLeavesNoMix) {
  PutChannel(doc, 0, Constant16(44100, 1000, 1));
  // The 1000 mono frames need a 4000-byte stereo 16-bit mix, so failing every allocation above
  // 3999 bytes makes the build fail. The limit goes back to 0 before the checks, so the last
  // BuildMix can allocate, showing the failure left the document able to build again.
  ByteBuffer::SetFailAboveForTesting(3999);
  const MixBuild result = doc.BuildMix(2048, false);
  ByteBuffer::SetFailAboveForTesting(0);
  EXPECT_EQ(result, MixBuild::OutOfMemory);
  EXPECT_FALSE(doc.HasMix());
  EXPECT_FALSE(doc.blockPeaks().has());
  EXPECT_EQ(doc.mixFrames(), 0u);
  ASSERT_EQ(ui.Texts().size(), 1u);
  // Exactly one message is shown: the out-of-memory text with a Stop icon.
  EXPECT_EQ(ui.Texts()[0], msg::kOutOfMemory);
  EXPECT_EQ(ui.messages[0].icon, MessageIcon::Stop);
  EXPECT_EQ(doc.BuildMix(2048, false), MixBuild::Built);
}

TEST_F(MixDriver, APositionBeyondTheNewLengthBuildsNothing) {
  PutChannel(doc, 0, Constant16(44100, 1000, 1));
  ASSERT_EQ(doc.BuildMix(2048, false), MixBuild::Built);
  doc.SetPosition(900);
  doc.SetOffset(0, -20);  // 882 frames shorter: 118 frames
  // Position 900 lies past the 118 frames left, so the build stops with PositionBeyondEnd and
  // drops the old mix.
  EXPECT_EQ(doc.BuildMix(2048, false), MixBuild::PositionBeyondEnd);
  EXPECT_FALSE(doc.HasMix());
  EXPECT_EQ(doc.mixFrames(), 0u);

  // A channel cut away entirely leaves nothing to mix either.
  doc.SetPosition(0);
  doc.SetOffset(0, -1000);
  // -1000 ms cuts all 44100 frames, so the result is Empty, and unlike running out of memory it
  // shows no message.
  EXPECT_EQ(doc.BuildMix(2048, false), MixBuild::Empty);
  EXPECT_FALSE(doc.HasMix());
  EXPECT_TRUE(ui.messages.empty());
}

// One rebuild scenario: whether a mix existed, the marks and position set before it, and the new
// length set through the offset.
struct MarkCase {
  std::string name;
  bool previousMix;
  uint32_t endMarkBefore;  // with a previous mix of 1000 frames
  uint32_t startMark;
  uint32_t position;
  uint32_t newFrames;
  uint32_t expectEnd, expectStart, expectPosition;
};

TEST_F(MixDriver, MarksAfterARebuild) {
  // An end mark of 0, or on the old last frame 999, counts as unset and moves to the new last
  // frame. A set end mark stays unless it lies beyond the new mix. A start mark or position at or
  // past the new end returns to 0.
  const MarkCase cases[] = {
      {"first mix: end of the mix", false, 0, 0, 0, 500, 499, 0, 0},
      {"first mix: an old mark is replaced", false, 300, 0, 0, 500, 499, 0, 0},
      {"unset (0) follows the end", true, 0, 0, 0, 800, 799, 0, 0},
      {"unset (last frame) follows the end", true, 999, 0, 0, 2000, 1999, 0, 0},
      {"a user mark inside the new mix stays", true, 700, 100, 50, 800, 700, 100, 50},
      {"a user mark beyond the new mix moves", true, 900, 0, 0, 800, 799, 0, 0},
      {"a user mark on the new last frame stays", true, 799, 0, 0, 800, 799, 0, 0},
      {"start mark past the end returns to 0", true, 0, 850, 0, 800, 799, 0, 0},
      {"a position at the very end returns to 0", true, 0, 0, 800, 800, 799, 0, 0},
  };
  for (const MarkCase& c : cases) {
    // A fresh document per case, so a first-mix case has no previous mix. At 1000 Hz an offset of
    // newFrames − 1000 ms sets the length directly: −200 gives 800 frames, +1000 gives 2000.
    CVelmoraDoc d(ui);
    PutChannel(d, 0, Constant16(1000, 1000, 7));  // one frame per millisecond
    if (c.previousMix) {
      ASSERT_EQ(d.BuildMix(2048, false), MixBuild::Built) << c.name;
      ASSERT_EQ(d.endMark(), 999u) << c.name;
    }
    d.SetEndMark(c.endMarkBefore);
    d.SetStartMark(c.startMark);
    d.SetPosition(c.position);
    d.SetOffset(0, static_cast<int32_t>(c.newFrames) - 1000);
    ASSERT_EQ(d.BuildMix(2048, false), MixBuild::Built) << c.name;
    ASSERT_EQ(d.mixFrames(), c.newFrames) << c.name;
    EXPECT_EQ(d.endMark(), c.expectEnd) << c.name;
    EXPECT_EQ(d.startMark(), c.expectStart) << c.name;
    EXPECT_EQ(d.position(), c.expectPosition) << c.name;
  }
}

TEST_F(MixDriver, FramesPastAChannelAreSilentWhateverTheRateRatio) {
  // 33075 Hz beside 44100 Hz: the ratio truncates to 1, and a positive offset counts more output
  // frames than channel frames (441 against 330), so the channel starts at its frame 111 and its
  // span runs 111 frames past its last frame. Those frames must be silence, and nothing may be
  // read outside the channel.
  PutChannel(doc, 0, Constant16(44100, 3000, 0));  // silent: sets the rate and the length
  Pcm pcm = Constant16(33075, 1000, 5000);
  pcm.samples[0] = 32767;  // unity gain
  pcm.samples[111] = 111;
  pcm.samples[999] = 999;
  PutChannel(doc, 1, pcm);
  doc.SetOffset(1, 10);
  ASSERT_EQ(doc.BuildMix(2048, false), MixBuild::Built);
  EXPECT_EQ(Sample16(doc, 440, 0), 0);
  // Output frame 441 plays channel frame 111, and frame 1329 = 441 + (999 − 111) plays its last
  // frame; from 1330 on only channel 0's silence remains.
  EXPECT_EQ(Sample16(doc, 441, 0), 111);
  EXPECT_EQ(Sample16(doc, 1329, 0), 999);
  for (uint32_t f = 1330; f < 3000; ++f) {
    ASSERT_EQ(Sample16(doc, f, 0), 0) << f;
    ASSERT_EQ(Sample16(doc, f, 1), 0) << f;
  }
}

TEST_F(MixDriver, FadesOfAChannelAndOfTheWholeMix) {
  // 1000 frames at 1000 Hz, so a fade of n ms lasts n frames; unity gain.
  PutChannel(doc, 0, Pcm{1000, 1, 16, std::vector<int32_t>(1000, 10000)});
  doc.SetFadeIn(0, {FadeCurve::Linear, 10});
  doc.SetFadeOut(0, {FadeCurve::Linear, 10});
  // kWholeMix addresses the fades of the whole mix, applied on top of the channel's own fades, as
  // the table shows for frames 1 and 991.
  doc.SetFadeIn(kWholeMix, {FadeCurve::Convex, 90});
  doc.SetFadeOut(kWholeMix, {FadeCurve::Linear, 100});
  ASSERT_EQ(doc.BuildMix(256, false), MixBuild::Built);
  const std::pair<uint32_t, int32_t> expected[] = {
      {0, 0},        // the whole-mix fade-in starts at frame 0 with sin 0
      {1, 17},       // channel 1000 × 1/10, then × sin 1°
      {5, 435},      // 5000 × sin 5°
      {10, 1736},    // the channel fade is over: 10000 × sin 10°
      {89, 9998},    // 10000 × sin 89°
      {90, 10000},   //
      {900, 10000},  // N − f = 100 is not below 100
      {950, 5000},   // 10000 × 50/100
      {990, 1000},   // channel fade-out not yet (10 left): × 10/100
      {991, 810},    // channel 9000, then × 9/100
      {999, 10},     // channel 1000 × 1/100
  };
  for (const auto& [frame, value] : expected) {
    EXPECT_EQ(Sample16(doc, frame, 0), value) << frame;
    EXPECT_EQ(Sample16(doc, frame, 1), value) << frame;
  }
}

// ---------------------------------------------------------------------------------------------
// The kernel against the per-frame reference

struct RandomMix {
  // The job to mix and the byte buffers its sources point into; data must outlive every use of
  // job.
  MixJob job;
  std::vector<std::vector<uint8_t>> data;
};

// Draws a random job. Rates come from one group, so sources mix equal, integer-ratio and
// non-integer-ratio rates such as 33075 beside 44100. Slot 0 is always filled, and any other slot
// stays empty one time in five. The output rate is the highest source rate, and the width is 16
// bits if any source has 16, as in the driver.
RandomMix MakeRandomMix(std::mt19937& rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  static const std::vector<std::vector<int>> kRateGroups = {{11025, 22050, 44100}, {48000, 96000},
                                                            {33075, 44100},        {96000, 144000},
                                                            {8000, 48000},         {44100}};
  const std::vector<int>& rates = kRateGroups[pick(0, static_cast<int>(kRateGroups.size()) - 1)];
  RandomMix mix;
  mix.data.resize(kMixSources);
  bool any16 = false;
  uint32_t rate = 0;
  for (int i = 0; i < kMixSources; ++i) {
    MixSource& s = mix.job.sources[i];
    if (pick(0, 9) < 2 && i > 0) continue;  // empty slot
    s.rate = static_cast<uint32_t>(rates[pick(0, static_cast<int>(rates.size()) - 1)]);
    s.channels = pick(1, 2);
    s.bits = pick(0, 1) == 1 ? 16 : 8;
    // One source in 21 gets 0 to 3 frames, to reach empty and nearly empty sources; the rest get 1
    // to 2500.
    s.frames = static_cast<uint32_t>(pick(0, 20) == 0 ? pick(0, 3) : pick(1, 2500));
    s.selected = pick(0, 9) < 9;
    s.autoLevel = pick(0, 9) == 0 ? 200 : pick(100, 199);
    s.level = pick(0, 200);
    s.balance = pick(0, 20);
    s.offset = pick(0, 3) == 0 ? 0 : pick(-60, 60);
    // Amplitude 1 fills the bytes with the fixed pattern 00 80; either other amplitude draws
    // random bytes.
    const int amplitude = pick(0, 2) == 0 ? 1 : (pick(0, 1) == 0 ? 256 : 65536);
    const std::size_t bytes = static_cast<std::size_t>(s.frames) * s.channels * (s.bits / 8);
    std::vector<uint8_t>& d = mix.data[i];
    d.resize(bytes);
    for (std::size_t k = 0; k < bytes; ++k) {
      d[k] = static_cast<uint8_t>(amplitude == 1 ? (k % 2 == 0 ? 0 : 0x80) : pick(0, 255));
    }
    s.data = d.data();  // a distinct pointer even for no frames, read never
    if (d.empty()) {
      d.reserve(1);
      s.data = d.data() == nullptr ? reinterpret_cast<const uint8_t*>(&mix) : d.data();
    }
    any16 = any16 || s.bits == 16;
    rate = std::max(rate, s.rate);
  }
  mix.job.rate = rate;
  mix.job.bits = any16 ? 16 : 8;
  for (int i = 0; i < 5; ++i) {
    mix.job.fadeIn[i] = {static_cast<FadeCurve>(pick(0, 3)), pick(0, 2) == 0 ? 0 : pick(1, 40)};
    mix.job.fadeOut[i] = {static_cast<FadeCurve>(pick(0, 3)), pick(0, 2) == 0 ? 0 : pick(1, 40)};
  }
  mix.job.monoPlayback = pick(0, 2) == 0;
  mix.job.frames = static_cast<uint32_t>(MixLength(mix.job.sources, rate));
  // Block sizes include 1 and 7, and random sizes up to 5000 frames that can exceed the whole mix.
  const int blockChoice = pick(0, 4);
  mix.job.blockFrames = blockChoice == 0   ? 1
                        : blockChoice == 1 ? 7
                        : blockChoice == 2 ? 512
                        : blockChoice == 3 ? 2048
                                           : static_cast<uint32_t>(pick(1, 5000));
  // Position is 0 in at least a third of jobs, otherwise any frame of the mix, so wrapped runs are
  // tested.
  mix.job.position = mix.job.frames == 0 || pick(0, 2) == 0
                         ? 0
                         : static_cast<uint32_t>(pick(0, mix.job.frames - 1));
  return mix;
}

// Owns the outputs of one run, sized from the job. PCM is stereo at bits / 4 bytes per frame, so
// 100 16-bit frames take 400 bytes. There are frames / blockFrames + 1 peak entries, a correction
// log and a cursor starting at the job's position. Target hands out pointers into these members,
// and the atomic member makes the type non-copyable, so those pointers stay tied to one object.
struct MixResult {
  std::vector<uint8_t> pcm;
  BlockPeakTable peaks;
  std::vector<MixCorrection> corrections;
  std::atomic<uint32_t> cursor{0};

  explicit MixResult(const MixJob& job) : pcm(static_cast<std::size_t>(job.frames) * job.bits / 4) {
    peaks.Allocate(job.frames / job.blockFrames + 1, job.bits / 8);
    cursor.store(job.position);
  }
  MixTarget Target() {
    MixTarget target;
    target.pcm = pcm.data();
    target.peaks = &peaks;
    target.corrections = &corrections;
    target.cursor = &cursor;
    return target;
  }
};

TEST(MixdownKernel, MatchesTheReferenceOnRandomMixes) {
  // A fixed seed makes the 400 rounds repeatable, and jobs of zero frames are skipped. The kernel
  // must match the reference in every byte of PCM and peaks, in the correction runs and in the
  // final cursor.
  std::mt19937 rng(20240611);
  int mixed = 0;
  int clipped = 0;
  for (int round = 0; round < 400; ++round) {
    const RandomMix mix = MakeRandomMix(rng);
    const MixJob& job = mix.job;
    if (job.frames == 0) continue;
    ++mixed;
    MixResult expected(job);
    test::ReferenceMixdown(job, expected.Target());
    MixResult actual(job);
    MixKernel kernel;
    ASSERT_TRUE(kernel.Prepare(job));
    kernel.Run(actual.Target());
    const std::string where = "round " + std::to_string(round) + ", " + std::to_string(job.frames) +
                              " frames at " + std::to_string(job.rate) + " Hz from " +
                              std::to_string(job.position);
    ASSERT_EQ(actual.pcm, expected.pcm) << where;
    ASSERT_EQ(actual.peaks.ToBytes(), expected.peaks.ToBytes()) << where;
    ASSERT_EQ(Describe(actual.corrections), Describe(expected.corrections)) << where;
    ASSERT_EQ(actual.cursor.load(), expected.cursor.load()) << where;
    if (!expected.corrections.empty()) ++clipped;
  }
  // The random cases must reach the paths that matter.
  EXPECT_GT(mixed, 300);
  EXPECT_GT(clipped, 30);
}

// A streaming caller holds only the frames each piece reads, copied into buffers of exactly that
// size (the job's own pointers lead nowhere), and receives each piece in a buffer of its own.
TEST(MixdownKernel, PiecesThroughSmallWindowsMatchTheWholeRun) {
  std::mt19937 rng(20240917);
  const uint8_t nowhere = 0;
  for (int round = 0; round < 200; ++round) {
    const RandomMix mix = MakeRandomMix(rng);
    const MixJob& job = mix.job;
    if (job.frames == 0) continue;
    MixResult expected(job);
    test::ReferenceMixdown(job, expected.Target());

    // Source pointers are redirected to a single byte, so a kernel reading through the job instead
    // of the windows does not see the real samples and the results differ.
    MixJob blind = job;
    for (MixSource& s : blind.sources) {
      if (s.data != nullptr) s.data = &nowhere;
    }
    MixKernel kernel;
    ASSERT_TRUE(kernel.Prepare(blind));
    MixResult actual(job);
    const std::size_t frameBytes = static_cast<std::size_t>(job.bits) / 4;
    std::array<std::vector<uint8_t>, kMixSources> windows;
    const uint32_t longest = std::uniform_int_distribution<uint32_t>(1, 3000)(rng);
    // Pieces start at the position and wrap at the end. n never crosses the last frame (frames −
    // first) nor exceeds what remains (frames − done). With 100 frames from position 70, a first
    // piece of 30 covers 70–99, and done 30 then gives first 0.
    for (uint32_t done = 0; done < job.frames;) {
      const uint32_t first = (job.position + done) % job.frames;
      const uint32_t n = std::min({std::uniform_int_distribution<uint32_t>(1, longest)(rng),
                                   job.frames - first, job.frames - done});
      for (int i = 0; i < kMixSources; ++i) {
        // SourceFramesOf names the source frames the piece reads. The asserts require that range
        // to lie inside the source, and exactly those bytes are copied into a window whose first
        // frame index is passed along.
        const FrameSpan span = kernel.SourceFramesOf(i, first, n);
        if (span.count == 0) continue;
        const MixSource& s = job.sources[i];
        const std::size_t bytes = static_cast<std::size_t>(s.channels) * (s.bits / 8);
        ASSERT_GE(span.first, 0);
        ASSERT_LE(span.first + span.count, static_cast<int64_t>(s.frames));
        windows[i].assign(s.data + span.first * bytes, s.data + (span.first + span.count) * bytes);
        kernel.SetSourceWindow(i, windows[i].data(), span.first);
      }
      // Each piece gets its own buffer, and pcmFirstFrame tells the kernel that its index 0 is
      // frame first before the piece is copied into place. Peaks and corrections accumulate across
      // pieces through the shared target.
      std::vector<uint8_t> piece(n * frameBytes);
      MixTarget target = actual.Target();
      target.pcm = piece.data();
      target.pcmFirstFrame = first;
      kernel.RunPiece(target, first, n);
      std::copy(piece.begin(), piece.end(), actual.pcm.begin() + first * frameBytes);
      done += n;
    }
    const std::string where =
        "round " + std::to_string(round) + ", pieces up to " + std::to_string(longest) + " frames";
    ASSERT_EQ(actual.pcm, expected.pcm) << where;
    ASSERT_EQ(actual.peaks.ToBytes(), expected.peaks.ToBytes()) << where;
    ASSERT_EQ(Describe(actual.corrections), Describe(expected.corrections)) << where;
  }
}

}  // namespace
}  // namespace velmora

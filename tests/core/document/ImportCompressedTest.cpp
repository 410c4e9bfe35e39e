// The compressed-audio import against a fake decoder: a channel imported from decoded PCM equals
// a WAV load of the same samples, and every refusal shows its chain of messages and leaves the
// slot empty.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "document/FailureMessages.h"
#include "document/StreamingMix.h"
#include "document/VelmoraDoc.h"
#include "seams/AudioDecoder.h"
#include "support/DocumentFixture.h"
#include "support/FakeDecoder.h"
#include "support/FakeUi.h"
#include "support/SameChannel.h"
#include "support/WavFixture.h"

namespace velmora {
namespace {

using test::FakeDecoder;
using test::FakeFile;
using test::FakeUi;
using test::kInvalidData;

// A PCM format, 16 bits unless given otherwise.
PcmFormat Pcm(int channels, int rate, int bits = 16) {
  return PcmFormat{channels, rate, bits};
}

// Sample bytes with a known peak: 16-bit 0x8000 (full scale) or 8-bit 192 (half scale) at one
// frame, a ramp elsewhere.
std::vector<uint8_t> Samples(std::size_t bytes, int bits) {
  // 8-bit bytes climb from 128 and wrap every 32 bytes. For 16 bits the even (low) bytes carry the
  // index and the odd (high) bytes i % 16, which stays at most 15, so no ramp sample nears full
  // scale.
  std::vector<uint8_t> out(bytes);
  for (std::size_t i = 0; i < bytes; ++i) {
    out[i] = static_cast<uint8_t>(bits == 8 ? 128 + (i % 32) : (i % 2 != 0 ? i % 16 : i));
  }
  // Below four bytes the ramp is left as it is.
  if (bytes >= 4) {
    if (bits == 8) {
      out[bytes / 2] = 192;
    } else {
      // The offset is rounded down to even so the 0x00, 0x80 pair forms one little-endian sample,
      // -32768.
      out[bytes / 2 & ~std::size_t{1}] = 0x00;
      out[(bytes / 2 & ~std::size_t{1}) + 1] = 0x80;
    }
  }
  return out;
}

// One import to compare: the format, the frame count, how many frames each decoder block holds,
// and the stray bytes after each block.
struct Equivalence {
  const char* name;
  PcmFormat format;
  std::size_t frames;
  std::size_t framesPerBlock;
  std::size_t strayBytes;  // a partial frame after every block's whole frames; dropped
};

TEST(ImportCompressed, ImportedPcmEqualsAWavLoadOfTheSameSamples) {
  const std::vector<Equivalence> cases = {
      {"8-bit mono", Pcm(1, 11025, 8), 3000, 500, 0},
      {"8-bit stereo with stray bytes", Pcm(2, 22050, 8), 2001, 333, 1},
      {"16-bit mono with stray bytes", Pcm(1, 48000, 16), 4000, 1024, 1},
      // Enough blocks to grow the buffer twice past its first megabyte.
      {"16-bit stereo, long", Pcm(2, 44100, 16), 700000, 2048, 3},
      {"no samples at all", Pcm(2, 44100, 16), 0, 1, 0},
  };
  test::TempDir dir;
  for (const Equivalence& c : cases) {
    SCOPED_TRACE(c.name);
    // Bytes per frame; for example, 2 sides of 16 bits give 4.
    const std::size_t frameBytes = c.format.channels * c.format.bitsPerSample / 8;
    const std::vector<uint8_t> pcm = Samples(c.frames * frameBytes, c.format.bitsPerSample);

    FakeUi ui;
    CVelmoraDoc imported(ui);
    FakeDecoder decoder;
    imported.SetAudioDecoder(&decoder);
    decoder.file.format = c.format;
    // The decoder serves the same bytes in blocks, each followed by its stray bytes.
    decoder.file.blocks = test::SplitIntoBlocks(pcm, c.framesPerBlock * frameBytes, c.strayBytes);
    // The .WMA path goes through the decoder, while the WAV load below takes the same samples from
    // disk.
    ASSERT_TRUE(imported.LoadIntoSlot(0, "/music/Take.WMA"));

    test::WavSpec spec;
    spec.channels = c.format.channels;
    spec.rate = c.format.samplesPerSec;
    spec.bits = c.format.bitsPerSample;
    CVelmoraDoc loaded(ui);
    ASSERT_TRUE(loaded.LoadIntoSlot(0, test::WriteWav(dir, "take.wav", spec, pcm)));

    // Both loads share ui, so neither may have shown anything, and every wait cursor must be gone
    // again.
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.waitDepth, 0);
    test::ExpectSameChannel(imported.slot(0), loaded.slot(0));
    test::ExpectPeaksOfItsSamples(imported.slot(0));
    EXPECT_EQ(imported.slot(0).path, "/music/Take.WMA");
    EXPECT_EQ(imported.MixRate(), loaded.MixRate());
    EXPECT_EQ(imported.MixBits(), loaded.MixBits());
    // The decoder was asked once, for this path, and every stream it opened has been released.
    EXPECT_EQ(decoder.opened, std::vector<std::string>{"/music/Take.WMA"});
    EXPECT_EQ(decoder.streamsAlive, 0);
  }
}

TEST(ImportCompressed, ThirtyTwoBitAudioIsHeldInSixteenBitsWithinOneStep) {
  // 32-bit stereo blocks of a ramp through every fraction of a 16-bit step, each block with a
  // stray byte after its frames.
  constexpr std::size_t kBlockSamples = std::size_t{2} * 500;
  // Each sample steps by 977 * 257 = 251089, which is 3 steps of 65536 plus 54481. The fraction
  // below a 16-bit step therefore changes from sample to sample, starting from -2^30.
  std::vector<int32_t> wide(std::size_t{2} * 3000);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    wide[i] = static_cast<int32_t>(i * 977 * 257) - (1 << 30);
  }
  FakeUi ui;
  CVelmoraDoc doc(ui);
  FakeDecoder decoder;
  doc.SetAudioDecoder(&decoder);
  decoder.file.format = Pcm(2, 96000, 32);
  // 1000 samples are 500 stereo frames, so there are six blocks of 4001 bytes, each ending in a
  // stray 0x7F byte.
  for (std::size_t at = 0; at < wide.size(); at += kBlockSamples) {
    std::vector<uint8_t> block(kBlockSamples * 4 + 1, 0x7F);
    std::memcpy(block.data(), &wide[at], kBlockSamples * 4);
    decoder.file.blocks.push_back(block);
  }
  ASSERT_TRUE(doc.LoadIntoSlot(0, "/music/take.flac"));
  const ChannelSlot& slot = doc.slot(0);
  // Held as 16-bit stereo: 2 samples of 2 bytes make blockAlign 4, and the rate is kept as
  // decoded.
  EXPECT_EQ(slot.header.bitsPerSample, 16);
  EXPECT_EQ(slot.header.blockAlign, 4);
  EXPECT_EQ(slot.header.samplesPerSec, 96000);
  ASSERT_EQ(slot.frames, 3000u);
  std::vector<int16_t> got(wide.size());
  std::memcpy(got.data(), slot.data.data(), got.size() * 2);
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Dithering may move a sample at most one step from the rounded value.
    EXPECT_LE(std::abs(got[i] - std::lround(wide[i] / 65536.0)), 1) << i;
  }
  test::ExpectPeaksOfItsSamples(slot);
}

// Eight lowercase hex digits, zero-padded, the way the decoder messages print codes.
std::string Hex8(uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", code);
  return text;
}

// One refused import: the path, the file the decoder serves, the texts expected, and how the
// decoder is set up.
struct Refusal {
  const char* name;
  std::string path;
  FakeFile file;
  std::vector<std::string> messages;
  std::size_t memoryLimit = 0;  // allocations above this many bytes fail; 0 = none
  bool withDecoder = true;
  bool decoderAsked = true;
  std::vector<std::string> reasons = {};  // the system's, after the messages
  std::string unavailable = {};           // the decoder's plug-in could not be loaded, why
};

// Slot 0 holds a 48000 Hz channel; the import into slot 1 stops at one step. The step's own
// texts come first, then whether opening or reading failed, then the general failure; the slot
// stays empty and the file is closed.
TEST(ImportCompressed, EveryRefusalShowsItsStepsMessagesInOrder) {
  const std::string bad = Hex8(0xBEBBB1B7u);
  // Every refusal while opening ends with these two texts, built around the same code.
  const auto opening = [](const std::string& code) {
    return std::vector<std::string>{"Cannot open reader: hr = 0x" + code + "\n",
                                    "WMSyncReader failed (hr=0x" + code + ").\n"};
  };
  // Every refusal while reading ends with these two texts, built around the same code.
  const auto reading = [](const std::string& code) {
    return std::vector<std::string>{"ReadSamples failed: hr = 0x" + code + "\n",
                                    "WMSyncReader failed (hr=0x" + code + ").\n"};
  };
  // Appends tail to a copy of head, so a step's own texts come first.
  const auto with = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  FakeFile good;
  good.format = Pcm(2, 48000);
  good.blocks = {Samples(400, 16), Samples(400, 16), Samples(400, 16)};
  // Copies the good file and applies one change, so each case differs from it in exactly one way.
  const auto file = [&good](auto change) {
    FakeFile changed = good;
    change(changed);
    return changed;
  };
  const std::string wma = "/music/b.wma";
  // A network path is refused before any decoder call, with one text of its own followed by the
  // opening texts.
  const std::vector<std::string> streamRefused = with(
      {"Wrong input file - streams are not supported : (hr=0x00000000).\n"}, opening("80070057"));

  const std::vector<Refusal> cases = {
      // Refused before the decoder is asked.
      {"network stream", "http://example.invalid/a.wma", good, streamRefused, 0, true, false},
      {"network stream in any case", "HtTpS://example.invalid/b.WMA", good, streamRefused, 0, true,
       false},
      {"file the decoder cannot open", wma, file([](FakeFile& f) { f.openFailure = kInvalidData; }),
       with({"Could not open file (hr=0x" + bad + ").\n"}, opening(bad))},
      {"not a disk file",
       wma,
       file([](FakeFile& f) { f.openFailure = kCodeNotADiskFile; }),
       with({"Could not open file (hr=0x80004005).\n"}, opening("80004005")),
       0,
       true,
       true,
       {wma + ": not a regular file"}},
      // The system's error number, as FFmpeg passes it on.
      {"missing file",
       wma,
       file([](FakeFile& f) { f.openFailure = -ENOENT; }),
       with({"Could not open file (hr=0xfffffffe).\n"}, opening("fffffffe")),
       0,
       true,
       true,
       {wma + ": " + std::generic_category().message(ENOENT)}},
      {"no audio stream", wma, file([](FakeFile& f) { f.format.reset(); }),
       with({"Could not find an audio stream in the specified file (hr=0X8000FFFF)",
             "Could not get audio output (hr=0x8000ffff).\n"},
            opening("8000ffff"))},
      {"first block undecodable", wma, file([](FakeFile& f) { f.failingBlock = 1; }),
       with({"GetNextSample() failed : (hr=0x" + bad + ").\n"}, reading(bad))},
      {"third block undecodable", wma, file([](FakeFile& f) { f.failingBlock = 3; }),
       with({"GetNextSample() failed : (hr=0x" + bad + ").\n"}, reading(bad))},
      {"a format without whole frames", wma, file([](FakeFile& f) { f.format = Pcm(0, 48000); }),
       reading("8000ffff")},
      {"no memory for the samples", wma,
       file([](FakeFile& f) { f.blocks.assign(100, Samples(8192, 16)); }), reading("8007000e"),
       std::size_t{512} * 1024},
      {"more than two channels",
       wma,
       file([](FakeFile& f) { f.format = Pcm(6, 48000); }),
       {msg::kUnsupportedFormat}},
      {"24 bits",
       wma,
       file([](FakeFile& f) { f.format = Pcm(2, 48000, 24); }),
       {msg::kUnsupportedFormat}},
      // A multiple of 48000 whose bytes per second would not fit their field.
      {"a rate above any the program plays",
       wma,
       file([](FakeFile& f) { f.format = Pcm(2, 600000000); }),
       {msg::kUnsupportedFormat}},
      {"a rate below any the program plays",
       wma,
       file([](FakeFile& f) { f.format = Pcm(2, 1); }),
       {msg::kUnsupportedFormat}},
      {"rate clash with the loaded channel",
       wma,
       file([](FakeFile& f) { f.format = Pcm(2, 44100); }),
       {msg::kRateMismatch}},
      {"no decoder in the program", wma, good, {msg::kNoDecoder}, 0, false, false},
      {"the decoder's plug-in missing",
       wma,
       good,
       {msg::kNoDecoder},
       0,
       true,
       true,
       {wma + ": /lib/velmora/velmora-ffmpeg.so: cannot open shared object file"},
       "/lib/velmora/velmora-ffmpeg.so: cannot open shared object file"},
  };
  test::TempDir dir;
  test::WavSpec spec48000;
  spec48000.rate = 48000;
  const std::string loadedWav =
      test::WriteWav(dir, "loaded.wav", spec48000, std::vector<uint8_t>(400, 0));
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    FakeUi ui;
    CVelmoraDoc doc(ui);
    FakeDecoder decoder;
    decoder.file = c.file;
    decoder.unavailable = c.unavailable;
    doc.SetAudioDecoder(c.withDecoder ? &decoder : nullptr);
    // Slot 0 is filled by hand with 400 zero bytes, 100 stereo 16-bit frames at 48000 Hz, so a
    // 44100 Hz file clashes with its rate.
    ChannelSlot& loaded = test::DocumentAccess::slot(doc, 0);
    ASSERT_TRUE(loaded.data.Allocate(400));
    std::memset(loaded.data.data(), 0, 400);
    FillCanonical(loaded.header, loaded.dataChunk, 2, 48000, 16, 100);
    loaded.frames = 100;

    // The allocation limit is set only around the load and reset before the checks. For the memory
    // case, 100 blocks of 8192 bytes need 819200 bytes, past the 524288 allowed.
    ByteBuffer::SetFailAboveForTesting(c.memoryLimit);
    const bool imported = doc.LoadIntoSlot(1, c.path);
    ByteBuffer::SetFailAboveForTesting(0);

    EXPECT_FALSE(imported);
    EXPECT_EQ(ui.Texts(), c.messages);
    EXPECT_EQ(ui.reasons, c.reasons);
    for (const test::ShownMessage& shown : ui.messages) EXPECT_EQ(shown.icon, MessageIcon::Stop);
    const ChannelSlot& slot = doc.slot(1);
    EXPECT_FALSE(slot.HasData());
    EXPECT_EQ(slot.frames, 0u);
    // The refused slot holds no data, no frames, no user and no path, while slot 0 keeps its 100
    // frames.
    EXPECT_EQ(slot.inUse, 0);
    EXPECT_TRUE(slot.path.empty());
    EXPECT_EQ(doc.slot(0).frames, 100u);
    EXPECT_EQ(ui.waitDepth, 0);
    EXPECT_EQ(decoder.streamsAlive, 0);
    // Network paths and a missing decoder never reach the decoder; every other refusal asks it
    // once.
    EXPECT_EQ(decoder.opened.size(), c.decoderAsked ? 1u : 0u);

    // velmora-mix's load, which holds no samples, refuses the file with the same messages.
    if (c.memoryLimit != 0) continue;
    FakeUi mixUi;
    StreamingMix mix(mixUi, c.withDecoder ? &decoder : nullptr);
    // Channel 0 gets a 48000 Hz WAV, so the rate clash holds here too.
    ASSERT_TRUE(mix.LoadChannel(0, loadedWav));
    const Result streamed = mix.LoadChannel(1, c.path);
    ASSERT_FALSE(streamed.ok());
    // The Result's failure goes through ShowFailure to give the same texts and reasons the
    // document showed.
    ShowFailure(mixUi, streamed.failure());
    EXPECT_EQ(mixUi.Texts(), c.messages);
    EXPECT_EQ(mixUi.reasons, c.reasons);
    EXPECT_FALSE(mix.slot(1).inUse);
    EXPECT_EQ(decoder.streamsAlive, 0);
  }
}

}  // namespace
}  // namespace velmora

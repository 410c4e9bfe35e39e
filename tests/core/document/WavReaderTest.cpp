// Reading WAV images: the reason and offset of every refusal, straight from bytes; and loading
// WAV files into channel slots: every check and message, frame counts, levels, titles.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "document/ChannelLoading.h"
#include "document/VelmoraDoc.h"
#include "document/WavReader.h"
#include "io/File.h"
#include "io/LittleEndian.h"
#include "support/FakeUi.h"
#include "support/Fifo.h"
#include "support/WavFixture.h"

namespace velmora {
namespace {

using test::FakeUi;
using test::TempDir;
using test::WavSpec;

// Rate check handed to the readers: any rate other than 44100 makes them refuse the file, and the
// "rate refused" case below shows that refusal as RateMismatch at offset 24, where the rate field
// sits.
bool Only44100(int32_t rate) {
  return rate == 44100;
}

// One malformed image, with the failure kind it must give and the byte offset the reader must
// report for it.
struct ParseCase {
  const char* name;
  std::vector<uint8_t> bytes;
  FailureKind what;
  uint64_t offset;
};

// Truncates a copy, so the source vector is left whole for the other cases. A size past the end
// would pad with zeros instead of cutting.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// Builds a WAV from the default WavSpec after `change` alters it. A captureless lambda converts to
// the function pointer, and the samples are `dataBytes` zero bytes.
std::vector<uint8_t> WavOf(void (*change)(WavSpec&), std::size_t dataBytes = 400) {
  WavSpec spec;
  change(spec);
  return test::MakeWav(spec, std::vector<uint8_t>(dataBytes));
}

// Offsets follow the canonical layout: format tag at 20, channel count at 22, rate at 24, bits at
// 34, fmt size field at 16, and the first chunk after fmt at 36.
TEST(WavReader, EveryRefusalNamesItsCheckAndWhereItLooked) {
  const std::vector<uint8_t> good = test::MakeWav(WavSpec{}, std::vector<uint8_t>(400));
  std::vector<uint8_t> extensibleFloat = WavOf([](WavSpec& s) {
    s.formatTag = kFormatExtensible;
    s.fmtSize = 40;
  });
  // Byte 44 is the first byte of the extensible sub-format GUID: 12 bytes of RIFF header, 8 of fmt
  // chunk header, then 24 bytes of fmt fields before it.
  extensibleFloat[44] = 3;  // sub-format: IEEE float
  std::vector<uint8_t> listPastEnd = WavOf([](WavSpec& s) { s.chunksBeforeData = {"LIST"}; });
  // Bytes 40 and 41 are the low half of the LIST size field; the chunk's header starts at 36. The
  // failure is therefore reported at 36, the header whose claim cannot be met.
  listPastEnd[40] = 0xFF;  // the LIST chunk claims more bytes than follow
  listPastEnd[41] = 0xFF;
  const std::vector<ParseCase> cases = {
      {"empty", {}, FailureKind::TruncatedHeader, 0},
      {"cut in the header", Cut(good, 30), FailureKind::TruncatedHeader, 0},
      {"float", WavOf([](WavSpec& s) { s.formatTag = 3; }), FailureKind::NotPcm, 20},
      {"fmt of 14 bytes", WavOf([](WavSpec& s) { s.fmtSize = 14; }), FailureKind::ShortHeader, 16},
      {"extensible float", extensibleFloat, FailureKind::NotPcm, 44},
      {"extensible cut in its extension", Cut(extensibleFloat, 50), FailureKind::TruncatedHeader,
       36},
      // The fmt chunk is checked whole before its channel count is believed.
      {"fmt past the end",
       Cut(WavOf([](WavSpec& s) {
             // With the fmt chunk claiming 100 bytes and the image cut at 80, the chunk cannot be
             // whole. The six channels, which alone fail at 22 as the next case shows, must not be
             // what gets reported.
             s.fmtSize = 100;
             s.channels = 6;
           }),
           80),
       FailureKind::TruncatedHeader, 36},
      {"six channels", WavOf([](WavSpec& s) { s.channels = 6; }), FailureKind::UnsupportedFormat,
       22},
      {"24 bits", WavOf([](WavSpec& s) { s.bits = 24; }), FailureKind::UnsupportedFormat, 34},
      {"rate refused", WavOf([](WavSpec& s) { s.rate = 48000; }), FailureKind::RateMismatch, 24},
      {"no chunk after fmt", Cut(good, 36), FailureKind::NoDataChunk, 36},
      {"cut chunk header", Cut(good, 40), FailureKind::NoDataChunk, 36},
      {"chunk past the end", listPastEnd, FailureKind::NoDataChunk, 36},
      {"ends after a LIST chunk", Cut(WavOf([](WavSpec& s) { s.chunksBeforeData = {"LIST"}; }), 54),
       FailureKind::NoDataChunk, 54},
  };
  // Every case must fail with exactly its kind and offset, and leave `file` holding no samples.
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    WavFile file;
    const Result got = ReadWavBytes(c.bytes.data(), c.bytes.size(), Only44100, file);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.what(), c.what);
    EXPECT_EQ(got.failure().offset, c.offset);
    EXPECT_FALSE(file.samples.has());
  }
}

// A reader that trusted the declared data size would take about 4 GB. Instead the layout must
// measure what the image really holds.
TEST(WavReader, LayoutFindsTheSamplesAndTrustsOnlyTheBytesThatAreThere) {
  WavSpec padded;
  padded.fmtSize = 18;
  padded.chunksBeforeData = {"LIST", "fact"};
  padded.fillerSize = 11;
  padded.declaredDataSize = 0xFFFFFFF0;
  const std::vector<uint8_t> bytes = test::MakeWav(padded, std::vector<uint8_t>(400, 9));
  MemorySource source(bytes.data(), bytes.size());
  WavLayout layout;
  ASSERT_TRUE(ParseWavLayout(source, Only44100, layout).ok());
  // 36 for the canonical header, 2 for the extra fmt bytes of an 18-byte fmt, two chunks of 8-byte
  // header plus 11 filler bytes each with no pad, then 8 for the data chunk header: 84.
  EXPECT_EQ(layout.dataOffset, 36u + 2 + 2 * (8 + 11) + 8);
  // The declared size is kept as read, but the usable byte count is capped at the 400 bytes that
  // follow.
  EXPECT_EQ(layout.dataBytes, 400u);
  EXPECT_EQ(layout.dataChunk.size, 0xFFFFFFF0u);
  // The stored header is normalised to a 16-byte fmt, whatever size the file declared.
  EXPECT_EQ(layout.header.fmtSize, 16);
}

// The predicate accepts everything, so any refusal here comes from the reader's own range: 1000
// through 768000 pass, and zero, negatives and the rest fail. All refusals point at the rate field
// at 24 and are UnsupportedFormat, not RateMismatch.
TEST(WavReader, OnlyRatesTheProgramCanPlayAreTaken) {
  const auto anyRate = [](int32_t) { return true; };
  struct Case {
    int32_t rate;
    bool taken;
  };
  // Mono 8-bit, so that even the largest rate writes a valid header.
  const std::vector<Case> cases = {
      {1, false},      {999, false},       {1000, true}, {44100, true},   {768000, true},
      {768001, false}, {536870912, false}, {0, false},   {-44100, false}, {INT32_MAX, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    WavSpec spec;
    spec.channels = 1;
    spec.bits = 8;
    spec.rate = c.rate;
    const std::vector<uint8_t> bytes = test::MakeWav(spec, std::vector<uint8_t>(400, 128));
    WavFile file;
    const Result got = ReadWavBytes(bytes.data(), bytes.size(), anyRate, file);
    if (c.taken) {
      EXPECT_TRUE(got.ok());
    } else {
      ASSERT_EQ(got.what(), FailureKind::UnsupportedFormat);
      EXPECT_EQ(got.failure().offset, 24u);
    }
  }
}

// Puts a zero pad byte after each of the first `count` chunks behind the fmt chunk, all of
// `size` bytes, as RIFF asks of a chunk of odd size.
std::vector<uint8_t> PadChunks(std::vector<uint8_t> bytes, int count, uint32_t size) {
  // `at` starts where the chunks after the fmt chunk begin. Each step jumps over one chunk's
  // header and filler, then inserts the pad byte, which shifts every later byte up by one.
  std::size_t at = RiffHeader::kBytes;
  for (int i = 0; i < count; ++i) {
    at += ChunkHeader::kBytes + size;
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), 0);
    at += 1;
  }
  // The RIFF size at offset 4 counts everything after its own 8 bytes. It is rewritten because
  // each inserted pad byte made the file longer.
  le::Put32(&bytes[4], static_cast<uint32_t>(bytes.size() - 8));
  return bytes;
}

// An odd chunk of 11 bytes puts the data chunk at 64 when padded and at 63 when not. The reader
// must land on the data chunk either way and still see the full 400 sample bytes.
TEST(WavReader, ChunksOfOddSizeAreReadWithOrWithoutTheirPadByte) {
  const auto withChunks = [](std::vector<std::string> ids, uint32_t size) {
    WavSpec spec;
    spec.chunksBeforeData = std::move(ids);
    spec.fillerSize = size;
    return test::MakeWav(spec, std::vector<uint8_t>(400, 7));
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint64_t dataOffset;
  };
  const std::vector<Case> cases = {
      {"odd LIST, padded", PadChunks(withChunks({"LIST"}, 11), 1, 11), 36 + 8 + 12 + 8},
      {"odd LIST, unpadded", withChunks({"LIST"}, 11), 36 + 8 + 11 + 8},
      {"two odd chunks, padded", PadChunks(withChunks({"LIST", "fact"}, 3), 2, 3),
       36 + 2 * (8 + 4) + 8},
      {"two odd chunks, unpadded", withChunks({"LIST", "fact"}, 3), 36 + 2 * (8 + 3) + 8},
      {"even chunk", withChunks({"LIST"}, 10), 36 + 8 + 10 + 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource source(c.bytes.data(), c.bytes.size());
    WavLayout layout;
    ASSERT_TRUE(ParseWavLayout(source, Only44100, layout).ok());
    EXPECT_EQ(layout.dataOffset, c.dataOffset);
    EXPECT_EQ(layout.dataBytes, 400u);
  }
}

// Memory that counts how often it is read.
class CountingSource : public ByteSource {
 public:
  // Wraps a MemorySource over the vector's storage, so the vector must outlive this source.
  // `reads` goes up once per ReadAt call.
  explicit CountingSource(const std::vector<uint8_t>& bytes) : bytes_(bytes.data(), bytes.size()) {}
  uint64_t Size() const override { return bytes_.Size(); }
  std::size_t ReadAt(void* dest, std::size_t size, uint64_t offset) override {
    ++reads;
    return bytes_.ReadAt(dest, size, offset);
  }
  int reads = 0;

 private:
  MemorySource bytes_;
};

// 100000 empty chunks of 8 header bytes each come to 800000 bytes. Fewer than 100 reads proves the
// headers are scanned in large blocks rather than fetched one by one.
TEST(WavReader, ManyEmptyChunksCostAFewReadsNotOneEach) {
  WavSpec spec;
  spec.chunksBeforeData.assign(100000, "junk");
  spec.fillerSize = 0;
  const std::vector<uint8_t> bytes = test::MakeWav(spec, std::vector<uint8_t>(400, 3));
  CountingSource source(bytes);
  WavFile file;
  ASSERT_TRUE(ReadWav(source, Only44100, file).ok());
  // 400 bytes of 16-bit stereo at 4 bytes per frame make 100 frames.
  EXPECT_EQ(file.frames, 100u);
  // 800 kB of chunk headers.
  EXPECT_LT(source.reads, 100);
}

// Bytes that claim to be longer than they are, as a file cut short while it is read. The bytes
// must outlive the source.
class ShrinkingSource : public ByteSource {
 public:
  // Reports 100 bytes more than it holds, so any read reaching past the held bytes comes back
  // short.
  explicit ShrinkingSource(const std::vector<uint8_t>& bytes)
      : bytes_(bytes.data(), bytes.size()) {}
  uint64_t Size() const override { return bytes_.Size() + 100; }
  std::size_t ReadAt(void* dest, std::size_t size, uint64_t offset) override {
    return bytes_.ReadAt(dest, size, offset);
  }

 private:
  MemorySource bytes_;
};

TEST(WavReader, SamplesThatCannotBeReadOrHeldAreRefused) {
  const std::vector<uint8_t> bytes = test::MakeWav(WavSpec{}, std::vector<uint8_t>(400));
  WavFile file;
  // Only 300 of the 444 bytes exist, yet the size claims 400. The reader accepts the header, then
  // fails while reading the samples.
  const std::vector<uint8_t> cut = Cut(bytes, 300);
  ShrinkingSource shrinking(cut);
  EXPECT_EQ(ReadWav(shrinking, Only44100, file).what(), FailureKind::ReadFailed);
  EXPECT_FALSE(file.samples.has());

  // Any allocation above 100 bytes fails, so the 400-byte sample buffer cannot be had. The limit
  // is lifted right after, and 0 means no limit.
  ByteBuffer::SetFailAboveForTesting(100);
  const Result noMemory = ReadWavBytes(bytes.data(), bytes.size(), Only44100, file);
  ByteBuffer::SetFailAboveForTesting(0);
  ASSERT_EQ(noMemory.what(), FailureKind::OutOfMemory);
  // The out-of-memory failure points at 44, where the samples begin.
  EXPECT_EQ(noMemory.failure().offset, 44u);

  // An open failure carries the path, the errno, and the system's text for that errno.
  const Result missing = ReadWavFile("/nonexistent/take.wav", Only44100, file);
  ASSERT_EQ(missing.what(), FailureKind::CannotOpen);
  EXPECT_EQ(missing.failure().where, "/nonexistent/take.wav");
  EXPECT_EQ(missing.failure().systemCode, ENOENT);
  EXPECT_EQ(missing.failure().reason, std::generic_category().message(ENOENT));
}

// Each test starts from a new document. The destructor lifts any allocation limit, even when an
// assertion ended the test early, so the limit never reaches later tests.
class LoadTest : public ::testing::Test {
 protected:
  LoadTest() { doc.OnNewDocument(); }
  ~LoadTest() override { ByteBuffer::SetFailAboveForTesting(0); }

  // Opens `path` through the Open command into the next free slot.
  void Open(const std::string& path) {
    // Queues the answer the fake open dialog will give, then runs the real Open command.
    ui.openChoices.push_back(path);
    doc.OpenFileCommand();
  }

  // `ui` is declared before `doc`, so it already exists when `doc` is built from it and is
  // destroyed after `doc`.
  FakeUi ui;
  CVelmoraDoc doc{ui};
  TempDir dir;
};

std::vector<uint8_t> Bytes(std::size_t count, uint8_t value = 0) {
  return std::vector<uint8_t>(count, value);
}

struct RefusedCase {
  const char* name;
  WavSpec spec;
  const char* message;
};

TEST_F(LoadTest, RefusedFilesLeaveTheSlotEmptyWithTheirMessage) {
  WavSpec float32;
  float32.formatTag = 3;
  float32.bits = 32;
  WavSpec shortFmt;
  shortFmt.fmtSize = 14;
  WavSpec sixChannels;
  sixChannels.channels = 6;
  WavSpec bits24;
  bits24.bits = 24;
  WavSpec bits12;
  bits12.bits = 12;
  WavSpec oneHertz;
  // A rate of 1 is below the reader's floor, so it is refused as an unsupported format, not as a
  // rate mismatch.
  oneHertz.rate = 1;
  const std::vector<RefusedCase> cases = {
      {"one-hertz.wav", oneHertz, msg::kUnsupportedFormat},
      {"float.wav", float32, msg::kNotPcm},
      {"short.wav", shortFmt, msg::kShortHeader},
      {"six.wav", sixChannels, msg::kUnsupportedFormat},
      {"b24.wav", bits24, msg::kUnsupportedFormat},
      {"b12.wav", bits12, msg::kUnsupportedFormat},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Messages are cleared per case so that each case's single expected message is checked alone.
    ui.messages.clear();
    Open(test::WriteWav(dir, c.name, c.spec, Bytes(48)));
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{c.message});
    EXPECT_FALSE(doc.slot(0).HasData());
    EXPECT_TRUE(doc.slot(0).path.empty());
    // Any wait indicator raised during the load must be taken down again, even when the file is
    // refused.
    EXPECT_EQ(ui.waitDepth, 0);
  }
}

// True only for well-formed RIFF images the built-in reader cannot take: 24 or 32 bits, true
// float, or chunks placed before fmt. False for what the built-in reader handles and for anything
// malformed or not RIFF.
TEST(WavReader, OnlySoundFilesOfAnotherLayoutAreLeftToTheDecoder) {
  const auto of = [](void (*change)(WavSpec&), std::size_t dataBytes = 48) {
    return WavOf(change, dataBytes);
  };
  std::vector<uint8_t> notRiff = of([](WavSpec& s) { s.bits = 24; });
  // Spoils the "RIFF" tag, so even a 24-bit image no longer counts as one for the decoder.
  notRiff[0] = 'X';
  std::vector<uint8_t> junkPastEnd = of([](WavSpec& s) { s.chunksBeforeFmt = {"JUNK"}; });
  // Byte 16 is the low byte of the JUNK size field: 12 bytes of RIFF header plus the 4-byte chunk
  // id.
  junkPastEnd[16] = 0xFF;  // the JUNK chunk claims more bytes than follow
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool decoder;
  };
  const std::vector<Case> cases = {
      {"16-bit PCM", of([](WavSpec&) {}), false},
      {"8-bit mono", of([](WavSpec& s) { s.bits = 8, s.channels = 1; }), false},
      {"16-bit extensible", of([](WavSpec& s) {
         // The comma operator lets one lambda body set all three fields.
         s.formatTag = kFormatExtensible, s.fmtSize = 40, s.subFormat = kFormatPcm;
       }),
       false},
      {"24 bits", of([](WavSpec& s) { s.bits = 24; }), true},
      {"32 bits", of([](WavSpec& s) { s.bits = 32; }), true},
      {"24 bits, six channels", of([](WavSpec& s) { s.bits = 24, s.channels = 6; }), true},
      {"float", of([](WavSpec& s) { s.bits = 32, s.formatTag = 3; }), true},
      {"float claiming 16 bits", of([](WavSpec& s) { s.formatTag = 3; }), false},
      {"extensible float", of([](WavSpec& s) {
         s.bits = 32, s.formatTag = kFormatExtensible, s.fmtSize = 40, s.subFormat = 3;
       }),
       true},
      {"mu-law", of([](WavSpec& s) { s.bits = 8, s.formatTag = 7; }), false},
      {"JUNK first, 16 bits", of([](WavSpec& s) { s.chunksBeforeFmt = {"JUNK"}; }), true},
      {"bext and JUNK first, 8 bits", of([](WavSpec& s) {
         s.bits = 8, s.chunksBeforeFmt = {"bext", "JUNK"};
       }),
       true},
      {"JUNK first, past the end", junkPastEnd, false},
      {"24 bits without a data chunk", Cut(of([](WavSpec& s) { s.bits = 24; }), 36), false},
      {"24 bits, not RIFF", notRiff, false},
      {"empty", {}, false},
  };
  for (const Case& c : cases) {
    MemorySource source(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(IsWavForDecoder(source), c.decoder) << c.name;
  }
}

TEST_F(LoadTest, NameDecidesTheReaderWhateverItsCase) {
  const std::vector<uint8_t> wav = test::MakeWav(WavSpec{}, Bytes(40));
  struct Case {
    const char* name;
    bool loads;
  };
  const std::vector<Case> cases = {
      {"a.Wav", true}, {"b.WAV", true}, {"c.wav", true}, {"d.wave", false}, {"e.mp3.txt", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc.OnNewDocument();
    ui.messages.clear();
    ui.reasons.clear();
    test::WriteBytes(dir.File(c.name), wav);
    Open(dir.File(c.name));
    EXPECT_EQ(doc.slot(0).HasData(), c.loads);
    if (!c.loads) {
      EXPECT_EQ(ui.Texts(), std::vector<std::string>{msg::kWrongType});
      // The file and why, for the title of the box or the line after the message.
      ASSERT_EQ(ui.reasons.size(), 1u);
      // `rfind(prefix, 0) == 0` is a starts-with test. The reason must begin with the path
      // followed by ": ".
      EXPECT_EQ(ui.reasons[0].rfind(dir.File(c.name) + ": ", 0), 0u);
    }
  }
}

// The kind comes from the last extension of the file name alone. ".flac.txt", a bare "flac", and
// an extension on a directory all count as Other.
TEST(ChannelFileKind, EveryNameTheOpenFilterOffersGoesToAReader) {
  struct Case {
    const char* name;
    ChannelFileKind kind;
  };
  const std::vector<Case> cases = {
      {"/a/take.wav", ChannelFileKind::Wav},         {"/a/song.Flac", ChannelFileKind::Compressed},
      {"/a/SONG.OPUS", ChannelFileKind::Compressed}, {"/a/x.aifc", ChannelFileKind::Compressed},
      {"/a/x.m4a", ChannelFileKind::Compressed},     {"/a/x.flac.txt", ChannelFileKind::Other},
      {"/a/flac", ChannelFileKind::Other},           {"/a.mp3/notes", ChannelFileKind::Other},
      {"/a/x.mp4", ChannelFileKind::Other},
  };
  for (const Case& c : cases) EXPECT_EQ(KindOfChannelFile(c.name), c.kind) << c.name;
  // Each pattern after the label, "*.wav;*.flac;...".
  const std::string filter = kOpenFilter;
  // The filter is label, '|', then the patterns. This keeps the text between the first and second
  // '|'.
  std::string patterns = filter.substr(filter.find('|') + 1);
  patterns = patterns.substr(0, patterns.find('|'));
  std::size_t count = 0;
  // Splits the pattern list on ';'. `end` is capped at the string's length for the last pattern,
  // and `count` goes up in the loop header once per pattern read.
  for (std::size_t at = 0; at < patterns.size(); ++count) {
    const std::size_t end = std::min(patterns.find(';', at), patterns.size());
    const std::string pattern = patterns.substr(at, end - at);
    // `substr(1)` drops the leading '*', leaving ".ext" to append to a file name.
    EXPECT_NE(KindOfChannelFile("/a/x" + pattern.substr(1)), ChannelFileKind::Other) << pattern;
    at = end + 1;
  }
  EXPECT_EQ(count, 12u);
}

TEST_F(LoadTest, CompressedFileWithoutDecoderIsRefusedForWantOfIt) {
  test::WriteBytes(dir.File("song.WMA"), Bytes(100, 7));
  Open(dir.File("song.WMA"));
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{msg::kNoDecoder});
  EXPECT_FALSE(doc.slot(0).HasData());
}

TEST_F(LoadTest, FramesAndHeaderOfAcceptedLayouts) {
  WavSpec stereo16;
  WavSpec mono8;
  mono8.channels = 1;
  mono8.bits = 8;
  WavSpec fmt18;
  fmt18.fmtSize = 18;
  WavSpec listChunk;
  listChunk.chunksBeforeData = {"LIST", "fact"};
  WavSpec oddChunk;
  oddChunk.chunksBeforeData = {"junk"};
  oddChunk.fillerSize = 11;  // an odd chunk is skipped by its size, without a pad byte
  WavSpec extensible;
  extensible.formatTag = kFormatExtensible;
  extensible.fmtSize = 40;
  struct Case {
    const char* name;
    WavSpec spec;
    std::size_t bytes;
    uint32_t frames;
  };
  const std::vector<Case> cases = {
      {"stereo16.wav", stereo16, 400, 100}, {"mono8.wav", mono8, 400, 400},
      {"fmt18.wav", fmt18, 400, 100},       {"list.wav", listChunk, 400, 100},
      {"odd.wav", oddChunk, 400, 100},      {"partial.wav", stereo16, 402, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc.OnNewDocument();
    ui.messages.clear();
    // 8-bit samples are unsigned with silence at 128, so they are filled with 128. 16-bit silence
    // is 0.
    Open(test::WriteWav(dir, c.name, c.spec, Bytes(c.bytes, c.spec.bits == 8 ? 128 : 0)));
    // On failure the assertion prints the first message. `messages[0]` is only read when the list
    // is not empty.
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0].text;
    const ChannelSlot& slot = doc.slot(0);
    ASSERT_TRUE(slot.HasData());
    EXPECT_EQ(slot.frames, c.frames);
    // The "partial" case keeps all 402 bytes, but the 2 bytes past the last whole frame add no
    // frame: 402 / 4 rounds down to 100.
    EXPECT_EQ(slot.data.size(), c.bytes);
    EXPECT_EQ(slot.header.fmtSize, 16);
    EXPECT_EQ(slot.header.formatTag, kFormatPcm);
    EXPECT_EQ(slot.header.channels, c.spec.channels);
    EXPECT_EQ(slot.header.bitsPerSample, c.spec.bits);
    EXPECT_TRUE(slot.dataChunk.Is("data"));
  }
  // The extensible layout needs its PCM sub-format GUID after the 22-byte extension header.
  std::vector<uint8_t> ext = test::MakeWav(extensible, Bytes(400));
  const uint8_t pcmGuid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  // The GUID goes at 20 + 24, the same sub-format position checked in the parse test.
  std::copy(std::begin(pcmGuid), std::end(pcmGuid), ext.begin() + 20 + 24);
  test::WriteBytes(dir.File("ext.wav"), ext);
  doc.OnNewDocument();
  Open(dir.File("ext.wav"));
  ASSERT_TRUE(doc.slot(0).HasData());
  EXPECT_EQ(doc.slot(0).header.formatTag, kFormatPcm);
  EXPECT_EQ(doc.slot(0).header.fmtSize, 16);
  // Any other sub-format is not PCM.
  ext[20 + 24] = 3;
  test::WriteBytes(dir.File("extfloat.wav"), ext);
  doc.OnNewDocument();
  ui.messages.clear();
  Open(dir.File("extfloat.wav"));
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{msg::kNotPcm});
}

TEST_F(LoadTest, BrokenFilesAreReadFailuresAndAllocateOnlyWhatTheFileHolds) {
  const std::vector<uint8_t> good = test::MakeWav(WavSpec{}, Bytes(400));
  WavSpec hugeDeclared;
  hugeDeclared.declaredDataSize = 0xFFFFFFF0;
  WavSpec runaway;
  runaway.chunksBeforeData = {"LIST"};
  runaway.fillerSize = 10;
  std::vector<uint8_t> chunkPastEnd = test::MakeWav(runaway, Bytes(8));
  chunkPastEnd[40] = 0xFF;  // the LIST chunk now claims more bytes than follow
  chunkPastEnd[41] = 0xFF;

  // Only the data that is really there may be allocated.
  ByteBuffer::SetFailAboveForTesting(1 << 20);
  test::WriteBytes(dir.File("huge.wav"), test::MakeWav(hugeDeclared, Bytes(400)));
  Open(dir.File("huge.wav"));
  ASSERT_TRUE(ui.messages.empty());
  EXPECT_EQ(doc.slot(0).frames, 100u);
  // The slot's data chunk size records the 400 bytes read, unlike the parsed layout, which keeps
  // the declared size.
  EXPECT_EQ(doc.slot(0).dataChunk.size, 400u);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"empty.wav", {}},
      {"header-only.wav", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
      {"no-data.wav", std::vector<uint8_t>(good.begin(), good.begin() + 36)},
      {"cut-chunk.wav", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
      {"chunk-past-end.wav", chunkPastEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc.OnNewDocument();
    ui.messages.clear();
    test::WriteBytes(dir.File(c.name), c.bytes);
    Open(dir.File(c.name));
    // Header, data-chunk and chunk-size faults that the parser names apart are all reported to the
    // user as one read failure.
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{msg::kReadFailed});
    EXPECT_FALSE(doc.slot(0).HasData());
  }
  doc.OnNewDocument();
  ui.messages.clear();
  Open(dir.File("does-not-exist.wav"));
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{msg::kReadFailed});
}

TEST_F(LoadTest, WhatCannotBeOpenedIsRefusedAtOnceAndTheSystemSaysWhy) {
  namespace fs = std::filesystem;
  fs::create_directory(dir.File("folder.wav"));
  // The pipe gets a .wav name so that the extension check lets it reach the open itself.
  const test::Fifo fifo(dir.File("pipe.wav"));
  struct Case {
    std::string path;
    std::error_code reason;
  };
  std::vector<Case> cases = {
      {dir.File("missing.wav"), std::make_error_code(std::errc::no_such_file_or_directory)},
      {dir.File("folder.wav"), std::make_error_code(std::errc::is_a_directory)},
  };
#ifndef _WIN32
  // Link loops, named pipes and an owner's permissions, as POSIX systems have them.
  fs::create_symlink(dir.File("b.wav"), dir.File("a.wav"));
  fs::create_symlink(dir.File("a.wav"), dir.File("b.wav"));
  ASSERT_TRUE(fifo.made());
  const std::string secret = test::WriteWav(dir, "secret.wav", WavSpec{}, Bytes(400));
  fs::permissions(secret, fs::perms::none);
  cases.push_back(
      {dir.File("a.wav"), std::make_error_code(std::errc::too_many_symbolic_link_levels)});
  cases.push_back({fifo.path(), NotARegularFileError()});
  // Root reads whatever the permissions say.
  if (::geteuid() != 0) {
    cases.push_back({secret, std::make_error_code(std::errc::permission_denied)});
  }
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    doc.OnNewDocument();
    ui.messages.clear();
    ui.reasons.clear();
    // The open runs through the fifo helper, so that opening the pipe cannot leave the case
    // waiting.
    fifo.ReturnsWithoutWaiting([&] {
      Open(c.path);
      return 0;
    });
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{msg::kReadFailed});
    // The user is given the path and the system's own text for the error, and nothing else.
    EXPECT_EQ(ui.reasons, std::vector<std::string>{c.path + ": " + c.reason.message()});
    EXPECT_FALSE(doc.slot(0).HasData());
  }
}

TEST_F(LoadTest, LargeFilesArriveWholeFromTwoReadWorkers) {
  // Large sample blocks are read as two halves on two threads (also run under ThreadSanitizer);
  // every byte must land where it belongs.
  std::vector<uint8_t> data(std::size_t{12} << 20);
  // A fixed seed gives the same pseudo-random bytes on every run. Swapped or shifted halves would
  // show up, where uniform bytes would hide them.
  uint32_t state = 12345;
  for (uint8_t& b : data) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(state >> 24);
  }
  WavSpec longer;
  // The header claims 1000 bytes more than the file holds. The load must still succeed with
  // exactly the bytes on disk.
  longer.declaredDataSize = static_cast<int64_t>(data.size()) + 1000;  // cut short on disk
  Open(test::WriteWav(dir, "large.wav", longer, data));
  ASSERT_TRUE(ui.messages.empty());
  const ChannelSlot& slot = doc.slot(0);
  ASSERT_EQ(slot.data.size(), data.size());
  EXPECT_TRUE(std::equal(data.begin(), data.end(), slot.data.data()));
  EXPECT_EQ(slot.frames, data.size() / 4);
}

TEST_F(LoadTest, AllocationFailureIsReportedAndTheSlotStaysEmpty) {
  // The 400 sample bytes exceed the 100-byte ceiling, so the sample buffer cannot be allocated.
  ByteBuffer::SetFailAboveForTesting(100);
  Open(test::WriteWav(dir, "big.wav", WavSpec{}, Bytes(400)));
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{msg::kOutOfMemory});
  EXPECT_FALSE(doc.slot(0).HasData());
  EXPECT_EQ(ui.waitDepth, 0);
}

TEST_F(LoadTest, PathsOfAnyLengthAndCharactersLoad) {
  std::string deep = dir.path();
  for (int i = 0; i < 6; ++i) {
    // Each level adds a multibyte UTF-8 name and 40 more characters. `u8path` makes the filesystem
    // read the string as UTF-8.
    deep += "/録音 フォルダ " + std::string(40, 'x');
    std::filesystem::create_directory(std::filesystem::u8path(deep));
  }
  const std::string path = deep + "/ギター テイク 1.wav";
  ASSERT_GT(path.size(), 300u);
  test::WriteBytes(path, test::MakeWav(WavSpec{}, Bytes(400)));
  Open(path);
  ASSERT_TRUE(doc.slot(0).HasData());
  EXPECT_EQ(doc.slot(0).path, path);
  // The document takes the file's path but keeps the untitled title.
  EXPECT_EQ(doc.GetPathName(), path);
  EXPECT_EQ(doc.GetTitle(), msg::kUntitled);
}

TEST_F(LoadTest, LevelFollowsThePeak) {
  WavSpec mono8;
  mono8.channels = 1;
  mono8.bits = 8;
  struct Case {
    const char* name;
    WavSpec spec;
    std::vector<uint8_t> data;
    int32_t level;
  };
  // 8-bit samples are measured from 128. Sample 0 is a full swing of 128 and gives 100, and 192
  // swings 64 and gives 150, matching the 16-bit full and half cases. Silence gives the top value,
  // 200.
  const std::vector<Case> cases = {
      {"half.wav", WavSpec{}, test::Pcm16({0, 16384, -100, 5}), 150},
      {"silent.wav", WavSpec{}, test::Pcm16({0, 0, 0, 0}), 200},
      {"full-negative.wav", WavSpec{}, test::Pcm16({-32768, 0}), 100},
      {"full-positive.wav", WavSpec{}, test::Pcm16({32767, 0}), 101},  // 199 / 2 rounds down
      {"eight-bit-low.wav", mono8, {128, 0, 130}, 100},
      {"eight-bit-half.wav", mono8, {128, 192, 100}, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc.OnNewDocument();
    Open(test::WriteWav(dir, c.name, c.spec, c.data));
    const ChannelSlot& slot = doc.slot(0);
    ASSERT_TRUE(slot.HasData());
    EXPECT_EQ(slot.autoLevel, c.level);
    EXPECT_EQ(slot.level, c.level);
    // A loaded channel starts centred at balance 10, with no offset, in use and selected.
    EXPECT_EQ(slot.balance, 10);
    EXPECT_EQ(slot.offset, 0);
    EXPECT_TRUE(slot.inUse);
    EXPECT_TRUE(slot.selected);
  }
}

TEST_F(LoadTest, LoadResetsTransportAndMarksAndStalesTheMix) {
  doc.SetStartMark(10);
  doc.SetEndMark(20);
  doc.SetPosition(15);
  doc.SetPaused(true);
  doc.SetTransportState(TransportState::Playing);
  Open(test::WriteWav(dir, "a.wav", WavSpec{}, Bytes(400)));
  EXPECT_EQ(doc.startMark(), 0u);
  EXPECT_EQ(doc.endMark(), 0u);
  EXPECT_EQ(doc.position(), 0u);
  EXPECT_FALSE(doc.paused());
  EXPECT_EQ(doc.transportState(), TransportState::Stopped);
  EXPECT_TRUE(doc.mixStale());
  // The output header takes the loaded file's format, here the default 44100 Hz, 16-bit stereo.
  EXPECT_EQ(doc.outHeader().riff.samplesPerSec, 44100);
  EXPECT_EQ(doc.outHeader().riff.bitsPerSample, 16);
  EXPECT_EQ(doc.outHeader().riff.channels, 2);
}

TEST_F(LoadTest, RateRuleAcrossChannels) {
  Open(test::WriteWav(dir, "a.wav", WavSpec{}, Bytes(400)));
  WavSpec rate48;
  rate48.rate = 48000;
  // Once a 44100 Hz channel is loaded, a 48000 Hz file is refused and leaves no trace in the slot,
  // while 22050 Hz is taken into that same slot.
  Open(test::WriteWav(dir, "b.wav", rate48, Bytes(400)));
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{msg::kRateMismatch});
  EXPECT_FALSE(doc.slot(1).HasData());
  EXPECT_TRUE(doc.slot(1).path.empty());
  WavSpec rate22;
  rate22.rate = 22050;
  Open(test::WriteWav(dir, "c.wav", rate22, Bytes(400)));
  EXPECT_TRUE(doc.slot(1).HasData());
}

TEST_F(LoadTest, ModifiedFlagTitleAndTheFifthFile) {
  const std::string path = test::WriteWav(dir, "take.wav", WavSpec{}, Bytes(400));
  Open(path);
  EXPECT_FALSE(doc.IsModified()) << "the first file of a clean document leaves it clean";
  EXPECT_EQ(doc.GetTitle(), msg::kUntitled);
  EXPECT_EQ(doc.GetPathName(), path);
  // A second file, even the same one, makes the document modified.
  Open(path);
  EXPECT_TRUE(doc.IsModified());
  Open(path);
  Open(path);
  // Four opens fill every slot.
  for (const ChannelSlot& slot : doc.slots()) EXPECT_TRUE(slot.HasData());
  ASSERT_TRUE(ui.messages.empty());
  Open(path);
  // With every slot full, the open dialog still appears and the refusal only follows the choice.
  EXPECT_EQ(ui.openRequests.size(), 5u) << "the dialog still shows";
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{msg::kNoEmptySlot});
  EXPECT_EQ(ui.openRequests[0].filter, kOpenFilter);
  EXPECT_TRUE(ui.openRequests[0].mustExist);
}

TEST_F(LoadTest, FailedLoadIntoTheSecondSlotStillMarksModified) {
  Open(test::WriteWav(dir, "a.wav", WavSpec{}, Bytes(400)));
  ASSERT_FALSE(doc.IsModified());
  // Only the first load into a clean document leaves it unmodified. A failed load into the next
  // slot still marks it modified.
  Open(dir.File("missing.wav"));
  EXPECT_TRUE(doc.IsModified());
  EXPECT_TRUE(doc.slot(1).path.empty());
}

TEST_F(LoadTest, CancelledDialogChangesNothing) {
  // No answer is queued, so the fake dialog reports a cancel.
  doc.OpenFileCommand();
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_FALSE(doc.HasAnyChannel());
  EXPECT_FALSE(doc.IsModified());
}

}  // namespace
}  // namespace velmora

// Loading every format FFmpeg decodes through the document with the FFmpeg decoder, from files
// made here with Debian's ffmpeg and sox: lossless 16-bit files give the very samples of the same
// WAV, lossy ones FFmpeg's own decode from its first sample, more than 16 bits come within one
// step of the rounded value, and what the program cannot hold is refused with its message.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "MediaFiles.h"
#include "document/VelmoraDoc.h"
#include "document/WavReader.h"
#include "io/LittleEndian.h"
#include "media/FfmpegAudioDecoder.h"
#include "support/FakeUi.h"
#include "support/WavFixture.h"

extern "C" {
#include <libavutil/error.h>
}

namespace velmora {
namespace {

using test::FakeUi;

// Loads files of many formats through a CVelmoraDoc that uses the FFmpeg decoder, and checks what
// lands in its slots. Each test writes a WAV of known tones, turns it into other formats by
// running the ffmpeg or sox command line, loads the results into slots and compares samples,
// header fields and the texts collected by FakeUi. The FormatImport fixture owns the temporary
// directory and a single decoder. NewDocument attaches that decoder to each document before
// anything is loaded. Sources are rewritten under the same name for each case, so every case
// starts from a fresh file.
std::vector<int16_t> SamplesOf(const ChannelSlot& slot) {
  std::vector<int16_t> samples(slot.data.size() / 2);
  std::memcpy(samples.data(), slot.data.data(), samples.size() * 2);
  return samples;
}

// Quotes each argument in single quotes for the shell, and counts only a zero status from
// std::system as success.
bool RunSox(const std::vector<std::string>& arguments) {
  std::string command = "sox";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  return std::system(command.c_str()) == 0;
}

class FormatImport : public ::testing::Test {
 protected:
  std::string File(const std::string& name) const { return dir_.File(name); }

  // decoder_ is a fixture member, so it outlives every document a test body makes with this
  // helper.
  std::unique_ptr<CVelmoraDoc> NewDocument(FakeUi& ui) {
    auto doc = std::make_unique<CVelmoraDoc>(ui);
    doc->SetAudioDecoder(&decoder_);
    return doc;
  }

  // A 16-bit WAV of the known tones; returns its path.
  std::string SourceWav(const std::string& name, int rate, int channels, double seconds) {
    test::WavSpec spec;
    spec.rate = rate;
    spec.channels = channels;
    // The frame count is truncated, not rounded; for example, 44100 Hz for 0.7 s gives 30870
    // frames.
    const auto frames = static_cast<int>(rate * seconds);
    return test::WriteWav(dir_, name, spec, test::Pcm16(test::Tones(rate, channels, frames)));
  }

  // FFmpeg's own decode of `path` as 16-bit samples.
  std::vector<int16_t> FfmpegDecode(const std::string& path) {
    // Headerless little-endian 16-bit output, so the file's byte count halved is the sample count;
    // an odd trailing byte would be dropped.
    const std::string raw = File("reference.raw");
    EXPECT_TRUE(test::RunFfmpeg({"-i", path, "-f", "s16le", "-c:a", "pcm_s16le", raw}));
    const std::vector<uint8_t> bytes = test::ReadBytes(raw);
    // Copies into int16_t with memcpy, which reads the bytes in host order.
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
  }

  test::TempDir dir_;
  FfmpegAudioDecoder decoder_;
};

// channels must match the source WAV the case is made from, because the test builds that source
// with this count.
struct Lossless {
  const char* name;
  int channels;
  // Makes the file from the source WAV; returns its path.
  std::function<std::string(const std::string& wav)> make;
};

TEST_F(FormatImport, LosslessSixteenBitFilesLoadTheSamplesOfTheSameWav) {
  // Builds one maker per case: ffmpeg reads the WAV, takes the case's codec options, and writes to
  // `name` in the temporary directory.
  const auto ffmpeg = [this](const char* name, const std::vector<std::string>& codec) {
    return [this, name, codec](const std::string& wav) {
      std::vector<std::string> arguments = {"-i", wav};
      arguments.insert(arguments.end(), codec.begin(), codec.end());
      arguments.push_back(File(name));
      EXPECT_TRUE(test::RunFfmpeg(arguments));
      return File(name);
    };
  };
  // The same samples as a WAV of another chunk layout.
  const auto wav = [this](const char* name, const std::function<void(test::WavSpec&)>& change) {
    // Accepts every sample value while reading. Only channels and rate pass into the new spec, so
    // the samples are copied unchanged and only the header and chunk layout that `change` sets
    // differ.
    return [this, name, change](const std::string& source) {
      WavFile read;
      EXPECT_TRUE(ReadWavFile(
          source, [](int32_t) { return true; }, read));
      test::WavSpec spec;
      spec.channels = read.header.channels;
      spec.rate = read.header.samplesPerSec;
      change(spec);
      const std::vector<uint8_t> samples(read.samples.data(),
                                         read.samples.data() + read.samples.size());
      return test::WriteWav(dir_, name, spec, samples);
    };
  };
  // Extensions appear in lower, upper and mixed case, so loading does not depend on the case of
  // the file name.
  const std::vector<Lossless> cases = {
      {"FLAC", 2, ffmpeg("song.flac", {"-c:a", "flac"})},
      {"FLAC, mono, name in upper case", 1, ffmpeg("SONG.FLAC", {"-c:a", "flac"})},
      {"AIFF", 2, ffmpeg("song.aiff", {"-c:a", "pcm_s16be"})},
      {"AIF, mono", 1, ffmpeg("song.Aif", {"-c:a", "pcm_s16be", "-f", "aiff"})},
      {"AIFC from sox", 2,
       [this](const std::string& source) {
         EXPECT_TRUE(RunSox({source, File("song.aifc")}));
         return File("song.aifc");
       }},
      {"ALAC in M4A", 2, ffmpeg("song.m4a", {"-c:a", "alac"})},
      {"WAV with a JUNK chunk first", 2,
       wav("junk.wav",
           [](test::WavSpec& s) {
             s.chunksBeforeFmt = {"JUNK"};
             s.fillerSize = 28;
           })},
      {"broadcast WAV, bext chunk first", 2,
       wav("bext.wav",
           [](test::WavSpec& s) {
             s.chunksBeforeFmt = {"bext"};
             s.fillerSize = 602;
           })},
      {"mono WAV, JUNK and LIST chunks first", 1,
       wav("two.WAV",
           [](test::WavSpec& s) {
             s.chunksBeforeFmt = {"JUNK", "LIST"};
           })},
      {"RF64", 2, ffmpeg("rf64.wav", {"-rf64", "always"})},
      {"extensible 16-bit WAV", 2,
       wav("ext.wav",
           [](test::WavSpec& s) {
             // Extensible tag with a 40-byte fmt chunk whose sub-format is plain PCM, still 16
             // bits.
             s.formatTag = kFormatExtensible;
             s.fmtSize = 40;
             s.subFormat = kFormatPcm;
           })},
  };
  for (const Lossless& c : cases) {
    SCOPED_TRACE(c.name);
    // Remade for each case, because the channel count differs between cases.
    const std::string source = SourceWav("source.wav", 44100, c.channels, 0.7);
    const std::string path = c.make(source);
    FakeUi ui;
    auto doc = NewDocument(ui);
    // Slot 0 holds the WAV as the document reads it, which is the reference; slot 1 gets the
    // converted file at the same rate.
    ASSERT_TRUE(doc->LoadIntoSlot(0, source));
    ASSERT_TRUE(doc->LoadIntoSlot(1, path)) << ::testing::PrintToString(ui.Texts());
    EXPECT_TRUE(ui.messages.empty()) << ::testing::PrintToString(ui.Texts());
    const ChannelSlot& got = doc->slot(1);
    const ChannelSlot& wav = doc->slot(0);
    EXPECT_EQ(got.header.channels, wav.header.channels);
    EXPECT_EQ(got.header.samplesPerSec, wav.header.samplesPerSec);
    EXPECT_EQ(got.header.bitsPerSample, 16);
    EXPECT_EQ(got.frames, wav.frames);
    // The automatic level must agree as well, since the samples are meant to be identical.
    EXPECT_EQ(got.autoLevel, wav.autoLevel);
    EXPECT_EQ(SamplesOf(got), SamplesOf(wav));
  }
}

struct Lossy {
  const char* name;
  const char* file;
  std::vector<std::string> codec;
};

TEST_F(FormatImport, LossyFilesDecodeAsFfmpegDoesFromTheFirstSample) {
  const std::vector<Lossy> cases = {
      {"MP3", "song.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}},
      {"MP3 without its LAME header",
       "bare.mp3",
       {"-c:a", "libmp3lame", "-write_xing", "0", "-id3v2_version", "0"}},
      {"Ogg Vorbis", "song.ogg", {"-c:a", "libvorbis"}},
      {"Ogg Vorbis as .oga", "song.oga", {"-c:a", "libvorbis", "-f", "ogg"}},
      {"Opus", "song.opus", {"-c:a", "libopus"}},
      {"AAC in M4A", "song.m4a", {"-c:a", "aac"}},
      {"raw AAC", "song.AAC", {"-c:a", "aac", "-f", "adts"}},
  };
  // Every lossy case runs in mono and in stereo, at 48000 Hz for 1.3 s, which is 62400 frames of
  // source.
  for (const int channels : {1, 2}) {
    for (const Lossy& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(channels) + " channels");
      const std::string source = SourceWav("source.wav", 48000, channels, 1.3);
      std::vector<std::string> arguments = {"-i", source};
      arguments.insert(arguments.end(), c.codec.begin(), c.codec.end());
      arguments.push_back(File(c.file));
      ASSERT_TRUE(test::RunFfmpeg(arguments));
      // The ffmpeg program's decode of the same file is the expected result.
      const std::vector<int16_t> reference = FfmpegDecode(File(c.file));

      FakeUi ui;
      auto doc = NewDocument(ui);
      ASSERT_TRUE(doc->LoadIntoSlot(0, File(c.file))) << ::testing::PrintToString(ui.Texts());
      const ChannelSlot& slot = doc->slot(0);
      EXPECT_EQ(slot.header.channels, channels);
      EXPECT_EQ(slot.header.samplesPerSec, 48000);
      EXPECT_EQ(slot.header.bitsPerSample, 16);
      const std::vector<int16_t> decoded = SamplesOf(slot);
      // Equal lengths mean the document adds and drops no frames relative to FFmpeg's decode.
      EXPECT_EQ(decoded.size(), reference.size()) << "frames";
      // Not shifted by a single frame: the same first sample as FFmpeg's.
      for (int side = 0; side < channels; ++side) {
        EXPECT_GT(test::BestCorrelation(decoded, reference, channels, side, 0), 0.99)
            << "channel " << side;
      }
    }
  }
}

// 24-bit samples covering every fraction of a 16-bit step, at up to nearly full scale.
std::vector<int32_t> Samples24(int frames, int channels) {
  // The generator's seed is fixed, so every run gets the same samples. A tone of amplitude up to
  // 8000000 plus 0 to 255 of noise covers every remainder modulo 256, which is one 16-bit step in
  // 24-bit units. The peak stays below 8388607.
  std::vector<int32_t> samples(static_cast<std::size_t>(frames) * channels);
  std::mt19937 random(24);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Integer division gives the frame index, so both channels of a frame share it; the second
    // channel's tone runs at twice the rate.
    const auto frame = static_cast<double>(i / channels);  // NOLINT(bugprone-integer-division)
    const double tone = std::sin(frame * 0.013 * static_cast<double>(1 + i % channels));
    samples[i] = static_cast<int32_t>(tone * 8000000) + static_cast<int32_t>(random() % 256);
  }
  // With two channels these are frame 0: the largest and smallest 24-bit values.
  samples[0] = 8388607;  // full scale
  samples[1] = -8388608;
  return samples;
}

// Three bytes per sample, low byte first. Negative values keep their two's-complement bits; for
// example, -8388608 is written as 00 00 80.
std::vector<uint8_t> Bytes24(const std::vector<int32_t>& samples) {
  std::vector<uint8_t> bytes;
  for (const int32_t v : samples) {
    for (int b = 0; b < 3; ++b)
      bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b)));
  }
  return bytes;
}

std::vector<uint8_t> Bytes32(const std::vector<int32_t>& samples) {
  std::vector<uint8_t> bytes(samples.size() * 4);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Shifting left by 8 puts the 24-bit value in the top of a 32-bit sample; for example, 8388607
    // becomes 0x7FFFFF00.
    le::Put32(&bytes[i * 4], static_cast<uint32_t>(samples[i]) << 8);
  }
  return bytes;
}

// Exactly the 24-bit values: a float holds 24 bits.
std::vector<uint8_t> BytesFloat(const std::vector<int32_t>& samples) {
  std::vector<uint8_t> bytes(samples.size() * 4);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Dividing by 2^23 maps -8388608 to exactly -1.0 and 8388607 to just below 1.0. Each value is
    // below 2^24, so the float holds it without loss.
    const float value = static_cast<float>(samples[i]) / 8388608.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    le::Put32(&bytes[i * 4], bits);
  }
  return bytes;
}

TEST_F(FormatImport, MoreThanSixteenBitsComeWithinOneStepOfTheRoundedValueDithered) {
  const int rate = 48000;
  const int channels = 2;
  const int frames = rate / 2;
  const std::vector<int32_t> source = Samples24(frames, channels);
  // A subFormat of 0 keeps the plain fmt chunk; any other value makes a 40-byte extensible one.
  const auto spec = [&](int bits, uint16_t tag, uint16_t subFormat) {
    test::WavSpec s;
    s.rate = rate;
    s.channels = channels;
    s.bits = bits;
    s.formatTag = tag;
    if (subFormat != 0) {
      s.fmtSize = 40;
      s.subFormat = subFormat;
    }
    return s;
  };
  // Tag 1 is integer PCM and tag 3 is IEEE float. The FLAC and big-endian AIFF files are made from
  // this same 24-bit WAV.
  const std::string wav24 = test::WriteWav(dir_, "24.wav", spec(24, 1, 0), Bytes24(source));
  ASSERT_TRUE(test::RunFfmpeg({"-i", wav24, "-c:a", "flac", File("24.flac")}));
  ASSERT_TRUE(test::RunFfmpeg({"-i", wav24, "-c:a", "pcm_s24be", File("24.aiff")}));
  const std::vector<std::string> paths = {
      wav24,
      test::WriteWav(dir_, "32.wav", spec(32, 1, 0), Bytes32(source)),
      test::WriteWav(dir_, "float.wav", spec(32, 3, 0), BytesFloat(source)),
      test::WriteWav(dir_, "ext24.wav", spec(24, kFormatExtensible, kFormatPcm), Bytes24(source)),
      test::WriteWav(dir_, "extfloat.wav", spec(32, kFormatExtensible, 3), BytesFloat(source)),
      File("24.flac"),
      File("24.aiff"),
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    FakeUi ui;
    auto doc = NewDocument(ui);
    ASSERT_TRUE(doc->LoadIntoSlot(0, path)) << ::testing::PrintToString(ui.Texts());
    // Loading the same file a second time is what makes the repeatability check below possible.
    ASSERT_TRUE(doc->LoadIntoSlot(1, path));
    EXPECT_EQ(doc->slot(0).header.bitsPerSample, 16);
    const std::vector<int16_t> got = SamplesOf(doc->slot(0));
    ASSERT_EQ(got.size(), source.size());
    std::size_t offStep = 0;
    double error = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      // The scaled value is rounded to the nearest step. Full scale 8388607/256 is 32767.996,
      // which rounds to 32768 and is clamped to 32767; -8388608/256 is exactly -32768.
      const long rounded = std::min(32767L, std::lround(source[i] / 256.0));
      ASSERT_LE(std::labs(got[i] - rounded), 1) << "sample " << i << " of " << source[i];
      if (got[i] != rounded) ++offStep;
      // Accumulates the signed error against the exact scaled value; its mean over all samples
      // must stay under 0.02 of a step.
      error += got[i] - source[i] / 256.0;
    }
    // Dithered, not merely rounded: a good share of the samples moves by a step, and the error
    // has no bias.
    EXPECT_GT(offStep, got.size() / 10);
    EXPECT_LT(std::abs(error / static_cast<double>(got.size())), 0.02);
    // The same samples every time.
    EXPECT_EQ(SamplesOf(doc->slot(1)), got);
  }
}

struct Refusal {
  const char* name;
  std::string path;
  std::vector<std::string> messages;
  std::vector<std::string> reasons;
};

TEST_F(FormatImport, WhatTheProgramCannotHoldIsRefusedWithItsMessage) {
  // Six channels of 24-bit extensible PCM. The data is zeros: 4410 frames of 18 bytes each.
  test::WavSpec six;
  six.channels = 6;
  six.bits = 24;
  six.formatTag = kFormatExtensible;
  six.fmtSize = 40;
  six.subFormat = kFormatPcm;
  test::WriteWav(dir_, "six.wav", six, std::vector<uint8_t>(std::size_t{6} * 3 * 4410));
  ASSERT_TRUE(test::RunFfmpeg({"-i", File("six.wav"), "-c:a", "flac", File("six.flac")}));
  // 48000 Hz clashes with the 44100 Hz source already in slot 0.
  test::WavSpec at48;
  at48.rate = 48000;
  at48.bits = 24;
  test::WriteWav(dir_, "48k.wav", at48, std::vector<uint8_t>(600));
  // Fixed-seed random bytes, 64 KiB, given an .mp3 name.
  std::mt19937 random(5);
  std::vector<uint8_t> noise(std::size_t{64} * 1024);
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
  test::WriteBytes(File("noise.mp3"), noise);
  test::WriteBytes(File("notes.txt"), {'l', 'a'});
  // FFmpeg's own text for invalid data, which the refusal reason for the noise file must carry.
  char invalid[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(AVERROR_INVALIDDATA, invalid, sizeof invalid);

  // messages are the exact texts FakeUi collects, in order, and reasons are the explanations given
  // with them; an empty list expects none.
  const std::vector<Refusal> cases = {
      {"six channels of FLAC", File("six.flac"), {msg::kUnsupportedFormat}, {}},
      {"six channels of 24-bit WAV", File("six.wav"), {msg::kUnsupportedFormat}, {}},
      {"a rate that clashes with the loaded channel", File("48k.wav"), {msg::kRateMismatch}, {}},
      {"noise named .mp3",
       File("noise.mp3"),
       {"Could not open file (hr=0xbebbb1b7).\n", "Cannot open reader: hr = 0xbebbb1b7\n",
        "WMSyncReader failed (hr=0xbebbb1b7).\n"},
       {File("noise.mp3") + ": " + invalid}},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    FakeUi ui;
    auto doc = NewDocument(ui);
    // Each refusal is tried in slot 1 while slot 0 holds a 44100 Hz stereo WAV.
    ASSERT_TRUE(doc->LoadIntoSlot(0, SourceWav("source.wav", 44100, 2, 0.1)));
    EXPECT_FALSE(doc->LoadIntoSlot(1, c.path));
    EXPECT_EQ(ui.Texts(), c.messages);
    EXPECT_EQ(ui.reasons, c.reasons);
    // A refused load must leave the slot empty.
    EXPECT_FALSE(doc->slot(1).HasData());
  }
  // A name of no format: the format message, and why.
  FakeUi ui;
  auto doc = NewDocument(ui);
  // Here the slot is loaded into an empty document, so no other channel is involved.
  EXPECT_FALSE(doc->LoadIntoSlot(0, File("notes.txt")));
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{msg::kWrongType});
  ASSERT_EQ(ui.reasons.size(), 1u);
  // rfind with a start position of 0 only matches at the front, so this checks that the reason
  // begins with the path.
  EXPECT_EQ(ui.reasons[0].rfind(File("notes.txt") + ": ", 0), 0u) << ui.reasons[0];
}

}  // namespace
}  // namespace velmora

// The FFmpeg decoder as the programs use it: from its plug-in, loaded at the first compressed
// file. velmora-mix maps none of FFmpeg's libraries for WAV inputs, and mixes a compressed input,
// decoded in pieces, as the document mixes its whole decode.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "MediaFiles.h"
#include "document/VelmoraDoc.h"
#include "media/FfmpegAudioDecoder.h"
#include "media/PluginAudioDecoder.h"
#include "seams/AudioDecoder.h"
#include "support/FakeUi.h"
#include "support/WavFixture.h"

namespace velmora {
namespace {

using test::ReadBytes;

struct Decoded {
  DecoderCode code = kDecoderOk;
  PcmFormat format;
  std::vector<uint8_t> pcm;
};

Decoded DecodeAll(AudioDecoder& decoder, const std::string& path) {
  Decoded decoded;
  std::unique_ptr<DecodedStream> stream;
  decoded.code = decoder.Open(path, stream);
  if (DecoderFailed(decoded.code) || !stream || !stream->format()) return decoded;
  decoded.format = *stream->format();
  for (;;) {
    PcmBlock block;
    decoded.code = stream->Next(block);
    if (DecoderFailed(decoded.code) || block.length == 0) return decoded;
    decoded.pcm.insert(decoded.pcm.end(), block.bytes, block.bytes + block.length);
  }
}

// Runs velmora-mix with `environment` ("NAME=value ..." or empty) and gives its exit status, its
// standard error in `err`.
int RunMix(const std::string& environment, const std::vector<std::string>& args,
           const test::TempDir& dir, std::string& err) {
  std::string command = environment + " " + VELMORA_MIX_PROGRAM;
  for (const std::string& arg : args) command += " '" + arg + "'";
  const std::string errFile = dir.File("stderr.txt");
  command += " 2>'" + errFile + "'";
  const int raw = std::system(command.c_str());
  const std::vector<uint8_t> bytes = ReadBytes(errFile);
  err.assign(bytes.begin(), bytes.end());
  return raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

class DecoderPlugIn : public testing::Test {
 protected:
  void SetUp() override {
    const std::vector<int16_t> tones = test::Tones(44100, 2, 44100 * 4);
    ASSERT_TRUE(test::MakeWma(dir_.File("song.wav"), wma_, 44100, 2, tones));
  }

  test::TempDir dir_;
  std::string wma_ = dir_.File("song.wma");
};

TEST_F(DecoderPlugIn, DecodesAsTheDecoderItCarries) {
  PluginAudioDecoder plugIn(VELMORA_TEST_DECODER_PLUGIN);
  FfmpegAudioDecoder direct;
  const Decoded loaded = DecodeAll(plugIn, wma_);
  const Decoded expected = DecodeAll(direct, wma_);
  ASSERT_EQ(loaded.code, kDecoderOk);
  EXPECT_EQ(loaded.format.channels, expected.format.channels);
  EXPECT_EQ(loaded.format.samplesPerSec, expected.format.samplesPerSec);
  EXPECT_EQ(loaded.format.bitsPerSample, expected.format.bitsPerSample);
  EXPECT_GT(loaded.pcm.size(), 4u * 44100 * 3);
  EXPECT_TRUE(loaded.pcm == expected.pcm);
}

TEST_F(DecoderPlugIn, AMissingOrBrokenPlugInDecodesNothingAndSaysWhy) {
  const std::string notALibrary = dir_.File("text.so");
  test::WriteBytes(notALibrary, {'n', 'o', 't', '\n'});
  // A library of the system's, which has no entry point of ours.
  Dl_info libc{};
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::abort), &libc), 0);
  struct Case {
    std::string path;
    std::string why;  // part of Unavailable()
  };
  const Case cases[] = {
      {dir_.File("missing.so"), dir_.File("missing.so")},
      {notALibrary, notALibrary},
      {libc.dli_fname, "VelmoraCreateAudioDecoder"},
      {"", "velmora-ffmpeg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    PluginAudioDecoder decoder(c.path);
    // Tried once; every file is then refused the same way.
    for (int i = 0; i < 2; ++i) {
      std::unique_ptr<DecodedStream> stream;
      EXPECT_EQ(decoder.Open(wma_, stream), kCodeDecoderUnavailable);
      EXPECT_EQ(stream, nullptr);
      EXPECT_NE(decoder.Unavailable().find(c.why), std::string::npos) << decoder.Unavailable();
    }
  }
}

// The loader lists every library it maps: FFmpeg's appear only with a compressed input.
TEST_F(DecoderPlugIn, VelmoraMixMapsFfmpegOnlyForACompressedInput) {
  const std::string wav =
      test::WriteWav(dir_, "tone.wav", test::WavSpec{}, test::Pcm16(test::Tones(44100, 2, 4410)));
  const std::string output = dir_.File("out.wav");
  std::string err;
  ASSERT_EQ(RunMix("LD_DEBUG=files", {output, wav}, dir_, err), 0) << err;
  EXPECT_EQ(err.find("libavcodec"), std::string::npos);
  EXPECT_EQ(err.find("velmora-ffmpeg"), std::string::npos);
  ASSERT_EQ(RunMix("LD_DEBUG=files", {output, wav, wma_}, dir_, err), 0);
  EXPECT_NE(err.find("velmora-ffmpeg"), std::string::npos);
  EXPECT_NE(err.find("libavcodec"), std::string::npos);
}

TEST_F(DecoderPlugIn, VelmoraMixMixesACompressedInputAsTheDocumentMixesItsWholeDecode) {
  // Long enough for several pieces; mixed from a position in the middle, so it is decoded twice
  // in pieces after the scan.
  const std::string wav = test::WriteWav(dir_, "tone.wav", test::WavSpec{},
                                         test::Pcm16(test::Tones(44100, 2, 44100 * 3)));
  const std::string output = dir_.File("streamed.wav");
  std::string err;
  ASSERT_EQ(RunMix("", {"--offset", "2=-250", "--start", "100000", output, wav, wma_}, dir_, err),
            0)
      << err;

  test::FakeUi ui;
  FfmpegAudioDecoder decoder;
  CVelmoraDoc doc(ui);
  doc.SetAudioDecoder(&decoder);
  ASSERT_TRUE(doc.LoadIntoSlot(0, wav));
  ASSERT_TRUE(doc.LoadIntoSlot(1, wma_));
  doc.SetOffset(1, -250);
  doc.SetPosition(100000);
  ASSERT_EQ(doc.BuildMix(2048, false), MixBuild::Built);
  const std::string expected = dir_.File("document.wav");
  ASSERT_TRUE(doc.WriteMixFile(expected, 0, doc.mixFrames()).ok());
  EXPECT_TRUE(ReadBytes(output) == ReadBytes(expected));
}

}  // namespace
}  // namespace velmora

// velmora-mix run as a program: each option against the document doing the same, refused
// inputs, usage errors and files that cannot be written.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "Version.h"
#include "app/ProjectSession.h"
#include "document/ChannelLoading.h"
#include "document/PeakCache.h"
#include "document/ProjectFile.h"
#include "document/VelmoraDoc.h"
#include "io/FileStamp.h"
#include "io/LittleEndian.h"
#include "support/FakeUi.h"
#include "support/WavFixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;

// status stays -1 when the shell could not run or did not exit normally. The timeout's 124 still
// arrives as an ordinary exit code.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Wraps the argument in single quotes for the shell and turns each embedded quote into '\''
// (close, escaped quote, reopen). For example, it's becomes 'it'\''s'.
std::string Quoted(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A file's bytes as a string, used for standard output, standard error and the corrections list.
std::string TextOf(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Inputs written once per test, the program's runs and the document that does the same.
class VelmoraMix : public testing::Test {
 protected:
  void SetUp() override {
    // A loud stereo tone that clips when mixed, a quiet 8-bit mono one at half the rate, and a
    // short stereo one.
    std::vector<int16_t> loud;
    for (int f = 0; f < 30000; ++f) {
      // 30000 frames at 44100 Hz, the longest of the three inputs. The 30000-frame mix that later
      // tests count on comes from this input. The right side is the left side halved and inverted.
      const auto v = static_cast<int16_t>(30000 * std::sin(f * 0.031));
      loud.push_back(v);
      loud.push_back(static_cast<int16_t>(-v / 2));
    }
    std::vector<uint8_t> quiet(12000);
    // 8-bit WAV samples are unsigned with silence at 128, so this sawtooth runs from 83 to 172.
    for (int f = 0; f < 12000; ++f) quiet[f] = static_cast<uint8_t>(128 + (f % 90) - 45);
    std::vector<int16_t> shortTone;
    for (int f = 0; f < 8000; ++f) {
      shortTone.push_back(static_cast<int16_t>(20000 * std::sin(f * 0.05)));
      shortTone.push_back(static_cast<int16_t>(18000 * std::sin(f * 0.07)));
    }
    // The order is loud, quiet, short. Tests pick these inputs by index, and Mix passes them in
    // this order.
    inputs_ = {test::WriteWav(dir_, "loud.wav", Spec(2, 44100, 16), test::Pcm16(loud)),
               test::WriteWav(dir_, "quiet.wav", Spec(1, 22050, 8), quiet),
               test::WriteWav(dir_, "short.wav", Spec(2, 44100, 16), test::Pcm16(shortTone))};
  }

  static test::WavSpec Spec(int channels, int rate, int bits) {
    test::WavSpec spec;
    spec.channels = channels;
    spec.rate = rate;
    spec.bits = bits;
    return spec;
  }

  // A run still going after a minute is killed (status 124): a wait on a pipe fails the test
  // instead of hanging it.
  RunResult Run(const std::vector<std::string>& args) {
    std::string command = "timeout 60 " + Quoted(VELMORA_MIX_PROGRAM);
    for (const std::string& arg : args) command += " " + Quoted(arg);
    const std::string out = dir_.File("stdout.txt");
    const std::string err = dir_.File("stderr.txt");
    // Output goes to files rather than pipes, so the child never blocks on a full pipe. Each run
    // overwrites the previous run's files.
    command += " >" + Quoted(out) + " 2>" + Quoted(err);
    RunResult result;
    const int raw = std::system(command.c_str());
    // WEXITSTATUS is read only when the shell exited normally; otherwise status keeps -1.
    if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
    result.out = TextOf(out);
    result.err = TextOf(err);
    return result;
  }

  // Options, then the output and the inputs.
  RunResult Mix(std::vector<std::string> options, const std::string& output, int inputCount = 3) {
    // The inputs come from inputs_ by index, so inputCount can be at most 3.
    options.push_back(output);
    for (int i = 0; i < inputCount; ++i) options.push_back(inputs_[i]);
    return Run(options);
  }

  // The document with the same inputs, after `setup`.
  void LoadDocument(CVelmoraDoc& doc, int inputCount = 3) {
    // Slot i gets inputs_[i], the same order Mix passes on the command line, so the document's
    // channels match the program's.
    for (int i = 0; i < inputCount; ++i) ASSERT_TRUE(doc.LoadIntoSlot(i, inputs_[i]));
  }

  test::TempDir dir_;
  std::vector<std::string> inputs_;
};

// One "start count" line per correction, in the document's order. This is the text the
// --corrections file must equal.
std::string CorrectionText(const CVelmoraDoc& doc) {
  std::string lines;
  for (const MixCorrection& c : doc.corrections()) {
    lines += std::to_string(c.start) + " " + std::to_string(c.count) + "\n";
  }
  return lines;
}

// `frames` frames of a sine in `bits`-bit samples, each of `channels` sides at its own pitch.
std::vector<uint8_t> Tone(int channels, int bits, int frames, double step, double amplitude) {
  std::vector<uint8_t> bytes;
  for (int f = 0; f < frames; ++f) {
    for (int side = 0; side < channels; ++side) {
      // Side s steps at step×(s+1), so the second side runs at twice the pitch of the first.
      const auto v = static_cast<int16_t>(amplitude * std::sin(f * step * (side + 1)));
      if (bits == 8) {
        // 8-bit output is the high byte of the 16-bit value, made unsigned around 128. For
        // example, v = 25600 gives 128 + 100 = 228.
        bytes.push_back(static_cast<uint8_t>(128 + v / 256));
      } else {
        // Little-endian: the low byte first, then the high byte of the value's two's-complement
        // bits.
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
      }
    }
  }
  return bytes;
}

// The format a row's mix comes out in.
struct RowFormat {
  int rate;
  int bits;
  int channels;
};

// Three inputs whose mix is in the row's format: two of that format (0.3 s and 0.2 s, loud
// enough together to clip) and a quieter 8-bit one of the other channel count at the lowest rate
// of the family (0.25 s).
std::vector<std::string> WriteRowInputs(const test::TempDir& dir, const RowFormat& row) {
  test::WavSpec spec;
  spec.channels = row.channels;
  spec.rate = row.rate;
  spec.bits = row.bits;
  test::WavSpec other;
  // 3 - channels turns mono into stereo and stereo into mono.
  other.channels = 3 - row.channels;
  // Rates divisible by 11025 take 11025, the lowest of their family; others take 48000. For
  // example, 22050 % 11025 = 0 gives 11025, while 48000 % 11025 = 3900 gives 48000.
  other.rate = row.rate % 11025 == 0 ? 11025 : 48000;
  other.bits = 8;
  return {
      test::WriteWav(dir, "a.wav", spec,
                     Tone(row.channels, row.bits, row.rate * 3 / 10, 0.031, 30000)),
      test::WriteWav(dir, "b.wav", spec, Tone(row.channels, row.bits, row.rate / 5, 0.05, 26000)),
      test::WriteWav(dir, "c.wav", other, Tone(other.channels, 8, other.rate / 4, 0.011, 12000))};
}

TEST_F(VelmoraMix, AgreesWithTheDocumentsSaveInEveryRateFamilyWidthAndLayout) {
  std::vector<RowFormat> rows;
  // 6 rates × 2 widths × 2 layouts make 24 rows, and each row runs against all three option sets.
  for (const int rate : {11025, 22050, 44100, 48000, 96000, 192000}) {
    for (const int bits : {8, 16}) {
      for (const int channels : {1, 2}) rows.push_back({rate, bits, channels});
    }
  }
  struct OptionSet {
    const char* name;
    std::vector<std::string> args;
    std::function<void(CVelmoraDoc&)> setup;  // the same on the document
    bool fromStart = false;  // --start 0.1 s into the mix; the document builds from there
    bool marks = false;      // --marks 0.25 s:0.05 s; the document saves between its marks
  };
  const OptionSet sets[] = {
      {"defaults", {}, [](CVelmoraDoc&) {}},
      {"levels, balances, offsets both ways, every curve, mono, a start and marks",
       {"--level",      "1=60",           "--level",     "3=150",          "--balance",
        "1=3",          "--balance",      "2=20",        "--offset",       "2=120",
        "--offset",     "3=-40",          "--fade-in",   "1=80",           "--fade-out",
        "1=60:concave", "--fade-in",      "2=50:linear", "--fade-out",     "3=90:linear",
        "--fade-in",    "all=70:concave", "--fade-out",  "all=100:linear", "--mono"},
       [](CVelmoraDoc& d) {
         // The command line numbers channels from 1 and the document from 0, so --level 1=60 is
         // SetLevel(0, 60) and --offset 3=-40 is SetOffset(2, -40).
         d.SetLevel(0, 60);
         d.SetLevel(2, 150);
         d.SetBalance(0, 3);
         d.SetBalance(1, 20);
         d.SetOffset(1, 120);
         d.SetOffset(2, -40);
         // A fade given without a curve, as in 1=80, is convex, so it matches FadeCurve::Convex
         // here.
         d.SetFadeIn(0, {FadeCurve::Convex, 80});
         d.SetFadeOut(0, {FadeCurve::Concave, 60});
         d.SetFadeIn(1, {FadeCurve::Linear, 50});
         d.SetFadeOut(2, {FadeCurve::Linear, 90});
         // "all" on the command line is kWholeMix on the document.
         d.SetFadeIn(kWholeMix, {FadeCurve::Concave, 70});
         d.SetFadeOut(kWholeMix, {FadeCurve::Linear, 100});
         d.SetMonoPlayback(true);
       },
       true,
       true},
      {"a channel left out, the others moved both ways, every curve again",
       {"--deselect", "2", "--level", "2=30", "--balance", "3=0", "--offset", "1=-25", "--offset",
        "3=75", "--fade-in", "3=40:concave", "--fade-out", "2=120:convex", "--fade-in",
        "all=30:linear", "--fade-out", "all=50"},
       [](CVelmoraDoc& d) {
         // --deselect 2 is SetSelected(1, false). --fade-out all=50 below names no curve, so it is
         // Convex.
         d.SetSelected(1, false);
         d.SetLevel(1, 30);
         d.SetBalance(2, 0);
         d.SetOffset(0, -25);
         d.SetOffset(2, 75);
         d.SetFadeIn(2, {FadeCurve::Concave, 40});
         d.SetFadeOut(1, {FadeCurve::Convex, 120});
         d.SetFadeIn(kWholeMix, {FadeCurve::Linear, 30});
         d.SetFadeOut(kWholeMix, {FadeCurve::Convex, 50});
       }},
  };
  for (const RowFormat& row : rows) {
    const std::vector<std::string> inputs = WriteRowInputs(dir_, row);
    // These are frames: 0.1 s, 0.25 s and 0.05 s of the row's rate. At 44100 they are 4410, 11025
    // and 2205. The end mark comes before the start mark, and --marks receives them in the same
    // order.
    const auto start = static_cast<uint32_t>(row.rate / 10);
    const auto startMark = static_cast<uint32_t>(row.rate / 4);
    const auto endMark = static_cast<uint32_t>(row.rate / 20);
    for (const OptionSet& set : sets) {
      SCOPED_TRACE(testing::Message()
                   << row.rate << " Hz, " << row.bits << " bits, "
                   << (row.channels == 2 ? "stereo" : "mono") << ", " << set.name);
      test::FakeUi ui;
      CVelmoraDoc doc(ui);
      for (int i = 0; i < 3; ++i) ASSERT_TRUE(doc.LoadIntoSlot(i, inputs[i]));
      set.setup(doc);
      // --start stands for building the document from that position before saving, as the program
      // builds from there.
      if (set.fromStart) {
        doc.SetPosition(start);
        ASSERT_EQ(doc.BuildMix(std::nullopt, false), MixBuild::Built);
      }
      const std::string saved = dir_.File("saved.wav");
      // The queued path answers the save dialog that SaveMixAs asks for.
      ui.saveChoices.push_back(saved);
      doc.SaveMixAs();
      // With marks, the program's output is compared with the between-marks save; otherwise it is
      // compared with the whole mix.
      std::string expected = saved;
      if (set.marks) {
        doc.SetStartMark(startMark);
        doc.SetEndMark(endMark);
        expected = dir_.File("marked.wav");
        ui.saveChoices.push_back(expected);
        doc.SaveBetweenMarks();
      }
      // ui.messages[0] is streamed only when the assertion fails, which is exactly when the list
      // has an element.
      ASSERT_TRUE(ui.messages.empty()) << ui.messages[0].text;
      ASSERT_FALSE(doc.corrections().empty()) << "the inputs are meant to clip";

      const std::string output = dir_.File("out.wav");
      const std::string corrections = dir_.File("corrections.txt");
      const std::string peaks = dir_.File("peaks.bin");
      std::vector<std::string> args = set.args;
      // --start and --marks take frames, as SetPosition and the marks do. --offset takes
      // milliseconds (see the empty-mix test).
      if (set.fromStart) args.insert(args.end(), {"--start", std::to_string(start)});
      if (set.marks) {
        args.insert(args.end(),
                    {"--marks", std::to_string(startMark) + ":" + std::to_string(endMark)});
      }
      // Options come first, then OUTPUT, then the inputs.
      args.insert(args.end(), {"--corrections", corrections, "--peaks", peaks, output});
      args.insert(args.end(), inputs.begin(), inputs.end());
      const RunResult run = Run(args);
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");

      const std::vector<uint8_t> written = ReadBytes(output);
      ASSERT_GT(written.size(), 44u);
      // Offsets 24 and 34 of the 44-byte canonical WAV header hold the sample rate and the bits
      // per sample.
      EXPECT_EQ(le::U32(written.data() + 24), static_cast<uint32_t>(row.rate));
      EXPECT_EQ(le::U16(written.data() + 34), row.bits);
      EXPECT_TRUE(written == ReadBytes(expected));
      EXPECT_EQ(TextOf(corrections), CorrectionText(doc));
      const std::vector<uint8_t> table = ReadBytes(peaks);
      // The sizes are compared apart from the bytes so that a length mismatch prints its numbers.
      // EXPECT_TRUE on two vectors prints none.
      EXPECT_EQ(table.size(), doc.blockPeaks().ToBytes().size());
      EXPECT_TRUE(table == doc.blockPeaks().ToBytes());
    }
  }
}

TEST_F(VelmoraMix, MarksWriteTheStretchTheDocumentSavesBetweenItsMarks) {
  struct Case {
    std::string marks;
    uint32_t startMark, endMark;  // as the document's marks
  };
  // The mix has 30000 frames.
  const Case cases[] = {
      {"1000:2000", 1000, 2000}, {"2000:1000", 1000, 2000}, {"29000:99999999", 29000, 29999}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marks);
    const std::string output = dir_.File("marks.wav");
    ASSERT_EQ(Mix({"--marks", c.marks}, output).status, 0);

    test::FakeUi ui;
    CVelmoraDoc doc(ui);
    LoadDocument(doc);
    // 4096 is the block the program uses when --block is not given, as the long-input cases'
    // default shows.
    ASSERT_EQ(doc.BuildMix(4096, false), MixBuild::Built);
    doc.SetStartMark(c.startMark);
    doc.SetEndMark(c.endMark);
    const std::string expected = dir_.File("document-marks.wav");
    ui.saveChoices.push_back(expected);
    doc.SaveBetweenMarks();
    EXPECT_TRUE(ReadBytes(output) == ReadBytes(expected));
  }
}

// Inputs several times longer than the pieces velmora-mix mixes at a time (65536 frames), at two
// rates, loud enough to clip across piece boundaries and across the wrap.
std::vector<std::string> WriteLongInputs(const test::TempDir& dir) {
  std::vector<int16_t> stereo;
  // 200000 frames, more than three of the program's 65536-frame pieces (3 × 65536 = 196608).
  for (int f = 0; f < 200000; ++f) {
    stereo.push_back(static_cast<int16_t>(31000 * std::sin(f * 0.0021)));
    stereo.push_back(static_cast<int16_t>(29000 * std::sin(f * 0.0007 + 1)));
  }
  std::vector<uint8_t> eightBit(90000);
  for (int f = 0; f < 90000; ++f) {
    // Unsigned 8-bit around 128, swinging by up to 120 each way.
    eightBit[f] = static_cast<uint8_t>(128 + 120 * std::sin(f * 0.003));
  }
  std::vector<int16_t> mono(150001);
  // A sawtooth from -25000 to 24999 that steps 37 each frame. The 150001 frames end off any 65536
  // boundary.
  for (int f = 0; f < 150001; ++f) mono[f] = static_cast<int16_t>((f * 37) % 50000 - 25000);
  test::WavSpec stereoSpec;
  test::WavSpec eightBitSpec;
  eightBitSpec.channels = 1;
  eightBitSpec.rate = 22050;
  eightBitSpec.bits = 8;
  test::WavSpec monoSpec;
  monoSpec.channels = 1;
  return {test::WriteWav(dir, "long-stereo.wav", stereoSpec, test::Pcm16(stereo)),
          test::WriteWav(dir, "long-8bit.wav", eightBitSpec, eightBit),
          test::WriteWav(dir, "long-mono.wav", monoSpec, test::Pcm16(mono))};
}

TEST_F(VelmoraMix, LongInputsGiveTheDocumentsBytesCorrectionsAndPeaks) {
  const std::vector<std::string> inputs = WriteLongInputs(dir_);
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::function<void(CVelmoraDoc&)> setup;
    uint32_t start = 0;
    uint32_t block = 4096;
    std::optional<std::pair<uint32_t, uint32_t>> marks{};
    bool logs = true;  // also --corrections and --peaks
  };
  const auto none = [](CVelmoraDoc&) {};
  const Case cases[] = {
      {"from the start", {}, none},
      {"from the middle", {"--start", "100001"}, none, 100001},
      {"offsets, fades and a small block, from inside a fade",
       {"--start", "199000", "--offset", "2=700", "--offset", "3=-300", "--fade-in", "2=500:linear",
        "--fade-out", "all=2000:concave", "--fade-in", "all=1500", "--block", "333"},
       [](CVelmoraDoc& d) {
         // --offset 2=700 and 3=-300 are channels 1 and 2 here. --fade-in all=1500 names no curve,
         // so the document's fade is Convex. The block of 333 divides neither the pieces nor the
         // mix.
         d.SetOffset(1, 700);
         d.SetOffset(2, -300);
         d.SetFadeIn(1, {FadeCurve::Linear, 500});
         d.SetFadeOut(kWholeMix, {FadeCurve::Concave, 2000});
         d.SetFadeIn(kWholeMix, {FadeCurve::Convex, 1500});
       },
       199000,
       333},
      {"mono, levels and a deselected channel",
       {"--start", "65536", "--mono", "--balance", "1=4", "--level", "2=120", "--deselect", "3"},
       [](CVelmoraDoc& d) {
         // This case starts at 65536, the first frame of the program's second piece.
         d.SetMonoPlayback(true);
         d.SetBalance(0, 4);
         d.SetLevel(1, 120);
         d.SetSelected(2, false);
       },
       65536},
      {"marks around the start",
       {"--start", "120000", "--marks", "190000:70000"},
       none,
       120000,
       4096,
       std::make_pair(70000u, 190000u)},
      {"marks and nothing else",
       {"--start", "120000", "--marks", "70000:190000"},
       none,
       120000,
       4096,
       std::make_pair(70000u, 190000u),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string output = dir_.File("long-out.wav");
    const std::string corrections = dir_.File("long-corrections.txt");
    const std::string peaks = dir_.File("long-peaks.bin");
    std::vector<std::string> args = c.options;
    if (c.logs) args.insert(args.end(), {"--corrections", corrections, "--peaks", peaks});
    args.push_back(output);
    args.insert(args.end(), inputs.begin(), inputs.end());
    const RunResult run = Run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    test::FakeUi ui;
    CVelmoraDoc doc(ui);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(doc.LoadIntoSlot(i, inputs[i]));
    c.setup(doc);
    // SetPosition and BuildMix with the case's block are the document's --start and --block.
    doc.SetPosition(c.start);
    ASSERT_EQ(doc.BuildMix(c.block, false), MixBuild::Built);
    // The mix must span more than three pieces for their boundaries to be crossed.
    ASSERT_GT(doc.mixFrames(), 3 * 65536u);
    ASSERT_GT(doc.corrections().size(), 3u) << "the inputs are meant to clip";
    const std::string expected = dir_.File("long-document.wav");
    ui.saveChoices.push_back(expected);
    // The "190000:70000" case and its document marks (70000, 190000) show reversed marks put in
    // order. Both marks cases keep the start at 120000, between the marks. The last case passes
    // neither --corrections nor --peaks.
    if (c.marks) {
      doc.SetStartMark(c.marks->first);
      doc.SetEndMark(c.marks->second);
      doc.SaveBetweenMarks();
    } else {
      doc.SaveMixAs();
    }
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(ReadBytes(output) == ReadBytes(expected));
    if (c.logs) {
      EXPECT_EQ(TextOf(corrections), CorrectionText(doc));
      EXPECT_TRUE(ReadBytes(peaks) == doc.blockPeaks().ToBytes());
    }
  }
}

TEST_F(VelmoraMix, EmptyMixIsAValidWavWithNoSamples) {
  const std::string output = dir_.File("empty.wav");
  const std::string corrections = dir_.File("corrections.txt");
  const std::string peaks = dir_.File("peaks.bin");
  // The short input lasts 181 ms; this offset puts it wholly before the start of the mix.
  const RunResult run = Run(
      {"--offset", "1=-200", "--corrections", corrections, "--peaks", peaks, output, inputs_[2]});
  ASSERT_EQ(run.status, 0) << run.err;

  const std::vector<uint8_t> file = ReadBytes(output);
  // The header alone. The RIFF size of 36 is 44 bytes minus the 8 of the RIFF id and size fields.
  ASSERT_EQ(file.size(), 44u);
  EXPECT_EQ(le::U32(file.data() + 4), 36u);  // RIFF size
  // The format is still the short input's (2 channels, 44100 Hz, 16 bits), though not one frame is
  // written.
  EXPECT_EQ(le::U16(file.data() + 22), 2u);
  EXPECT_EQ(le::U32(file.data() + 24), 44100u);
  EXPECT_EQ(le::U16(file.data() + 34), 16u);
  EXPECT_EQ(le::U32(file.data() + 40), 0u);  // data size
  // The corrections file is created even when it has no lines.
  EXPECT_TRUE(fs::exists(corrections));
  EXPECT_EQ(ReadBytes(corrections).size(), 0u);
  // The peak table of an empty mix is these four zero bytes.
  EXPECT_EQ(ReadBytes(peaks), (std::vector<uint8_t>{0, 0, 0, 0}));
}

// XDG_CACHE_HOME for the runs of one test, put back after it.
class CacheFolderForRuns {
 public:
  explicit CacheFolderForRuns(const std::string& folder) {
    // An unset variable stays nullopt, so the destructor unsets it rather than setting it to an
    // empty value. The runs started through std::system inherit this process's environment.
    if (const char* old = std::getenv("XDG_CACHE_HOME")) old_ = old;
    ::setenv("XDG_CACHE_HOME", folder.c_str(), 1);
  }
  ~CacheFolderForRuns() {
    if (old_) {
      ::setenv("XDG_CACHE_HOME", old_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CACHE_HOME");
    }
  }
  CacheFolderForRuns(const CacheFolderForRuns&) = delete;
  CacheFolderForRuns& operator=(const CacheFolderForRuns&) = delete;

 private:
  std::optional<std::string> old_;
};

TEST_F(VelmoraMix, ARepeatRenderTakesTheKeptPeaksAndWritesTheSameBytes) {
  const CacheFolderForRuns cache(dir_.File("cache"));
  const std::string folder = dir_.File("cache/velmora");
  // Files written a moment ago are not kept yet: their content may still change unseen.
  for (const std::string& input : inputs_) {
    // The modification time is put an hour back, so the inputs count as settled and their peaks
    // are kept.
    fs::last_write_time(input, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  const std::string corrections = dir_.File("corrections.txt");
  const std::string peaks = dir_.File("peaks.bin");
  const auto render = [&](bool noCache) {
    // A level set by hand is a gain against the channel's peak.
    std::vector<std::string> options = {"--level",       "1=120",     "--offset", "2=40",
                                        "--corrections", corrections, "--peaks",  peaks};
    if (noCache) options.push_back("--no-cache");
    const RunResult run = Mix(options, dir_.File("out.wav"));
    EXPECT_EQ(run.status, 0) << run.err;
    return std::vector<std::vector<uint8_t>>{ReadBytes(dir_.File("out.wav")),
                                             ReadBytes(corrections), ReadBytes(peaks)};
  };
  // --no-cache neither reads the cache folder nor creates it.
  const auto uncached = render(true);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(render(false), uncached);
  // One entry per input, three in all.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
  // The cache folder is made for its owner alone: read, write and search for the owner, nothing
  // for anyone else.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  // The third run reads the kept peaks and must still give the uncached bytes.
  EXPECT_EQ(render(false), uncached);

  // The repeat takes the first input's level from its entry: a full-scale peak kept in its place
  // makes another mix, which --no-cache does not see.
  const std::optional<FileStamp> stamp = StampOfPath(inputs_[0]);
  ASSERT_TRUE(stamp);
  // The first input's entry is overwritten with a peak of 32768, full scale for 16 bits. The other
  // numbers are loud.wav's: 2 channels, 16 bits, 44100 Hz, 30000 frames.
  PeakCache(folder).Keep(*stamp, *stamp, PeakFormat{2, 16, 44100, 30000}, 32768);
  // --level 1=120 is a gain against the kept peak, so a different peak changes the mix.
  EXPECT_NE(render(false)[0], uncached[0]);
  // --no-cache ignores the altered entry, so the output is the first run's again.
  EXPECT_EQ(render(true), uncached);
}

TEST_F(VelmoraMix, AQuietChannelIsMixedAtUnityGainAndOnlyASilentOneIsLeftOut) {
  // Peaks under 1 % of full scale, beside the loud short input and after its end.
  const struct {
    int bits;
    int peak;
  } cases[] = {{16, 0},   {16, 1}, {16, 163}, {16, 164}, {16, 327},
               {16, 328}, {8, 0},  {8, 1},    {8, 2}};
  // The 16-bit pairs 163/164 and 327/328 straddle 163.84 and 327.68, that is 0.5 % and 1 % of
  // 32768. Every peak must come out unscaled.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << "-bit peak " << c.peak);
    std::vector<uint8_t> quiet;
    for (int f = 0; f < 4000; ++f) {
      // Every third frame is -peak and the rest +peak/2, so the absolute peak is exactly c.peak.
      // For example, 163 gives -163 and 81.
      const int v = f % 3 == 0 ? -c.peak : c.peak / 2;
      if (c.bits == 8) {
        // 8-bit samples sit around the unsigned midpoint 128.
        quiet.push_back(static_cast<uint8_t>(128 + v));
      } else {
        quiet.push_back(static_cast<uint8_t>(v));
        quiet.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
      }
    }
    const std::string input = test::WriteWav(dir_, "quiet-take.wav", Spec(1, 44100, c.bits), quiet);
    const std::string output = dir_.File("out.wav");
    // --offset 2=200 places the take at 200 ms, which is 8820 frames at 44100 Hz, after the 181 ms
    // short input has ended.
    const RunResult run = Run({"--offset", "2=200", output, inputs_[2], input});
    ASSERT_EQ(run.status, 0) << run.err;

    // From 200 ms on, the quiet channel alone, raised to the mix's 16 bits.
    const std::vector<uint8_t> file = ReadBytes(output);
    // The mix follows the short input: 16-bit stereo at 4 bytes a frame, 8820 frames of offset and
    // the take's 4000.
    ASSERT_EQ(file.size(), 44u + 4u * (8820u + 4000u));
    int peak = 0;
    // Both sides of every frame from frame 8820 on.
    for (std::size_t at = 44 + 4 * 8820; at < file.size(); at += 2) {
      peak = std::max(peak, std::abs(static_cast<int>(le::I16(file.data() + at))));
    }
    // 8-bit samples raised to 16 bits scale by 256, so a peak of 2 becomes 512 and a silent
    // channel stays 0.
    EXPECT_EQ(peak, c.peak * (c.bits == 8 ? 256 : 1));
  }
}

TEST_F(VelmoraMix, RefusedInputPrintsTheReadersMessageAndTouchesNoOutput) {
  test::WavSpec float32 = Spec(2, 44100, 16);
  // Format tag 3 marks IEEE float samples in a WAV fmt chunk.
  float32.formatTag = 3;
  const std::string notPcm = test::WriteWav(dir_, "float.wav", float32, std::vector<uint8_t>(16));
  // 48000 Hz next to the first input's 44100 Hz.
  const std::string otherRate =
      test::WriteWav(dir_, "rate.wav", Spec(2, 48000, 16), std::vector<uint8_t>(16));
  const std::string mp4 = dir_.File("song.mp4");
  // Three bytes under an .mp4 name, which no reader takes as audio.
  test::WriteBytes(mp4, {1, 2, 3});
  struct Case {
    std::string input;
    std::string message;
    std::string reason;  // the system's, on a line of its own
  };
  const Case cases[] = {
      {otherRate, std::string(msg::kRateMismatch), ""},
      {notPcm, std::string(msg::kNotPcm), ""},
      {mp4, std::string(msg::kWrongType), kNotAnAudioName},
      {dir_.File("missing.wav"), std::string(msg::kReadFailed),
       std::generic_category().message(ENOENT)},
  };
  // Each case runs twice, with no output and with an existing one. A refused run must create
  // nothing and must leave an existing file as it was.
  for (const bool outputExists : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.input + (outputExists ? ", output exists" : ""));
      const std::string output = dir_.File("out.wav");
      const std::string peaks = dir_.File("peaks.bin");
      fs::remove(output);
      if (outputExists) test::WriteBytes(output, {9, 9, 9});
      struct stat before {};
      ::stat(output.c_str(), &before);

      const RunResult run = Run({"--peaks", peaks, output, inputs_[0], c.input});

      // A refused input exits with 1, unlike the 2 of usage errors.
      EXPECT_EQ(run.status, 1);
      const std::string reason =
          c.reason.empty() ? "" : "velmora-mix: " + c.input + ": " + c.reason + "\n";
      EXPECT_EQ(run.err, "velmora-mix: " + c.input + ": " + c.message + "\n" + reason);
      EXPECT_FALSE(fs::exists(peaks));
      EXPECT_EQ(fs::exists(output), outputExists);
      if (outputExists) {
        struct stat after {};
        ::stat(output.c_str(), &after);
        EXPECT_EQ(ReadBytes(output), (std::vector<uint8_t>{9, 9, 9}));
        // The same modification time and inode mean the file was neither rewritten nor replaced by
        // another one.
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(after.st_ino, before.st_ino);
      }
    }
  }
}

TEST_F(VelmoraMix, FilesOfOtherFormatsRenderAsTheSameSamplesInWav) {
#ifndef VELMORA_MIX_WITH_MEDIA
  GTEST_SKIP() << "velmora-mix is built without the decoder here";
#endif
  // FLAC and a WAV with a JUNK chunk first hold the very samples of inputs_[0].
  const std::string flac = dir_.File("loud.flac");
  // The ffmpeg command-line tool makes a lossless FLAC copy of loud.wav, so the decoded samples
  // are the same.
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -i " + Quoted(inputs_[0]) + " -c:a flac " +
                         Quoted(flac))
                            .c_str()),
            0);
  test::WavSpec junkFirst = Spec(2, 44100, 16);
  // A JUNK chunk with 28 filler bytes before fmt, so the reader has to skip chunks to find the
  // format.
  junkFirst.chunksBeforeFmt = {"JUNK"};
  junkFirst.fillerSize = 28;
  const std::vector<uint8_t> wav = ReadBytes(inputs_[0]);
  const std::string junk = test::WriteWav(dir_, "junk.wav", junkFirst,
                                          std::vector<uint8_t>(wav.begin() + 44, wav.end()));
  const auto render = [this](const std::string& name, const std::vector<std::string>& inputs) {
    // The second input is moved by 50 ms in every render, so the renders differ only in the first
    // input's container.
    std::vector<std::string> args = {"--offset", "2=50", dir_.File("mix of " + name)};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const RunResult run = Run(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return ReadBytes(dir_.File("mix of " + name));
  };
  const std::vector<uint8_t> fromWav = render("wav.wav", {inputs_[0], inputs_[2]});
  ASSERT_GT(fromWav.size(), 44u);
  EXPECT_TRUE(render("flac.wav", {flac, inputs_[2]}) == fromWav);
  EXPECT_TRUE(render("junk.wav", {junk, inputs_[2]}) == fromWav);

  // A file named as a format but holding none: the decoder's messages and FFmpeg's reason.
  const std::string noise = dir_.File("noise.mp3");
  // 4096 bytes of one repeated value under an .mp3 name.
  test::WriteBytes(noise, std::vector<uint8_t>(4096, 0x5A));
  const RunResult run = Run({dir_.File("out.wav"), inputs_[0], noise});
  EXPECT_EQ(run.status, 1);
  const std::string named = "velmora-mix: " + noise + ": ";
  // Every message is prefixed with the program and file names. The first three end in a blank
  // line, and FFmpeg's reason comes last.
  EXPECT_EQ(run.err, named + "Could not open file (hr=0xbebbb1b7).\n\n" + named +
                         "Cannot open reader: hr = 0xbebbb1b7\n\n" + named +
                         "WMSyncReader failed (hr=0xbebbb1b7).\n\n" + named +
                         "Invalid data found when processing input\n");
  // A refused input creates no output.
  EXPECT_FALSE(fs::exists(dir_.File("out.wav")));
}

TEST_F(VelmoraMix, UsageErrorsExitWithTwoAndPrintTheUsage) {
  const std::string out = dir_.File("out.wav");
  const std::string a = inputs_[0];
  // Each case breaks one rule. Some have a value out of range: level 201, balance 21, offset
  // -3600001, fade 100001, channel 0 or 5, a start past input a's 30000 frames, or block 0. Some
  // have a malformed value: 1:5, 1.5, wobbly, none, 5, 1:x, an empty path. The rest have an
  // unknown option, a missing value, or too few or too many arguments.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {out},
      {"--loud", out, a},
      {"--level", "1=201", out, a},
      {"--level", "0=5", out, a},
      {"--level", "1:5", out, a},
      {"--level", "2=10", out, a},  // no second input
      {"--balance", "1=21", out, a},
      {"--offset", "1=1.5", out, a},
      {"--offset", "1=-3600001", out, a},
      {"--deselect", "5", out, a},
      {"--fade-in", "all=100001", out, a},
      {"--fade-out", "1=10:wobbly", out, a},
      {"--fade-in", "none=10", out, a},
      {"--start", "-1", out, a},
      {"--block", "0", out, a},
      {"--marks", "5", out, a},
      {"--marks", "1:x", out, a},
      {"--peaks", "", out, a},
      {out, a, a, a, a, a},  // five inputs
      {out, a, "--level"},   // no value
      {"--start", "30001", out, a},
  };
  for (const std::vector<std::string>& args : cases) {
    std::string shown;
    for (const std::string& arg : args) shown += arg + " ";
    SCOPED_TRACE(shown);
    const RunResult run = Run(args);
    EXPECT_EQ(run.status, 2);
    // Every usage error prints the usage line on standard error.
    EXPECT_NE(run.err.find("usage: velmora-mix [options] OUTPUT.wav INPUT [INPUT ..."),
              std::string::npos);
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(VelmoraMix, HelpAndVersionPrintAndWriteNothing) {
  const std::string out = dir_.File("out.wav");
  const std::string version = std::string("velmora-mix ") + kVersion + "\n";
  const struct {
    std::vector<std::string> args;
    std::string shown;  // the whole of standard output, or how it starts (the usage)
  } cases[] = {
      {{"--help"}, "usage: velmora-mix"},
      {{"--level", "1=5", "--help", out, inputs_[0]}, "usage: velmora-mix"},
      {{"--version"}, version},
      {{"--version", out, inputs_[0]}, version},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    const RunResult run = Run(c.args);
    EXPECT_EQ(run.status, 0);
    // The version line is compared whole; for the usage, only its start is compared.
    if (c.shown == version) {
      EXPECT_EQ(run.out, version);
    } else {
      // rfind at position 0 is a test for "starts with".
      EXPECT_EQ(run.out.rfind(c.shown, 0), 0u) << run.out;
    }
    EXPECT_EQ(run.err, "");
    // --help and --version come before everything else: nothing is written even when an output and
    // input are given.
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(VelmoraMix, OutputThatCannotBeWrittenExitsWithOne) {
  const std::string output = dir_.File("no-such-folder/out.wav");
  const RunResult run = Mix({}, output);
  EXPECT_EQ(run.status, 1);
  // Two lines: the program's save message, then the system's reason for the missing folder.
  EXPECT_EQ(run.err, "velmora-mix: " + output + ": " + msg::kSaveFailed + "\nvelmora-mix: " +
                         output + ": " + std::generic_category().message(ENOENT) + "\n");
  EXPECT_FALSE(fs::exists(output));
}

TEST_F(VelmoraMix, InputsThatCannotBeOpenedNameTheFileAndTheSystemsReason) {
  fs::create_directory(dir_.File("folder.wav"));
  // a.wav and b.wav are links to each other, so opening either one gives ELOOP.
  fs::create_symlink(dir_.File("b.wav"), dir_.File("a.wav"));
  fs::create_symlink(dir_.File("a.wav"), dir_.File("b.wav"));
  // A FIFO is reported as "not a regular file", which has no errno (error 0 below).
  ASSERT_EQ(::mkfifo(dir_.File("pipe.wav").c_str(), 0600), 0);
  const std::string secret = dir_.File("secret.wav");
  fs::copy_file(inputs_[0], secret);
  // No permissions at all, so a user other than root gets EACCES.
  fs::permissions(secret, fs::perms::none);
  struct Case {
    std::string input;
    int error;  // 0 = not a regular file
  };
  std::vector<Case> cases = {
      {dir_.File("missing.wav"), ENOENT},
      {dir_.File("folder.wav"), EISDIR},
      {dir_.File("a.wav"), ELOOP},
      {dir_.File("pipe.wav"), 0},
  };
  if (::geteuid() != 0) cases.push_back({secret, EACCES});  // root reads it anyway
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string output = dir_.File("out.wav");
    const RunResult run = Run({output, inputs_[0], c.input});
    EXPECT_EQ(run.status, 1);
    // Each case gets two lines: the program's read message, then the system's reason or the
    // regular-file message.
    const std::string reason =
        c.error != 0 ? std::generic_category().message(c.error) : "not a regular file";
    EXPECT_EQ(run.err, "velmora-mix: " + c.input + ": " + msg::kReadFailed +
                           "\nvelmora-mix: " + c.input + ": " + reason + "\n");
    EXPECT_FALSE(fs::exists(output));
  }
}

// The decoder's plug-in missing or broken (in a core-only tree there is none at all): a
// compressed input is refused with the program's message and, where the plug-in was looked for,
// the loader's reason; WAV inputs mix as ever.
TEST_F(VelmoraMix, WithoutTheDecodersPlugInCompressedInputsAreRefusedAndWavStillMixes) {
  const std::string song = dir_.File("song.wma");
  // A compressed input that only the plug-in could read.
  test::WriteBytes(song, std::vector<uint8_t>(4096, 0x5A));
  const std::string notALibrary = dir_.File("text.so");
  // A file with a library's name whose content is text, so the loader refuses it.
  test::WriteBytes(notALibrary, {'n', 'o', 't', '\n'});
  const std::string expected = dir_.File("expected.wav");
  // Expected output made before the variable is set, from two WAV inputs alone.
  ASSERT_EQ(Run({expected, inputs_[0], inputs_[1]}).status, 0);
  for (const std::string& plugIn : {dir_.File("missing/velmora-ffmpeg.so"), notALibrary}) {
    // The variable is set around the two runs only, and there is no assertion between setting and
    // unsetting it, so it cannot leak into later tests.
    SCOPED_TRACE(plugIn);
    ::setenv("VELMORA_FFMPEG_PLUGIN", plugIn.c_str(), 1);
    const std::string output = dir_.File("out.wav");
    const RunResult refused = Run({output, inputs_[0], song});
    const RunResult mixed = Run({output, inputs_[0], inputs_[1]});
    ::unsetenv("VELMORA_FFMPEG_PLUGIN");

    EXPECT_EQ(refused.status, 1);
    const std::string message = "velmora-mix: " + song + ": " + msg::kNoDecoder + "\n";
    // The program's own message comes first. Where the plug-in is built, the loader's reason
    // follows, beginning with the plug-in's path as given.
    EXPECT_EQ(refused.err.substr(0, message.size()), message);
#ifdef VELMORA_MIX_WITH_MEDIA
    EXPECT_EQ(refused.err.substr(message.size()).rfind("velmora-mix: " + song + ": " + plugIn, 0),
              0u)
        << refused.err;
#endif
    EXPECT_EQ(mixed.status, 0) << mixed.err;
    EXPECT_EQ(ReadBytes(output), ReadBytes(expected));
  }
}

TEST_F(VelmoraMix, OutputsThatAreInputsOrOneAnotherOrNotFilesAreUsageErrors) {
  const std::string in = inputs_[0];
  const std::string out = dir_.File("out.wav");
  const std::string peaks = dir_.File("peaks.bin");
  fs::create_directory(dir_.File("sub"));
  // A hard link is the same file under a second name. The case "OUTPUT is input 2" shows that the
  // program compares files, not their spellings.
  fs::create_hard_link(in, dir_.File("hard.wav"));
  fs::create_symlink(in, dir_.File("link.wav"));
  ASSERT_EQ(::mkfifo(dir_.File("pipe.wav").c_str(), 0600), 0);
  fs::create_directory(dir_.File("folder.wav"));
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Links, hard links and sub/../ are all caught. The message names the input as it was given and
  // numbers inputs from 1.
  const std::vector<Case> cases = {
      {{"--corrections", in, out, in}, "the --corrections file is input 1 '" + in + "'"},
      {{"--peaks", out, out, in}, "OUTPUT and the --peaks file are the same file"},
      {{"--peaks", peaks, "--corrections", peaks, out, in},
       "the --corrections file and the --peaks file are the same file"},
      {{"--peaks", dir_.File("sub/../peaks.bin"), "--corrections", peaks, out, in},
       "the --corrections file and the --peaks file are the same file"},
      {{in, in}, "OUTPUT is input 1 '" + in + "'"},
      {{dir_.File("hard.wav"), inputs_[1], in}, "OUTPUT is input 2 '" + in + "'"},
      {{"--peaks", dir_.File("link.wav"), out, in}, "the --peaks file is input 1 '" + in + "'"},
      {{dir_.File("pipe.wav"), in}, "OUTPUT '" + dir_.File("pipe.wav") + "' is not a regular file"},
      {{"--peaks", dir_.File("pipe.wav"), out, in},
       "the --peaks file '" + dir_.File("pipe.wav") + "' is not a regular file"},
      {{dir_.File("folder.wav"), in},
       "OUTPUT '" + dir_.File("folder.wav") + "' is not a regular file"},
  };
  const std::vector<uint8_t> inputBytes = ReadBytes(in);
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    SCOPED_TRACE(shown);
    const RunResult run = Run(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("velmora-mix: " + c.error + "\n\nusage: velmora-mix", 0), 0u)
        << run.err;
    // The input's bytes are unchanged: each case is refused before anything is written.
    EXPECT_TRUE(ReadBytes(in) == inputBytes);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(peaks));
    // The FIFO is still a FIFO, so nothing replaced it.
    EXPECT_TRUE(fs::is_fifo(dir_.File("pipe.wav")));
  }
}

// Watches a folder for files created in it.
class CreationWatch {
 public:
  explicit CreationWatch(const std::string& folder) {
    // IN_CLOEXEC keeps the inotify descriptor out of the programs that SpawnMix execs.
    fd_ = ::inotify_init1(IN_CLOEXEC);
    // Only creations directly in this folder are reported.
    if (fd_ >= 0) ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE);
  }
  ~CreationWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  CreationWatch(const CreationWatch&) = delete;
  CreationWatch& operator=(const CreationWatch&) = delete;
  bool ok() const { return fd_ >= 0; }

  // Blocks until a file whose name begins with `prefix` is created; gives its name.
  std::string Next(const std::string& prefix) {
    // Aligned for inotify_event, which the casts below read out of the buffer.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      // End of file or an error ends the wait with an empty name.
      if (got <= 0) return {};
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // The name is padded with NULs up to len and is read up to its first NUL. An event with
        // len 0 has no name.
        std::string name = event->len > 0 ? event->name : "";
        if (name.rfind(prefix, 0) == 0) return name;
        // Each event takes its header plus len bytes of name.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  int fd_ = -1;
};

// How a spawned run is set up before velmora-mix starts in it.
struct SpawnSetup {
  int ignoredSignal = 0;  // ignored as nohup or a shell's background job leaves it; 0 = none
  int stdoutFd = -1;      // standard output; -1 = /dev/null
};

// Starts velmora-mix with `args`: standard error to /dev/null, no core dump (a few of the signals
// below would write one), a umask that would let others read the file, and every signal at its
// default action except the one the setup ignores.
pid_t SpawnMix(const std::vector<std::string>& args, const SpawnSetup& setup) {
  std::vector<char*> argv;
  std::string program = VELMORA_MIX_PROGRAM;
  argv.push_back(program.data());
  // argv points into program and copies. fork gives the child its own copy of both, and they last
  // until execv.
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  // The parent returns the child's pid, or -1 when fork failed.
  if (child != 0) return child;
  ::umask(022);
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Resets every handler the test process may have installed. The call fails for SIGKILL and
  // SIGSTOP, and the result is not checked.
  for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
  if (setup.ignoredSignal != 0) ::signal(setup.ignoredSignal, SIG_IGN);
  // Standard error goes to /dev/null, and standard output does too unless the setup gives a
  // descriptor.
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 2);
  ::dup2(setup.stdoutFd >= 0 ? setup.stdoutFd : null, 1);
  ::execv(VELMORA_MIX_PROGRAM, argv.data());
  ::_exit(127);
}

// Every signal that ends a process by default and may come from outside it.
const std::vector<int>& EndingSignals() {
  // SIGRTMIN and SIGRTMAX are known only at run time, so the list is built on the first call and
  // kept.
  static const std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,      SIGTERM,   SIGPIPE,
                                           SIGALRM, SIGUSR1, SIGUSR2,      SIGVTALRM, SIGPROF,
                                           SIGXCPU, SIGXFSZ, SIGRTMIN + 2, SIGRTMAX};
  return signals;
}

TEST_F(VelmoraMix, AnInterruptedWriteLeavesNoTemporaryFileAndNobodyCouldReadIt) {
  // A quarter of an hour of offset makes a mix of 40 MB, written for long enough to be
  // interrupted.
  const std::string output = dir_.File("out.wav");
  // An existing output whose bytes must survive every interrupted run.
  test::WriteBytes(output, {7, 7, 7});
  for (const int signal : EndingSignals()) {
    SCOPED_TRACE(strsignal(signal));
    // The watch is set before the spawn, so the temporary file's creation cannot be missed.
    CreationWatch watch(dir_.path());
    ASSERT_TRUE(watch.ok());
    const pid_t child = SpawnMix({"--offset", "1=900000", output, inputs_[1]}, {});
    ASSERT_GE(child, 0);
    // The temporary is named after the output with a leading dot. Next blocks until it appears.
    const std::string temporary = dir_.File(watch.Next(".out.wav."));
    struct stat info {};
    // stat comes before the kill, while the temporary is sure to exist.
    const bool seen = ::stat(temporary.c_str(), &info) == 0;
    ::kill(child, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    // seen is false when the temporary was gone before the stat, that is, when the run had already
    // finished.
    ASSERT_TRUE(seen) << "the run ended before it could be interrupted";
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the new content is private while it is written";
    // The child must end by the very signal it was sent, not with an exit code.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(ReadBytes(output), (std::vector<uint8_t>{7, 7, 7}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 4)
        << "the three inputs and out.wav";
  }
}

TEST_F(VelmoraMix, ASignalIgnoredAtTheStartStaysIgnored) {
  // Each as a job started by nohup, or in the background by a shell without job control.
  const std::string output = dir_.File("out.wav");
  for (const int signal : {SIGINT, SIGQUIT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    fs::remove(output);
    CreationWatch watch(dir_.path());
    ASSERT_TRUE(watch.ok());
    SpawnSetup setup;
    setup.ignoredSignal = signal;
    const pid_t child = SpawnMix({"--offset", "1=900000", output, inputs_[1]}, setup);
    ASSERT_GE(child, 0);
    // The signal goes out only once the temporary exists, so it lands during the write.
    const std::string temporary = dir_.File(watch.Next(".out.wav."));
    ::kill(child, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(fs::exists(temporary));
    ASSERT_TRUE(fs::exists(output));
    // The offset and the input's 12000 frames, at 22050 Hz in 8-bit stereo.
    EXPECT_EQ(fs::file_size(output), 44u + 2u * (900u * 22050u + 12000u));
  }
}

TEST_F(VelmoraMix, CorrectionsToAClosedPipeEndTheRunByThePipeSignalWithTheMixWritten) {
  // As in `velmora-mix --corrections - ... | head -1`, once head has gone.
  const std::string output = dir_.File("out.wav");
  int pipeFds[2];
  // The read end is closed at once, so the child's first write to standard output raises SIGPIPE.
  ASSERT_EQ(::pipe(pipeFds), 0);
  ::close(pipeFds[0]);
  SpawnSetup setup;
  setup.stdoutFd = pipeFds[1];
  const pid_t child =
      SpawnMix({"--corrections", "-", output, inputs_[0], inputs_[1], inputs_[2]}, setup);
  ASSERT_GE(child, 0);
  ::close(pipeFds[1]);
  // The test's write end is closed too, leaving only the child's copy of the pipe.
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);

  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
  // 16-bit stereo at 4 bytes a frame for all 30000 frames.
  EXPECT_EQ(fs::file_size(output), 44u + 4u * 30000u) << "the mix is complete before its runs";
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 4)
      << "the three inputs and out.wav";
}

// A channel of a project: the slot it sits in and its file's format and length.
struct ProjectInput {
  // 0-based, as LoadIntoSlot takes it. The file is written as slot(N+1).wav.
  int slot;
  RowFormat format;
  int frames;
};

TEST_F(VelmoraMix, AProjectRendersAsTheDocumentItWasSavedFromSaves) {
  struct Case {
    const char* name;
    std::vector<ProjectInput> inputs;
    std::function<void(CVelmoraDoc&)> setup;  // what the user set, with the document's setters
    const char* project = "song.velmora";     // in a folder of its own: the files' paths whole
  };
  const auto none = [](CVelmoraDoc&) {};
  // The first case fills slot 2 only (channel 3), so channels 1 and 2 are empty in the project.
  const Case cases[] = {
      {"channel 3 alone, channels 1 and 2 empty", {{2, {44100, 16, 2}, 13000}}, none},
      {"channels 2 and 4 at two rates and widths, moved, with levels and balances",
       {{1, {22050, 8, 1}, 6000}, {3, {44100, 16, 2}, 12000}},
       [](CVelmoraDoc& d) {
         d.SetOffset(1, 150);
         d.SetLevel(1, 40);
         d.SetBalance(1, 2);
         d.SetOffset(3, 40);
         d.SetLevel(3, 130);
         d.SetBalance(3, 17);
       },
       "projects/song.velmora"},
      {"four channels, every fade, mono playback, one channel left out",
       {{0, {11025, 8, 2}, 4000},
        {1, {44100, 16, 1}, 14000},
        {2, {22050, 16, 2}, 9000},
        {3, {44100, 8, 1}, 11000}},
       [](CVelmoraDoc& d) {
         d.SetFadeIn(0, {FadeCurve::Concave, 90});
         d.SetFadeOut(1, {FadeCurve::Linear, 120});
         d.SetFadeIn(3, {FadeCurve::Convex, 60});
         d.SetFadeOut(3, {FadeCurve::Concave, 30});
         d.SetFadeIn(kWholeMix, {FadeCurve::Linear, 70});
         d.SetFadeOut(kWholeMix, {FadeCurve::Concave, 100});
         d.SetSelected(2, false);
         d.SetMonoPlayback(true);
         d.SetStartMark(500);  // the marks make no difference to Save
         d.SetEndMark(900);
       }},
      {"the 48000 family, a gap before the last channel",
       {{0, {48000, 16, 2}, 14000}, {3, {96000, 16, 1}, 20000}},
       [](CVelmoraDoc& d) {
         d.SetOffset(0, 25);
         d.SetFadeOut(0, {FadeCurve::Linear, 80});
       },
       "projects/song.velmora"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string project = dir_.File(c.project);
    fs::create_directories(fs::path(project).parent_path());
    test::FakeUi ui;
    CVelmoraDoc doc(ui);
    for (const ProjectInput& input : c.inputs) {
      test::WavSpec spec;
      spec.channels = input.format.channels;
      spec.rate = input.format.rate;
      spec.bits = input.format.bits;
      const std::string file = test::WriteWav(
          dir_, "slot" + std::to_string(input.slot + 1) + ".wav", spec,
          Tone(spec.channels, spec.bits, input.frames, 0.02 * (input.slot + 1), 30000));
      ASSERT_TRUE(doc.LoadIntoSlot(input.slot, file));
    }
    c.setup(doc);
    // Saved as the window's File menu saves it.
    ASSERT_TRUE(ProjectSession(doc, ui).SaveProject(project));
    const std::string saved = dir_.File("saved.wav");
    ui.saveChoices.push_back(saved);
    doc.SaveMixAs();
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0].text;

    const std::string output = dir_.File("out.wav");
    const std::string corrections = dir_.File("corrections.txt");
    const std::string peaks = dir_.File("peaks.bin");
    const RunResult run =
        Run({"--project", project, "--corrections", corrections, "--peaks", peaks, output});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_GT(ReadBytes(output).size(), 44u);
    // The program's render must equal the document's Save byte for byte.
    EXPECT_TRUE(ReadBytes(output) == ReadBytes(saved));
    EXPECT_EQ(TextOf(corrections), CorrectionText(doc));
    EXPECT_TRUE(ReadBytes(peaks) == doc.blockPeaks().ToBytes());

    // Opened again as the window opens it, it saves the same bytes.
    CVelmoraDoc reopened(ui);
    ProjectSession session(reopened, ui);
    ASSERT_TRUE(session.OpenProject(project));
    const std::string resaved = dir_.File("reopened.wav");
    ui.saveChoices.push_back(resaved);
    reopened.SaveMixAs();
    ASSERT_TRUE(ui.messages.empty()) << ui.messages[0].text;
    EXPECT_TRUE(ReadBytes(resaved) == ReadBytes(output));
  }
}

TEST_F(VelmoraMix, AProjectWrittenByHandRendersWithItsBlockLength) {
  // The README's format: a relative file, channels out of order, a gap, a link to a good file.
  fs::create_directory(dir_.File("takes"));
  fs::create_symlink(inputs_[0], dir_.File("takes/linked.wav"));
  const std::string project = dir_.File("hand.velmora");
  // The first line ends in CRLF. fade-in 2 200 before any channel is the whole mix's fade. The
  // document's Linear for curve 2 and Concave for curve 1 show how curves are numbered. The output
  // and marks lines change nothing: the run writes to out.wav, and the document sets no marks.
  const std::string text =
      "velmora-project 1\r\n"
      "output /elsewhere/mix.wav\n"
      "mono 0\n"
      "marks 100 50\n"
      "fade-in 2 200\n"
      "channel 4\n"
      "file " +
      inputs_[1] +
      "\n"
      "rate 22050\n"
      "level 70\n"
      "offset 300\n"
      "selected 1\n"
      "fade-out 1 150\n"
      "\n"
      "channel 2\n"
      "file takes/linked.wav\n"
      "size " +
      std::to_string(fs::file_size(inputs_[0])) +
      "\n"
      "balance 4\n"
      "selected 1\n";
  test::WriteBytes(project, std::vector<uint8_t>(text.begin(), text.end()));

  test::FakeUi ui;
  CVelmoraDoc doc(ui);
  // Channel 2 is slot 1 and channel 4 is slot 3.
  ASSERT_TRUE(doc.LoadIntoSlot(1, inputs_[0]));
  ASSERT_TRUE(doc.LoadIntoSlot(3, inputs_[1]));
  doc.SetFadeIn(kWholeMix, {FadeCurve::Linear, 200});
  doc.SetLevel(3, 70);
  doc.SetOffset(3, 300);
  doc.SetFadeOut(3, {FadeCurve::Concave, 150});
  doc.SetBalance(1, 4);
  doc.SetLevel(1, kDefaultLevel);  // a level the project does not give, not the automatic one
  // The same block of 777 on both sides, since --block can be combined with --project.
  ASSERT_EQ(doc.BuildMix(777, false), MixBuild::Built);
  const std::string saved = dir_.File("saved.wav");
  ui.saveChoices.push_back(saved);
  doc.SaveMixAs();
  ASSERT_TRUE(ui.messages.empty());

  const std::string peaks = dir_.File("peaks.bin");
  const std::string output = dir_.File("out.wav");
  const RunResult run = Run({"--block", "777", "--peaks", peaks, "--project", project, output});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadBytes(output).size(), ReadBytes(saved).size());
  EXPECT_TRUE(ReadBytes(output) == ReadBytes(saved));
  EXPECT_EQ(ReadBytes(peaks).size(), doc.blockPeaks().ToBytes().size());
  EXPECT_TRUE(ReadBytes(peaks) == doc.blockPeaks().ToBytes());
}

TEST_F(VelmoraMix, AProjectThatCannotBeRenderedSaysWhyAndTouchesNoOutput) {
  const std::string good = inputs_[0];  // 44100 Hz
  const std::string goodSize = std::to_string(fs::file_size(good));
  // A link whose target is a device, not a file.
  fs::create_symlink("/dev/zero", dir_.File("zero.wav"));
  fs::create_directory(dir_.File("folder.velmora"));
  ASSERT_EQ(::mkfifo(dir_.File("pipe.velmora").c_str(), 0600), 0);
  const std::string project = dir_.File("bad.velmora");
  const auto channel = [](int n, const std::string& lines) {
    return "velmora-project 1\nchannel " + std::to_string(n) + "\n" + lines;
  };
  const std::string reasonMissing = std::generic_category().message(ENOENT);
  // 10 MiB (10 << 20 bytes) of generated bytes.
  std::string garbage(10 << 20, '\0');
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 7919 >> 3);
  struct Case {
    const char* name;
    std::string text;      // the project's content, at `project`
    std::string path;      // the project file given; empty = `project`
    std::string expected;  // standard error, each line after "velmora-mix: "
  };
  const std::string missing = dir_.File("missing.wav");
  // The project's text is the header, a channel line, then the case's lines. A bad file line is
  // therefore reported at :3, and a line cut off after it at :4.
  const std::vector<Case> cases = {
      {"a channel's file is missing", channel(2, "file missing.wav\n"), "",
       project + ": channel 2: " + missing + ": " + msg::kReadFailed + "\n" + missing + ": " +
           reasonMissing},
      {"a channel's file changed size", channel(1, "file " + good + "\nsize 1000\n"), "",
       project + ": channel 1: " + good + ": " + msg::kFileSizeChanged},
      {"a channel's file changed rate",
       channel(3, "file " + good + "\nsize " + goodSize + "\nrate 48000\n"), "",
       project + ": channel 3: " + good + ": " + msg::kFileRateChanged},
      {"a relative path climbing out", channel(1, "file ../" + good + "\n"), "",
       project + ":3: " + msg::kProjectUnreadable},
      {"a device named whole", channel(4, "file /dev/zero\n"), "",
       project + ": channel 4: /dev/zero: " + msg::kWrongType + "\n/dev/zero: " + kNotAnAudioName},
      {"a link to a device", channel(1, "file zero.wav\n"), "",
       project + ": channel 1: " + dir_.File("zero.wav") + ": " + msg::kReadFailed + "\n" +
           dir_.File("zero.wav") + ": not a regular file"},
      {"a take that no file holds", channel(2, "take 1\n"), "",
       project + ": channel 2 holds a recorded take that was never saved to a file"},
      {"another version", "velmora-project 2\nchannel 1\nwhatever\n", "",
       project + ": " + msg::kProjectVersion + "\n" + project +
           ": it is of version 2; this program reads version 1"},
      {"truncated in a line", channel(1, "file " + good + "\nlev"), "",
       project + ":4: " + msg::kProjectUnreadable},
      {"truncated in the first line", "velmora-proj", "",
       project + ":1: " + msg::kProjectUnreadable},
      {"empty", "", "", project + ": " + msg::kProjectUnreadable},
      {"no channels: Save writes nothing either", "velmora-project 1\nchannel 1\nlevel 5\n", "",
       project + ": no channel holds a file: there is no mix to write"},
      {"binary", std::string("velmora-project 1\nchannel 1\0\x01\xff", 30), "",
       project + ": " + msg::kProjectUnreadable},
      {"10 MB of garbage", garbage, "", project + ": " + msg::kProjectUnreadable},
      {"no such project", "", dir_.File("none.velmora"),
       dir_.File("none.velmora") + ": " + msg::kReadFailed + "\n" + dir_.File("none.velmora") +
           ": " + reasonMissing},
      {"a folder", "", dir_.File("folder.velmora"),
       dir_.File("folder.velmora") + ": " + msg::kReadFailed + "\n" + dir_.File("folder.velmora") +
           ": " + std::generic_category().message(EISDIR)},
      {"a pipe", "", dir_.File("pipe.velmora"),
       dir_.File("pipe.velmora") + ": " + msg::kReadFailed + "\n" + dir_.File("pipe.velmora") +
           ": not a regular file"},
  };
  const std::string output = dir_.File("out.wav");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteBytes(project, std::vector<uint8_t>(c.text.begin(), c.text.end()));
    test::WriteBytes(output, {9, 9, 9});
    struct stat before {};
    ::stat(output.c_str(), &before);
    const std::string peaks = dir_.File("peaks.bin");

    const RunResult run =
        Run({"--project", c.path.empty() ? project : c.path, "--peaks", peaks, output});

    EXPECT_EQ(run.status, 1);
    std::string expected;
    // Splits the text at each newline and prefixes every piece. For example, "a\nb" gives
    // "velmora-mix: a\n" then "velmora-mix: b\n". The <= keeps the last piece, and the whole text
    // when it has no newline.
    for (std::size_t from = 0; from <= c.expected.size();) {
      const std::size_t end = std::min(c.expected.find('\n', from), c.expected.size());
      expected += "velmora-mix: " + c.expected.substr(from, end - from) + "\n";
      from = end + 1;
    }
    EXPECT_EQ(run.err, expected);
    struct stat after {};
    ::stat(output.c_str(), &after);
    EXPECT_EQ(ReadBytes(output), (std::vector<uint8_t>{9, 9, 9}));
    // The same inode and modification time: the output was neither replaced nor rewritten.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_FALSE(fs::exists(peaks));
    // The pipe is still a FIFO, so nothing was written in its place.
    EXPECT_TRUE(fs::is_fifo(dir_.File("pipe.velmora")));
  }
}

TEST_F(VelmoraMix, AProjectWithWhatItSetsOnTheCommandLineIsAUsageError) {
  const std::string project = dir_.File("song.velmora");
  const std::string text = "velmora-project 1\nchannel 2\nfile " + inputs_[0] + "\n";
  test::WriteBytes(project, std::vector<uint8_t>(text.begin(), text.end()));
  const std::string out = dir_.File("out.wav");
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--project", project, "--level", "1=5", out},
       "--level cannot be combined with --project: the project sets it"},
      {{"--fade-out", "all=5", "--project", project, out},
       "--fade-out cannot be combined with --project: the project sets it"},
      {{"--project", project, "--mono", out},
       "--mono cannot be combined with --project: the project sets it"},
      {{"--project", project, "--marks", "1:5", out},
       "--marks cannot be combined with --project: the project's mix is written whole, as Save "
       "writes it"},
      {{"--project", project, out, inputs_[1]},
       "--project takes no input files: the project names the channels' files"},
      {{"--project", project}, "an output file is needed"},
      {{"--project", project, project}, "OUTPUT is the project '" + project + "'"},
      {{"--project", project, "--peaks", inputs_[0], out},
       "the --peaks file is channel 2's file '" + inputs_[0] + "'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const RunResult run = Run(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("velmora-mix: " + c.error + "\n\nusage: velmora-mix", 0), 0u)
        << run.err;
    EXPECT_FALSE(fs::exists(out));
  }
  // Refused runs leave the project file as it was written.
  EXPECT_EQ(TextOf(project), text);
}

}  // namespace
}  // namespace velmora

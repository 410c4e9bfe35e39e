/*
 * Turns velmora-mix's arguments into MixOptions and checks the files they name. A Parser walks the
 * arguments once: words not starting with "--" are positional, an option may take the next
 * argument as its value, and the first error stops the walk and is the one reported. After the
 * walk, help or version returns at once, a project run accepts OUTPUT alone, and otherwise the
 * positional words become OUTPUT and the inputs, and every channel an option touched must have an
 * input. CheckFiles and CheckChannelFiles compare each output with the other outputs and with the
 * inputs, and refuse an existing output that is not a regular file.
 */
#include "MixOptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <limits>

namespace velmora::cli {

// Shown after usage errors, below the error's own line.
const char* const kUsage =
    "usage: velmora-mix [options] OUTPUT.wav INPUT [INPUT ...]\n"
    "       velmora-mix --project FILE [--block FRAMES] [--corrections FILE] [--peaks FILE]\n"
    "                   [--no-cache] OUTPUT.wav\n"
    "\n"
    "Renders the mix of one to four audio files, loaded into channels 1 to 4 in order, and\n"
    "writes it as a 44-byte-header PCM WAV file exactly as Velmora's Save does. Each channel\n"
    "starts with its automatic level, balance 10, offset 0, and is selected. Inputs are WAV\n"
    "(8 to 32 bits, float), FLAC, MP3, Ogg Vorbis, Opus, AAC/M4A, AIFF or WMA, mono or stereo;\n"
    "all but 8- and 16-bit WAV are decoded into 16 bits (more bits with dither).\n"
    "\n"
    "With --project it renders a Velmora project instead: each channel's file loaded into its\n"
    "own channel, with the project's levels, balances, offsets, selection, fades and mono\n"
    "playback, written whole as Save writes it. A channel file changed since the project was\n"
    "saved, missing or unreadable fails the run. The options that set what the project sets\n"
    "(--level, --balance, --offset, --deselect, --fade-in, --fade-out, --mono, --start,\n"
    "--marks) and input files cannot be given with it.\n"
    "\n"
    "options:\n"
    "  --level N=POS           level slider position 0..200 of channel N (1..4)\n"
    "  --balance N=POS         balance 0..20 (10 = centre)\n"
    "  --offset N=MS           offset in whole milliseconds (-3600000..3600000)\n"
    "  --deselect N            channel N takes no part in the mix\n"
    "  --fade-in T=MS[:CURVE]  fade-in of channel T (1..4) or of the whole mix (T = all);\n"
    "  --fade-out T=MS[:CURVE] MS 0..100000, CURVE convex (default), concave or linear\n"
    "  --mono                  mono playback on\n"
    "  --start FRAME           the play position the mixdown starts from (default 0)\n"
    "  --block FRAMES          block length of the peak table (default: by mix rate as Save\n"
    "                          chooses it, 4096 for rates outside its table)\n"
    "  --marks START:END       write only mix frames START..END inclusive (either order;\n"
    "                          frames beyond the mix are left out)\n"
    "  --corrections FILE      write the clipping-correction runs, one line \"start count\"\n"
    "                          each (FILE - = standard output)\n"
    "  --peaks FILE            write the block peak table as raw little-endian bytes\n"
    "  --project FILE          render the project FILE (a .velmora file)\n"
    "  --no-cache              neither read nor write the inputs' peak summaries in\n"
    "                          $XDG_CACHE_HOME/velmora (which spare a repeat render a\n"
    "                          second read of each input)\n"
    "  --help                  show this help\n"
    "  --version               show the version\n"
    "\n"
    "OUTPUT, the corrections file and the peaks file must be regular files or new names, none of\n"
    "them the same file as another, as an input, as the project or as a channel's file.\n"
    "\n"
    "Exit status: 0 written; 1 an input or the project could not be loaded (no output is\n"
    "touched) or a file could not be written; 2 the command line is wrong.\n";

namespace {

// A whole decimal number in [low, high]; nothing else in the text.
std::optional<int64_t> ParseInteger(const std::string& text, int64_t low, int64_t high) {
  if (text.empty()) return std::nullopt;
  const bool negative = text[0] == '-';
  const std::size_t digitsFrom = negative ? 1 : 0;
  if (digitsFrom == text.size()) return std::nullopt;
  // Only digits after an optional leading minus are allowed, so "+5", " 5" and "5x", which strtoll
  // would partly accept, are refused, while "007" is taken as 7.
  if (!std::all_of(text.begin() + static_cast<std::ptrdiff_t>(digitsFrom), text.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  // strtoll sets errno only on failure, so it is cleared first; ERANGE catches a digit string too
  // long for long long before the range check.
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || value < low || value > high) return std::nullopt;
  return value;
}

std::optional<int> ParseChannel(const std::string& text) {
  // The channel number stays 1-based here; callers subtract 1 for an index.
  const std::optional<int64_t> n = ParseInteger(text, 1, kMaxInputs);
  if (!n) return std::nullopt;
  return static_cast<int>(*n);
}

std::optional<FadeCurve> ParseCurve(const std::string& text) {
  if (text == "convex") return FadeCurve::Convex;
  if (text == "concave") return FadeCurve::Concave;
  if (text == "linear") return FadeCurve::Linear;
  return std::nullopt;
}

// Splits "A<separator>B"; false when the separator is missing.
bool Split(const std::string& text, char separator, std::string& a, std::string& b) {
  // The first separator splits, so "1=2=3" gives "1" and "2=3", which then fails as a number.
  const std::size_t at = text.find(separator);
  if (at == std::string::npos) return false;
  a = text.substr(0, at);
  b = text.substr(at + 1);
  return true;
}

class Parser {
 public:
  explicit Parser(const std::vector<std::string>& args) : args_(args) {}

  ParseResult Run() {
    std::vector<std::string> positional;
    bool optionsEnded = false;
    // Stops at the first error; Value also advances next_, so an option's value is never read as a
    // word of its own.
    while (next_ < args_.size() && result_.error.empty()) {
      const std::string& arg = args_[next_++];
      // Any word not starting with "--", and every word after a bare "--", is positional, so "-"
      // can be OUTPUT or an input.
      if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
        positional.push_back(arg);
      } else if (arg == "--") {
        optionsEnded = true;
      } else {
        Option(arg);
      }
    }
    // An error, help or version returns the result as it stands, without the positional checks;
    // after an error the walk has already stopped, so later words were not read.
    if (!result_.error.empty() || result_.options.help || result_.options.version) return result_;
    if (result_.options.projectPath) return ProjectOnly(positional);
    // Fewer than two words means there is no input, so OUTPUT alone fails here.
    if (positional.size() < 2) return Fail("an output file and at least one input file are needed");
    // Six positional words would mean five inputs, one more than kMaxInputs allows.
    if (positional.size() > 1 + kMaxInputs) return Fail("at most four input files can be mixed");
    result_.options.output = positional[0];
    result_.options.inputs.assign(positional.begin() + 1, positional.end());
    // Runs only without a project: "--level 3=100" with two inputs fails as "channel 3 has no
    // input file".
    CheckChannelsExist();
    return result_;
  }

 private:
  // With a project: OUTPUT alone, and none of the options that set what the project sets.
  ParseResult ProjectOnly(const std::vector<std::string>& positional) {
    // The channel and mono settings are tested before --start and --marks, so when both kinds are
    // given, the first kind's option is named.
    if (!projectSetting_.empty()) {
      return Fail(projectSetting_ + " cannot be combined with --project: the project sets it");
    }
    if (!wholeMixSetting_.empty()) {
      return Fail(wholeMixSetting_ +
                  " cannot be combined with --project: the project's mix is written whole, as "
                  "Save writes it");
    }
    if (positional.empty()) return Fail("an output file is needed");
    if (positional.size() > 1) {
      return Fail("--project takes no input files: the project names the channels' files");
    }
    result_.options.output = positional[0];
    return result_;
  }

  void Option(const std::string& name) {
    // Recorded before the value is read, so the option counts even when its value later fails; an
    // unknown name matches nothing there.
    Remember(name);
    MixOptions& o = result_.options;
    if (name == "--help") {
      o.help = true;
    } else if (name == "--version") {
      o.version = true;
    } else if (name == "--mono") {
      o.mono = true;
    } else if (name == "--no-cache") {
      o.noCache = true;
    } else if (name == "--level" || name == "--balance" || name == "--offset") {
      ChannelValue(name);
    } else if (name == "--deselect") {
      // A missing value has already failed inside Value, so nothing else happens.
      if (const auto value = Value(name)) {
        const std::optional<int> n = ParseChannel(*value);
        if (!n) return Bad(name, *value);
        Use(*n).deselect = true;
      }
    } else if (name == "--fade-in" || name == "--fade-out") {
      Fade(name);
    } else if (name == "--start" || name == "--block") {
      if (const auto value = Value(name)) {
        // A block needs at least one frame, while a start of 0 is the mix's first frame; both stop
        // at the uint32_t maximum, so the cast loses nothing.
        const int64_t low = name == "--block" ? 1 : 0;
        const auto n = ParseInteger(*value, low, std::numeric_limits<uint32_t>::max());
        if (!n) return Bad(name, *value);
        if (name == "--start") {
          o.start = static_cast<uint32_t>(*n);
        } else {
          o.blockFrames = static_cast<uint32_t>(*n);
        }
      }
    } else if (name == "--marks") {
      Marks(name);
    } else if (name == "--corrections" || name == "--peaks" || name == "--project") {
      if (const auto value = Value(name)) {
        // An empty path is refused; any other text is kept as given, "-" included.
        if (value->empty()) return Bad(name, *value);
        (name == "--corrections" ? o.correctionsPath
         : name == "--peaks"     ? o.peaksPath
                                 : o.projectPath) = *value;
      }
    } else {
      // An unknown option ends the walk through the error it sets.
      Fail("unknown option " + name);
    }
  }

  // --level N=POS, --balance N=POS, --offset N=MS
  void ChannelValue(const std::string& name) {
    const auto value = Value(name);
    if (!value) return;
    std::string channel, number;
    if (!Split(*value, '=', channel, number)) return Bad(name, *value);
    // The channel is checked together with the number below, so if either is wrong the whole value
    // is reported.
    const std::optional<int> n = ParseChannel(channel);
    // The panel's ranges; an offset may also lie before the start, as a recorded take's may.
    const int64_t low = name == "--offset" ? -kOffsetMaxMs : 0;
    const int64_t high = name == "--level"     ? kLevelMax
                         : name == "--balance" ? kBalanceMax
                                               : kOffsetMaxMs;
    const std::optional<int64_t> v = ParseInteger(number, low, high);
    if (!n || !v) return Bad(name, *value);
    // Use records the channel for the later check against the input count; a repeated option
    // overwrites the earlier value.
    ChannelOptions& c = Use(*n);
    (name == "--level"     ? c.level
     : name == "--balance" ? c.balance
                           : c.offset) = static_cast<int32_t>(*v);
  }

  // --fade-in T=MS[:CURVE], --fade-out T=MS[:CURVE]
  void Fade(const std::string& name) {
    const auto value = Value(name);
    if (!value) return;
    std::string target, rest, ms, curveName = "convex";
    if (!Split(*value, '=', target, rest)) return Bad(name, *value);
    // Without ':' the curve name keeps "convex": "all=2000" is a 2000 ms convex fade of the whole
    // mix, and "2=500:linear" a linear fade of channel 2.
    if (!Split(rest, ':', ms, curveName)) ms = rest;
    int index = kWholeMix;
    if (target != "all") {
      const std::optional<int> n = ParseChannel(target);
      if (!n) return Bad(name, *value);
      // Only a channel target counts towards the highest channel used; "all" needs no input of its
      // own.
      Use(*n);
      // Channel 2 goes to index 1; the whole mix keeps kWholeMix.
      index = *n - 1;
    }
    const std::optional<int64_t> time = ParseInteger(ms, 0, kMaxFadeMs);
    const std::optional<FadeCurve> curve = ParseCurve(curveName);
    if (!time || !curve) return Bad(name, *value);
    auto& fades = name == "--fade-in" ? result_.options.fadeIn : result_.options.fadeOut;
    // A later fade for the same target replaces an earlier one.
    fades[index] = FadeSetting{*curve, static_cast<int32_t>(*time)};
  }

  void Marks(const std::string& name) {
    const auto value = Value(name);
    if (!value) return;
    std::string a, b;
    if (!Split(*value, ':', a, b)) return Bad(name, *value);
    const auto start = ParseInteger(a, 0, std::numeric_limits<uint32_t>::max());
    const auto end = ParseInteger(b, 0, std::numeric_limits<uint32_t>::max());
    if (!start || !end) return Bad(name, *value);
    // Either order is accepted: "900:100" gives first 100 and last 900.
    result_.options.marks = FrameRange{static_cast<uint32_t>(std::min(*start, *end)),
                                       static_cast<uint32_t>(std::max(*start, *end))};
  }

  // The first option given that a project would contradict.
  void Remember(const std::string& name) {
    static const char* const kProjectSettings[] = {
        "--level", "--balance", "--offset", "--deselect", "--fade-in", "--fade-out", "--mono"};
    const auto is = [&name](const char* option) { return name == option; };
    if (projectSetting_.empty() &&
        std::any_of(std::begin(kProjectSettings), std::end(kProjectSettings), is)) {
      projectSetting_ = name;
    }
    if (wholeMixSetting_.empty() && (name == "--start" || name == "--marks")) {
      wholeMixSetting_ = name;
    }
  }

  std::optional<std::string> Value(const std::string& name) {
    if (next_ >= args_.size()) {
      Fail(name + " needs a value");
      return std::nullopt;
    }
    // The next word is taken as it is, even one starting with "--": "--peaks --mono" names a peaks
    // file called "--mono".
    return args_[next_++];
  }

  ChannelOptions& Use(int channel) {
    // highestChannel_ only ever grows, so the later check sees the highest channel any option
    // named.
    highestChannel_ = std::max(highestChannel_, channel);
    return result_.options.channels[channel - 1];
  }

  void CheckChannelsExist() {
    if (highestChannel_ > static_cast<int>(result_.options.inputs.size())) {
      Fail("channel " + std::to_string(highestChannel_) + " has no input file");
    }
  }

  void Bad(const std::string& name, const std::string& value) {
    Fail("bad value for " + name + ": '" + value + "'");
  }
  ParseResult Fail(const std::string& error) {
    // Only the first error is kept; later calls leave it in place and return a copy of the result.
    if (result_.error.empty()) result_.error = error;
    return result_;
  }

  // Held by reference: the arguments must outlive the Parser, as they do in ParseMixOptions.
  const std::vector<std::string>& args_;
  std::size_t next_ = 0;
  int highestChannel_ = 0;
  std::string projectSetting_;
  std::string wholeMixSetting_;
  ParseResult result_;
};

}  // namespace

ParseResult ParseMixOptions(const std::vector<std::string>& args) {
  return Parser(args).Run();
}

namespace {

namespace fs = std::filesystem;

struct NamedFile {
  std::string role;  // how the usage error names it
  std::string path;
};

// Whether two names lead to one file: by device and inode when both exist, otherwise by the path
// they resolve to, so that two outputs not yet written are caught too.
bool SameFile(const std::string& a, const std::string& b) {
  const fs::path pa = fs::u8path(a);
  const fs::path pb = fs::u8path(b);
  std::error_code error;
  // equivalent reports an error when a name cannot be looked up, for example when it does not
  // exist yet.
  const bool equivalent = fs::equivalent(pa, pb, error);
  if (!error) return equivalent;
  // If either name exists, the two are not taken to be one file.
  if (fs::exists(pa, error) || fs::exists(pb, error)) return false;
  // Neither name exists: "out.wav" and "./out.wav" resolve to the same absolute path and count as
  // one file.
  const fs::path ra = fs::weakly_canonical(fs::absolute(pa, error), error);
  const fs::path rb = fs::weakly_canonical(fs::absolute(pb, error), error);
  // Any error on the way means the names are not taken to be one file.
  return !error && ra == rb;
}

// A pipe would hold the program until someone reads it, and a device or folder is no file to
// replace.
bool ExistsAndIsNotRegular(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(fs::u8path(path), error);
  // status follows links, so a link to a regular file passes; a name that cannot be looked up
  // counts as absent and passes too.
  return fs::exists(status) && !fs::is_regular_file(status);
}

// The outputs against one another and against `inputs` (roles such as "input 2").
std::string CheckOutputs(const MixOptions& options, const std::vector<NamedFile>& inputs) {
  std::vector<NamedFile> outputs = {{"OUTPUT", options.output}};
  // "-" is standard output, not a file.
  if (options.correctionsPath && *options.correctionsPath != "-") {
    outputs.push_back({"the --corrections file", *options.correctionsPath});
  }
  if (options.peaksPath && *options.peaksPath != "-") {
    outputs.push_back({"the --peaks file", *options.peaksPath});
  }
  // Each pair of outputs is compared once, and the first problem found is the one returned.
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (ExistsAndIsNotRegular(outputs[i].path)) {
      return outputs[i].role + " '" + outputs[i].path + "' is not a regular file";
    }
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      if (SameFile(outputs[i].path, outputs[j].path)) {
        return outputs[i].role + " and " + outputs[j].role + " are the same file";
      }
    }
    for (const NamedFile& input : inputs) {
      if (SameFile(outputs[i].path, input.path)) {
        return outputs[i].role + " is " + input.role + " '" + input.path + "'";
      }
    }
  }
  return {};
}

}  // namespace

std::string CheckFiles(const MixOptions& options) {
  std::vector<NamedFile> inputs;
  for (std::size_t n = 0; n < options.inputs.size(); ++n) {
    // Inputs are named from 1, matching the channels they load into.
    inputs.push_back({"input " + std::to_string(n + 1), options.inputs[n]});
  }
  // The project counts as an input, so no output may replace it.
  if (options.projectPath) inputs.push_back({"the project", *options.projectPath});
  return CheckOutputs(options, inputs);
}

std::string CheckChannelFiles(const MixOptions& options, const std::vector<std::string>& files) {
  std::vector<NamedFile> inputs;
  for (std::size_t n = 0; n < files.size(); ++n) {
    // Empty channels are skipped, but the number comes from the index, so channel 3 keeps its name
    // when channel 2 is empty.
    if (!files[n].empty())
      inputs.push_back({"channel " + std::to_string(n + 1) + "'s file", files[n]});
  }
  return CheckOutputs(options, inputs);
}

}  // namespace velmora::cli

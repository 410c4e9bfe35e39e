// velmora-mix: renders a Velmora mix from the command line.

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <filesystem>
#else
#include <signal.h>
#endif

#include "ConsoleUi.h"
#include "MixOptions.h"
#include "RenderMix.h"
#include "Version.h"
#include "io/InterruptCleanup.h"

#ifdef VELMORA_MIX_WITH_MEDIA
#include "media/PluginAudioDecoder.h"
#endif

namespace {

#ifdef _WIN32

// Ctrl+C, Ctrl+Break, a closed console window, a log-off or shut-down: the handler runs on a
// thread of its own; the temporary file (opened to be removable while open) goes, then the
// default handler ends the process.
BOOL WINAPI OnConsoleEvent(DWORD /*event*/) {
  velmora::RemoveFileOnInterrupt();
  return FALSE;
}

void RemoveTemporaryFileOnInterrupt() {
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

// The arguments as the system holds them, in UTF-16: argv has them in the ANSI code page, which
// cannot spell every file name.
std::vector<std::string> Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return {argv + 1, argv + argc};
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(std::filesystem::path(wide[i]).u8string());
  ::LocalFree(wide);
  return args;
}

// The messages are UTF-8; a console shows them so while the program runs, and gets its own code
// page back afterwards.
class Utf8Console {
 public:
  Utf8Console() : saved_(::GetConsoleOutputCP()) { ::SetConsoleOutputCP(CP_UTF8); }
  ~Utf8Console() {
    if (saved_ != 0) ::SetConsoleOutputCP(saved_);
  }
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  UINT saved_;
};

#else

// An interrupted run leaves no half-written temporary file behind, then ends as the signal would
// have ended it: the handler resets itself on entry, so the signal raised again is delivered with
// its default action once the handler returns.
extern "C" void OnInterrupt(int signal) {
  velmora::RemoveFileOnInterrupt();
  ::raise(signal);
}

// The signals whose default action ends the process and that come from outside it: a terminal
// or a pipe gone, kill, timers, the CPU and file-size limits, and the real-time signals. Faults of
// the program itself (SIGSEGV, SIGABRT, ...) keep their default, so that a core dump shows the
// state as it was.
std::vector<int> EndingSignals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE, SIGALRM,
                              SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ};
#ifdef SIGPOLL
  signals.push_back(SIGPOLL);
#endif
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
#endif
  return signals;
}

// A signal ignored when the program starts (nohup, a background job of a shell script) stays
// ignored.
void RemoveTemporaryFileOnInterrupt() {
  const std::vector<int> signals = EndingSignals();
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  // No second signal may end the process between the handler's taking the name and removing the
  // file.
  sigemptyset(&action.sa_mask);
  for (const int signal : signals) sigaddset(&action.sa_mask, signal);
  for (const int signal : signals) {
    struct sigaction inherited {};
    if (::sigaction(signal, nullptr, &inherited) != 0 || inherited.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

std::vector<std::string> Arguments(int argc, char** argv) {
  return {argv + 1, argv + argc};
}

#endif

int UsageError(const std::string& error) {
  std::fprintf(stderr, "velmora-mix: %s\n\n%s", error.c_str(), velmora::cli::kUsage);
  return velmora::cli::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora::cli;
#ifdef _WIN32
  const Utf8Console console;
#endif
  const std::vector<std::string> args = Arguments(argc, argv);
  const ParseResult parsed = ParseMixOptions(args);
  if (!parsed.error.empty()) return UsageError(parsed.error);
  if (parsed.options.help) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (parsed.options.version) {
    std::printf("velmora-mix %s\n", velmora::kVersion);
    return kExitOk;
  }
  if (const std::string error = CheckFiles(parsed.options); !error.empty()) {
    return UsageError(error);
  }
  RemoveTemporaryFileOnInterrupt();
  ConsoleUi ui;
#ifdef VELMORA_MIX_WITH_MEDIA
  velmora::PluginAudioDecoder decoder(velmora::DecoderPluginPath());
  return RenderMix(parsed.options, ui, &decoder);
#else
  return RenderMix(parsed.options, ui, nullptr);
#endif
}

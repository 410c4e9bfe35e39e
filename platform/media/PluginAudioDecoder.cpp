/*
 * Finds, loads and wraps the FFmpeg decoder plug-in. DecoderPluginPath chooses the file, FindEntry
 * maps the library and looks up its entry point, and PluginAudioDecoder::Load calls that entry
 * with kDecoderPluginVersion to get the decoder that Open then forwards to. Load runs at most once
 * per object: tried_ records the attempt, so a failure is not retried and unavailable_ keeps its
 * reason for Unavailable(). On Windows, paths are carried as UTF-8, widened for the system calls
 * and narrowed back for messages; elsewhere dlopen, dlsym and /proc/self/exe are used directly.
 */
#include "media/PluginAudioDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "media/DecoderPlugin.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#ifndef VELMORA_PLUGIN_FROM_PROGRAM
// Relative to the program's folder. DecoderPluginPath joins it with '/' on every platform, and the
// build may override it, as it may override the file name below.
#define VELMORA_PLUGIN_FROM_PROGRAM "../lib/velmora"
#endif
#ifndef VELMORA_PLUGIN_FILE
#ifdef _WIN32
#define VELMORA_PLUGIN_FILE "velmora-ffmpeg.dll"
#else
#define VELMORA_PLUGIN_FILE "velmora-ffmpeg.so"
#endif
#endif

namespace velmora {

namespace {

// FindEntry gives the plug-in's entry point, or null with the system's words in `why`. The library
// stays loaded until the program ends: the decoder, its streams and FFmpeg's own state live in it,
// and a stream may outlive the decoder that opened it.
#ifdef _WIN32
std::wstring Wide(const std::string& utf8) {
  // The first call has no buffer and returns the count of UTF-16 units needed. A count of 0 means
  // the input was empty or the conversion failed, and both give an empty string.
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  }
  return wide;
}

// The same two-pass sizing as Wide, from UTF-16 back to UTF-8.
std::string Utf8(const std::wstring& wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                        nullptr, nullptr);
  }
  return utf8;
}

// Call this straight after the failing Windows call: it reads GetLastError, which later system
// calls may overwrite.
std::string SystemWords(const std::string& path) {
  return path + ": " + std::system_category().message(static_cast<int>(GetLastError()));
}

VelmoraCreateAudioDecoderFunction FindEntry(const std::string& path, std::string& why) {
  // The plug-in's own folder is searched for the libraries it needs; that search takes a path
  // written with backslashes only.
  std::wstring wide = Wide(path);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  HMODULE library = LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) {
    why = SystemWords(path);
    return nullptr;
  }
  FARPROC entry = GetProcAddress(library, kDecoderPluginEntry);
  // A library that lacks the entry point is left mapped. The null pointer returned through the
  // casts is what tells Load that it failed.
  if (entry == nullptr) why = SystemWords(path);
  // Through the generic function type, which any function pointer may be cast to and from.
  return reinterpret_cast<VelmoraCreateAudioDecoderFunction>(reinterpret_cast<void (*)()>(entry));
}

std::string ProgramFolder() {
  // Starts at MAX_PATH and doubles while the name fills the whole buffer. At that length
  // GetModuleFileNameW truncates and returns the buffer's size, so a return below the size means
  // the name is complete.
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    // 0 is a failure. The empty folder then makes DecoderPluginPath return no path.
    if (n == 0) return {};
    if (n < name.size()) {
      name.resize(n);
      break;
    }
    name.resize(name.size() * 2);
  }
  const std::string path = Utf8(name);
  // Both separators are searched for, because a Windows path may hold either.
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string PathFromEnvironment() {
  const wchar_t* value = _wgetenv(L"VELMORA_FFMPEG_PLUGIN");
  return value != nullptr ? Utf8(value) : std::string();
}
#else
VelmoraCreateAudioDecoderFunction FindEntry(const std::string& path, std::string& why) {
  // RTLD_NOW resolves every symbol at load, so a plug-in whose libraries are missing fails here,
  // with dlerror's text, rather than later during a decode. RTLD_LOCAL keeps its symbols out of
  // the global namespace.
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = ::dlerror();
    // dlerror may return null; the path then stands as the reason.
    why = error != nullptr ? error : path;
    return nullptr;
  }
  void* entry = ::dlsym(library, kDecoderPluginEntry);
  if (entry == nullptr) {
    const char* error = ::dlerror();
    why = error != nullptr ? error : path;
  }
  return reinterpret_cast<VelmoraCreateAudioDecoderFunction>(entry);
}

std::string ProgramFolder() {
  std::string name(4096, '\0');
  // readlink adds no terminator and truncates without saying so. A result that fills the whole
  // buffer may be cut short, so it is treated as unknown, like an error.
  const ssize_t n = ::readlink("/proc/self/exe", name.data(), name.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= name.size()) return {};
  name.resize(static_cast<std::size_t>(n));
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

std::string PathFromEnvironment() {
  const char* value = std::getenv("VELMORA_FFMPEG_PLUGIN");
  return value != nullptr ? value : std::string();
}
#endif

}  // namespace

std::string DecoderPluginPath() {
  // The environment variable wins even when the program's folder is known; a variable set to an
  // empty string counts as unset.
  if (std::string path = PathFromEnvironment(); !path.empty()) return path;
  const std::string folder = ProgramFolder();
  // Never a bare name: the system would look for it along its library path.
  if (folder.empty()) return {};
  // The adjacent literals join at compile time. With the defaults, a program in /opt/v/bin gives
  // /opt/v/bin/../lib/velmora/velmora-ffmpeg.so.
  return folder + "/" VELMORA_PLUGIN_FROM_PROGRAM "/" VELMORA_PLUGIN_FILE;
}

PluginAudioDecoder::PluginAudioDecoder(std::string path) : path_(std::move(path)) {}

PluginAudioDecoder::~PluginAudioDecoder() = default;

bool PluginAudioDecoder::Load() {
  // Every later call returns the first outcome, and unavailable_ keeps the first reason.
  if (tried_) return decoder_ != nullptr;
  tried_ = true;
  if (path_.empty()) {
    // An empty path is what DecoderPluginPath returns when the program's folder cannot be found.
    unavailable_ = std::string(VELMORA_PLUGIN_FILE) + ": the program's own folder is unknown";
    return false;
  }
  // FindEntry writes the loader's reason straight into unavailable_.
  const VelmoraCreateAudioDecoderFunction create = FindEntry(path_, unavailable_);
  if (create == nullptr) return false;
  // The plug-in's entry returns null for any other version (see VelmoraCreateAudioDecoder), which
  // the next line reports.
  decoder_.reset(create(kDecoderPluginVersion));
  if (!decoder_) unavailable_ = path_ + ": made no decoder (a plug-in of another version)";
  return decoder_ != nullptr;
}

DecoderCode PluginAudioDecoder::Open(const std::string& path,
                                     std::unique_ptr<DecodedStream>& stream) {
  // Cleared first, so a caller never keeps a stale stream after a failure, including when the
  // plug-in is unavailable.
  stream.reset();
  if (!Load()) return kCodeDecoderUnavailable;
  return decoder_->Open(path, stream);
}

}  // namespace velmora

/*
 * Looks up the Media Foundation entry points by name at run time and ties a successful startup to
 * one MediaFoundation object. start() takes the function table from load_functions, calls startup
 * through it and hands the table's address to the new object. The table is filled once and shared,
 * while that pointer also marks who owes a shutdown: moving sets it to null in the source, so the
 * destructor there does nothing.
 */
#include "audio/media_foundation.h"

#include <utility>

#include "platform/windows/windows_error.h"

namespace sonarel::audio {
namespace {

constexpr char kMissingText[] =
    "Media Foundation is not installed on this Windows (editions without media need the Media Feature Pack)";

// Stores the address of `name` in the table slot; the caller must pass a slot whose type matches
// that entry point, as the casts check nothing.
template <typename Function>
bool resolve(HMODULE module, const char* name, Function& function) {
  // GetProcAddress gives a generic function pointer; the signature is the documented one.
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return function != nullptr;
}

// Null when a library or an entry point is missing.
const MediaFoundationFunctions* load_functions() {
  // The static initialiser runs once, even when threads race to the first call. A failure is kept
  // as null too, so later calls do not try to load again.
  static const MediaFoundationFunctions* const loaded = []() -> const MediaFoundationFunctions* {
    // Static, because its address is handed out after the lambda has returned.
    static MediaFoundationFunctions functions;
    // Both stay loaded for the life of the process.
    HMODULE platform = LoadLibraryExW(L"mfplat.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    HMODULE reader = LoadLibraryExW(L"mfreadwrite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (platform == nullptr || reader == nullptr) return nullptr;
    // Resolving stops at the first name not found and may leave the table half filled, so its
    // address is given out only when every lookup succeeded.
    const bool complete =
        resolve(platform, "MFStartup", functions.startup) && resolve(platform, "MFShutdown", functions.shutdown) &&
        resolve(platform, "MFCreateMediaType", functions.create_media_type) &&
        resolve(platform, "MFCreateSample", functions.create_sample) &&
        resolve(platform, "MFCreateMemoryBuffer", functions.create_memory_buffer) &&
        resolve(platform, "MFInitMediaTypeFromWaveFormatEx", functions.init_media_type_from_wave_format) &&
        resolve(platform, "MFCreateWaveFormatExFromMFMediaType", functions.create_wave_format_from_media_type) &&
        resolve(platform, "MFCreateFile", functions.create_file) &&
        resolve(platform, "MFCreateSourceResolver", functions.create_source_resolver) &&
        resolve(reader, "MFCreateSourceReaderFromURL", functions.create_source_reader_from_url) &&
        resolve(reader, "MFCreateSourceReaderFromMediaSource", functions.create_source_reader_from_media_source);
    return complete ? &functions : nullptr;
  }();
  return loaded;
}

}  // namespace

std::expected<MediaFoundation, std::string> MediaFoundation::start() {
  const MediaFoundationFunctions* functions = load_functions();
  if (functions == nullptr) return std::unexpected(kMissingText);
  // No sockets: the program only reads local files and converts samples.
  const HRESULT hr = functions->startup(MF_VERSION, MFSTARTUP_LITE);
  // No object exists yet, so a failed startup is not followed by a shutdown.
  if (FAILED(hr)) return std::unexpected(platform::windows_error_text("Media Foundation", hr));
  return MediaFoundation(functions);
}

MediaFoundation::MediaFoundation(MediaFoundation&& other) noexcept
    : functions_(std::exchange(other.functions_, nullptr)) {}

MediaFoundation& MediaFoundation::operator=(MediaFoundation&& other) noexcept {
  if (this != &other) {
    // Ends the startup this object already holds before taking over the other's. Without the
    // self-check above, moving an object to itself would shut down here and again in the
    // destructor.
    if (functions_ != nullptr) functions_->shutdown();
    functions_ = std::exchange(other.functions_, nullptr);
  }
  return *this;
}

MediaFoundation::~MediaFoundation() {
  if (functions_ != nullptr) functions_->shutdown();
}

}  // namespace sonarel::audio

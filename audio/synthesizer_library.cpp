#include "audio/synthesizer_library.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

namespace installer::audio {

namespace {

// ALSA's error handler is replaced by one that drops the messages (a machine
// without a sound card gets several lines for each attempt to open it).
extern "C" void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler);

template <typename Function>
bool Find(void* handle, const char* symbol, Function& function, std::string& missing) {
  function = reinterpret_cast<Function>(dlsym(handle, symbol));
  if (function == nullptr && missing.empty()) missing = symbol;
  return function != nullptr;
}

std::unique_ptr<SynthesizerLibrary> Load(const std::string& name, std::string& failure) {
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    failure = "cannot load the synthesizer library " + name + ": " +
              (reason != nullptr ? reason : "unknown reason");
    return nullptr;
  }
  auto library = std::make_unique<SynthesizerLibrary>();
  std::string missing;
  SynthesizerLibrary& l = *library;
  Find(handle, "fluid_set_log_function", l.set_log_function, missing);
  Find(handle, "new_fluid_settings", l.new_settings, missing);
  Find(handle, "delete_fluid_settings", l.delete_settings, missing);
  Find(handle, "fluid_settings_setnum", l.settings_setnum, missing);
  Find(handle, "fluid_settings_setint", l.settings_setint, missing);
  Find(handle, "fluid_settings_setstr", l.settings_setstr, missing);
  Find(handle, "fluid_settings_foreach_option", l.settings_foreach_option, missing);
  Find(handle, "new_fluid_synth", l.new_synth, missing);
  Find(handle, "delete_fluid_synth", l.delete_synth, missing);
  Find(handle, "fluid_synth_sfload", l.synth_sfload, missing);
  Find(handle, "fluid_synth_get_active_voice_count", l.synth_get_active_voice_count, missing);
  Find(handle, "new_fluid_audio_driver", l.new_audio_driver, missing);
  Find(handle, "delete_fluid_audio_driver", l.delete_audio_driver, missing);
  Find(handle, "new_fluid_player", l.new_player, missing);
  Find(handle, "delete_fluid_player", l.delete_player, missing);
  Find(handle, "fluid_player_add_mem", l.player_add_mem, missing);
  Find(handle, "fluid_player_play", l.player_play, missing);
  Find(handle, "fluid_player_stop", l.player_stop, missing);
  Find(handle, "fluid_player_get_status", l.player_get_status, missing);
  if (!missing.empty()) {
    failure = "the synthesizer library " + name + " has no function " + missing;
    dlclose(handle);
    return nullptr;
  }
  // Looked up through the handle: libasound comes with FluidSynth and is
  // not visible to the rest of the program.
  if (void* symbol = dlsym(handle, "snd_lib_error_set_handler")) {
    reinterpret_cast<SetAlsaErrorHandler>(symbol)(DropAlsaMessage);
  }
  return library;
}

}  // namespace

const SynthesizerLibrary* LoadSynthesizerLibrary(const std::string& name,
                                                 fluid_log_function_t message_handler,
                                                 std::string& failure) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<SynthesizerLibrary>> loaded;
  std::lock_guard<std::mutex> lock(mutex);
  auto found = loaded.find(name);
  if (found == loaded.end()) {
    std::unique_ptr<SynthesizerLibrary> library = Load(name, failure);
    if (library == nullptr) return nullptr;
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) {
      library->set_log_function(level, message_handler, nullptr);
    }
    found = loaded.emplace(name, std::move(library)).first;
  }
  return found->second.get();
}

}  // namespace installer::audio

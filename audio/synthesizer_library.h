// FluidSynth, loaded at run time on the playing thread rather than linked:
// the library and the sound systems it brings (PulseAudio, ALSA, JACK, SDL,
// libsndfile...) then cost nothing while the program starts up.
#pragma once

#include <fluidsynth.h>

#include <string>

namespace installer::audio {

// The FluidSynth functions the tune uses, taken from one loaded library.
struct SynthesizerLibrary {
  decltype(&::fluid_set_log_function) set_log_function;
  decltype(&::new_fluid_settings) new_settings;
  decltype(&::delete_fluid_settings) delete_settings;
  decltype(&::fluid_settings_setnum) settings_setnum;
  decltype(&::fluid_settings_setint) settings_setint;
  decltype(&::fluid_settings_setstr) settings_setstr;
  decltype(&::fluid_settings_foreach_option) settings_foreach_option;
  decltype(&::new_fluid_synth) new_synth;
  decltype(&::delete_fluid_synth) delete_synth;
  decltype(&::fluid_synth_sfload) synth_sfload;
  decltype(&::fluid_synth_get_active_voice_count) synth_get_active_voice_count;
  decltype(&::new_fluid_audio_driver) new_audio_driver;
  decltype(&::delete_fluid_audio_driver) delete_audio_driver;
  decltype(&::new_fluid_player) new_player;
  decltype(&::delete_fluid_player) delete_player;
  decltype(&::fluid_player_add_mem) player_add_mem;
  decltype(&::fluid_player_play) player_play;
  decltype(&::fluid_player_stop) player_stop;
  decltype(&::fluid_player_get_status) player_get_status;
};

// Loads the library `name` (a file name looked up the dynamic linker's way, or
// a path) and all its functions, once for each name in the process; it is
// never unloaded. `message_handler` receives FluidSynth's messages at every
// level; ALSA's own error printing, which FluidSynth's ALSA driver would
// cause, is switched off. Thread-safe. On failure returns nullptr and sets
// `failure` to a text naming the library and the reason; a later call tries
// again.
const SynthesizerLibrary* LoadSynthesizerLibrary(const std::string& name,
                                                 fluid_log_function_t message_handler,
                                                 std::string& failure);

}  // namespace installer::audio

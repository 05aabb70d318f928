#include "platform/host/sdl/sdl_bell.h"

#include <SDL.h>
#include <dlfcn.h>

namespace platform {
namespace {

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA writes what it cannot find in its configuration to standard error unless a handler takes
// it: eight lines on a machine without a sound card, at the first bell, when SDL falls back to
// ALSA. No sound device only means a silent bell. The library is the one SDL uses (a library is
// loaded once), and stays loaded, as the handler is kept in it.
void QuietAlsa() {
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (!alsa) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
    set(IgnoreAlsaError);
  }
}

}  // namespace

SdlBell::~SdlBell() {
  if (device_) SDL_CloseAudioDevice(device_);
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlBell::Open() {
  if (tried_) return device_ != 0;
  tried_ = true;
  QuietAlsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  subsystem_ = true;
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) return false;
  tone_ = BellTone(have.freq);
  return true;
}

void SdlBell::Ring() {
  ++rings_;
  if (!Open()) return;
  // Bells in quick succession (a wall bumped again and again) do not pile up behind each other.
  if (SDL_GetQueuedAudioSize(device_) > tone_.size() * sizeof(int16_t) / 2) return;
  SDL_QueueAudio(device_, tone_.data(), static_cast<Uint32>(tone_.size() * sizeof(int16_t)));
  if (!playing_) {
    SDL_PauseAudioDevice(device_, 0);
    playing_ = true;
  }
}

void SdlBell::Idle() {
  if (playing_ && SDL_GetQueuedAudioSize(device_) == 0) {
    SDL_PauseAudioDevice(device_, 1);
    playing_ = false;
  }
}

}  // namespace platform

#include "engine/sdl/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <map>
#include <type_traits>

#include "engine/log.h"
#include "engine/resources.h"
#include "engine/sdl/web_page.h"

namespace uc {

namespace {

// SDL_mixer and the three dozen codec libraries it brings are loaded when a sound
// device is first opened, not with the program: a headless run never plays sound,
// and loading them took an eighth of its start-up. Where the build links the mixer
// (UC_MIXER_LINKED, the web build) the same table points at it directly.
struct Mixer {
  int (*OpenAudio)(int, Uint16, int, int) = nullptr;
  void (*CloseAudio)() = nullptr;
  int (*AllocateChannels)(int) = nullptr;
  Mix_Chunk* (*LoadWAV_RW)(SDL_RWops*, int) = nullptr;
  void (*FreeChunk)(Mix_Chunk*) = nullptr;
  int (*PlayChannelTimed)(int, Mix_Chunk*, int, int) = nullptr;
  int (*HaltChannel)(int) = nullptr;
  int (*Playing)(int) = nullptr;
};

const Mixer* mixer(std::string& error) {
  static Mixer m;
  static bool tried = false, ok = false;
  if (tried) {
    if (!ok) error = "SDL_mixer could not be loaded";
    return ok ? &m : nullptr;
  }
  tried = true;
#ifdef UC_MIXER_LINKED
  m = {&Mix_OpenAudio, &Mix_CloseAudio,       &Mix_AllocateChannels, &Mix_LoadWAV_RW,
       &Mix_FreeChunk, &Mix_PlayChannelTimed, &Mix_HaltChannel,      &Mix_Playing};
#else
  void* lib = nullptr;
  for (const char* name : {"libSDL2_mixer-2.0.so.0", "libSDL2_mixer.so"})
    if ((lib = SDL_LoadObject(name))) break;
  if (!lib) {
    error = std::string("cannot load SDL_mixer: ") + SDL_GetError();
    return nullptr;
  }
  const auto get = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)> >(SDL_LoadFunction(lib, name));
    return fn != nullptr;
  };
  if (!(get(m.OpenAudio, "Mix_OpenAudio") && get(m.CloseAudio, "Mix_CloseAudio") &&
        get(m.AllocateChannels, "Mix_AllocateChannels") && get(m.LoadWAV_RW, "Mix_LoadWAV_RW") &&
        get(m.FreeChunk, "Mix_FreeChunk") && get(m.PlayChannelTimed, "Mix_PlayChannelTimed") &&
        get(m.HaltChannel, "Mix_HaltChannel") && get(m.Playing, "Mix_Playing"))) {
    error = std::string("SDL_mixer lacks a function: ") + SDL_GetError();
    return nullptr;
  }
#endif
  ok = true;
  return &m;
}

}  // namespace

namespace {

bool openDevice(const Mixer& mix) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  if (mix.OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) == 0) return true;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return false;
}

// Opens the device; with no sound card SDL's dummy driver, which plays into nothing.
bool openAny(const Mixer& mix, std::string& error) {
  if (openDevice(mix)) return true;
  const std::string why = SDL_GetError();
  // The variable SDL_AUDIODRIVER would win over a plain hint.
  SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
  if (!openDevice(mix)) {
    error = "cannot open any sound device: " + why + "; " + SDL_GetError();
    return false;
  }
  EngineLog::info("no sound device (" + why + "); sound plays into nothing");
  return true;
}

// An open device's thread wakes for every buffer, playing or not (40 times a second):
// most of a still window's cost. It is closed after this long without sound.
constexpr double kRestAfter = 5.0;

}  // namespace

struct SdlAudio::Impl {
  const Mixer* mix = nullptr;
  std::map<std::string, Mix_Chunk*> chunks;  // by file; null: could not be read
  bool open = false;
  double silentSince = -1;  // when rest() first found nothing playing; -1: not yet
  // The chunks were converted to the device's format: they go with it (the error
  // entries stay, so a bad file is still reported once).
  void close() {
    mix->HaltChannel(-1);
    for (auto it = chunks.begin(); it != chunks.end();)
      if (it->second) {
        mix->FreeChunk(it->second);
        it = chunks.erase(it);
      } else {
        ++it;
      }
    mix->CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    open = false;
  }
  ~Impl() {
    if (open) close();
  }
};

SdlAudio::SdlAudio() : impl_(std::make_unique<Impl>()) {}
SdlAudio::~SdlAudio() = default;

std::unique_ptr<SdlAudio> SdlAudio::create(std::string& error, Open when) {
  std::unique_ptr<SdlAudio> a(new SdlAudio());
  const Mixer* mix = mixer(error);
  if (!mix) return nullptr;
  a->impl_->mix = mix;
  if (when == Open::Now && !a->openOutput(error)) return nullptr;
  return a;
}

bool SdlAudio::openOutput(std::string& error) {
  // The driver chosen at the first opening (the dummy one without a sound card) is kept.
  const bool first = driver_.empty();
  if (first ? !openAny(*impl_->mix, error) : !openDevice(*impl_->mix)) {
    if (!first) error = std::string("cannot open the sound device again: ") + SDL_GetError();
    return false;
  }
  impl_->open = true;
  impl_->mix->AllocateChannels(1);
  if (const char* d = SDL_GetCurrentAudioDriver(); first && d) driver_ = d;
  return true;
}

void SdlAudio::play(const AudioClip& clip) {
  played_.push_back(clip.name);
  impl_->silentSince = -1;
  if (std::string error; !impl_->open && !openOutput(error)) {
    EngineLog::error(error);
    return;
  }
  const std::string key = clip.file.string();
  auto it = impl_->chunks.find(key);
  if (it == impl_->chunks.end()) {
    // The stream is closed here: SDL_mixer leaks it when it refuses the data.
    Mix_Chunk* c = nullptr;
    if (SDL_RWops* rw = SDL_RWFromFile(key.c_str(), "rb")) {
      c = impl_->mix->LoadWAV_RW(rw, 0);
      SDL_RWclose(rw);
    }
    if (!c) EngineLog::error("cannot read sound " + key + ": " + Mix_GetError());
    it = impl_->chunks.emplace(key, c).first;
  }
  if (!it->second) return;
#ifdef __EMSCRIPTEN__
  pageSoundStarts();
#endif
  // Channel 0 is the one player: starting on it cuts what was playing.
  impl_->mix->PlayChannelTimed(0, it->second, 0, -1);
}

void SdlAudio::stop() {
  if (impl_->open) impl_->mix->HaltChannel(0);
}

void SdlAudio::rest(double now) {
  Impl& im = *impl_;
  if (!im.open) return;
  if (im.mix->Playing(0)) {
    im.silentSince = -1;
    return;
  }
  if (im.silentSince < 0) im.silentSince = now;
  if (now - im.silentSince >= kRestAfter) im.close();
}

bool SdlAudio::deviceOpen() const { return impl_->open; }

bool SdlAudio::playing() const { return impl_->open && impl_->mix->Playing(0) != 0; }

}  // namespace uc

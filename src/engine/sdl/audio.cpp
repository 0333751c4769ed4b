#include "engine/sdl/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <map>

#include "engine/log.h"
#include "engine/resources.h"

namespace uc {

struct SdlAudio::Impl {
  std::map<std::string, Mix_Chunk*> chunks;  // by file; null: could not be read
  bool open = false;
  ~Impl() {
    if (open) Mix_HaltChannel(-1);
    for (auto& [k, c] : chunks)
      if (c) Mix_FreeChunk(c);
    if (open) {
      Mix_CloseAudio();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
  }
};

SdlAudio::SdlAudio() : impl_(std::make_unique<Impl>()) {}
SdlAudio::~SdlAudio() = default;

namespace {

bool openDevice() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) == 0) return true;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return false;
}

}  // namespace

std::unique_ptr<SdlAudio> SdlAudio::create(std::string& error) {
  std::unique_ptr<SdlAudio> a(new SdlAudio());
  if (!openDevice()) {
    const std::string why = SDL_GetError();
    // No sound card: play into nothing rather than go without the player.
    // The variable SDL_AUDIODRIVER would win over a plain hint.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    if (!openDevice()) {
      error = "cannot open any sound device: " + why + "; " + SDL_GetError();
      return nullptr;
    }
    EngineLog::info("no sound device (" + why + "); sound plays into nothing");
  }
  a->impl_->open = true;
  Mix_AllocateChannels(1);
  if (const char* d = SDL_GetCurrentAudioDriver()) a->driver_ = d;
  return a;
}

void SdlAudio::play(const AudioClip& clip) {
  played_.push_back(clip.name);
  const std::string key = clip.file.string();
  auto it = impl_->chunks.find(key);
  if (it == impl_->chunks.end()) {
    // The stream is closed here: SDL_mixer leaks it when it refuses the data.
    Mix_Chunk* c = nullptr;
    if (SDL_RWops* rw = SDL_RWFromFile(key.c_str(), "rb")) {
      c = Mix_LoadWAV_RW(rw, 0);
      SDL_RWclose(rw);
    }
    if (!c) EngineLog::error("cannot read sound " + key + ": " + Mix_GetError());
    it = impl_->chunks.emplace(key, c).first;
  }
  // Channel 0 is the one player: starting on it cuts what was playing.
  if (it->second) Mix_PlayChannel(0, it->second, 0);
}

void SdlAudio::stop() { Mix_HaltChannel(0); }

}  // namespace uc

#include "frame/game_sound.h"

#include "engine/log.h"
#include "engine/object.h"
#include "engine/resources.h"
#include "engine/save_file.h"
#include "engine/scene.h"

namespace uc {

std::unordered_map<std::string, std::shared_ptr<const AudioClip>> GameSound::cache;
AudioSource* GameSound::player = nullptr;

bool GameSound::enabled() { return SaveFile::shared().getPref(kPref).value_or("on") != "off"; }

void GameSound::setEnabled(bool on) { SaveFile::shared().setPref(kPref, on ? "on" : "off"); }

void GameSound::play(const std::string& name) {
  if (!enabled()) return;
  std::shared_ptr<const AudioClip> clip;
  if (auto it = cache.find(name); it != cache.end()) {
    clip = it->second;
  } else {
    if (Engine* e = Engine::current()) clip = e->resources().loadClip("sound\\" + name);
    cache.emplace(name, clip);
  }
  if (!player || !AudioSource::alive(player)) {
    // Before the first scene load there is no player; the sound is dropped.
    EngineLog::warn("no sound player yet; sound not played: " + name);
    return;
  }
  player->clip = clip;
  player->play();
}

}  // namespace uc

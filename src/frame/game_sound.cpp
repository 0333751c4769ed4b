#include "frame/game_sound.h"

#include "engine/log.h"
#include "engine/object.h"
#include "engine/resources.h"
#include "engine/save_file.h"
#include "engine/scene.h"

namespace uc {

std::unordered_map<std::string, std::shared_ptr<const AudioClip>> GameSound::cache;
AudioSource* GameSound::player = nullptr;

namespace {

// The switch as last read or set, for the save file it came from: a sound plays
// without a database read.
struct Known {
  std::filesystem::path file;
  bool read = false;
  bool on = true;
};
Known& known() {
  static Known k;
  return k;
}

}  // namespace

std::string& GameSound::buttonSound() {
  static auto* name = new std::string;  // set at static set-up; never destroyed
  return *name;
}

void GameSound::playButton() {
  if (!buttonSound().empty()) play(buttonSound());
}

bool GameSound::enabled() {
  SaveFile& prefs = SaveFile::shared();
  Known& k = known();
  if (!k.read || k.file != prefs.file()) {
    k.on = prefs.getPref(kPref).value_or("on") != "off";
    k.file = prefs.file();
    k.read = true;
  }
  return k.on;
}

void GameSound::setEnabled(bool on) {
  SaveFile& prefs = SaveFile::shared();
  prefs.setPref(kPref, on ? "on" : "off");
  known() = {prefs.file(), true, on};
}

std::string GameSound::clipPath(const std::string& name) { return "sound\\" + name; }

void GameSound::play(const std::string& name) {
  if (!enabled()) return;
  std::shared_ptr<const AudioClip> clip;
  if (auto it = cache.find(name); it != cache.end()) {
    clip = it->second;
  } else {
    Engine* e = Engine::current();
    const std::string logical = clipPath(name);
    if (e) clip = e->resources().loadClip(logical);
    // A clip still on its way is not heard this time, and is looked for again next time.
    if (!clip && e && e->resources().clipArriving(logical)) return;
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

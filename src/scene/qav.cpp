#include "scene/qav.h"

#include <random>

#include "engine/object.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "frame/game_rand.h"

namespace uc {

namespace {
std::int32_t platformSeed() {
  std::random_device rd;
  return static_cast<std::int32_t>(std::uniform_int_distribution<int>(0, 99999)(rd));
}
}  // namespace

std::int32_t qav::_randNum = platformSeed();
const std::string qav::_adString = "reward_express_h";
std::unordered_map<std::string, std::shared_ptr<const AudioClip>> qav::say_map;
AudioSource* qav::_audioSource = nullptr;

std::int32_t qav::nextRand(std::int32_t state) { return GameRand::step(state); }

float qav::_rand() { return GameRand::next(_randNum); }

std::int32_t qav::_rand(int num) { return GameRand::next(_randNum, num); }

std::int32_t qav::_v2(int x, int y) {
  // Wraps like the 32-bit sum it stands for rather than overflowing.
  const std::int64_t v = static_cast<std::int64_t>(x) + static_cast<std::int64_t>(y) * 32768;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

void qav::_say(const std::string& name) {
  std::shared_ptr<const AudioClip> clip;
  if (auto it = say_map.find(name); it != say_map.end()) {
    clip = it->second;
  } else {
    if (Engine* e = Engine::current()) clip = e->resources().loadClip("sound\\" + name);
    say_map.emplace(name, clip);
  }
  if (!_audioSource || !AudioSource::alive(_audioSource)) {
    // Before the first scene load there is no player; the sound is dropped.
    EngineLog::warn("no sound player yet; sound not played: " + name);
    return;
  }
  _audioSource->clip = clip;
  _audioSource->play();
}

}  // namespace uc

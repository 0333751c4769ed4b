#include "scene/qav.h"

#include <limits>
#include <random>

#include "engine/object.h"
#include "engine/resources.h"
#include "engine/scene.h"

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

// The product is taken in 64 bits and the remainder kept non-negative, so every
// state, however large the level that seeded it, steps to 0..28760. For seeds up to
// 362074 (no 32-bit overflow) this is exactly state * 5931 + 6541 mod 28761.
std::int32_t qav::nextRand(std::int32_t state) {
  const std::int64_t t = static_cast<std::int64_t>(state) * 5931 + 6541;
  std::int64_t r = t % 28761;
  if (r < 0) r += 28761;
  return static_cast<std::int32_t>(r);
}

float qav::_rand() {
  _randNum = nextRand(_randNum);
  return static_cast<float>(_randNum) / 28761.0f;
}

std::int32_t qav::_rand(int num) {
  const float q = _rand();
  const float p = q * static_cast<float>(num);
  // q < 1, so |p| < |num| up to rounding; the clamp keeps the conversion defined.
  constexpr float kMax = 2147483520.0f;  // largest float below 2^31
  if (p >= kMax) return std::numeric_limits<std::int32_t>::max();
  if (p <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(p);
}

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

#include "scene/qav.h"

#include "frame/game_rand.h"
#include "frame/game_sound.h"

namespace uc {

// The storage lives with the frame layer's helpers; these names are the same objects.
std::int32_t& qav::_randNum = GameRand::shared;
const std::string qav::_adString = "reward_express_h";
std::unordered_map<std::string, std::shared_ptr<const AudioClip>>& qav::say_map = GameSound::cache;
AudioSource*& qav::_audioSource = GameSound::player;

std::int32_t qav::nextRand(std::int32_t state) { return GameRand::step(state); }

float qav::_rand() { return GameRand::draw(); }

std::int32_t qav::_rand(int num) { return GameRand::draw(num); }

std::int32_t qav::_v2(int x, int y) {
  // Wraps like the 32-bit sum it stands for rather than overflowing.
  const std::int64_t v = static_cast<std::int64_t>(x) + static_cast<std::int64_t>(y) * 32768;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

void qav::_say(const std::string& name) { GameSound::play(name); }

}  // namespace uc

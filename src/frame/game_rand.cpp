#include "frame/game_rand.h"

#include <limits>
#include <random>

namespace uc {

namespace {
constexpr std::int32_t kMod = 28761;

std::int32_t platformSeed() {
  std::random_device rd;
  return static_cast<std::int32_t>(std::uniform_int_distribution<int>(0, 99999)(rd));
}

// Wraps like the 32-bit sum it is; unsigned arithmetic keeps the overflow defined.
std::int32_t wrapped(std::uint32_t v) { return static_cast<std::int32_t>(v); }

}  // namespace

std::int32_t GameRand::shared = platformSeed();

std::int32_t GameRand::step(std::int32_t state) {
  const std::int32_t t = wrapped(static_cast<std::uint32_t>(state) * 5931u + 6541u);
  const std::int32_t r = t % kMod;
  return r < 0 ? r + kMod : r;
}

float GameRand::next(std::int32_t& state) {
  state = step(state);
  return static_cast<float>(state) / 28761.0f;
}

std::int32_t GameRand::next(std::int32_t& state, int num) {
  const float p = next(state) * static_cast<float>(num);
  // The quotient is below 1, so |p| < |num| up to rounding; the clamp keeps the
  // conversion defined.
  constexpr float kMax = 2147483520.0f;  // largest float below 2^31
  if (p >= kMax) return std::numeric_limits<std::int32_t>::max();
  if (p <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(p);
}

std::int32_t GameRand::levelSeed(int level) {
  return wrapped(static_cast<std::uint32_t>(level) + 3u);
}

}  // namespace uc

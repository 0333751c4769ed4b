// The game's own random generator: a fixed linear congruential step, so every level
// lays out the same on every device. The game's own state is `GameRand::shared`
// (the facade's `qav::_randNum` is the same int); the level rules and tools step
// local copies.
#pragma once

#include <cstdint>

namespace uc {

struct GameRand {
  // State of the game's generator; seeded at start-up from the platform's random
  // source (0 to 99999), and set to level + 3 by the board at every level start.
  static std::int32_t shared;

  // One step: (state * 5931 + 6541) mod 28761 in signed 32-bit arithmetic, the sum
  // wrapping and the remainder taking the sign of the sum; a negative remainder (only
  // where the sum wrapped or the state was negative) is brought into range by adding
  // 28761, so every state steps into 0..28760. States up to 362076 never wrap.
  static std::int32_t step(std::int32_t state);
  // Advances `state` once; the new state over 28761, in [0, 1).
  static float next(std::int32_t& state);
  // Advances `state` once; the quotient times num, truncated: 0..num-1 for num > 0.
  static std::int32_t next(std::int32_t& state, int num);
  // The seed of a level: level + 3, wrapping in 32 bits like the step.
  static std::int32_t levelSeed(int level);

  // `next` on the game's own state: what `GameRand::draw()` and `GameRand::draw(num)` do.
  static float draw() { return next(shared); }
  static std::int32_t draw(int num) { return next(shared, num); }
};

}  // namespace uc

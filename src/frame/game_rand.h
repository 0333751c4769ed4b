// The game's own random generator: a fixed linear congruential step, so every level
// lays out the same on every device. The state lives with its owner (the facade's
// `qav::_randNum`, or a local copy in the level rules and tools).
#pragma once

#include <cstdint>

namespace uc {

struct GameRand {
  // One step: (state * 5931 + 6541) mod 28761, taken in 64 bits with a non-negative
  // remainder, so every state steps into 0..28760. For states up to 362074 (no
  // 32-bit overflow) this is exactly the 32-bit formula.
  static std::int32_t step(std::int32_t state);
  // Advances `state` once; the new state over 28761, in [0, 1).
  static float next(std::int32_t& state);
  // Advances `state` once; the quotient times num, truncated: 0..num-1 for num > 0.
  static std::int32_t next(std::int32_t& state, int num);
  // The seed of a level: level + 3. Where that sum leaves the int range, the seed is
  // reduced mod 28761, which steps to the state the unbounded sum would.
  static std::int32_t levelSeed(int level);
};

}  // namespace uc

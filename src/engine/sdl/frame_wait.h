// How long the window's loop may wait before its next frame. No SDL here, so the
// decision is tested on its own.
#pragma once

namespace uc {

// A still window looks again at least this often, for a change nothing reported.
inline constexpr double kLongestIdleWait = 1.0;

// Seconds the loop may wait for an event before running its next frame, given the
// engine's due time (Engine::dueIn) and the display's frame period: 0 when something
// is due within a frame (frames then run at the display's rate, as before), else the
// time to the due time, at most kLongestIdleWait. A fixed frame step never waits: its
// clock counts frames, not time.
inline double idleWait(double dueIn, double period, bool fixedStep) {
  if (fixedStep || !(dueIn > period)) return 0;
  return dueIn < kLongestIdleWait ? dueIn : kLongestIdleWait;
}

}  // namespace uc

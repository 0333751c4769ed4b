// When the window's loop may sleep: the engine's due time over the game's own scenes,
// and the loop's decision from it. Logic only; no clock is read.
#include <gtest/gtest.h>

#include "engine/headless.h"
#include "engine/scene.h"
#include "engine/sdl/frame_wait.h"

namespace uc {
namespace {

TEST(IdleWait, TheLoopWaitsOnlyWhenNothingIsDueWithinAFrame) {
  struct Case {
    double due, period;
    bool fixedStep;
    double wait;
  };
  const double p = 1.0 / 60;
  const Case cases[] = {
      {0, p, false, 0},                   // due every frame
      {p / 2, p, false, 0},               // due within this frame
      {p, p, false, 0},                   // due at the next frame: paced as before
      {0.25, p, false, 0.25},             // a timed wait
      {3.0, p, false, kLongestIdleWait},  // looks again once a second at most
      {kNeverDue, p, false, kLongestIdleWait},
      {kNeverDue, p, true, 0},  // a fixed step counts frames: never waits
      {-1, p, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(idleWait(c.due, c.period, c.fixedStep), c.wait) << c.due << " " << c.fixedStep;
}

// The game's scenes are due every frame while they open (pop-in, typing) and
// come to rest once that is over: only input or another thread wakes them then.
TEST(IdleWait, TheGameScenesComeToRestOnceTheirOpeningIsOver) {
  for (const char* scene : {"game", "showcase", "login"}) {
    HeadlessHost host;
    ASSERT_TRUE(host.engine().start(scene));
    host.run(1);
    if (std::string(scene) == "game") {
      EXPECT_EQ(host.engine().dueIn(), 0) << "the opening moves";
    }
    host.run(600);
    EXPECT_EQ(host.engine().dueIn(), kNeverDue) << scene;
    // Work from another thread is due at once.
    host.engine().mainQueue().post([] {});
    EXPECT_EQ(host.engine().dueIn(), 0) << scene;
  }
}

}  // namespace
}  // namespace uc

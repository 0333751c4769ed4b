// Timelines as the driver's tasks: their place among the other frame functions, and
// timelines started or stopped while the driver's pass runs.
#include <memory>
#include <string>
#include <vector>

#include "anim_fixture.h"

namespace uc {
namespace {

class TimelineDriverTest : public AnimTest {
 protected:
  UiRect& element(const std::string& name) { return root.createChild(name).rect(); }
  UiObject root{"root"};
};

// The driver runs its list last to first, and an entry that ends takes the last one
// into its place. Timelines share that list with the frame functions, so the same
// script gives the same order whichever entries are timelines: step functions (the
// general pass) or property steps (the pass the driver calls straight into).
TEST_F(TimelineDriverTest, TimelinesKeepTheirPlaceAmongFrameFunctions) {
  struct Entry {
    char name;
    int passes;  // how many passes it runs
    bool quiet;  // logs only on its last pass
  };
  const Entry script[] = {
      {'a', 3, false}, {'b', 1, false}, {'c', 4, true}, {'d', 2, false}, {'e', 4, false}};
  // Bit i set: entry i is a timeline.
  for (const unsigned timelines : {0b00000u, 0b01010u, 0b10101u, 0b11111u}) {
    std::string order;
    std::vector<std::shared_ptr<Zt>> zts;
    for (std::size_t i = 0; i < std::size(script); ++i) {
      const Entry e = script[i];
      const bool timeline = (timelines >> i) & 1u;
      const float length = 0.25f * static_cast<float>(e.passes);
      if (!timeline) {
        driver->addFun([&order, e, n = 0](float) mutable {
          const bool last = ++n == e.passes;
          if (!e.quiet || last) order += e.name;
          return !last;
        });
      } else if (e.quiet) {
        zts.push_back(
            Tween::_tween(&element(std::string(1, e.name)),
                          {Tween::_x(length, 100), Tween::_tw([&order, e] { order += e.name; })}));
      } else {
        zts.push_back(Tween::_tween({Tween::_tw([&order, e, length](float t) {
          order += e.name;
          return t - length;
        })}));
      }
    }
    order.clear();  // a timeline's step first ran, at clock 0, when it was built
    for (int p = 0; p < 4; ++p) {
      pass(0.25f);
      order += '|';
    }
    EXPECT_EQ(order, "edba|dea|ea|ec|") << timelines;
    EXPECT_EQ(driver->funNum, 0) << timelines;
  }
}

// Stopped by a frame function during the pass: a timeline still to run in it is
// dropped there without moving; one that already ran is dropped on the next pass.
// Either resumes from its own clock, registered once.
TEST_F(TimelineDriverTest, TimelineStoppedDuringThePass) {
  UiRect& a = element("a");
  UiRect& b = element("b");
  std::shared_ptr<Zt> runsLater, ranAlready;
  runsLater = Tween::_tween(&a, {Tween::_x(1, 100)});
  driver->addFun([&](float) {
    runsLater->pause();
    ranAlready->pause();
    return false;
  });
  ranAlready = Tween::_tween(&b, {Tween::_x(1, 100)});

  pass(0.25f);
  EXPECT_EQ(a.localPosition().x, 0);
  EXPECT_EQ(b.localPosition().x, 25);
  EXPECT_FALSE(runsLater->registered());
  EXPECT_TRUE(ranAlready->registered());
  pass(0.25f);
  EXPECT_EQ(b.localPosition().x, 25);
  EXPECT_EQ(driver->funNum, 0);

  runsLater->resume();
  ranAlready->resume();
  EXPECT_EQ(driver->funNum, 2);
  pass(0.25f);
  EXPECT_EQ(a.localPosition().x, 25);
  EXPECT_EQ(b.localPosition().x, 50);
}

// A completion callback inside the pass starts one timeline and stops another that
// is still to run: the new one took its first step when built and advances from the
// next pass on; the stopped one does not move.
TEST_F(TimelineDriverTest, CallbackStartsAndStopsTimelinesDuringThePass) {
  UiRect& moved = element("moved");
  UiRect& started = element("started");
  started.setLocalPosition({10, 0, 0});
  std::shared_ptr<Zt> stopped = Tween::_tween(&moved, {Tween::_x(1, 100)});
  std::shared_ptr<Zt> fresh;
  Tween::_tween({0.25f, Tween::_tw([&] {
                   fresh = Tween::_tween(&started, {Tween::_x(1, 110)});
                   stopped->del();
                 })});

  pass(0.25f);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(started.localPosition().x, 10);
  EXPECT_EQ(moved.localPosition().x, 0);
  EXPECT_EQ(driver->funNum, 1) << "only the new timeline is left";
  pass(0.25f);
  EXPECT_EQ(started.localPosition().x, 35);
  EXPECT_EQ(moved.localPosition().x, 0);
}

// A property step's timeline stopped by writing its flag (as window code does) is
// dropped on its next pass without writing; a timeline whose steps change kind
// (property step, wait, step function, property step) follows each on time.
TEST_F(TimelineDriverTest, PassFollowsTheKindOfTheCurrentStep) {
  UiRect& r = element("r");
  auto flagged = Tween::_tween(&r, {Tween::_x(1, 100)});
  flagged->isLive = false;
  pass(0.5f);
  EXPECT_EQ(r.localPosition().x, 0);
  EXPECT_EQ(driver->funNum, 0);

  std::vector<float> seen;
  auto zt = Tween::_tween(&r, {Tween::_x(0.5f, 50), 0.25f, Tween::_tw([&](float t) {
                                 seen.push_back(t);
                                 return t - 0.25f;
                               }),
                               Tween::_y(0.5f, 40)});
  pass(0.375f);
  EXPECT_EQ(r.localPosition().x, 37.5f);
  pass(0.375f);  // the move ends 0.25 s over: the wait takes it, the step starts at 0
  EXPECT_EQ(r.localPosition().x, 50);
  EXPECT_EQ(seen, (std::vector<float>{0.0f}));
  pass(0.375f);  // the step function ends 0.125 s over, which the next move starts with
  EXPECT_EQ(seen, (std::vector<float>{0.0f, 0.375f}));
  EXPECT_EQ(r.localPosition().y, 10);
  pass(0.375f);
  EXPECT_EQ(r.localPosition().y, 40);
  EXPECT_FALSE(zt->isLive);
  EXPECT_EQ(driver->funNum, 0);
}

}  // namespace
}  // namespace uc

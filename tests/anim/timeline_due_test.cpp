// When the driver's functions are next due, for a window that sleeps between: the
// rest of a timeline's wait, every frame for a moving step or a plain function.
#include "anim_fixture.h"

namespace uc {
namespace {

using TimelineDueTest = AnimTest;

TEST_F(TimelineDueTest, AWaitIsDueWhenItEndsAndAMovingStepEveryFrame) {
  EXPECT_EQ(driver->dueIn(), kNeverDue) << "nothing to drive";
  bool ran = false;
  auto zt = Tween::_tween({0.5f, Tween::_tw([&](float t) {
                             ran = true;
                             return t - 0.25f;  // moves for a quarter second
                           })});
  EXPECT_DOUBLE_EQ(driver->dueIn(), 0.5);
  pass(0.125f);
  EXPECT_DOUBLE_EQ(driver->dueIn(), 0.375);
  zt->mul(2);  // twice as fast: the rest of the wait takes half as long
  EXPECT_DOUBLE_EQ(driver->dueIn(), 0.1875);
  pass(0.1875f);
  EXPECT_TRUE(ran);
  EXPECT_EQ(driver->dueIn(), 0) << "the step moves every frame";
  pass(0.125f);
  EXPECT_FALSE(zt->isLive);
  EXPECT_EQ(driver->dueIn(), kNeverDue);
}

TEST_F(TimelineDueTest, PlainFunctionsAndTheUpdateSetAreDueEveryFrame) {
  auto zt = Tween::_tween({3.0f, Tween::_tw([] {})});
  EXPECT_DOUBLE_EQ(driver->dueIn(), 3.0);
  driver->addFun([](float) { return false; });
  EXPECT_EQ(driver->dueIn(), 0);
  pass(0.01f);  // the function ends
  EXPECT_NEAR(driver->dueIn(), 2.99, 1e-6);
  driver->addUpdateSetFun([] {});
  EXPECT_EQ(driver->dueIn(), 0);
  driver->updateStep();
  EXPECT_NEAR(driver->dueIn(), 2.99, 1e-6);
}

}  // namespace
}  // namespace uc

// The timeline runner: waits and steps with carried leftovers, speed, stopping,
// appending, parallel groups and the open cases we decided.
#include <cmath>
#include <string>
#include <vector>

#include "anim_fixture.h"
#include "engine/log.h"
#include "model/node.h"

namespace uc {
namespace {

using TimelineTest = AnimTest;

// 0.3 / F / 0.5 / G: one long pass runs everything; quarter passes spread it.
TEST_F(TimelineTest, LeftoversCarryFromEntryToEntry) {
  struct Case {
    float dt;
    int fPass, gPass;
  } cases[] = {{1.0f, 1, 1}, {0.25f, 2, 4}};
  for (const Case& c : cases) {
    int passNo = 0, fAt = 0, gAt = 0;
    auto zt = Tween::_tween(
        {0.3f, Tween::_tw([&] { fAt = passNo; }), 0.5f, Tween::_tw([&] { gAt = passNo; })});
    EXPECT_EQ(driver->funNum, 1);
    while (zt->isLive && passNo < 10) {
      ++passNo;
      pass(c.dt);
    }
    EXPECT_EQ(fAt, c.fPass) << c.dt;
    EXPECT_EQ(gAt, c.gPass) << c.dt;
    EXPECT_EQ(passNo, c.gPass) << c.dt;
    EXPECT_FALSE(zt->isLive);
    EXPECT_EQ(driver->funNum, 0) << "dropped on the pass it finished";
  }
}

TEST_F(TimelineTest, WaitClockCarriesExactLeftovers) {
  std::vector<float> seen;
  auto zt = Tween::_tween({0.5f, Tween::_tw([&](float t) {
                             seen.push_back(t);
                             return t - 0.25f;
                           })});
  pass(0.25f);
  pass(0.25f);  // the wait ends exactly: the step starts at clock 0
  pass(0.5f);   // leftover 0.25 ends the timeline
  EXPECT_EQ(seen, (std::vector<float>{0.0f, 0.5f}));
  EXPECT_FALSE(zt->isLive);
}

TEST_F(TimelineTest, ZeroTimeEntriesRunInsideTween) {
  int calls = 0;
  auto zt = Tween::_tween({0.0f, -0.0f, Tween::_tw([&] { ++calls; }), 0.0f});
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(zt->isLive);
  // Registered anyway; its first update drops it.
  EXPECT_EQ(driver->funNum, 1);
  pass(0.1f);
  EXPECT_EQ(driver->funNum, 0);
}

TEST_F(TimelineTest, EmptyListGivesAnIdleTimelineThatAddStarts) {
  auto zt = Tween::_tween({});
  EXPECT_FALSE(zt->isLive);
  EXPECT_EQ(driver->funNum, 0);
  int calls = 0;
  zt->add({0.5f, Tween::_tw([&] { ++calls; })});
  EXPECT_TRUE(zt->isLive);
  EXPECT_EQ(driver->funNum, 1);
  pass(0.5f);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(zt->isLive);
  // A finished timeline is a queue too: add reads on from the new entries.
  zt->add({0.25f, Tween::_tw([&] { ++calls; })});
  pass(0.25f);
  EXPECT_EQ(calls, 2);
}

TEST_F(TimelineTest, SpeedScalesAndZeroFreezes) {
  int calls = 0;
  auto zt = Tween::_tween({1.0f, Tween::_tw([&] { ++calls; })});
  zt->mul(2);
  pass(0.5f);
  EXPECT_EQ(calls, 1);

  auto frozen = Tween::_tween({0.1f, Tween::_tw([&] { ++calls; })});
  frozen->mul(0);
  for (int i = 0; i < 5; ++i) pass(1.0f);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(frozen->isLive);
  EXPECT_EQ(driver->funNum, 1) << "frozen but still registered";
  EXPECT_FLOAT_EQ(frozen->runTime, 0.0f);
}

TEST_F(TimelineTest, BoolStepEndsWithLeftoverZero) {
  int n = 0;
  std::vector<float> next;
  auto zt = Tween::_tween({Tween::_tw([&](float) { return ++n < 3; }), Tween::_tw([&](float t) {
                             next.push_back(t);
                             return -1.0f;
                           })});
  pass(0.4f);  // n = 2
  pass(0.4f);  // n = 3: false, the next step starts at clock 0
  EXPECT_EQ(n, 3);
  EXPECT_EQ(next, (std::vector<float>{0.0f}));
  pass(0.1f);
  EXPECT_EQ(next.back(), 0.1f);
  zt->del();
}

TEST_F(TimelineTest, CallBackRunsOnceAfterLiveTurnsFalseAndMayRestart) {
  int ends = 0;
  std::shared_ptr<Zt> zt = Tween::_tween({0.5f});
  zt->callBack = [&] {
    EXPECT_FALSE(zt->isLive);
    if (++ends == 1) zt->add({0.5f});
  };
  pass(0.5f);
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(zt->isLive);
  EXPECT_EQ(driver->funNum, 1) << "restarted from its callback, still driven once";
  pass(0.5f);
  EXPECT_EQ(ends, 2);
  EXPECT_EQ(driver->funNum, 0);
  zt->callBack = {};  // the callback holds the timeline
}

TEST_F(TimelineTest, PauseStopsAtNextPassAndResumeGoesOnFromTheClock) {
  int calls = 0;
  auto zt = Tween::_tween({1.0f, Tween::_tw([&] { ++calls; })});
  pass(0.25f);
  zt->pause();
  pass(0.25f);
  EXPECT_EQ(driver->funNum, 0);
  EXPECT_FLOAT_EQ(zt->runTime, 0.25f);
  zt->resume();
  pass(0.5f);
  pass(0.25f);
  EXPECT_EQ(calls, 1);
}

// A completion callback may drop the last reference its owner held (a window
// forgetting its queue); the append that ran it must not touch a freed timeline.
TEST_F(TimelineTest, CallbackDroppingTheLastReferenceDuringAdd) {
  auto holder = std::make_shared<std::shared_ptr<Zt>>(Tween::_tween({}));
  (*holder)->callBack = [holder] { holder->reset(); };
  (*holder)->add({Tween::_tw([] {})});
  EXPECT_EQ(*holder, nullptr);
  EXPECT_EQ(driver->funNum, 1) << "registered, as every start is";
  pass(0.1f);
  EXPECT_EQ(driver->funNum, 0);
}

// Open cases: resume before the driver dropped the timeline keeps one registration;
// add on a stopped timeline resumes it without restarting the entry.
TEST_F(TimelineTest, StopAndRestartBeforeNextPassAdvanceOncePerPass) {
  int calls = 0;
  auto zt = Tween::_tween({1.0f, Tween::_tw([&] { ++calls; })});
  zt->pause();
  zt->resume();
  EXPECT_EQ(driver->funNum, 1);
  pass(0.5f);
  EXPECT_FLOAT_EQ(zt->runTime, 0.5f);

  zt->del();
  zt->add({Tween::_tw([&] { calls += 10; })});
  EXPECT_EQ(driver->funNum, 1);
  EXPECT_FLOAT_EQ(zt->runTime, 0.5f) << "the wait was not restarted";
  pass(0.5f);
  EXPECT_EQ(calls, 11) << "each step ran with its own factory";
}

// A scene change takes the driver and its frame functions: the timeline stops where
// it is, and resuming it under the next driver registers it there once.
TEST_F(TimelineTest, TimelineOutlivingItsDriverCanRunUnderTheNext) {
  int calls = 0;
  auto zt = Tween::_tween({1.0f, Tween::_tw([&] { ++calls; })});
  pass(0.5f);
  zt->pause();
  UiObject nextCam{"Main Camera"};
  {
    UiObject oldCam{"Main Camera"};
    QavMain& old = oldCam.add<QavMain>();
    std::swap(old.funs, driver->funs);
    std::swap(old.funNum, driver->funNum);
    EXPECT_TRUE(zt->registered());
  }
  EXPECT_FALSE(zt->registered());
  driver = &nextCam.add<QavMain>();
  QavMain::_qavMain = driver;
  zt->resume();
  EXPECT_EQ(driver->funNum, 1);
  pass(0.5f);
  EXPECT_EQ(calls, 1);
}

// A scene without a driver: what takes no time still runs, the rest is refused
// with an error, and nothing is left half-registered.
TEST_F(TimelineTest, WithoutADriverNothingIsDriven) {
  QavMain::_qavMain = nullptr;
  LogCapture log;
  int calls = 0;
  auto zt = Tween::_tween({Tween::_tw([&] { ++calls; }), 0.5f, Tween::_tw([&] { ++calls; })});
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(zt->registered());
  zt->pause();
  zt->resume();
  Node n;
  Tween::_typing(n, "abc", 0.1f);
  EXPECT_EQ(log.count(LogLevel::Error), 3u);
  EXPECT_EQ(driver->funNum, 0);
}

TEST_F(TimelineTest, MarkerWithoutStepIsSkippedWithAnError) {
  LogCapture log;
  int calls = 0;
  auto zt = Tween::_tween({-1.0f, 0.25f, Tween::_tw([&] { ++calls; })});
  // The hand-written marker took the callback's factory; the real one finds none.
  EXPECT_EQ(calls, 1);
  pass(0.25f);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(zt->isLive);
  EXPECT_EQ(log.count(LogLevel::Error), 1u);
}

TEST_F(TimelineTest, NaNStepResultRunsOn) {
  int n = 0;
  auto zt = Tween::_tween({Tween::_tw([&](float) { return ++n < 3 ? NAN : 0.0f; })});
  pass(0.1f);
  EXPECT_TRUE(zt->isLive);
  pass(0.1f);
  EXPECT_FALSE(zt->isLive);
}

TEST_F(TimelineTest, StepMayAppendToItsOwnTimelineWithinThePass) {
  std::vector<std::string> order;
  std::shared_ptr<Zt> zt;
  zt = Tween::_tween({0.1f, Tween::_tw([&] {
                        order.push_back("a");
                        zt->add({Tween::_tw([&] { order.push_back("b"); })});
                      })});
  pass(0.1f);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(zt->isLive);
}

TEST_F(TimelineTest, StepsBuiltInsideStepsStartTheirOwnTimelines) {
  int inner = 0;
  Tween::_tween({Tween::_tw([&] { Tween::_tween({0.5f, Tween::_tw([&] { ++inner; })}); })});
  EXPECT_EQ(driver->funNum, 2);
  pass(0.5f);
  EXPECT_EQ(inner, 1);
}

float stepOf(float len, std::vector<float>* seen = nullptr) {
  return Tween::_tw([len, seen](float t) {
    if (seen) seen->push_back(t);
    return t - len;
  });
}

TEST_F(TimelineTest, ParallelGroupEndsWithItsLongestMember) {
  int after = 0;
  auto zt = Tween::_tween({Tween::_tw({stepOf(0.2f), stepOf(0.5f)}), Tween::_tw([&] { ++after; })});
  pass(0.25f);
  EXPECT_EQ(after, 0);
  pass(0.25f);
  EXPECT_EQ(after, 1);
  EXPECT_FALSE(zt->isLive);
}

TEST_F(TimelineTest, ParallelGroupWithAWaitLastsTheWaitAndDropsDoneMembers) {
  std::vector<float> seen;
  std::vector<float> afterAt;
  auto zt = Tween::_tween({Tween::_tw({stepOf(0.2f, &seen), 1.0f}), Tween::_tw([&](float t) {
                             afterAt.push_back(t);
                             return 0.0f;
                           })});
  for (int i = 0; i < 4; ++i) pass(0.25f);
  EXPECT_EQ(seen, (std::vector<float>{0.0f, 0.25f})) << "not called once done";
  EXPECT_EQ(afterAt, (std::vector<float>{0.0f}));
  EXPECT_FALSE(zt->isLive);
}

TEST_F(TimelineTest, ParallelGroupOfWaitsIsItsLongestWait) {
  Tween::tween_getZt();
  const float v = Tween::_tw({0.2f, 0.7f, 0.1f});
  EXPECT_FLOAT_EQ(v, 0.7f);
  EXPECT_TRUE(Tween::tween_nowZt->funs.empty());
}

TEST_F(TimelineTest, ParallelMembersStartLastRegisteredFirstAndRunInRegistrationOrder) {
  std::vector<std::string> order;
  auto member = [&](std::string n) {
    return Tween::_tw(ZtFun([&order, n](Zt&) {
      order.push_back("start " + n);
      return FloatFun_float([&order, n](float t) {
        order.push_back(n);
        return t - 1.0f;
      });
    }));
  };
  Tween::_tween({Tween::_tw({member("a"), member("b")})})->del();
  EXPECT_EQ(order, (std::vector<std::string>{"start b", "start a", "a", "b"}));
}

}  // namespace
}  // namespace uc

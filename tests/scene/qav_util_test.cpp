// The facade's generator, shuffle, packed index, log shortcuts and sound cache.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "anim/opacity_group.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "frame/game_rand.h"
#include "frame/game_sound.h"
#include "scene/qav.h"
#include "scene/qav_node.h"

namespace uc {
namespace {

TEST(QavRand, SequenceFromZero) {
  qav::_randNum = 0;
  const float want[] = {0.227426f, 0.0911999f, 0.133966f, 0.780571f};
  const int states[] = {6541, 2623, 3853, 22450};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(qav::_rand(), want[i], 1e-6f);
    EXPECT_EQ(qav::_randNum, states[i]);
  }
  qav::_randNum = 0;
  for (int want10 : {2, 0, 1, 7}) EXPECT_EQ(qav::_rand(10), want10);
}

TEST(QavRand, RandOneIsZeroAndStillAdvances) {
  qav::_randNum = 5;
  EXPECT_EQ(qav::_rand(1), 0);
  EXPECT_EQ(qav::_randNum, qav::nextRand(5));
}

TEST(QavRand, EveryStateStepsIntoRangeWithoutOverflow) {
  // Seeds of huge levels included: the state always lands in 0..28760.
  for (int s : {0, 1, 362074, 362075, 1000000, INT_MAX - 2, INT_MAX, -1, INT_MIN}) {
    const int n = qav::nextRand(s);
    EXPECT_GE(n, 0) << s;
    EXPECT_LT(n, 28761) << s;
  }
  // Up to where 32-bit arithmetic would overflow, the step is the plain formula.
  EXPECT_EQ(qav::nextRand(362074), (362074 * 5931 + 6541) % 28761);
  qav::_randNum = INT_MAX;
  const int r = qav::_rand(INT_MAX);
  EXPECT_GE(r, 0);
  qav::_randNum = 7;
  EXPECT_LE(qav::_rand(-10), 0);
}

// The generator's rule as written: the step in signed 32-bit arithmetic, the sum
// wrapping and the remainder taking the sign of the dividend. Wider arithmetic and an
// explicit wrap stand in for the 32-bit overflow.
std::int64_t wrap32(std::int64_t v) {
  v &= 0xffffffff;
  return v >= 0x80000000 ? v - 0x100000000 : v;
}
std::int64_t ruleFirstState(std::int64_t level) {
  return wrap32(wrap32(level + 3) * 5931 + 6541) % 28761;
}

TEST(QavRand, LevelSeedsStepInThirtyTwoBits) {
  // Level 1,000,000: the sum overflows 32 bits.
  EXPECT_EQ(qav::nextRand(GameRand::levelSeed(1000000)), 16314);
  // Levels spread over the whole int range, the ends included: the rule's own state,
  // and where the rule leaves a negative state, that state plus 28761.
  std::vector<std::int64_t> levels = {362074,  362075,  INT_MAX - 3, INT_MAX - 2,
                                      INT_MAX, INT_MIN, -362080};
  for (std::int64_t lv = INT_MIN + 12345; lv <= INT_MAX; lv += 7654321) levels.push_back(lv);
  int negative = 0, overflowing = 0;
  for (const std::int64_t lv : levels) {
    const std::int64_t rule = ruleFirstState(lv);
    const int got = qav::nextRand(GameRand::levelSeed(static_cast<int>(lv)));
    EXPECT_EQ(got, rule < 0 ? rule + 28761 : rule) << "level " << lv;
    negative += rule < 0;
    overflowing += (lv + 3) * 5931 + 6541 != wrap32(wrap32(lv + 3) * 5931 + 6541);
  }
  EXPECT_GT(negative, 100);
  EXPECT_GT(overflowing, 500);
  // Up to level 362073 nothing overflows: the plain formula.
  for (std::int64_t lv = 1; lv <= 362073; ++lv)
    ASSERT_EQ(qav::nextRand(GameRand::levelSeed(static_cast<int>(lv))),
              ((lv + 3) * 5931 + 6541) % 28761)
        << "level " << lv;
}

TEST(QavRand, ShuffleUsesLengthMinusOneDraws) {
  std::vector<int> none, one{9};
  qav::_randNum = 0;
  qav::_rand(none);
  qav::_rand(one);
  EXPECT_EQ(qav::_randNum, 0);
  EXPECT_EQ(one, std::vector<int>{9});

  // From 0: draws _rand(4) = 0, _rand(3) = 0, _rand(2) = 0 (0.2274*4, 0.0912*3, 0.134*2).
  std::vector<int> v{0, 1, 2, 3};
  qav::_randNum = 0;
  qav::_rand(v);
  EXPECT_EQ(v, (std::vector<int>{1, 2, 3, 0}));
  EXPECT_EQ(qav::_randNum, 3853);
}

TEST(QavV2, PacksXAndY) {
  EXPECT_EQ(qav::_v2(2, 1), 32770);
  EXPECT_EQ(qav::_v2(0, 0), 0);
  EXPECT_EQ(qav::_v2(3, 14), 3 + 14 * 32768);
}

TEST(QavLog, RuvoLineAndSilentChannels) {
  LogCapture log;
  qav::_log("a", 3);
  qav::_log();
  qav::_log(1.5f, true, nullptr, 0.1f, 1e7f);
  qav::_warn("x", 1);
  qav::_log1("y");
  qav::_log2("z", 2.0f);
  ASSERT_EQ(log.lines().size(), 3u);
  EXPECT_EQ(log.lines()[0].text, "Ruvo, a, 3");
  EXPECT_EQ(log.lines()[0].level, LogLevel::Info);
  EXPECT_EQ(log.lines()[1].text, "Ruvo");
  EXPECT_EQ(log.lines()[2].text, "Ruvo, 1.5, True, , 0.1, 1E+07");
}

TEST(QavSay, LoadsOnceRestartsAndRemembersMissingClips) {
  HeadlessHost host(UC_TEST_DATA);
  ASSERT_TRUE(host.engine().start("empty"));
  UiObject* cam = host.engine().activeScene()->find("Main Camera");
  ASSERT_NE(cam, nullptr);
  qav::_audioSource = cam->get<AudioSource>();
  ASSERT_NE(qav::_audioSource, nullptr);
  qav::say_map.clear();

  qav::_say("win");
  auto first = qav::say_map.at("win");
  qav::_say("win");
  EXPECT_EQ(qav::say_map.at("win"), first);
  EXPECT_EQ(host.audio().played(), (std::vector<std::string>{"sound\\win", "sound\\win"}));

  qav::_say("no_such_sound");
  EXPECT_TRUE(qav::say_map.count("no_such_sound"));
  EXPECT_EQ(qav::say_map.at("no_such_sound"), nullptr);
  EXPECT_EQ(host.audio().played().size(), 2u);
}

TEST(QavSay, WithoutAPlayerNothingPlaysAndNothingBreaks) {
  HeadlessHost host(UC_TEST_DATA);
  qav::_audioSource = nullptr;
  LogCapture log;
  qav::_say("win");
  EXPECT_TRUE(host.audio().played().empty());
  EXPECT_TRUE(log.contains(LogLevel::Warning, "win"));
}

// The facade's state is the lower layers' own: one int, one cache, one player.
TEST(QavForwards, StateIsTheLowerLayersState) {
  EXPECT_EQ(&qav::_randNum, &GameRand::shared);
  EXPECT_EQ(&qav::say_map, &GameSound::cache);
  EXPECT_EQ(&qav::_audioSource, &GameSound::player);
  EXPECT_EQ(&QavNode::QavOpacityMap_, &OpacityGroups::cache());
  qav::_randNum = 7;
  const float viaFacade = qav::_rand();
  GameRand::shared = 7;
  EXPECT_EQ(GameRand::draw(), viaFacade);
  EXPECT_EQ(qav::_randNum, qav::nextRand(7));
}

}  // namespace
}  // namespace uc

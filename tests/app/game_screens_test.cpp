// The game scene drawn in each state a player meets: level start, a wrong accusation,
// the pointing hand, the found undercover and the end window, the magician's barrage,
// the escape, the other board sizes, the tutorial and the leave note. The frames are
// kept as PNGs in the build folder (screens/) for people to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/headless.h"
#include "engine/sdl/video.h"
#include "frame/game_rand.h"
#include "game/game_actions.h"
#include "game/level_rules.h"
#include "game/zada.h"
#include "platform/vendor/answer.h"
#include "platform/vendor/reward_ad.h"
#include "scene/qav.h"
#include "scene/qav_ai.h"
#include "store/qav_save.h"

namespace uc {
namespace {

namespace fs = std::filesystem;

class GameScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir);
    vendor::setRewardVideoAd(ad);
  }
  void TearDown() override {
    ad->flush();
    vendor::setRewardVideoAd(nullptr);
    Setting::m_w = Setting::m_h = 3;
    Setting::init();
  }
  void start(int level, int size = 3) {
    _save::lv(level);
    Setting::m_w = Setting::m_h = size;
    Setting::init();
    std::string error;
    video = SdlVideo::create(host.engine().resources(), {}, error);
    ASSERT_TRUE(video) << error;
    host.engine().setPresenter(video.get());
    ASSERT_TRUE(host.engine().start("game"));
    host.run(1);
    // The start-up SDKs answer after a real-time wait: taken now, so no screen shows
    // the verification banner by chance.
    vendor::AnswerThreads::flushAll();
    board = Zada::current();
    ASSERT_NE(board, nullptr);
    seconds(1.5f);
  }
  void seconds(float s) { host.run(static_cast<long>(s * 60)); }
  void tap(int cell) {
    const Vec3 p = board->map->GetPos_(cell);
    host.press(p.x, p.y, 1);
    host.release(p.x, p.y, 2);
    host.run(2);
  }
  // Saves the last frame and returns how many of its pixels differ from `other`.
  SdlVideo::Pixels shot(const std::string& name) {
    std::string why;
    EXPECT_TRUE(video->saveScreenshot(dir / (name + ".png"), why)) << why;
    return video->readPixels();
  }
  static long differing(const SdlVideo::Pixels& a, const SdlVideo::Pixels& b) {
    long n = 0;
    for (int y = 0; y < a.h; ++y)
      for (int x = 0; x < a.w; ++x)
        if (a.at(x, y) != b.at(x, y)) ++n;
    return n;
  }
  int ordinaryCell() const {
    int c = 0;
    Setting::m_run([&](int v) {
      if (v != board->v_zada && v != board->v_zadaAtk) c = v;
    });
    return c;
  }
  std::int32_t wrongTapState(rules::TapKind kind, int cell) const {
    for (std::int32_t s = 0; s < 28761; ++s) {
      std::int32_t t = s;
      if (rules::drawWrongTap(t, cell, board->v_zada, Setting::m_w, Setting::m_h).kind == kind)
        return s;
    }
    return 0;
  }

  fs::path dir = fs::path(UC_BUILD_DIR) / "screens";
  std::shared_ptr<vendor::HeadlessRewardAd> ad = std::make_shared<vendor::HeadlessRewardAd>();
  HeadlessHost host;
  std::unique_ptr<SdlVideo> video;
  Zada* board = nullptr;
};

TEST_F(GameScreens, AccuseFindAndEnd) {
  start(1);
  const auto begin = shot("01_level_start");
  const int wrong = ordinaryCell();
  qav::_randNum = wrongTapState(rules::TapKind::Excuse, wrong);
  tap(wrong);
  seconds(2);
  EXPECT_GT(differing(begin, shot("02_wrong_accusation")), 1000);
  const int other = wrong == 0 ? 2 : 0;
  qav::_randNum = wrongTapState(rules::TapKind::Pointing, other);
  tap(other);
  seconds(2);
  shot("03_pointing_hand");
  tap(board->v_zada);
  seconds(0.5f);
  const auto found = shot("04_found");
  seconds(1.2f);
  EXPECT_GT(differing(found, shot("05_end_window")), 100000) << "the end window covers the board";
}

TEST_F(GameScreens, MagicianBarrage) {
  start(2);
  tap(board->v_zadaAtk);
  seconds(1.6f);
  shot("06_magician_barrage");
}

TEST_F(GameScreens, EscapeAndChainFireball) {
  start(2);
  QavAi_::box(2);
  seconds(0.3f);
  shot("07_escape");
  seconds(1.5f);
  QavAi_::nextLv(nullptr, nullptr);
  seconds(1);
  _save::lv(2);
  QavAi_::nextLv(nullptr, nullptr);  // back on level 2, with its magician
  seconds(0.1f);
  _save::lv(2);
  board->resetLevel();
  seconds(1.5f);
  QavAi_::box(5);
  seconds(1.2f);
  shot("08_chain_fireball");
}

TEST_F(GameScreens, OtherBoardSizesTutorialAndLeaveNote) {
  start(1, 2);
  shot("09_board_2x2");
  start(1, 4);
  shot("10_board_4x4");
  start(48);
  shot("11_leave_note");
  QavAi::window1(nullptr, nullptr, "teach");
  seconds(0.5f);
  shot("12_tutorial");
  QavAi_::teach1(nullptr, nullptr);
  seconds(0.5f);
  shot("13_tutorial_page2");
}

}  // namespace
}  // namespace uc

// The board's scene driven through the headless host: taps at cell centres through
// the pointer, frames at the fixed step, the advert stand-in answering at once.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/headless.h"
#include "frame/game_rand.h"
#include "game/game_actions.h"
#include "game/game_save.h"
#include "game/level_rules.h"
#include "game/zada.h"
#include "platform/vendor/reward_ad.h"
#include "scene/qav.h"
#include "scene/qav_hooks.h"

namespace uc {

class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The board needs the registry the scene-load hooks rebuild.
    QavHooks::enabled = true;
    Setting::m_w = Setting::m_h = 3;
    Setting::init();
    QavAi_::_teachId = 0;
    ad = std::make_shared<vendor::HeadlessRewardAd>();
    vendor::setRewardVideoAd(ad);
  }
  void TearDown() override {
    ad->flush();
    vendor::setRewardVideoAd(nullptr);
    QavHooks::enabled = false;
    Setting::m_w = Setting::m_h = 3;
    Setting::init();
  }

  // Starts the scene on a saved level and a board size; the first frame has run.
  void start(int level, int size = 3, const char* scene = "board") {
    _save::lv(level);
    Setting::m_w = Setting::m_h = size;
    Setting::init();
    ASSERT_TRUE(host.engine().start(scene));
    host.run(1);
    board = Zada::current();
    ASSERT_NE(board, nullptr);
  }
  static int cell(int x, int y) { return x + y * Setting::m_mod1; }
  Data& block(int v) { return *board->map->_get(v); }
  void tapAt(Vec3 p) {
    host.press(p.x, p.y, 1);
    host.release(p.x, p.y, 2);
    host.run(2);
  }
  void tapCell(int v) { tapAt(board->map->GetPos_(v)); }
  void tapKey(const char* key) { tapAt(qav::_node(key).transforms.at(0)->position()); }
  void seconds(float s) { host.run(static_cast<long>(s * 60.0f) + 2); }
  std::string shown(const char* key) { return qav::_node(key).texts.at(0)->text(); }
  bool active(const char* key) { return qav::_node(key).gameObjects.at(0)->activeInHierarchy(); }
  bool mark(int v, const char* name) {
    Node* n = block(v)._node(name);
    return n && n->gameObjects.at(0)->activeSelf();
  }
  // A generator state from which `pick(state)` holds, searched over every state.
  template <class Pick>
  static std::int32_t stateWhere(Pick pick) {
    for (std::int32_t s = 0; s < 28761; ++s)
      if (pick(s)) return s;
    ADD_FAILURE() << "no generator state found";
    return 0;
  }
  // A state whose next wrong tap on `tapped` has this kind.
  std::int32_t wrongTapState(rules::TapKind kind, int tapped) {
    return stateWhere([&](std::int32_t s) {
      return rules::drawWrongTap(s, tapped, board->v_zada, Setting::m_w, Setting::m_h).kind == kind;
    });
  }
  static std::int32_t boxState(int r) {
    return stateWhere([r](std::int32_t s) { return rules::box(s, rules::Play{}).drawn == r; });
  }

  HeadlessHost host{UC_TEST_DATA};
  std::shared_ptr<vendor::HeadlessRewardAd> ad;
  Zada* board = nullptr;
};

}  // namespace uc

// A long play of the real game scene: levels won through the end window's button,
// random taps before each win, every mystery-box outcome, every window opened and
// closed, the advert button. The live frame functions and the heap in use must
// stay bounded. 50 levels in CI; 1,000 with UC_LONG_TESTS=1 (run it under asan too).
#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime (its header is not installed with gcc's).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/headless.h"
#include "engine/log.h"
#include "frame/qav_main.h"
#include "game/game_actions.h"
#include "game/game_save.h"
#include "game/zada.h"
#include "platform/vendor/reward_ad.h"
#include "scene/qav.h"
#include "scene/qav_hooks.h"
#include "scene/qav_node.h"

namespace uc {
namespace {

// Bytes the program holds on the heap: the resident size would count the freed
// blocks AddressSanitizer keeps in quarantine (256 MB by default).
long heapKb() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#elif defined(__EMSCRIPTEN__)
  return static_cast<long>(mallinfo().uordblks / 1024);
#else
  return static_cast<long>(mallinfo2().uordblks / 1024);
#endif
}

// Every element whose name holds a button group, in scene order.
void buttonsUnder(UiObject& o, std::vector<UiObject*>& out) {
  if (o.name().find("btn+") != std::string::npos) out.push_back(&o);
  for (int i = 0; i < o.rect().childCount(); ++i) buttonsUnder(o.rect().child(i)->object(), out);
}

TEST(Soak, LevelsWithRandomTapsBoxesAndWindowsStayBounded) {
  const char* longEnv = std::getenv("UC_LONG_TESTS");
  const int levels = longEnv && *longEnv && *longEnv != '0' ? 1000 : 50;
  const char* assets = std::getenv("UC_ASSETS");
  ASSERT_TRUE(assets) << "ctest sets UC_ASSETS";
  QavHooks::enabled = true;
  auto ad = std::make_shared<vendor::HeadlessRewardAd>();
  vendor::setRewardVideoAd(ad);
  HeadlessHost host{assets};
  _save::lv(1);
  ASSERT_TRUE(host.engine().start("game"));
  host.run(120);  // the scene fades in and the first board is dealt
  std::mt19937 rng(20261224);
  auto tap = [&](Vec3 p) {
    host.press(p.x, p.y, 1);
    host.release(p.x, p.y, 2);
    host.run(3);
  };
  // The board takes taps when it is named "touch" (not while it types or animates).
  auto waitForBoard = [&] {
    for (int k = 0; k < 200 && !(Zada::current() && Zada::current()->object().name() == "touch");
         ++k)
      host.run(10);
  };
  std::vector<UiObject*> buttons;
  for (UiObject* root : host.engine().activeScene()->roots()) buttonsUnder(*root, buttons);
  ASSERT_GE(buttons.size(), 4u);
  int maxLive = 0, retaps = 0;
  long memoryAtStart = 0, memoryMax = 0;
  LogCapture log;  // the game's own lines stay out of the output
  for (int lv = 1; lv <= levels; ++lv) {
    SCOPED_TRACE("level " + std::to_string(lv));
    Zada* board = Zada::current();
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(_save::lv(), lv);
    // Taps on random blocks (wrong accusations, or the magician), at random moments.
    for (int k = 0; k < 3; ++k) {
      const int x = static_cast<int>(rng() % static_cast<unsigned>(Setting::m_w));
      const int y = static_cast<int>(rng() % static_cast<unsigned>(Setting::m_h));
      const int v = x + y * Setting::m_mod1;
      if (v == board->v_zada) continue;
      waitForBoard();
      tap(board->map->GetPos_(v));
      host.run(static_cast<long>(rng() % 40));
    }
    // Every window and the advert button now and then, then one box outcome.
    if (lv % 5 == 0)
      for (UiObject* b : buttons)
        if (b->activeInHierarchy() && b->name() != "next_btn+nextLv")
          tap(b->rect().position()), host.run(30);
    QavAi_::box(lv % 7);
    ad->flush();
    host.run(90);
    board = Zada::current();
    ASSERT_NE(board, nullptr);
    if (_save::lv() != lv) continue;  // an outcome ended the level
    // The win: the undercover, then the end window's button.
    waitForBoard();
    board = Zada::current();
    tap(board->map->GetPos_(board->v_zada));
    host.run(90);
    UiObject* end = qav::_node("end").gameObjects.at(0);
    // The button answers once the window's pop has settled; a player taps again.
    for (int attempt = 0; attempt < 10 && _save::lv() == lv; ++attempt) {
      for (UiObject* b : buttons)
        if (b->name() == "next_btn+nextLv" && b->activeInHierarchy()) tap(b->rect().position());
      host.run(30);
      retaps += attempt > 0;
    }
    ASSERT_EQ(_save::lv(), lv + 1)
        << "the level was not won; end window shown: " << end->activeSelf() << ", teach "
        << qav::_node("teach").gameObjects.at(0)->activeSelf() << ", leave "
        << qav::_node("leave").gameObjects.at(0)->activeSelf() << ", tip "
        << qav::_node("tip").gameObjects.at(0)->activeSelf() << ", board "
        << Zada::current()->object().name();
    maxLive = std::max(maxLive, QavMain::_qavMain ? QavMain::_qavMain->funNum : 0);
    if (lv == 10) memoryAtStart = heapKb();
    memoryMax = std::max(memoryMax, heapKb());
    log.clear();
  }
  std::printf(
      "[figures] soak: %d levels, live frame functions at most %d, heap %ld KB after "
      "level 10, at most %ld KB; end buttons tapped twice %d\n",
      levels, maxLive, memoryAtStart, memoryMax, retaps);
  EXPECT_LT(maxLive, 200);
  EXPECT_LT(memoryMax - memoryAtStart, 16 * 1024) << "memory grows with the levels played";
  ad->flush();
  vendor::setRewardVideoAd(nullptr);
  QavHooks::enabled = false;
  QavNode::clearMaps();
  QavMain::_qavMain = nullptr;
}

}  // namespace
}  // namespace uc

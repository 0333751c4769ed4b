// A reusable end-of-level panel for small puzzle games: it shows "胜利" or "失败",
// offers the next level or a retry, and keeps the reached level in the save store.
// The host game fills the level table and installs its level set-up with `init`.
#pragma once

#include <string_view>
#include <vector>

#include "engine/object.h"
#include "frame/fun.h"

namespace uc {

class SmallGame final : public ScriptOf<SmallGame> {
 public:
  UiObject* btn_next = nullptr;
  UiObject* btn_reset = nullptr;
  // The element whose text shows the result; none for a panel without one.
  UiObject* text = nullptr;

  // The panel of the running scene; null once it is gone.
  static SmallGame* _main;
  // Two numbers per level L, at 2L and 2L + 1, handed to the host's set-up.
  static std::vector<int> dataArr;
  static int nowRand;
  static int nowStep;
  static Act_int_int setDataFun;

  SmallGame() = default;
  SmallGame(const SmallGame& o);
  SmallGame& operator=(const SmallGame&) = delete;
  ~SmallGame() override;

  std::string_view typeName() const override { return "SmallGame"; }
  void fields(FieldVisitor& v) override { UC_FIELDS(v, btn_next, btn_reset, text); }
  void onStart() override;

  // Shows the button for a win or for a loss and the result text, and opens the panel.
  void end(bool isWin);

  static void init(Act_int_int fun);
  // Replays the current level through the host's set-up.
  static void resetLevel();
  // Saves the next level and starts it.
  static void nextLv();
  // Saves level L and starts it.
  static void setLv(int L);
};

}  // namespace uc

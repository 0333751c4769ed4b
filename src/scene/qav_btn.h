// A scripted button: its actions are the tokens of the element's "btn" name group.
// A release inside runs them one after another; each action is handed the element
// and the button's completion callback, and the chain goes on only when the action
// calls it (at once, after an animation, after an advert), or stops.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math.h"
#include "frame/fun.h"
#include "frame/qav_touch.h"
#include "model/data.h"
#include "scene/qav_ai.h"

namespace uc {

class UiRect;

// The press and release-end of a plain button (grow by 1.2 while held, then restore
// the remembered scale); its own release runs the chain instead of one callback.
class QavTouch_Btn : public QavButton, public std::enable_shared_from_this<QavTouch_Btn> {
 public:
  using Fun = std::function<void()>;
  using Method = QavAi::Method;

  UiRect* transform = nullptr;
  // The group's tokens ("btn" first), then 10 empty slots.
  std::vector<std::string> strs;
  // Per token index: the action once made, and how many tokens it spans.
  std::vector<Fun> funs;
  std::vector<int> nArr;
  int nowId = 1;
  // The completion callback handed to every action; it does nothing once the button
  // is gone (a late advert reward after a scene change).
  uc::End end;

  // The action table, shared by every button for the whole run: built-ins first,
  // game actions added as buttons first name them. Null until the first button.
  static std::unique_ptr<NameMap<Method>> map_methodInfos;
  static NameMap<int> map_argNum;

  // Prepares the button for the element. Make buttons with std::make_shared (the
  // completion callback refers to the button weakly).
  void QavInit(UiRect* tran, std::vector<std::string> tokens);
  // Makes a button as the registry does for a "btn" group and adds it as a touch
  // target of the current driver.
  static std::shared_ptr<QavTouch_Btn> add(UiRect* tran, std::vector<std::string> tokens);

  void Up(UiRect* col, Vec3 p) override;

  // The action of token i, or none (past the tokens, or an unknown name).
  Fun create(int i);
  void run(int i);
  // The body of the completion callback: continue k tokens past the current one.
  void next(int k);

 private:
  void advance(int k);
  bool running_ = false;
  std::deque<int> queued_;
};

}  // namespace uc

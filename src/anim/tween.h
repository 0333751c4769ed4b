// Builders of tween timelines. A timeline is written as a float list: each
// step-building call registers its step in the timeline under construction and
// returns a negative marker to put in the list; other numbers are waits:
//
//   Tween::_tween(node, {Tween::_scale(0.1f, 1.3f, 1.3f), Tween::_scale(0.2f, 1, 1),
//                        0.75f, Tween::_tw([] { done(); })});
//
// Braced lists evaluate left to right, so the steps register in list order.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "anim/zt.h"
#include "frame/fun.h"

namespace uc {

class Node;
class UiRect;
class UiObject;

struct Tween {
  // The timeline under construction; made on demand, detached by _tween and Zt::add.
  static std::shared_ptr<Zt> tween_nowZt;
  // Per node, how many typing effects were started on it; never cleared.
  static std::unordered_map<const Node*, std::int32_t> map_type;

  static void tween_getZt();
  // Registers a step factory in the timeline under construction.
  static void addStep(ZtFun factory);

  // Starts the timeline under construction with these entries. An empty list gives
  // an idle timeline that `add` starts later.
  static std::shared_ptr<Zt> _tween(std::vector<float> vs);

  // A step that calls `fun` when reached and takes no time.
  static float _tw(Fun_void fun);
  // A step that calls `fun` with its clock every pass and ends when it returns false.
  static float _tw(BoolFun_float fun);
  // A step whose step function is `fun`.
  static float _tw(FloatFun_float fun);
  // `ans` itself as the step factory.
  static float _tw(ZtFun ans);
  // Turns the steps just built for `times` into one parallel group: −1, or the
  // longest wait when `times` holds no step.
  static float _tw(std::vector<float> times);

  // Lambdas and plain functions, told apart by what they take and return.
  template <class F>
  requires(!std::is_same_v<std::decay_t<F>, Fun_void> &&
           !std::is_same_v<std::decay_t<F>, BoolFun_float> &&
           !std::is_same_v<std::decay_t<F>, FloatFun_float> &&
           !std::is_same_v<std::decay_t<F>, ZtFun> &&
           (std::is_invocable_v<F&> || std::is_invocable_v<F&, Zt&> ||
            std::is_invocable_v<F&, float>)) static float _tw(F&& f) {
    if constexpr (std::is_invocable_v<F&>) {
      return _tw(Fun_void(std::forward<F>(f)));
    } else if constexpr (std::is_invocable_v<F&, Zt&>) {
      return _tw(ZtFun(std::forward<F>(f)));
    } else if constexpr (std::is_same_v<std::invoke_result_t<F&, float>, bool>) {
      return _tw(BoolFun_float(std::forward<F>(f)));
    } else {
      return _tw(FloatFun_float(std::forward<F>(f)));
    }
  }

  // (end − start)·r + start.
  static float lerp(float start, float end, float r) { return (end - start) * r + start; }
};

}  // namespace uc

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
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "anim/zt.h"
#include "frame/fun.h"
#include "frame/source_location.h"

namespace uc {

class Data;
class LogValue;
class Node;
class UiRect;
class UiObject;
struct Vec2;

struct Tween {
  // Debug entry: the tag "tween" and the value list as one value, through the coloured log's log1,
  // naming the code that calls it (model/log_core.h). Values other than text are
  // formatted by store/qav_log.h; include that to call it: Tween::log({3, "a"}).
  static std::string log(const std::vector<LogValue>& vs,
                         SourceLocation where = SourceLocation::current());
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
  // The same with a target: steps built without one act on it.
  static std::shared_ptr<Zt> _tween(UiRect* tran, std::vector<float> vs);
  static std::shared_ptr<Zt> _tween(UiObject* go, std::vector<float> vs);
  static std::shared_ptr<Zt> _tween(Node& node, std::vector<float> vs);
  static std::shared_ptr<Zt> _tween(Data& node, std::vector<float> vs);

  // Targets: each returns 0 (a wait of 0 in an entry list) and sets the default
  // target of the timeline under construction. A node passed by reference must
  // outlive the timeline (registry and entity nodes do).
  static float _tw(Node& data);
  static float _tw(Data& data);
  static float _tw(std::vector<UiRect*> trans);
  static float _tw(std::vector<Node*> datas);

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

  // Reveals `str` in every text of the node, `speed` seconds per UTF-16 code unit,
  // never cutting a character: a character needing two units shows once both are
  // due. A newer typing on the same node stops this one.
  static void _typing(Node& node, std::string str, float speed);
  static void _typing(Data& data, std::string str, float speed);

  // Property steps. Each returns −delayTime, the marker for the entry list. Named
  // forms follow the curve of `ease`; the others are linear. The "By" members
  // offset positions and angles and multiply scales.
  static float _x(std::string_view ease, float delayTime, float x);
  static float _x(float delayTime, float x);
  static float _y(std::string_view ease, float delayTime, float y);
  static float _y(float delayTime, float y);
  static float _pos(std::string_view ease, float delayTime, float x, float y);
  static float _pos(float delayTime, float x, float y);
  static float _pos(float delayTime, Vec2 v);
  static float _xBy(std::string_view ease, float delayTime, float x);
  static float _xBy(float delayTime, float x);
  static float _yBy(std::string_view ease, float delayTime, float y);
  static float _yBy(float delayTime, float y);
  static float _posBy(std::string_view ease, float delayTime, float x, float y);
  static float _posBy(float delayTime, float x, float y);
  static float _posBy(float delayTime, Vec2 v);
  static float _scaleX(std::string_view ease, float delayTime, float x);
  static float _scaleX(float delayTime, float x);
  static float _scaleY(std::string_view ease, float delayTime, float y);
  static float _scaleY(float delayTime, float y);
  static float _scale(std::string_view ease, float delayTime, float x, float y);
  static float _scale(float delayTime, float x, float y);
  static float _scaleXBy(std::string_view ease, float delayTime, float x);
  static float _scaleXBy(float delayTime, float x);
  static float _scaleYBy(std::string_view ease, float delayTime, float y);
  static float _scaleYBy(float delayTime, float y);
  static float tz_scaleBy(std::string_view ease, float delayTime, float x, float y);
  static float _scaleBy(float delayTime, float x, float y);
  // Rotation about z in degrees, read in [0, 360).
  static float _angle(float delayTime, float angle);
  static float _angleBy(float delayTime, float angle);
  // Red, green and blue of the node's images, then texts; alpha is kept.
  static float _color(float delayTime, float x, float y, float z);
  // Alpha of the opacity group of the node's first element; colour is kept.
  static float _opacity(float delayTime, float x);

  // (end − start)·r + start.
  static float lerp(float start, float end, float r) { return (end - start) * r + start; }
};

}  // namespace uc

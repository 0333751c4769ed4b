// The static facade `qav`: one-call helpers used all over the game. This header
// holds the members that need no scene: the game's random generator and shuffle,
// the packed cell index, sounds and the log shortcuts; the node queries and the
// property shortcuts over the registry; the registrations with the driver.
// The helpers that lower layers need too live in those layers, and the facade
// forwards to them (docs/layers.md): the generator in frame/game_rand.h, the log
// shortcuts in frame/game_log.h, sounds in frame/game_sound.h, the touch target in
// frame/qav_touch_js.h, the opacity groups in anim/opacity_group.h. Code below the
// scene calls them directly.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "anim/opacity_group.h"
#include "engine/log.h"
#include "engine/math.h"
#include "frame/fun.h"
#include "frame/game_log.h"
#include "frame/text_form.h"
#include "model/data.h"
#include "model/node.h"
#include "scene/qav_map.h"
#include "scene/qav_node.h"
#include "scene/qav_props.h"

namespace uc {

struct AudioClip;
class AudioSource;
class Pool;
class SceneScript;
class UiRect;

struct qav {
  // State of the game's generator; seeded at start-up from the platform's random
  // source (0 to 99999), and set to level + 3 by the board at every level start.
  // The int itself is GameRand::shared.
  static std::int32_t& _randNum;
  // Action text handed to the advert SDK's dispatcher.
  static const std::string _adString;
  // Sound cache; a missing clip is kept as null and never looked up again
  // (GameSound::cache).
  static std::unordered_map<std::string, std::shared_ptr<const AudioClip>>& say_map;
  // The sound player, attached to the scene's main camera at each scene load
  // (GameSound::player).
  static AudioSource*& _audioSource;

  // Advances the generator once; the state over 28761, in [0, 1).
  static float _rand();
  // Advances the generator once; 0 to num - 1 for a positive num.
  static std::int32_t _rand(int num);
  // Shuffles in place: for i from the last index down to 1, swap i with _rand(i + 1).
  template <class T>
  static void _rand(std::span<T> ts) {
    for (std::size_t i = ts.size(); i-- > 1;) {
      const auto j = static_cast<std::size_t>(_rand(static_cast<int>(i + 1)));
      if (j != i) std::swap(ts[i], ts[j]);
    }
  }
  template <class T>
  static void _rand(std::vector<T>& ts) {
    _rand(std::span<T>(ts));
  }
  // One generator step from a state; exposed for tests and tools.
  static std::int32_t nextRand(std::int32_t state);

  // Packed cell index: x + y * 32768.
  static std::int32_t _v2(int x, int y);

  // "Ruvo" and, for each value, ", " and its text form, to the information log.
  template <class... T>
  static void _log(const T&... vs) {
    GameLog::log(vs...);
  }
  // Silent channels: they take anything and write nothing.
  template <class... T>
  static void _log1(const T&... vs) {
    GameLog::log1(vs...);
  }
  template <class... T>
  static void _log2(const T&... vs) {
    GameLog::log2(vs...);
  }
  template <class... T>
  static void _warn(const T&... vs) {
    GameLog::warn(vs...);
  }

  // Plays a sound effect from "sound\<name>", cutting the one playing.
  static void _say(const std::string& name);

  // Node queries. The target is a group, an entity's group, or a registry key; then
  // up to three values, each at most once: a bool shows or hides (Node::setActive),
  // a text or a number (as its text, at most seven significant digits) goes to every
  // text, a Vec3 becomes every rectangle's local position; never a text and a number
  // together. One or two values apply in argument order; all three as flag, text,
  // position. Then the operations (callables taking Node&, or lists of Fun_Node) run
  // once each, in order. The key form returns the key's group.
  template <class... A>
  static void _node(Node& node, A&&... args) {
    qav_map::apply(node, std::forward<A>(args)...);
  }
  template <class... A>
  static void _node(Data& data, A&&... args) {
    qav_map::apply(data.node, std::forward<A>(args)...);
  }
  template <class... A>
  static Node& _node(std::string_view key, A&&... args) {
    Node& n = QavNode::nodeAt(key);
    qav_map::apply(n, std::forward<A>(args)...);
    return n;
  }

  // Targets of the direct and path forms of the property shortcuts.
  template <class T>
  static constexpr bool isTarget =
      std::is_same_v<std::remove_cvref_t<T>, Node> ||
      std::is_same_v<std::remove_cvref_t<T>, Data> || std::is_convertible_v<T, std::string_view>;
  static Node& nodeOf(Node& n) { return n; }
  static Node& nodeOf(Data& d) { return d.node; }
  static Node& nodeOf(std::string_view path) { return QavNode::nodeAt(path); }

  // Property shortcuts, each in three forms: an operation for the node queries
  // (returning Fun_Node), and applied at once to an entity, a group, or the registry
  // group under a path. Lower case works in local space, the trailing-underscore
  // names (X_, Y_, Pos_, XBy_, YBy_) in world space. Position and scale go to every
  // rectangle; colour and opacity to every image, then every text.
  static Fun_Node _x(float a) {
    return [=](Node& n) { qav_props::x(n, a); };
  }
  template <class T>
  requires isTarget<T>
  static void _x(T&& target, float a) { qav_props::x(nodeOf(target), a); }
  static Fun_Node _y(float a) {
    return [=](Node& n) { qav_props::y(n, a); };
  }
  template <class T>
  requires isTarget<T>
  static void _y(T&& target, float a) { qav_props::y(nodeOf(target), a); }
  static Fun_Node _pos(float a, float b) {
    return [=](Node& n) { qav_props::pos(n, a, b); };
  }
  template <class T>
  requires isTarget<T>
  static void _pos(T&& target, float a, float b) { qav_props::pos(nodeOf(target), a, b); }
  static Fun_Node _pos(Vec3 v) {
    return [=](Node& n) { qav_props::pos(n, v.x, v.y); };
  }
  template <class T>
  requires isTarget<T>
  static void _pos(T&& target, Vec3 v) { qav_props::pos(nodeOf(target), v.x, v.y); }
  static Fun_Node X_(float a) {
    return [=](Node& n) { qav_props::worldX(n, a); };
  }
  template <class T>
  requires isTarget<T>
  static void X_(T&& target, float a) { qav_props::worldX(nodeOf(target), a); }
  static Fun_Node Y_(float a) {
    return [=](Node& n) { qav_props::worldY(n, a); };
  }
  template <class T>
  requires isTarget<T>
  static void Y_(T&& target, float a) { qav_props::worldY(nodeOf(target), a); }
  static Fun_Node Pos_(float a, float b) {
    return [=](Node& n) { qav_props::worldPos(n, a, b); };
  }
  template <class T>
  requires isTarget<T>
  static void Pos_(T&& target, float a, float b) { qav_props::worldPos(nodeOf(target), a, b); }
  static Fun_Node Pos_(Vec3 v) {
    return [=](Node& n) { qav_props::worldPos(n, v.x, v.y); };
  }
  template <class T>
  requires isTarget<T>
  static void Pos_(T&& target, Vec3 v) { qav_props::worldPos(nodeOf(target), v.x, v.y); }
  static Fun_Node _xBy(float a) {
    return [=](Node& n) { qav_props::xBy(n, a); };
  }
  template <class T>
  requires isTarget<T>
  static void _xBy(T&& target, float a) { qav_props::xBy(nodeOf(target), a); }
  static Fun_Node _yBy(float a) {
    return [=](Node& n) { qav_props::yBy(n, a); };
  }
  template <class T>
  requires isTarget<T>
  static void _yBy(T&& target, float a) { qav_props::yBy(nodeOf(target), a); }
  static Fun_Node _posBy(float a, float b) {
    return [=](Node& n) { qav_props::posBy(n, a, b); };
  }
  template <class T>
  requires isTarget<T>
  static void _posBy(T&& target, float a, float b) { qav_props::posBy(nodeOf(target), a, b); }
  // No operation form of the vector _posBy.
  template <class T>
  requires isTarget<T>
  static void _posBy(T&& target, Vec3 v) { qav_props::posBy(nodeOf(target), v.x, v.y); }
  static Fun_Node XBy_(float a) {
    return [=](Node& n) { qav_props::worldXBy(n, a); };
  }
  template <class T>
  requires isTarget<T>
  static void XBy_(T&& target, float a) { qav_props::worldXBy(nodeOf(target), a); }
  static Fun_Node YBy_(float a) {
    return [=](Node& n) { qav_props::worldYBy(n, a); };
  }
  template <class T>
  requires isTarget<T>
  static void YBy_(T&& target, float a) { qav_props::worldYBy(nodeOf(target), a); }
  static Fun_Node _scaleX(float a) {
    return [=](Node& n) { qav_props::scaleX(n, a); };
  }
  template <class T>
  requires isTarget<T>
  static void _scaleX(T&& target, float a) { qav_props::scaleX(nodeOf(target), a); }
  static Fun_Node _scaleY(float a) {
    return [=](Node& n) { qav_props::scaleY(n, a); };
  }
  template <class T>
  requires isTarget<T>
  static void _scaleY(T&& target, float a) { qav_props::scaleY(nodeOf(target), a); }
  static Fun_Node _scale(float a, float b) {
    return [=](Node& n) { qav_props::scale(n, a, b); };
  }
  template <class T>
  requires isTarget<T>
  static void _scale(T&& target, float a, float b) { qav_props::scale(nodeOf(target), a, b); }
  static Fun_Node _scale(Vec3 v) {
    return [=](Node& n) { qav_props::scale(n, v.x, v.y); };
  }
  template <class T>
  requires isTarget<T>
  static void _scale(T&& target, Vec3 v) { qav_props::scale(nodeOf(target), v.x, v.y); }
  static Fun_Node _color(float a, float b, float c) {
    return [=](Node& n) { qav_props::color(n, a, b, c); };
  }
  template <class T>
  requires isTarget<T>
  static void _color(T&& target, float a, float b, float c) {
    qav_props::color(nodeOf(target), a, b, c);
  }
  // The colour's own alpha is not taken: the result is opaque.
  static Fun_Node _color(Rgba v) {
    return [=](Node& n) { qav_props::color(n, v.r, v.g, v.b); };
  }
  template <class T>
  requires isTarget<T>
  static void _color(T&& target, Rgba v) { qav_props::color(nodeOf(target), v.r, v.g, v.b); }
  static Fun_Node _opacitys(float a) {
    return [=](Node& n) { qav_props::opacitys(n, a); };
  }
  template <class T>
  requires isTarget<T>
  static void _opacitys(T&& target, float a) { qav_props::opacitys(nodeOf(target), a); }
  // Warns unless the group holds exactly one element; fades the first one's group.
  static Fun_Node _opacity(float a) {
    return [=](Node& n) { qav_props::opacity(n, a); };
  }
  template <class T>
  requires isTarget<T>
  static void _opacity(T&& target, float a) { qav_props::opacity(nodeOf(target), a); }
  // Loaded anew on every run; a missing sprite is logged and blanks the images.
  static Fun_Node _sprite(std::string imgPath) {
    return [imgPath = std::move(imgPath)](Node& n) { qav_props::sprite(n, imgPath); };
  }
  template <class T>
  requires isTarget<T>
  static void _sprite(T&& target, std::string_view imgPath) {
    qav_props::sprite(nodeOf(target), imgPath);
  }

  // Appends the opacity group of `parent` (every image, and the text of each element
  // without one, depth-first from `parent`) to the group's images and texts.
  static void opacity_getDataNode(Node& data, UiRect& parent) {
    OpacityGroups::gather(data, parent);
  }
  static void opacity_getDataNode(Data& data, UiRect& parent) {
    OpacityGroups::gather(data.node, parent);
  }

  // Registrations with the driver (qav_reg.cpp).
  // Runs the callbacks one per driver pass, in order.
  static void _zzfun(std::vector<Fun_void> arr);
  // A countdown from num: a call with n adds n (0 counts as −1); reaching exactly 0
  // calls fun, each time it comes back to 0.
  static Fun_int _count(Fun_void fun, int num);
  // A plain button on the element.
  static void _addButton(UiRect* tran, std::function<void()> act);
  // Makes the script the main touch target, its handlers chosen by its object's name.
  static void _addTouch(SceneScript* js);
  // A new entity for the element: its node holds the element, and each "_" part of a
  // direct child's name names a group holding that child.
  static std::shared_ptr<Data> _data(UiRect* tran);
  // The pool registered under the name, or null (with an error) when there is none.
  static std::shared_ptr<Pool> _pool(std::string_view name);
};

}  // namespace uc

// The static facade `qav`: one-call helpers used all over the game. This header
// holds the members that need no scene: the game's random generator and shuffle,
// the packed cell index, sounds and the log shortcuts. Other members join it as
// the registry, shortcuts and registrations are written.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/log.h"
#include "frame/fun.h"
#include "frame/text_form.h"

namespace uc {

struct AudioClip;
class AudioSource;
class Data;
class Pool;
class SceneScript;
class UiRect;

struct qav {
  // State of the game's generator; seeded at start-up from the platform's random
  // source (0 to 99999), and set to level + 3 by the board at every level start.
  static std::int32_t _randNum;
  // Action text handed to the advert SDK's dispatcher.
  static const std::string _adString;
  // Sound cache; a missing clip is kept as null and never looked up again.
  static std::unordered_map<std::string, std::shared_ptr<const AudioClip>> say_map;
  // The sound player, attached to the scene's main camera at each scene load.
  static AudioSource* _audioSource;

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
    std::string line = "Ruvo";
    ((line += ", ", line += textOf(vs)), ...);
    EngineLog::info(line);
  }
  // Silent channels: they take anything and write nothing.
  template <class... T>
  static void _log1(const T&...) {}
  template <class... T>
  static void _log2(const T&...) {}
  template <class... T>
  static void _warn(const T&...) {}

  // Plays a sound effect from "sound\<name>", cutting the one playing.
  static void _say(const std::string& name);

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

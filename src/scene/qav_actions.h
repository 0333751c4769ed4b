// The game's own button actions, found by name. An action is a plain function
// taking the acting element, the button's completion callback and its string
// arguments (each a std::string or const std::string&); how many strings it takes is
// its argument count in a button's tokens. Register it where it is written:
//
//   UC_GAME_ACTION(Moves, undo);   // static void Moves::undo(UiRect*, End)
//
// An action reaches the script of its scene (the game's board, say) by its type:
//
//   if (Board* b = sceneScript<Board>()) b->restart();
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "frame/fun.h"

namespace uc {

class UiRect;
class SceneScript;

namespace detail {
// The first started script of the loaded scenes, in scene order, that `is` accepts.
SceneScript* findStartedScript(bool (*is)(const SceneScript&));
}  // namespace detail

// The script of type T of the running scenes, or null: one that has started and
// whose object is not destroyed, the first in scene order.
template <class T>
T* sceneScript() {
  return dynamic_cast<T*>(detail::findStartedScript(
      [](const SceneScript& s) { return dynamic_cast<const T*>(&s) != nullptr; }));
}

class QavActions {
 public:
  using Method = std::function<void(UiRect*, End, std::span<const std::string>)>;
  struct Entry {
    int strings = 0;  // string parameters of the operation
    Method method;
  };

  // A second registration of a name replaces the first.
  static void add(std::string name, int strings, Method method);
  template <class... S>
  requires(std::is_same_v<std::remove_cvref_t<S>, std::string>&&...) static void add(
      std::string name, void (*fn)(UiRect*, End, S...)) {
    add(std::move(name), static_cast<int>(sizeof...(S)),
        [fn](UiRect* t, End e, std::span<const std::string> args) {
          call(fn, t, std::move(e), args, std::index_sequence_for<S...>{});
        });
  }
  // The operation, or null.
  static const Entry* find(std::string_view name);

 private:
  template <class... S, std::size_t... I>
  static void call(void (*fn)(UiRect*, End, S...), UiRect* t, End e,
                   std::span<const std::string> args, std::index_sequence<I...>) {
    static const std::string kAbsent;
    fn(t, std::move(e), (I < args.size() ? args[I] : kAbsent)...);
  }
};

namespace detail {
struct GameActionRegistrar {
  template <class F>
  GameActionRegistrar(const char* name, F fn) {
    QavActions::add(name, fn);
  }
};
}  // namespace detail

#define UC_GAME_ACTION(Class, method)                                                \
  static const ::uc::detail::GameActionRegistrar uc_game_action_##Class##_##method { \
#method, &Class::method                                                          \
  }

}  // namespace uc

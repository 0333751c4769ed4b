// The entity: named int, float and string properties with change watchers, bound
// to a UI element and to named groups of that element's children.
#pragma once

#include <concepts>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/log.h"
#include "engine/object.h"
#include "frame/fun.h"
#include "frame/text_form.h"
#include "model/node.h"

namespace uc {

// Lookups by string_view without building a string.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class V>
using NameMap = std::unordered_map<std::string, V, NameHash, std::equal_to<>>;

// Properties of one kind, kept in order of first assignment (for log1).
template <class T>
class PropMap {
 public:
  const T* find(std::string_view name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &items_[it->second].second;
  }
  void set(std::string_view name, T value) {
    if (auto it = index_.find(name); it != index_.end()) {
      items_[it->second].second = std::move(value);
      return;
    }
    index_.emplace(std::string(name), items_.size());
    items_.emplace_back(std::string(name), std::move(value));
  }
  std::size_t size() const { return items_.size(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<std::pair<std::string, T>> items_;
  NameMap<std::size_t> index_;
};

class Data;
class Pool;

namespace data_detail {
template <class A>
using Bare = std::remove_cvref_t<A>;
template <class A>
concept Flag = std::same_as < Bare<A>,
bool > ;
template <class A>
concept Place = std::same_as<Bare<A>, Vec3>;
template <class A>
concept NodeOp = std::is_invocable_v < Bare<A>
&, Node& > ;
template <class A>
concept NodeOps = std::is_convertible_v<const A&, std::span<const Fun_Node>>;
// A value of the family's kind.
template <class T, class A>
concept Value =
    !Flag<A> && !NodeOp<A> &&
    ((std::same_as<T, int> && std::is_integral_v<Bare<A>>) ||
     (std::same_as<T, float> && std::is_arithmetic_v<Bare<A>>) ||
     (std::same_as<T, std::string> && std::is_convertible_v<const A&, std::string_view>));
template <class T, class A>
concept Step = Value<T, A> || Flag<A> || Place<A> || NodeOp<A> || NodeOps<A>;
template <class T>
using Arg = std::conditional_t<std::same_as<T, std::string>, const std::string&, T>;
template <class T, class A>
concept Watcher = !NodeOp<A> && !Value<T, A> && !Flag<A> && std::is_invocable_v<Bare<A>&, Arg<T>>;
}  // namespace data_detail

class Data {
 public:
  template <class T>
  using Watch = Fun<void(data_detail::Arg<T>)>;

  Data();
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;

  // Links in the owning pool's alive or free list.
  Data* pre = nullptr;
  Data* next = nullptr;
  bool isPoolAlive = false;
  // The pool whose lists hold this entity, if any; a pool takes back only its own.
  // Binding to another element elsewhere does not change it.
  Pool* pool = nullptr;
  UiRect* tran = nullptr;
  // The root element's physics body, when it has one; nothing reads it.
  BoxCollider2D* body = nullptr;
  // A group holding the root element.
  Node node;
  // Bound groups by name.
  NameMap<Node> map;
  PropMap<int> map_int;
  PropMap<float> map_float;
  PropMap<std::string> map_string;
  // Primary watchers, at most one a name. Held shared so a watcher may replace
  // itself while it runs.
  NameMap<std::shared_ptr<const Fun_int>> map_int_fun;
  NameMap<std::shared_ptr<const Fun_float>> map_float_fun;
  NameMap<std::shared_ptr<const Fun_string>> map_string_fun;
  // Second watchers, run in order of addition. A deque, so a watcher may add more
  // while the chain runs without moving the one running.
  NameMap<std::deque<Fun_int>> map_int_fun1;
  NameMap<std::deque<Fun_float>> map_float_fun1;
  NameMap<std::deque<Fun_string>> map_string_fun1;
  std::deque<Fun_Data> addFun;
  std::deque<Fun_Data> delFun;

  // The UI state of the root group.
  int state() const { return node.state(); }
  void state(int value) { node.state(value); }

  void add() { runChain(addFun); }
  void del() { runChain(delFun); }

  // Calls each operation with the group bound to `name`, when there is one.
  template <class... F>
  requires((data_detail::NodeOp<F> ||
            data_detail::NodeOps<F>)&&...) void runFun(std::string_view name, F&&... funs) {
    if constexpr (sizeof...(F) > 0) {
      if (Node* g = _node(name)) (runOps(*g, funs), ...);
    }
  }
  Node* _node(std::string_view name);
  void log1() const;

  // The property families. Beyond the name, the arguments decide the form: a value
  // of the family's kind sets (watchers, then bound texts), a bool shows or hides
  // the bound group, a Vec3 moves it; operations on the group (callables taking a
  // Node&, or a list of Fun_Node) run first, then the values in argument order. A
  // callable taking the value, alone, becomes the primary watcher. The result is the
  // property's value after all steps.
  int _int(std::string_view name) { return get<int>(name); }
  template <class... A>
  requires(sizeof...(A) > 0) int _int(std::string_view name, A&&... args) {
    return call<int>(name, std::forward<A>(args)...);
  }
  int _int_addFun(std::string_view name, Fun_int fun) {
    return addSecond<int>(name, std::move(fun));
  }

  float _float(std::string_view name) { return get<float>(name); }
  template <class... A>
  requires(sizeof...(A) > 0) float _float(std::string_view name, A&&... args) {
    return call<float>(name, std::forward<A>(args)...);
  }
  float _float_addFun(std::string_view name, Fun_float fun) {
    return addSecond<float>(name, std::move(fun));
  }

  std::string _string(std::string_view name) { return get<std::string>(name); }
  template <class... A>
  requires(sizeof...(A) > 0) std::string _string(std::string_view name, A&&... args) {
    return call<std::string>(name, std::forward<A>(args)...);
  }
  std::string _string_addFun(std::string_view name, Fun_string fun) {
    return addSecond<std::string>(name, std::move(fun));
  }

 private:
  template <class T>
  auto slots();

  void runChain(std::deque<Fun_Data>& chain);
  static void runOps(Node& g, const Fun_Node& f) { f(g); }
  template <class F>
  static void runOps(Node& g, F& f) {
    if constexpr (data_detail::NodeOps<F>) {
      for (const Fun_Node& op : std::span<const Fun_Node>(f)) op(g);
    } else {
      f(g);
    }
  }

  template <class T>
  T get(std::string_view name);
  template <class T>
  T set(std::string_view name, T value);
  template <class T>
  T show(std::string_view name, bool b) {
    if (Node* g = _node(name)) g->setActive(b);
    return get<T>(name);
  }
  template <class T>
  T move(std::string_view name, Vec3 p) {
    moveGroup(name, p);
    return get<T>(name);
  }
  void moveGroup(std::string_view name, Vec3 p);
  template <class T>
  T addSecond(std::string_view name, Watch<T> fun);
  template <class T>
  T setPrimary(std::string_view name, Watch<T> fun);

  template <class T, class A>
  T step(std::string_view name, A&& a) {
    using namespace data_detail;
    if constexpr (Value<T, A>) {
      if constexpr (std::same_as<T, std::string>)
        return set<T>(name, std::string(std::string_view(a)));
      else
        return set<T>(name, static_cast<T>(a));
    } else if constexpr (Flag<A>) {
      return show<T>(name, a);
    } else {
      return move<T>(name, a);
    }
  }

  template <class T, class... A>
  T call(std::string_view name, A&&... args) {
    using namespace data_detail;
    if constexpr (sizeof...(A) == 1 && (Watcher<T, A> && ...)) {
      return (setPrimary<T>(name, Watch<T>(std::forward<A>(args))), ...);
    } else {
      static_assert((Step<T, A> && ...),
                    "each argument is a value, a bool, a Vec3 or an operation on the group");
      static_assert(((Value<T, A> ? 1 : 0) + ...) <= 1 && ((Flag<A> ? 1 : 0) + ...) <= 1 &&
                        ((Place<A> ? 1 : 0) + ...) <= 1,
                    "at most one value, one bool and one Vec3");
      constexpr int kSteps = ((Value<T, A> || Flag<A> || Place<A> ? 1 : 0) + ...);
      runFun(name, opOnly(args)...);
      if constexpr (kSteps == 0) {
        return get<T>(name);
      } else {
        T result{};
        auto apply = [&](auto&& a) {
          using B = decltype(a);
          if constexpr (Value<T, B> || Flag<B> || Place<B>) result = step<T>(name, a);
        };
        (apply(args), ...);
        return result;
      }
    }
  }
  // The group operations of an argument list; values become no-ops.
  template <class A>
  static decltype(auto) opOnly(A& a) {
    if constexpr (data_detail::NodeOp<A> || data_detail::NodeOps<A>)
      return (a);
    else
      return std::span<const Fun_Node>();
  }
};

}  // namespace uc

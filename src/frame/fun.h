// Callback types of the framework. A `Fun` knows what it calls, so two callbacks
// compare equal when they call the same function on the same target: a bound
// member function is identified by (object, method), a plain function by its
// address, and a lambda by the `Fun` it was first wrapped in (copies share it).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace uc {

class UiRect;
class Data;
class Node;
struct Vec3;

template <class Sig>
class Fun;

template <class R, class... A>
class Fun<R(A...)> {
 public:
  Fun() = default;
  Fun(std::nullptr_t) {}
  template <class F>
  requires(!std::is_same_v<std::decay_t<F>, Fun> && std::is_invocable_r_v<R, F&, A...> &&
           !std::is_pointer_v<std::decay_t<F>>) Fun(F f)
      : fn_(std::move(f)), id_(nextId()) {}
  Fun(R (*f)(A...)) : fn_(f) {
    if (f) std::memcpy(key_.data(), &f, sizeof f);
    kind_ = f ? &typeid(f) : nullptr;
  }

  // A member function bound to its object.
  template <class T>
  static Fun bind(T* obj, R (T::*method)(A...)) {
    Fun f;
    f.fn_ = [obj, method](A... a) -> R { return (obj->*method)(std::forward<A>(a)...); };
    f.target_ = obj;
    static_assert(sizeof method <= sizeof(Key), "member pointer too large for the key");
    std::memcpy(f.key_.data(), &method, sizeof method);
    f.kind_ = &typeid(method);
    return f;
  }

  R operator()(A... a) const { return fn_(std::forward<A>(a)...); }
  explicit operator bool() const { return static_cast<bool>(fn_); }

  // Same function on the same target.
  bool sameAs(const Fun& o) const {
    if (id_ != 0 || o.id_ != 0) return id_ == o.id_;
    if (!kind_ || !o.kind_) return !fn_ && !o.fn_;
    return target_ == o.target_ && *kind_ == *o.kind_ && key_ == o.key_;
  }

 private:
  using Key = std::array<unsigned char, 16>;
  static std::uint64_t nextId() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
  }
  std::function<R(A...)> fn_;
  std::uint64_t id_ = 0;
  const void* target_ = nullptr;
  Key key_{};
  const std::type_info* kind_ = nullptr;
};

using Fun_void = Fun<void()>;
using Fun_int = Fun<void(int)>;
using Fun_float = Fun<void(float)>;
using Fun_string = Fun<void(const std::string&)>;
using Fun_Node = Fun<void(Node&)>;
using Fun_Data = Fun<void(Data&)>;
using StringFun = Fun<std::string()>;
using FloatFun_float = Fun<float(float)>;
// Frame function: takes the frame time in seconds, returns whether to keep running.
using BoolFun_float = std::function<bool(float)>;
using BoolFun_v = Fun<bool(int)>;
// The entity of a cell comes as a pointer: an empty cell passes null.
using BoolFun_tv = Fun<bool(Data*, int)>;
using BoolFun_int_int = Fun<bool(int, int)>;
using BoolFun_data = Fun<bool(Data&)>;
using Act_int = Fun<void(int)>;
using Act_int_int = Fun<void(int, int)>;
using Act_Data_int = Fun<void(Data*, int)>;
// Completion of a button action: the number of further tokens to skip.
using End = Fun<void(int)>;

}  // namespace uc

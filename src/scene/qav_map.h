// How the node queries read their arguments: after the target come up to three
// values (a bool, a text or a number, a Vec3), then operations on the group.
#pragma once

#include <concepts>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/math.h"
#include "frame/fun.h"
#include "frame/text_form.h"
#include "model/data.h"
#include "model/node.h"

namespace uc::qav_map {

using data_detail::Bare;
using data_detail::Flag;
using data_detail::Place;

template <class A>
concept Text = !Flag<A> && std::is_convertible_v<const A&, std::string_view>;
// Any number is written as a float, as an int argument would convert to one.
template <class A>
concept Number = std::is_arithmetic_v<Bare<A>> && !Flag<A> && !std::same_as<Bare<A>, char>;
template <class A>
concept Value = Flag<A> || Place<A> || Text<A> || Number<A>;
// A callable taking the group, or a list of Fun_Node.
template <class A>
concept Op = !Value<A> && (data_detail::NodeOp<A> || data_detail::NodeOps<A>);

template <class... A>
constexpr bool valuesFirst() {
  bool seenOp = false, ok = true;
  ((Op<A> ? void(seenOp = true) : void(ok = ok && !seenOp)), ...);
  return ok;
}

enum class Kind { Flag, Words, Place, Op };

// Applies the argument when it is of the kind asked for.
template <Kind K, class A>
void step(Node& n, A& a) {
  if constexpr (K == Kind::Flag && Flag<A>) {
    n.setActive(a);
  } else if constexpr (K == Kind::Place && Place<A>) {
    Node::set(n, a);
  } else if constexpr (K == Kind::Words && Text<A>) {
    Node::set(n, std::string_view(a));
  } else if constexpr (K == Kind::Words && Number<A>) {
    Node::set(n, std::string_view(textOf(static_cast<float>(a))));
  } else if constexpr (K == Kind::Op && Op<A>) {
    if constexpr (data_detail::NodeOps<A>) {
      for (const Fun_Node& f : std::span<const Fun_Node>(a))
        if (f) f(n);
    } else if constexpr (std::is_same_v<Bare<A>, Fun_Node>) {
      if (a) a(n);  // an empty operation does nothing
    } else {
      a(n);
    }
  }
}

template <class A>
void valueStep(Node& n, A& a) {
  step<Kind::Flag>(n, a);
  step<Kind::Words>(n, a);
  step<Kind::Place>(n, a);
}

// Values first: with all three, the flag, the text, then the position whatever the
// argument order; otherwise in argument order. Then every operation, in order.
template <class... A>
void apply(Node& n, A&&... args) {
  static_assert(((Value<A> || Op<A>)&&...),
                "after the target: a bool, a text or number, a Vec3, then operations on the "
                "group");
  static_assert(valuesFirst<A...>(), "values come before the operations");
  constexpr int flags = ((Flag<A> ? 1 : 0) + ... + 0);
  constexpr int places = ((Place<A> ? 1 : 0) + ... + 0);
  constexpr int words = ((Text<A> || Number<A> ? 1 : 0) + ... + 0);
  static_assert(flags <= 1 && places <= 1 && words <= 1,
                "at most one bool, one text or number, and one Vec3");
  if constexpr (flags + places + words == 3) {
    (step<Kind::Flag>(n, args), ...);
    (step<Kind::Words>(n, args), ...);
    (step<Kind::Place>(n, args), ...);
  } else {
    (valueStep(n, args), ...);
  }
  (step<Kind::Op>(n, args), ...);
}

}  // namespace uc::qav_map

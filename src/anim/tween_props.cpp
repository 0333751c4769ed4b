// Property steps: position, scale and rotation of a node's elements, colour of its
// images and texts, and the opacity of an element's opacity group.
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "anim/opacity_group.h"
#include "anim/prop_step.h"
#include "anim/qav_ease.h"
#include "anim/tween.h"
#include "anim/zt_hot.h"
#include "model/node.h"

namespace uc {

namespace {

// Used as a template argument, so the property is picked at compile time; a new value needs a
// branch in both read and write.
enum class Prop : std::uint8_t { Position, Scale, Rotation };
// To: ori + k·(end − ori). Offset: k·end + ori. Factor: ori·(k·(end − 1) + 1).
enum class Mode : std::uint8_t { To, Offset, Factor };

// The node a step acts on: taken when built if the timeline under construction has
// a target, otherwise from the running timeline when the step starts.
std::shared_ptr<Node> buildTarget() {
  // Makes a timeline if none is under construction, so the dereference below is valid. The result
  // is null while that timeline has no target.
  Tween::tween_getZt();
  return Tween::tween_nowZt->nowNode;
}

using Curve = float (*)(float);

template <Prop P>
Vec3 read(const UiRect& r) {
  if constexpr (P == Prop::Position) return r.localPosition();
  if constexpr (P == Prop::Scale) return r.localScale();
  if constexpr (P == Prop::Rotation) return r.localEulerAngles();
}

template <Prop P>
void write(UiRect& r, Vec3 v) {
  if constexpr (P == Prop::Position) r.setLocalPosition(v);
  if constexpr (P == Prop::Scale) r.setLocalScale(v);
  if constexpr (P == Prop::Rotation) r.setLocalEulerAngles(v);
}

// Returns a reference into the caller's vector, so the same helper serves for reading a start
// value and for assigning a new one.
template <int A>
float& axis(Vec3& v) {
  if constexpr (A == 0) return v.x;
  if constexpr (A == 1) return v.y;
  if constexpr (A == 2) return v.z;
}

// With ori 10, end 20 and k 0.5, To gives 15 and Offset gives 20. Factor with ori 2, end 3 and k
// 0.5 gives 2·(0.5·2 + 1) = 4, and 6 at k 1. Each result is computed from the start value, not
// from the previous pass, so rounding does not build up.
template <Mode M>
float value(float ori, float end, float k) {
  if constexpr (M == Mode::To) return ori + k * (end - ori);
  if constexpr (M == Mode::Offset) return k * end + ori;
  if constexpr (M == Mode::Factor) return ori * (k * (end - 1.0f) + 1.0f);
}

// One or two components of a rectangle property, for every element of the target.
template <Prop P, int A0, int A1>
std::size_t startRect(PropStep& s) {
  // Start values are stored element by element: two elements with two axes give x0, y0, x1, y1.
  // runRect relies on this layout. The returned element count lets PropStep::begin pick the
  // single-element variant.
  s.oris.clear();
  if (!s.node) return 0;
  for (UiRect* r : s.node->transforms) {
    Vec3 v = read<P>(*r);
    s.oris.push_back(axis<A0>(v));
    if constexpr (A1 >= 0) s.oris.push_back(axis<A1>(v));
  }
  return s.node->transforms.size();
}

// One element: the two-axis linear forms land exactly on their end values (`Exact`).
template <Prop P, Mode M, int A0, int A1, bool Exact>
void writeRect(UiRect& r, const float* end, float ori0, float ori1, float k, bool atEnd) {
  Vec3 v = read<P>(r);
  axis<A0>(v) = atEnd ? end[0] : value<M>(ori0, end[0], k);
  if constexpr (A1 >= 0) axis<A1>(v) = atEnd ? end[1] : value<M>(ori1, end[1], k);
  write<P>(r, v);
}

template <Prop P, Mode M, int A0, int A1, bool Exact>
float runRect(PropStep& s, float t) {
  const float left = t - s.clock.d;
  const bool atEnd = Exact && t >= s.clock.d;
  const float k = s.clock.k(t);
  constexpr std::size_t n = A1 < 0 ? 1 : 2;
  const std::vector<UiRect*>& list = s.node->transforms;
  // Indexed by position: a list that grew since the start has no start values for
  // its new elements, which are left alone.
  const std::size_t elements = std::min(list.size(), s.oris.size() / n);
  const float* oris = s.oris.data();
  for (std::size_t i = 0; i < elements; ++i)
    writeRect<P, M, A0, A1, Exact>(*list[i], s.end, oris[i * n], A1 < 0 ? 0 : oris[i * n + 1], k,
                                   atEnd);
  return left;
}

// A target of one element at the start, the common case: its start values are inline.
template <Prop P, Mode M, int A0, int A1, bool Exact>
float runRectOne(PropStep& s, float t) {
  // Taken before the curve's call, so only it is kept across the call.
  const float left = t - s.clock.d;
  const bool atEnd = Exact && t >= s.clock.d;
  const float k = s.clock.k(t);
  const std::vector<UiRect*>& list = s.node->transforms;
  if (!list.empty())
    writeRect<P, M, A0, A1, Exact>(*list.front(), s.end, s.oris.inlineAt(0),
                                   A1 < 0 ? 0 : s.oris.inlineAt(1), k, atEnd);
  return left;
}

// No target at all: the step still lasts its duration.
float runNone(PropStep& s, float t) { return t - s.clock.d; }

// Hides from the compiler that the pointer equals the one just compared with it, so the
// write goes through this copy and need not wait for the other's loads.
[[gnu::always_inline]] inline UiRect* opaque(UiRect* r) {
#if defined(__GNUC__) && !defined(__wasm__)
  asm("" : "+r"(r));
#endif
  return r;
}

// The driver's pass on a one-element step: `runRectOne` on the copy in the timeline's
// record, which holds the element itself.
template <Prop P, Mode M, int A0, int A1, bool Exact>
bool passOne(FrameTask& task, float dt) {
  ZtHot& h = static_cast<ZtHot&>(task);
  if (!h.isLive) return false;
  h.runTime += h.speed * dt;
  const float t = h.runTime;
  const float left = t - h.d;
  const bool atEnd = Exact && t >= h.d;
  const float k = t >= h.d ? 1.0f : h.curve(t / h.d);
  // The element is taken from the record, so with many timelines its write need not
  // wait for the node and its list, which are only checked (the processor runs ahead
  // on the likely answer): a list emptied or changed since the start is followed as
  // `runRectOne` follows it.
  UiRect* target = h.target;
  const std::vector<UiRect*>& list = h.node->transforms;
  if (list.empty()) [[unlikely]]
    target = nullptr;
  else if (list.front() != target) [[unlikely]]
    target = list.front();
  else
    target = opaque(target);
  if (target) writeRect<P, M, A0, A1, Exact>(*target, h.end, h.ori[0], h.ori[1], k, atEnd);
  if (!(left >= 0)) return true;
  return h.zt->stepEnded(left);
}

template <Prop P, Mode M, int A0, int A1, bool Exact>
constexpr PropStep::Ops kRectOps{&startRect<P, A0, A1>,
                                 &runRect<P, M, A0, A1, Exact>,
                                 &runRectOne<P, M, A0, A1, Exact>,
                                 &runNone,
                                 &Zt::stepPass<&runRect<P, M, A0, A1, Exact>>,
                                 &passOne<P, M, A0, A1, Exact>,
                                 &Zt::stepPass<&runNone>};

// A name that was not found (the error is already logged) runs linearly.
Curve curveOf(std::string_view ease) {
  // The fallback keeps a null pointer out of the step's clock, so the step can call its curve
  // without a check.
  const Curve c = QavEase::curve(ease);
  return c ? c : &StepClock::linear;
}
constexpr Curve kLinear = &StepClock::linear;

// Common builder of the position, scale and rotation steps. A1 of −1 means a single axis, and e1
// is then not used. No start value is read here; that waits until the step begins, so a step
// continues from wherever earlier steps left the element.
template <Prop P, Mode M, int A0, int A1 = -1, bool Exact = false>
float rectStep(Curve curve, float d, float e0, float e1 = 0) {
  PropFactory f;
  f.step.ops = &kRectOps<P, M, A0, A1, Exact>;
  f.step.clock = StepClock{d, curve};
  f.step.end[0] = e0;
  f.step.end[1] = e1;
  f.step.owner = buildTarget();
  // The raw pointer stays right when the factory is moved, because the node itself does not move;
  // owner travels along with it.
  f.step.node = f.step.owner.get();
  Tween::addStep(std::move(f));
  // The negated duration marks a step in the entry list: a duration of 0.1 comes back as −0.1.
  return -d;
}

// Wraps a step type that has start and step methods. The factory calls start when the timeline
// reaches the step, then moves the step into the function that runs on each pass, so a factory can
// be used for one run only.
template <class Step>
float registerStep(Step st) {
  // Read before st is moved into the lambda.
  const float d = st.clock.d;
  Tween::addStep([st = std::move(st)](Zt& zt) mutable -> FloatFun_float {
    st.start(zt);
    return FloatFun_float([st = std::move(st)](float t) { return st.step(t); });
  });
  return -d;
}

// Red, green and blue of every image, then every text; alpha kept.
struct ColorStep {
  StepClock clock;
  float end[3];
  std::shared_ptr<Node> node;
  std::vector<Rgba> oris;

  void start(Zt& zt) {
    // A target fixed at build time wins over that of the running timeline.
    if (!node) node = zt.nowNode;
    oris.clear();
    if (!node) return;
    // Images first, then texts: step walks the two lists in this same order to match colours with
    // their owners.
    for (UiImage* s : node->sprites) oris.push_back(s->color());
    for (UiText* s : node->texts) oris.push_back(s->color());
  }
  // Starts from the current colour, so an alpha changed meanwhile by an opacity step survives.
  Rgba mix(Rgba now, Rgba ori, float k) const {
    now.r = ori.r + k * (end[0] - ori.r);
    now.g = ori.g + k * (end[1] - ori.g);
    now.b = ori.b + k * (end[2] - ori.b);
    return now;
  }
  float step(float t) const {
    if (!node) return t - clock.d;
    const float k = clock.k(t);
    // One index runs on through both lists: with two images and one text, the text uses entry 2.
    // The size checks stop reads past the stored colours if the lists have grown.
    std::size_t i = 0;
    for (UiImage* s : node->sprites)
      if (i < oris.size()) s->setColor(mix(s->color(), oris[i++], k));
    for (UiText* s : node->texts)
      if (i < oris.size()) s->setColor(mix(s->color(), oris[i++], k));
    return t - clock.d;
  }
};

// Alpha of every image, then every text, of an element's opacity group.
struct OpacityStep {
  StepClock clock;
  float end;
  UiRect* element = nullptr;
  std::shared_ptr<Node> group;
  StepOris oris;

  void start(Zt& zt) {
    // The element chosen at build time is replaced by the first one of the running timeline's
    // target if it is missing or its object has been destroyed by now.
    if ((!element || element->object().destroyed()) && zt.nowNode &&
        !zt.nowNode->transforms.empty())
      element = zt.nowNode->transforms.front();
    oris.clear();
    if (!element) return;
    // The group is looked up once and held for the whole step, so start values and later writes
    // refer to the same group object.
    group = OpacityGroups::of(*element);
    for (UiImage* s : group->sprites) oris.push_back(s->color().a);
    for (UiText* s : group->texts) oris.push_back(s->color().a);
  }
  template <class C>
  void fade(C* c, float ori, float k) const {
    Rgba v = c->color();
    // Only alpha is replaced in the current colour, so a colour step can run alongside.
    v.a = ori + k * (end - ori);
    c->setColor(v);
  }
  float step(float t) const {
    // Without an element there is no group, yet the step still lasts its duration, which keeps the
    // steps after it on time.
    if (!group) return t - clock.d;
    const float k = clock.k(t);
    std::size_t i = 0;
    for (UiImage* s : group->sprites)
      if (i < oris.size()) fade(s, oris[i++], k);
    for (UiText* s : group->texts)
      if (i < oris.size()) fade(s, oris[i++], k);
    return t - clock.d;
  }
};

// Axis numbers as axis expects them.
constexpr int X = 0, Y = 1, Z = 2;

}  // namespace

void PropStep::begin(Zt& zt) {
  // In _tween(node, {...}) the list is evaluated before the target is set, so its steps are
  // usually built without a node and pick it up here. This must come before ops->start, which
  // reads the start values through node.
  if (!node) {
    owner = zt.nowNode;
    node = owner.get();
  }
  const std::size_t elements = ops->start(*this);
  if (!node) {
    run = ops->runNone;
    pass = ops->passNone;
  } else if (elements == 1) {
    // run and pass must be set as a pair, since both stand for the same variant. The choice is
    // made once: an element added later does not switch a step away from runOne.
    run = ops->runOne;
    pass = ops->passOne;
  } else {
    run = ops->run;
    pass = ops->pass;
  }
}

void PropStep::copyTo(ZtHot& hot) const {
  if (pass != ops->passOne) return;
  hot.d = clock.d;
  hot.curve = clock.curve;
  hot.end[0] = end[0];
  hot.end[1] = end[1];
  hot.ori[0] = oris.inlineAt(0);
  hot.ori[1] = oris.inlineAt(1);
  hot.node = node;
  hot.target = node->transforms.front();
}

float Tween::_x(std::string_view e, float d, float x) {
  return rectStep<Prop::Position, Mode::To, X>(curveOf(e), d, x);
}
float Tween::_x(float d, float x) { return rectStep<Prop::Position, Mode::To, X>(kLinear, d, x); }
float Tween::_y(std::string_view e, float d, float y) {
  return rectStep<Prop::Position, Mode::To, Y>(curveOf(e), d, y);
}
float Tween::_y(float d, float y) { return rectStep<Prop::Position, Mode::To, Y>(kLinear, d, y); }
float Tween::_pos(std::string_view e, float d, float x, float y) {
  return rectStep<Prop::Position, Mode::To, X, Y>(curveOf(e), d, x, y);
}
// Unlike the named form, this one passes Exact, so the last pass writes x and y themselves.
float Tween::_pos(float d, float x, float y) {
  return rectStep<Prop::Position, Mode::To, X, Y, true>(kLinear, d, x, y);
}
float Tween::_pos(float d, Vec2 v) { return _pos(d, v.x, v.y); }
float Tween::_xBy(std::string_view e, float d, float x) {
  return rectStep<Prop::Position, Mode::Offset, X>(curveOf(e), d, x);
}
// The offset counts from the position at the step's start: from 10, an x of 30 ends at 40.
float Tween::_xBy(float d, float x) {
  return rectStep<Prop::Position, Mode::Offset, X>(kLinear, d, x);
}
float Tween::_yBy(std::string_view e, float d, float y) {
  return rectStep<Prop::Position, Mode::Offset, Y>(curveOf(e), d, y);
}
float Tween::_yBy(float d, float y) {
  return rectStep<Prop::Position, Mode::Offset, Y>(kLinear, d, y);
}
float Tween::_posBy(std::string_view e, float d, float x, float y) {
  return rectStep<Prop::Position, Mode::Offset, X, Y>(curveOf(e), d, x, y);
}
float Tween::_posBy(float d, float x, float y) {
  return rectStep<Prop::Position, Mode::Offset, X, Y>(kLinear, d, x, y);
}
float Tween::_posBy(float d, Vec2 v) { return _posBy(d, v.x, v.y); }
float Tween::_scaleX(std::string_view e, float d, float x) {
  return rectStep<Prop::Scale, Mode::To, X>(curveOf(e), d, x);
}
float Tween::_scaleX(float d, float x) { return rectStep<Prop::Scale, Mode::To, X>(kLinear, d, x); }
float Tween::_scaleY(std::string_view e, float d, float y) {
  return rectStep<Prop::Scale, Mode::To, Y>(curveOf(e), d, y);
}
float Tween::_scaleY(float d, float y) { return rectStep<Prop::Scale, Mode::To, Y>(kLinear, d, y); }
float Tween::_scale(std::string_view e, float d, float x, float y) {
  return rectStep<Prop::Scale, Mode::To, X, Y>(curveOf(e), d, x, y);
}
float Tween::_scale(float d, float x, float y) {
  return rectStep<Prop::Scale, Mode::To, X, Y, true>(kLinear, d, x, y);
}
float Tween::_scaleXBy(std::string_view e, float d, float x) {
  return rectStep<Prop::Scale, Mode::Factor, X>(curveOf(e), d, x);
}
// A factor of 1 changes nothing; from a scale of 2, a factor of 1.5 passes 2.5 halfway and ends at
// 3.
float Tween::_scaleXBy(float d, float x) {
  return rectStep<Prop::Scale, Mode::Factor, X>(kLinear, d, x);
}
float Tween::_scaleYBy(std::string_view e, float d, float y) {
  return rectStep<Prop::Scale, Mode::Factor, Y>(curveOf(e), d, y);
}
float Tween::_scaleYBy(float d, float y) {
  return rectStep<Prop::Scale, Mode::Factor, Y>(kLinear, d, y);
}
float Tween::tz_scaleBy(std::string_view e, float d, float x, float y) {
  return rectStep<Prop::Scale, Mode::Factor, X, Y>(curveOf(e), d, x, y);
}
float Tween::_scaleBy(float d, float x, float y) {
  return rectStep<Prop::Scale, Mode::Factor, X, Y>(kLinear, d, x, y);
}
// Interpolates the plain numbers, not the shorter way round: from 350 to 10 it turns back through
// 180 at the halfway point.
float Tween::_angle(float d, float angle) {
  return rectStep<Prop::Rotation, Mode::To, Z>(kLinear, d, angle);
}
// The sum is not wrapped before it is written: 350 by 20 writes 370 at the end.
float Tween::_angleBy(float d, float angle) {
  return rectStep<Prop::Rotation, Mode::Offset, Z>(kLinear, d, angle);
}

float Tween::_color(float d, float x, float y, float z) {
  return registerStep(ColorStep{StepClock{d, kLinear}, {x, y, z}, buildTarget(), {}});
}

// Only the first element of the target counts, and its opacity group decides what fades. If there
// is no target yet, null is stored and OpacityStep::start chooses the element.
float Tween::_opacity(float d, float x) {
  std::shared_ptr<Node> n = buildTarget();
  UiRect* first = n && !n->transforms.empty() ? n->transforms.front() : nullptr;
  return registerStep(OpacityStep{StepClock{d, kLinear}, x, first, {}, {}});
}

}  // namespace uc

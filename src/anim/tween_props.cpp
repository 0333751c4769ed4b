// Property steps: position, scale and rotation of a node's elements, colour of its
// images and texts, and the opacity of an element's opacity group.
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "anim/opacity_group.h"
#include "anim/qav_ease.h"
#include "anim/tween.h"
#include "model/node.h"

namespace uc {

namespace {

enum class Prop : std::uint8_t { Position, Scale, Rotation };
// To: ori + k·(end − ori). Offset: k·end + ori. Factor: ori·(k·(end − 1) + 1).
enum class Mode : std::uint8_t { To, Offset, Factor };

// The node a step acts on: taken when built if the timeline under construction has
// a target, otherwise from the running timeline when the step starts.
std::shared_ptr<Node> buildTarget() {
  Tween::tween_getZt();
  return Tween::tween_nowZt->nowNode;
}

// Progress on the step's clock; a step whose curve name was not found runs linear.
struct Clock {
  float d;
  FloatFun_float easeFun;
  float k(float t) const {
    if (t >= d) return 1.0f;
    const float p = t / d;
    return easeFun ? easeFun(p) : p;
  }
};

FloatFun_float curveOf(std::string_view ease) {
  FloatFun_float f = QavEase::ease(ease);
  // Without a curve the step still runs, linearly (the error is already logged).
  return f ? f : FloatFun_float(&QavEase::LinearInterpolation);
}

Vec3 read(const UiRect& r, Prop p) {
  switch (p) {
    case Prop::Position: return r.localPosition();
    case Prop::Scale: return r.localScale();
    case Prop::Rotation: return r.localEulerAngles();
  }
  return {};
}

void write(UiRect& r, Prop p, Vec3 v) {
  switch (p) {
    case Prop::Position: r.setLocalPosition(v); break;
    case Prop::Scale: r.setLocalScale(v); break;
    case Prop::Rotation: r.setLocalEulerAngles(v); break;
  }
}

// Start values, kept inline for the common one- or two-element target.
class Oris {
 public:
  void clear() {
    n_ = 0;
    big_.clear();
  }
  void push_back(float v) {
    if (big_.empty() && n_ < small_.size()) {
      small_[n_++] = v;
      return;
    }
    if (big_.empty()) big_.assign(small_.begin(), small_.begin() + static_cast<std::ptrdiff_t>(n_));
    big_.push_back(v);
    ++n_;
  }
  float operator[](std::size_t i) const { return big_.empty() ? small_[i] : big_[i]; }
  std::size_t size() const { return n_; }

 private:
  std::array<float, 4> small_{};
  std::vector<float> big_;
  std::size_t n_ = 0;
};

float& axis(Vec3& v, int a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); }

// One or two components of a rectangle property, for every element of the target.
struct RectStep {
  Clock clock;
  Prop prop;
  Mode mode;
  // The two-axis linear forms land exactly on their end values.
  bool exactEnd = false;
  std::int8_t axes[2] = {-1, -1};
  float end[2] = {0, 0};
  std::shared_ptr<Node> node;
  Oris oris;

  int count() const { return axes[1] < 0 ? 1 : 2; }

  void start(Zt& zt) {
    if (!node) node = zt.nowNode;
    oris.clear();
    if (!node) return;
    for (UiRect* r : node->transforms) {
      Vec3 v = read(*r, prop);
      for (int a = 0; a < count(); ++a) oris.push_back(axis(v, axes[a]));
    }
  }

  float value(float ori, int a, float k) const {
    switch (mode) {
      case Mode::To: return ori + k * (end[a] - ori);
      case Mode::Offset: return k * end[a] + ori;
      case Mode::Factor: return ori * (k * (end[a] - 1.0f) + 1.0f);
    }
    return ori;
  }

  float step(float t) const {
    if (!node) return t - clock.d;
    const float k = clock.k(t);
    const bool atEnd = exactEnd && t >= clock.d;
    const int n = count();
    // Indexed by position: a list that grew since the start has no start values for
    // its new elements, which are left alone.
    const std::size_t elements = std::min(node->transforms.size(), oris.size() / n);
    for (std::size_t i = 0; i < elements; ++i) {
      UiRect& r = *node->transforms[i];
      Vec3 v = read(r, prop);
      for (int a = 0; a < n; ++a) axis(v, axes[a]) = atEnd ? end[a] : value(oris[i * n + a], a, k);
      write(r, prop, v);
    }
    return t - clock.d;
  }
};

template <class Step>
float registerStep(Step st) {
  const float d = st.clock.d;
  Tween::addStep([st = std::move(st)](Zt& zt) mutable -> FloatFun_float {
    st.start(zt);
    return FloatFun_float([st = std::move(st)](float t) { return st.step(t); });
  });
  return -d;
}

float rectStep(FloatFun_float ease, float d, Prop prop, Mode mode, int a0, float e0, int a1 = -1,
               float e1 = 0, bool exactEnd = false) {
  RectStep st{Clock{d, std::move(ease)}, prop, mode, exactEnd, {}, {e0, e1}, buildTarget(), {}};
  st.axes[0] = static_cast<std::int8_t>(a0);
  st.axes[1] = static_cast<std::int8_t>(a1);
  return registerStep(std::move(st));
}

// Red, green and blue of every image, then every text; alpha kept.
struct ColorStep {
  Clock clock;
  float end[3];
  std::shared_ptr<Node> node;
  std::vector<Rgba> oris;

  void start(Zt& zt) {
    if (!node) node = zt.nowNode;
    oris.clear();
    if (!node) return;
    for (UiImage* s : node->sprites) oris.push_back(s->color());
    for (UiText* s : node->texts) oris.push_back(s->color());
  }
  Rgba mix(Rgba now, Rgba ori, float k) const {
    now.r = ori.r + k * (end[0] - ori.r);
    now.g = ori.g + k * (end[1] - ori.g);
    now.b = ori.b + k * (end[2] - ori.b);
    return now;
  }
  float step(float t) const {
    if (!node) return t - clock.d;
    const float k = clock.k(t);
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
  Clock clock;
  float end;
  UiRect* element = nullptr;
  std::shared_ptr<Node> group;
  Oris oris;

  void start(Zt& zt) {
    if ((!element || element->object().destroyed()) && zt.nowNode &&
        !zt.nowNode->transforms.empty())
      element = zt.nowNode->transforms.front();
    oris.clear();
    if (!element) return;
    group = OpacityGroups::of(*element);
    for (UiImage* s : group->sprites) oris.push_back(s->color().a);
    for (UiText* s : group->texts) oris.push_back(s->color().a);
  }
  template <class C>
  void fade(C* c, float ori, float k) const {
    Rgba v = c->color();
    v.a = ori + k * (end - ori);
    c->setColor(v);
  }
  float step(float t) const {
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

constexpr int X = 0, Y = 1, Z = 2;
const FloatFun_float kLinear;

}  // namespace

float Tween::_x(std::string_view e, float d, float x) {
  return rectStep(curveOf(e), d, Prop::Position, Mode::To, X, x);
}
float Tween::_x(float d, float x) { return rectStep(kLinear, d, Prop::Position, Mode::To, X, x); }
float Tween::_y(std::string_view e, float d, float y) {
  return rectStep(curveOf(e), d, Prop::Position, Mode::To, Y, y);
}
float Tween::_y(float d, float y) { return rectStep(kLinear, d, Prop::Position, Mode::To, Y, y); }
float Tween::_pos(std::string_view e, float d, float x, float y) {
  return rectStep(curveOf(e), d, Prop::Position, Mode::To, X, x, Y, y);
}
float Tween::_pos(float d, float x, float y) {
  return rectStep(kLinear, d, Prop::Position, Mode::To, X, x, Y, y, true);
}
float Tween::_pos(float d, Vec2 v) { return _pos(d, v.x, v.y); }
float Tween::_xBy(std::string_view e, float d, float x) {
  return rectStep(curveOf(e), d, Prop::Position, Mode::Offset, X, x);
}
float Tween::_xBy(float d, float x) {
  return rectStep(kLinear, d, Prop::Position, Mode::Offset, X, x);
}
float Tween::_yBy(std::string_view e, float d, float y) {
  return rectStep(curveOf(e), d, Prop::Position, Mode::Offset, Y, y);
}
float Tween::_yBy(float d, float y) {
  return rectStep(kLinear, d, Prop::Position, Mode::Offset, Y, y);
}
float Tween::_posBy(std::string_view e, float d, float x, float y) {
  return rectStep(curveOf(e), d, Prop::Position, Mode::Offset, X, x, Y, y);
}
float Tween::_posBy(float d, float x, float y) {
  return rectStep(kLinear, d, Prop::Position, Mode::Offset, X, x, Y, y);
}
float Tween::_posBy(float d, Vec2 v) { return _posBy(d, v.x, v.y); }
float Tween::_scaleX(std::string_view e, float d, float x) {
  return rectStep(curveOf(e), d, Prop::Scale, Mode::To, X, x);
}
float Tween::_scaleX(float d, float x) { return rectStep(kLinear, d, Prop::Scale, Mode::To, X, x); }
float Tween::_scaleY(std::string_view e, float d, float y) {
  return rectStep(curveOf(e), d, Prop::Scale, Mode::To, Y, y);
}
float Tween::_scaleY(float d, float y) { return rectStep(kLinear, d, Prop::Scale, Mode::To, Y, y); }
float Tween::_scale(std::string_view e, float d, float x, float y) {
  return rectStep(curveOf(e), d, Prop::Scale, Mode::To, X, x, Y, y);
}
float Tween::_scale(float d, float x, float y) {
  return rectStep(kLinear, d, Prop::Scale, Mode::To, X, x, Y, y, true);
}
float Tween::_scaleXBy(std::string_view e, float d, float x) {
  return rectStep(curveOf(e), d, Prop::Scale, Mode::Factor, X, x);
}
float Tween::_scaleXBy(float d, float x) {
  return rectStep(kLinear, d, Prop::Scale, Mode::Factor, X, x);
}
float Tween::_scaleYBy(std::string_view e, float d, float y) {
  return rectStep(curveOf(e), d, Prop::Scale, Mode::Factor, Y, y);
}
float Tween::_scaleYBy(float d, float y) {
  return rectStep(kLinear, d, Prop::Scale, Mode::Factor, Y, y);
}
float Tween::tz_scaleBy(std::string_view e, float d, float x, float y) {
  return rectStep(curveOf(e), d, Prop::Scale, Mode::Factor, X, x, Y, y);
}
float Tween::_scaleBy(float d, float x, float y) {
  return rectStep(kLinear, d, Prop::Scale, Mode::Factor, X, x, Y, y);
}
float Tween::_angle(float d, float angle) {
  return rectStep(kLinear, d, Prop::Rotation, Mode::To, Z, angle);
}
float Tween::_angleBy(float d, float angle) {
  return rectStep(kLinear, d, Prop::Rotation, Mode::Offset, Z, angle);
}

float Tween::_color(float d, float x, float y, float z) {
  return registerStep(ColorStep{Clock{d, kLinear}, {x, y, z}, buildTarget(), {}});
}

float Tween::_opacity(float d, float x) {
  std::shared_ptr<Node> n = buildTarget();
  UiRect* first = n && !n->transforms.empty() ? n->transforms.front() : nullptr;
  return registerStep(OpacityStep{Clock{d, kLinear}, x, first, {}, {}});
}

}  // namespace uc

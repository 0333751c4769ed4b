// Easing curves by short name. A curve maps progress p (0 at the start of a step,
// 1 at its end) to eased progress; the back and elastic curves overshoot. Arithmetic
// is single precision except sine, cosine and powers of 2, taken in double so the
// values match the reference figures.
#pragma once

#include <string_view>

#include "frame/fun.h"

namespace uc {

struct QavEase {
  // The curve of a name in the table, or none (after an error line) for an unknown
  // name. Names match exactly.
  static FloatFun_float ease(std::string_view s);
  // The same curve as a plain function (null, after the same error line, when the
  // name is unknown), for callers that call it every pass.
  static float (*curve(std::string_view s))(float);
  // Out curve on [0, 0.5), in curve on [0.5, 1].
  static FloatFun_float _makeOutIn(FloatFun_float fnIn, FloatFun_float fnOut);

  static float LinearInterpolation(float p);
  static float QuadraticEaseIn(float p);
  static float QuadraticEaseOut(float p);
  static float QuadraticEaseInOut(float p);
  static float CubicEaseIn(float p);
  static float CubicEaseOut(float p);
  static float CubicEaseInOut(float p);
  static float QuarticEaseIn(float p);
  static float QuarticEaseOut(float p);
  static float QuarticEaseInOut(float p);
  static float QuinticEaseIn(float p);
  static float QuinticEaseOut(float p);
  static float QuinticEaseInOut(float p);
  static float SineEaseIn(float p);
  static float SineEaseOut(float p);
  static float SineEaseInOut(float p);
  static float CircularEaseIn(float p);
  static float CircularEaseOut(float p);
  static float CircularEaseInOut(float p);
  static float ExponentialEaseIn(float p);
  static float ExponentialEaseOut(float p);
  static float ExponentialEaseInOut(float p);
  static float ElasticEaseIn(float p);
  static float ElasticEaseOut(float p);
  static float ElasticEaseInOut(float p);
  static float BackEaseIn(float p);
  static float BackEaseOut(float p);
  static float BackEaseInOut(float p);
  static float BounceEaseIn(float p);
  static float BounceEaseOut(float p);
  static float BounceEaseInOut(float p);
};

}  // namespace uc

#include "anim/qav_ease.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/log.h"

namespace uc {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = kPi * 0.5;  // exact: p * kHalfPi is (p * kPi) * 0.5
constexpr double k13HalfPi = 20.420352248333657;

// Sine, cosine and powers of 2 in double; the argument arrives in single precision.
//
// The sine is the cost of a curve's every pass, so on [-pi/2, pi/2] it is a Taylor
// polynomial in double (through x^19: truncation below 3e-16, rounding a few double
// ulps), which rounds to the same float as the library's sine unless its value lies
// within a hair (2^-16 of half a float ulp, at least 2^-41 of the value) of a float
// rounding boundary, or is below the normal floats: those rare cases ask the library.
// Out of line, so the polynomial's path stays short.
[[gnu::noinline]] float librarySin(double x) { return static_cast<float>(std::sin(x)); }

[[gnu::always_inline]] inline float dsin(double x) {
  // Below 2^-125 the sine may be below the normal floats, where the check fails.
  const double ax = std::fabs(x);
  if (!(ax <= kHalfPi) || ax < 0x1p-125) return librarySin(x);
  constexpr double c[] = {-1.0 / 6,
                          1.0 / 120,
                          -1.0 / 5040,
                          1.0 / 362880,
                          -1.0 / 39916800,
                          1.0 / 6227020800,
                          -1.0 / 1307674368000,
                          1.0 / 355687428096000,
                          -1.0 / 121645100408832000};
  const double x2 = x * x;
  double s = c[8];
  for (int i = 7; i >= 0; --i) s = s * x2 + c[i];
  const double m = x + x * x2 * s;
  // Rounding to float drops the low 29 bits of m's mantissa; a rounding boundary is
  // where they read 2^28. Within 2^12 of it (the hair), ask the library.
  std::uint64_t bits = 0;
  std::memcpy(&bits, &m, sizeof bits);
  const std::uint32_t dropped = static_cast<std::uint32_t>(bits) & 0x1fffffffu;
  if (dropped - (0x10000000u - 0x1000u) < 0x2000u) return librarySin(x);
  return static_cast<float>(m);
}
float dcos(double x) { return static_cast<float>(std::cos(x)); }
float dpow2(float x) { return static_cast<float>(std::pow(2.0, static_cast<double>(x))); }
float sinPi(float x) { return dsin(static_cast<double>(x) * kPi); }

// The out-in forms of the table, as plain functions so a lookup never allocates.
template <float (*In)(float), float (*Out)(float)>
float outIn(float k) {
  if (k < 0.5f) return Out(k * 2.0f) * 0.5f;
  return In(k * 2.0f - 1.0f) * 0.5f + 0.5f;
}

struct Named {
  std::string_view name;
  float (*curve)(float);
};

const Named kTable[] = {
    {"0", &QavEase::LinearInterpolation},
    {"1", &QavEase::SineEaseIn},
    {"2", &QavEase::QuadraticEaseIn},
    {"3", &QavEase::CubicEaseIn},
    {"4", &QavEase::QuarticEaseIn},
    {"5", &QavEase::QuinticEaseIn},
    {"-1", &QavEase::SineEaseOut},
    {"-2", &QavEase::QuadraticEaseOut},
    {"-3", &QavEase::CubicEaseOut},
    {"-4", &QavEase::QuarticEaseOut},
    {"-5", &QavEase::QuinticEaseOut},
    {"1-1", &QavEase::SineEaseInOut},
    {"2-2", &QavEase::QuadraticEaseInOut},
    {"3-3", &QavEase::CubicEaseInOut},
    {"4-4", &QavEase::QuarticEaseInOut},
    {"5-5", &QavEase::QuinticEaseInOut},
    {"-11", &outIn<&QavEase::SineEaseIn, &QavEase::SineEaseOut>},
    {"-22", &outIn<&QavEase::QuadraticEaseIn, &QavEase::QuadraticEaseOut>},
    {"-33", &outIn<&QavEase::CubicEaseIn, &QavEase::CubicEaseOut>},
    {"-44", &outIn<&QavEase::QuarticEaseIn, &QavEase::QuarticEaseOut>},
    {"-55", &outIn<&QavEase::QuinticEaseIn, &QavEase::QuinticEaseOut>},
    {"_1", &QavEase::BackEaseIn},
    {"-1_", &QavEase::BackEaseOut},
    {"__1-1__", &QavEase::ElasticEaseInOut},
    {"__-1", &QavEase::BounceEaseIn},
    {"1__", &QavEase::BounceEaseOut},
    {"__-11__", &QavEase::BounceEaseInOut},
};

}  // namespace

FloatFun_float QavEase::ease(std::string_view s) {
  float (*c)(float) = curve(s);
  return c ? FloatFun_float(c) : FloatFun_float{};
}

float (*QavEase::curve(std::string_view s))(float) {
  for (const Named& n : kTable)
    if (n.name == s) return n.curve;
  EngineLog::error("没有这个缓冲类型 " + std::string(s));
  return nullptr;
}

FloatFun_float QavEase::_makeOutIn(FloatFun_float fnIn, FloatFun_float fnOut) {
  return FloatFun_float([fnIn = std::move(fnIn), fnOut = std::move(fnOut)](float k) {
    if (k < 0.5f) return fnOut(k * 2.0f) * 0.5f;
    return fnIn(k * 2.0f - 1.0f) * 0.5f + 0.5f;
  });
}

float QavEase::LinearInterpolation(float p) { return p; }
float QavEase::QuadraticEaseIn(float p) { return p * p; }
float QavEase::QuadraticEaseOut(float p) { return -((p - 2.0f) * p); }
float QavEase::QuadraticEaseInOut(float p) {
  if (p < 0.5f) return (p + p) * p;
  return 4.0f * p + (-2.0f * p) * p - 1.0f;
}
float QavEase::CubicEaseIn(float p) { return p * p * p; }
float QavEase::CubicEaseOut(float p) {
  const float f = p - 1.0f;
  return f * f * f + 1.0f;
}
float QavEase::CubicEaseInOut(float p) {
  if (p < 0.5f) return 4.0f * p * p * p;
  const float f = 2.0f * p - 2.0f;
  return 0.5f * f * f * f + 1.0f;
}
float QavEase::QuarticEaseIn(float p) { return p * p * p * p; }
float QavEase::QuarticEaseOut(float p) {
  const float f = p - 1.0f;
  return (1.0f - p) * f * f * f + 1.0f;
}
float QavEase::QuarticEaseInOut(float p) {
  if (p < 0.5f) return 8.0f * p * p * p * p;
  const float f = p - 1.0f;
  return -8.0f * f * f * f * f + 1.0f;
}
float QavEase::QuinticEaseIn(float p) { return p * p * p * p * p; }
float QavEase::QuinticEaseOut(float p) {
  const float f = p - 1.0f;
  return f * f * f * f * f + 1.0f;
}
float QavEase::QuinticEaseInOut(float p) {
  if (p < 0.5f) return 16.0f * p * p * p * p * p;
  const float f = 2.0f * p - 2.0f;
  return 0.5f * f * f * f * f * f + 1.0f;
}
float QavEase::SineEaseIn(float p) { return dsin(static_cast<double>(p - 1.0f) * kHalfPi) + 1.0f; }
float QavEase::SineEaseOut(float p) { return dsin(static_cast<double>(p) * kHalfPi); }
float QavEase::SineEaseInOut(float p) { return (1.0f - dcos(static_cast<double>(p) * kPi)) * 0.5f; }
float QavEase::CircularEaseIn(float p) { return 1.0f - std::sqrt(1.0f - p * p); }
float QavEase::CircularEaseOut(float p) { return std::sqrt((2.0f - p) * p); }
float QavEase::CircularEaseInOut(float p) {
  if (p < 0.5f) return (1.0f - std::sqrt(1.0f - 4.0f * p * p)) * 0.5f;
  return (std::sqrt(-((2.0f * p - 3.0f) * (2.0f * p - 1.0f))) + 1.0f) * 0.5f;
}
float QavEase::ExponentialEaseIn(float p) {
  if (p == 0.0f) return p;
  return dpow2((p - 1.0f) * 10.0f);
}
float QavEase::ExponentialEaseOut(float p) {
  if (p == 1.0f) return 1.0f;
  return 1.0f - dpow2(-10.0f * p);
}
float QavEase::ExponentialEaseInOut(float p) {
  if (p == 0.0f || p == 1.0f) return p;
  if (p < 0.5f) return dpow2(20.0f * p - 10.0f) * 0.5f;
  return dpow2(-20.0f * p + 10.0f) * -0.5f + 1.0f;
}
float QavEase::ElasticEaseIn(float p) {
  return dsin(k13HalfPi * static_cast<double>(p)) * dpow2((p - 1.0f) * 10.0f);
}
float QavEase::ElasticEaseOut(float p) {
  return dsin(-k13HalfPi * static_cast<double>(p + 1.0f)) * dpow2(-10.0f * p) + 1.0f;
}
float QavEase::ElasticEaseInOut(float p) {
  const float f = 2.0f * p - 1.0f;
  if (p < 0.5f) return dsin(k13HalfPi * static_cast<double>(2.0f * p)) * 0.5f * dpow2(10.0f * f);
  return (dsin(-k13HalfPi * static_cast<double>(f + 1.0f)) * dpow2(-10.0f * f) + 2.0f) * 0.5f;
}
float QavEase::BackEaseIn(float p) { return p * p * p - sinPi(p) * p; }
float QavEase::BackEaseOut(float p) {
  const float f = 1.0f - p;
  return f * sinPi(f) - f * f * f + 1.0f;
}
float QavEase::BackEaseInOut(float p) {
  const float f = 2.0f * p;
  if (p < 0.5f) return (f * f * f - f * sinPi(f)) * 0.5f;
  const float g = 1.0f - (f - 1.0f);
  return (g * sinPi(g) - g * g * g + 1.0f) * 0.5f + 0.5f;
}
float QavEase::BounceEaseIn(float p) { return 1.0f - BounceEaseOut(1.0f - p); }
float QavEase::BounceEaseOut(float p) {
  const double d = static_cast<double>(p);
  if (d < 0.36363636363636365) return (p * 121.0f) * p * 0.0625f;
  if (d < 0.7272727272727273) return (p * 9.075f) * p + p * -9.9f + 3.4f;
  if (d < 0.9) return (p * 12.066482f) * p + p * -19.635458f + 8.898061f;
  return (p * 10.8f) * p + p * -20.52f + 10.72f;
}
float QavEase::BounceEaseInOut(float p) {
  if (p < 0.5f) return (1.0f - BounceEaseOut(1.0f - 2.0f * p)) * 0.5f;
  return BounceEaseOut(2.0f * p - 1.0f) * 0.5f + 0.5f;
}

}  // namespace uc

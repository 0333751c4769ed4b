// The easing table: names, reference values and the precision they hold to.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "anim/qav_ease.h"
#include "engine/log.h"

namespace uc {
namespace {

using E = QavEase;

// Checks the easing curves against reference numbers, against their names and against the standard
// library's double sine. The curves are plain functions from float to float, so the tests keep
// them as function pointers in local tables and loop over the rows; `E::ease` turns a name into a
// callable curve, which is then compared with the function listed beside that name. Comparisons
// are exact where the very same float is expected and use a tolerance elsewhere. The tests share
// no state, so their order does not matter.
struct Value {
  const char* what;
  float (*curve)(float);
  float p, expected;
};

TEST(EaseTest, ReferenceValues) {
  const Value values[] = {
      {"BackEaseIn(0.5)", &E::BackEaseIn, 0.5f, -0.375f},
      {"BackEaseOut(0.5)", &E::BackEaseOut, 0.5f, 1.375f},
      {"SineEaseOut(0.5)", &E::SineEaseOut, 0.5f, 0.7071068f},
      {"SineEaseIn(0.5)", &E::SineEaseIn, 0.5f, 0.2928932f},
      {"SineEaseInOut(0.25)", &E::SineEaseInOut, 0.25f, 0.14644661f},
      {"ExponentialEaseIn(0.5)", &E::ExponentialEaseIn, 0.5f, 0.03125f},
      {"ExponentialEaseInOut(0.25)", &E::ExponentialEaseInOut, 0.25f, 0.015625f},
      {"BounceEaseOut(0)", &E::BounceEaseOut, 0.0f, 0.0f},
      {"BounceEaseOut(0.5)", &E::BounceEaseOut, 0.5f, 0.71875f},
      {"BounceEaseOut(1)", &E::BounceEaseOut, 1.0f, 1.0f},
      {"BounceEaseIn(0)", &E::BounceEaseIn, 0.0f, 0.0f},
      {"BounceEaseIn(1)", &E::BounceEaseIn, 1.0f, 1.0f},
      {"BounceEaseInOut(0.5)", &E::BounceEaseInOut, 0.5f, 0.5f},
      {"ElasticEaseOut(0)", &E::ElasticEaseOut, 0.0f, 0.0f},
      {"ElasticEaseIn(1)", &E::ElasticEaseIn, 1.0f, 1.0f},
      {"QuadraticEaseInOut(0.75)", &E::QuadraticEaseInOut, 0.75f, 0.875f},
      {"CubicEaseInOut(0.75)", &E::CubicEaseInOut, 0.75f, 0.9375f},
      {"QuarticEaseOut(0.5)", &E::QuarticEaseOut, 0.5f, 0.9375f},
      {"QuinticEaseInOut(0.25)", &E::QuinticEaseInOut, 0.25f, 0.015625f},
      {"CircularEaseOut(1)", &E::CircularEaseOut, 1.0f, 1.0f},
      {"CircularEaseInOut(0.5)", &E::CircularEaseInOut, 0.5f, 0.5f},
  };
  for (const Value& v : values)
    EXPECT_NEAR(v.curve(v.p), v.expected, 3e-7f) << v.what;  // two float steps near 1
  // This reference has three decimals, hence the wider tolerance: sin(-6.5 pi * 1.1) * 2^-1 + 1 is
  // about 0.454 * 0.5 + 1 = 1.227, so the curve overshoots 1 early on.
  EXPECT_NEAR(E::ElasticEaseOut(0.1f), 1.227f, 1e-3f);
}

TEST(EaseTest, ExactEndsOfTheExponentialCurves) {
  // Equality matters here: a plain 2^(10(p - 1)) gives 2^-10, about 0.00098, at p = 0, and a check
  // with a tolerance of 1e-3 would let that through.
  EXPECT_EQ(E::ExponentialEaseIn(0.0f), 0.0f);
  EXPECT_EQ(E::ExponentialEaseOut(1.0f), 1.0f);
  EXPECT_EQ(E::ExponentialEaseInOut(0.0f), 0.0f);
  EXPECT_EQ(E::ExponentialEaseInOut(1.0f), 1.0f);
}

TEST(EaseTest, EveryCurveStartsAtZeroAndEndsAtOne) {
  float (*const all[])(float) = {
      &E::LinearInterpolation,  &E::QuadraticEaseIn,   &E::QuadraticEaseOut,
      &E::QuadraticEaseInOut,   &E::CubicEaseIn,       &E::CubicEaseOut,
      &E::CubicEaseInOut,       &E::QuarticEaseIn,     &E::QuarticEaseOut,
      &E::QuarticEaseInOut,     &E::QuinticEaseIn,     &E::QuinticEaseOut,
      &E::QuinticEaseInOut,     &E::SineEaseIn,        &E::SineEaseOut,
      &E::SineEaseInOut,        &E::CircularEaseIn,    &E::CircularEaseOut,
      &E::CircularEaseInOut,    &E::ExponentialEaseIn, &E::ExponentialEaseOut,
      &E::ExponentialEaseInOut, &E::ElasticEaseIn,     &E::ElasticEaseOut,
      &E::ElasticEaseInOut,     &E::BackEaseIn,        &E::BackEaseOut,
      &E::BackEaseInOut,        &E::BounceEaseIn,      &E::BounceEaseOut,
      &E::BounceEaseInOut};
  // Failures below print the index into this list, and the count turns a dropped or added curve
  // into a compile error until the number is changed too.
  static_assert(std::size(all) == 31);
  for (std::size_t i = 0; i < std::size(all); ++i) {
    // The elastic and exponential curves carry a 2^-10 tail at their far end.
    EXPECT_NEAR(all[i](0.0f), 0.0f, 1e-3f) << i;
    EXPECT_NEAR(all[i](1.0f), 1.0f, 1e-3f) << i;
  }
}

// In the plain digit names a leading minus picks the ease-out form, but that does not carry over
// to the double-underscore names: "__-1" is BounceEaseIn and "1__" is BounceEaseOut.
TEST(EaseTest, NameTable) {
  struct Name {
    const char* name;
    float (*curve)(float);
  } names[] = {{"0", &E::LinearInterpolation},
               {"1", &E::SineEaseIn},
               {"2", &E::QuadraticEaseIn},
               {"5", &E::QuinticEaseIn},
               {"-1", &E::SineEaseOut},
               {"-3", &E::CubicEaseOut},
               {"1-1", &E::SineEaseInOut},
               {"4-4", &E::QuarticEaseInOut},
               {"_1", &E::BackEaseIn},
               {"-1_", &E::BackEaseOut},
               {"__1-1__", &E::ElasticEaseInOut},
               {"__-1", &E::BounceEaseIn},
               {"1__", &E::BounceEaseOut},
               {"__-11__", &E::BounceEaseInOut}};
  for (const Name& n : names) {
    FloatFun_float f = E::ease(n.name);
    // Stops the test before an empty curve could be called.
    ASSERT_TRUE(f) << n.name;
    // The points lie on both sides of 0.5, so both halves of the in-out curves are compared.
    for (float p : {0.1f, 0.3f, 0.5f, 0.8f}) EXPECT_EQ(f(p), n.curve(p)) << n.name << " " << p;
  }
  EXPECT_EQ(E::ease("0")(0.37f), 0.37f);
}

TEST(EaseTest, OutInCurves) {
  FloatFun_float f = E::ease("-22");
  ASSERT_TRUE(f);
  // The ease-out runs first at half size, then the ease-in: at 0.25 the quadratic ease-out of 0.5
  // is 0.75, halved to 0.375; at 0.75 the ease-in of 0.5 is 0.25, which gives 0.5 + 0.125 = 0.625.
  EXPECT_FLOAT_EQ(f(0.25f), 0.375f);
  EXPECT_FLOAT_EQ(f(0.5f), 0.5f);
  EXPECT_FLOAT_EQ(f(0.75f), 0.625f);
  FloatFun_float made = E::_makeOutIn(&E::SineEaseIn, &E::SineEaseOut);
  FloatFun_float named = E::ease("-11");
  // 0.49 and 0.5 probe the join between the halves, 0 and 1 the ends.
  for (float p : {0.0f, 0.2f, 0.49f, 0.5f, 0.9f, 1.0f}) EXPECT_EQ(made(p), named(p)) << p;
  for (const char* n : {"-33", "-44", "-55"}) EXPECT_TRUE(E::ease(n)) << n;
}

TEST(EaseTest, UnknownNamesLogAndGiveNoCurve) {
  // Names must match whole: " 1" and "-1 " are refused because spaces are not trimmed.
  for (std::string bad : {"6", "", " 1", "circ", "-1 "}) {
    // A fresh capture for each name keeps the expected count at one line.
    LogCapture log;
    EXPECT_FALSE(E::ease(bad)) << bad;
    ASSERT_EQ(log.lines().size(), 1u) << bad;
    EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
    EXPECT_EQ(log.lines()[0].text, "没有这个缓冲类型 " + bad);
  }
}

// The curves' sine is computed by a polynomial where that is safe; every value must
// still be the float the library's double sine gives. Every 4099th float of [0, 1]
// (all of them were checked once, off line), through the curves that take a sine.
TEST(EaseTest, SineCurvesGiveTheLibrarysValues) {
  constexpr double pi = 3.141592653589793, k13 = 20.420352248333657;
  const auto s = [](double x) { return static_cast<float>(std::sin(x)); };
  // The power is rounded to float before it is multiplied; keeping it in double could change the
  // last bit of the product.
  const auto p2 = [](float x) { return static_cast<float>(std::pow(2.0, static_cast<double>(x))); };
  long checked = 0;
  // Bit patterns of non-negative floats rise with their values and 0x3f800000 is 1.0f, so stepping
  // the integer walks through [0, 1]. Equal steps in bits put about as many samples between 0.25
  // and 0.5 as between 0.5 and 1, which covers small inputs densely.
  for (std::uint32_t b = 0; b <= 0x3f800000u; b += 4099) {
    float p = 0;
    std::memcpy(&p, &b, sizeof p);
    const float f = 1.0f - p;
    // The mix of float and double is part of the expected value: for SineEaseIn, 1 is subtracted
    // in float and the result widened afterwards. Regrouping a term can change the last bit.
    const struct {
      float got, want;
      const char* name;
    } cases[] = {
        {QavEase::SineEaseOut(p), s(static_cast<double>(p) * pi * 0.5), "SineEaseOut"},
        {QavEase::SineEaseIn(p), s(static_cast<double>(p - 1.0f) * pi * 0.5) + 1.0f, "SineEaseIn"},
        {QavEase::BackEaseIn(p), p * p * p - s(static_cast<double>(p) * pi) * p, "BackEaseIn"},
        {QavEase::BackEaseOut(p), f * s(static_cast<double>(f) * pi) - f * f * f + 1.0f,
         "BackEaseOut"},
        {QavEase::ElasticEaseOut(p),
         s(-k13 * static_cast<double>(p + 1.0f)) * p2(-10.0f * p) + 1.0f, "ElasticEaseOut"},
    };
    // Compares bits, so 0 and -0 count as different; FAIL leaves the test at the first mismatch
    // instead of printing thousands.
    for (const auto& c : cases)
      if (std::memcmp(&c.got, &c.want, sizeof c.got) != 0)
        FAIL() << c.name << "(" << p << ") = " << c.got << ", the library's sine gives " << c.want;
    ++checked;
  }
  // The step of 4099 gives 259906 samples, so this bound catches a loop that was cut short.
  EXPECT_GT(checked, 250000);
}

}  // namespace
}  // namespace uc

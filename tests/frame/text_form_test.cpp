// The text form of values in bound texts and log lines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "frame/text_form.h"

namespace uc {
namespace {

// Compares textOf results with exact strings, since bound texts and log lines show them unchanged.
// Past seven digits a float is rounded and takes an exponent: 12345678 becomes 1.234568E+07, while
// 1234567 stays plain.
TEST(TextForm, FloatsHaveSevenSignificantDigitsAndNoTrailingZeros) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.0f, "0"},
      {1.5f, "1.5"},
      {0.1f, "0.1"},
      {-2.25f, "-2.25"},
      {1234567.0f, "1234567"},
      {12345678.0f, "1.234568E+07"},
      {0.0001f, "0.0001"},
      {1e-5f, "1E-05"},
      {1.0f / 3.0f, "0.3333333"},
      {std::numeric_limits<float>::infinity(), "Infinity"},
  };
  for (const auto& c : cases) EXPECT_EQ(textOf(c.value), c.text) << c.value;
  EXPECT_EQ(textOf(std::nanf("")), "NaN");
}

TEST(TextForm, IntsBoolsTextsVectorsAndAbsentValues) {
  EXPECT_EQ(textOf(-2108211), "-2108211");
  EXPECT_EQ(textOf(true), "True");
  EXPECT_EQ(textOf(false), "False");
  EXPECT_EQ(textOf("卧底"), "卧底");
  // Components follow the same float rules, so -2.0 is written without a decimal point.
  EXPECT_EQ(textOf(Vec2{1.5f, -2.0f}), "(1.5, -2)");
  EXPECT_EQ(textOf(Vec3{0.0f, 0.25f, 3.0f}), "(0, 0.25, 3)");
  // An absent value gives an empty text, so a bound text shows nothing.
  EXPECT_EQ(textOf(std::optional<int>{}), "");
  EXPECT_EQ(textOf(std::optional<int>{7}), "7");
}

}  // namespace
}  // namespace uc

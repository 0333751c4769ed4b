/*
 * Formats floats, doubles and vectors as text through one shared routine.
 */
#include "frame/text_form.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace uc {

namespace {
std::string general(double v, int digits) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buf[48];
  // %G drops trailing zeros and turns to an exponent when needed: with 7 digits, 10000000 gives
  // 1E+07.
  std::snprintf(buf, sizeof buf, "%.*G", digits, v);
  return buf;
}
}  // namespace

// Seven digits hide the error of widening to double, so 0.1f gives 0.1.
std::string textOf(float v) { return general(v, 7); }
std::string textOf(double v) { return general(v, 15); }
namespace {
// Appending (rather than "(" + s) keeps GCC 12's -Wrestrict false alarm away.
std::string tuple(std::initializer_list<float> parts) {
  std::string out = "(";
  for (float p : parts) {
    if (out.size() > 1) out += ", ";
    out += textOf(p);
  }
  out += ')';
  return out;
}
}  // namespace

std::string textOf(Vec2 v) { return tuple({v.x, v.y}); }
std::string textOf(Vec3 v) { return tuple({v.x, v.y, v.z}); }

}  // namespace uc

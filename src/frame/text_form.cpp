#include "frame/text_form.h"

#include <cmath>
#include <cstdio>

namespace uc {

namespace {
std::string general(double v, int digits) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*G", digits, v);
  return buf;
}
}  // namespace

std::string textOf(float v) { return general(v, 7); }
std::string textOf(double v) { return general(v, 15); }
std::string textOf(Vec2 v) { return "(" + textOf(v.x) + ", " + textOf(v.y) + ")"; }
std::string textOf(Vec3 v) {
  return "(" + textOf(v.x) + ", " + textOf(v.y) + ", " + textOf(v.z) + ")";
}

}  // namespace uc

// Small float vector, colour and 2-D affine types shared by the engine and the game.
#pragma once

#include <cmath>

namespace uc {

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr bool operator==(const Vec2&) const = default;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr bool operator==(const Vec3&) const = default;
};

// Colour with float channels from 0 to 1.
struct Rgba {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const Rgba&) const = default;
};

// Axis-aligned rectangle: min corner and size.
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  constexpr bool operator==(const Rect&) const = default;
};

// 2-D affine map: (x, y) -> (a*x + c*y + tx, b*x + d*y + ty).
struct Affine2 {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static Affine2 trs(Vec2 t, float degrees, Vec2 s) {
    const double rad = static_cast<double>(degrees) * 3.14159265358979323846 / 180.0;
    const float cs = static_cast<float>(std::cos(rad));
    const float sn = static_cast<float>(std::sin(rad));
    return {cs * s.x, sn * s.x, -sn * s.y, cs * s.y, t.x, t.y};
  }
  Affine2 operator*(const Affine2& o) const {
    return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
  }
  Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // A degenerate map (a zero scale somewhere) has no inverse; it maps everything to
  // the origin's preimage as NaN-free zeros so hit tests simply miss.
  Affine2 inverse() const {
    const float det = a * d - b * c;
    if (det == 0.0f || !std::isfinite(det)) return {0, 0, 0, 0, 0, 0};
    const float id = 1.0f / det;
    const float na = d * id, nb = -b * id, nc = -c * id, nd = a * id;
    return {na, nb, nc, nd, -(na * tx + nc * ty), -(nb * tx + nd * ty)};
  }
};

}  // namespace uc

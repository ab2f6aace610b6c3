/*
 * Arithmetic on points, colours, affine transforms and axis-aligned rectangles; each operation
 * returns a new value and leaves its operands unchanged. Transforms compose right to left: parent
 * * child applies the child first, and Inverse undoes a transform, for example to bring a screen
 * point into local space.
 */
#pragma once
// Small value types of the 2D screen: points, colours and affine transforms, in the portrait
// reference space (1080 x 1920 units, y up, origin at the bottom left of the screen).

#include <cmath>
#include <cstdint>

namespace tolvani::engine {

inline constexpr float kReferenceWidth = 1080.0f;
inline constexpr float kReferenceHeight = 1920.0f;

struct Vec2 {
    float x = 0;
    float y = 0;

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float k) const { return {x * k, y * k}; }
    constexpr Vec2 operator*(Vec2 o) const { return {x * o.x, y * o.y}; }
    // Compares floats exactly, so results of different arithmetic may count as unequal.
    constexpr bool operator==(const Vec2&) const = default;
    float Length() const { return std::sqrt(x * x + y * y); }
};

// t is not clamped: from (0, 0) to (10, 20), t = 1.5 gives (15, 30).
constexpr Vec2 Lerp(Vec2 a, Vec2 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

struct Color {
    float r = 1, g = 1, b = 1, a = 1;

    // 0xRRGGBB or 0xRRGGBBAA written as Rgb(0x2e7d32) / Rgba(0x2e7d32ff).
    static constexpr Color Rgb(std::uint32_t rgb) {
        // Each byte becomes 0 to 1: in 0x2e7d32 red is 46 / 255, about 0.18.
        return {((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f, (rgb & 0xff) / 255.0f, 1.0f};
    }
    static constexpr Color Rgba(std::uint32_t rgba) {
        // All eight digits are needed: a six-digit 0x2e7d32 would read as red 0 and alpha 0x32.
        return {((rgba >> 24) & 0xff) / 255.0f, ((rgba >> 16) & 0xff) / 255.0f, ((rgba >> 8) & 0xff) / 255.0f,
                (rgba & 0xff) / 255.0f};
    }
    constexpr Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }
    constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    constexpr bool operator==(const Color&) const = default;
};

inline Color Lerp(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// | a c tx |
// | b d ty |
struct Affine {
    // The defaults are the identity. The order is column by column, which the brace initialisers
    // below rely on.
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Affine Translation(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
    static Affine Scale(Vec2 s) { return {s.x, 0, 0, s.y, 0, 0}; }
    // Positive angles turn counter-clockwise with y up: 90 degrees takes (1, 0) to (0, 1).
    static Affine Rotation(float degrees) {
        const float r = degrees * 3.14159265358979f / 180.0f;
        const float cs = std::cos(r), sn = std::sin(r);
        return {cs, sn, -sn, cs, 0, 0};
    }
    // Order matters: Translation({10, 0}) * Scale({2, 2}) takes (1, 1) to (12, 2), the reverse
    // product to (22, 2).
    Affine operator*(const Affine& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Affine Inverse() const {
        const float det = a * d - b * c;
        // A collapsed transform, such as a scale of zero, has no inverse; the all-zero result
        // sends every point to (0, 0) instead of dividing by zero.
        if (std::fabs(det) < 1e-12f) return {0, 0, 0, 0, 0, 0};
        const float id = 1.0f / det;
        return {d * id, -b * id, -c * id, a * id, (c * ty - d * tx) * id, (b * tx - a * ty) * id};
    }
    // The length of a column is never negative, so a mirrored scale of -2 reads as 2.
    float ScaleX() const { return std::sqrt(a * a + b * b); }
    float ScaleY() const { return std::sqrt(c * c + d * d); }
    float RotationDegrees() const { return std::atan2(b, a) * 180.0f / 3.14159265358979f; }
};

struct Rect {
    Vec2 min;
    Vec2 max;
    Vec2 Size() const { return max - min; }
    Vec2 Center() const { return (min + max) * 0.5f; }
    // Edges count as inside, so a point on the border of two touching rects is in both.
    bool Contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

}  // namespace tolvani::engine

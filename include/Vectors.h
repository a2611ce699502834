// The renderer's vector types, without OpenGL: model mode's geometry is
// built in them where no OpenGL is linked (ModelGeometry.h).
#ifndef VANTREL_VECTORS_H
#define VANTREL_VECTORS_H

#include <cmath>

// Writes Rescale's message for a zero vector, which has no direction to keep.
void ReportZeroRescale();

class Vector3f {
 public:
  float x;
  float y;
  float z;

  Vector3f() {}
  Vector3f(float X, float Y, float Z) : x(X), y(Y), z(Z) {}

  Vector3f operator-(Vector3f v) { return Vector3f(x - v.x, y - v.y, z - v.z); }
  Vector3f operator+(Vector3f v) { return Vector3f(x + v.x, y + v.y, z + v.z); }

  // Both inline: the geometry compiler makes every face normal with them,
  // once per triangle, and a call per vector cost more than the arithmetic.
  Vector3f CrossProduct(Vector3f v) {
    return Vector3f(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
  }

  // Sets the length to sqrt(f): the argument is the squared length wanted.
  Vector3f Rescale(float f) {
    // Held in single precision on purpose: a tiny vector's square underflows to 0.
    float l = x * x + y * y + z * z;
    if (l == 0) {
      ReportZeroRescale();
      return *this;
    }
    float quotient = f / l;
    float a = (float)std::sqrt((double)quotient);
    x = x * a;
    y = y * a;
    z = z * a;
    return *this;
  }
};

class Vector2f {
 public:
  float u;
  float v;

  Vector2f() {}
  Vector2f(float U, float V) : u(U), v(V) {}
};

#endif

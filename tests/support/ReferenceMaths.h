// Reference maths for the tests, in double precision and written apart from
// the viewer's own vector code, so that a test compares the viewer against
// an independent model: vectors, an eye placed as both passes place it,
// symmetric frustums and where they put a point, and 4 x 4 matrices.
#ifndef VANTREL_TESTS_REFERENCE_MATHS_H
#define VANTREL_TESTS_REFERENCE_MATHS_H

#include <cmath>

#include "Config.h"

struct SVec {
  double x, y, z;
};

inline SVec operator+(SVec a, SVec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline SVec operator-(SVec a, SVec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline SVec operator*(double s, SVec a) { return {s * a.x, s * a.y, s * a.z}; }
inline SVec operator*(SVec a, double s) { return s * a; }
inline double Dot(SVec a, SVec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline SVec Cross(SVec a, SVec b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(SVec a) { return std::sqrt(Dot(a, a)); }

inline double Radians(double degrees) { return degrees * 3.14159265358979323846 / 180.0; }

// Right-handed rotations about the X and Y axes.
inline SVec RotateX(SVec v, double degrees) {
  double c = std::cos(Radians(degrees)), s = std::sin(Radians(degrees));
  return {v.x, c * v.y - s * v.z, s * v.y + c * v.z};
}
inline SVec RotateY(SVec v, double degrees) {
  double c = std::cos(Radians(degrees)), s = std::sin(Radians(degrees));
  return {c * v.x + s * v.z, v.y, -s * v.x + c * v.z};
}

// An eye (camera or light) as both passes place it: a world point p reaches
// eye space as Rx(ax) * Ry(ay) * (p - position).
struct SEye {
  SVec position;
  double ax;
  double ay;

  SVec ToEye(SVec p) const { return RotateX(RotateY(p - position, ay), ax); }
  // World direction of an eye-space direction (the rotation's transpose).
  SVec FromEye(SVec v) const { return RotateY(RotateX(v, -ax), -ay); }
  SVec Right() const { return FromEye({1, 0, 0}); }
  SVec Up() const { return FromEye({0, 1, 0}); }
};

// A symmetric frustum drawn into a viewport of width x height pixels.
struct SLens {
  double halfWidth;  // of the window on the near plane
  double halfHeight;
  double nearPlane;
  double farPlane;
  int width;
  int height;
};

inline SLens CameraLens() {
  return {kCameraHalfWidth, kCameraHalfHeight, kCameraNear, kCameraFar, kWindowWidth, kWindowHeight};
}

// Viewport coordinates (pixels, origin bottom left) of an eye-space point in front of the eye.
inline void Project(const SLens& lens, SVec eye, double& wx, double& wy) {
  double ndcX = lens.nearPlane / lens.halfWidth * eye.x / -eye.z;
  double ndcY = lens.nearPlane / lens.halfHeight * eye.y / -eye.z;
  wx = (ndcX + 1) / 2 * lens.width;
  wy = (ndcY + 1) / 2 * lens.height;
}

// Window depth of an eye-space distance d in front of the eye.
inline double WindowDepth(const SLens& lens, double d) {
  double n = lens.nearPlane, f = lens.farPlane;
  double ndc = (f + n) / (f - n) - 2 * f * n / ((f - n) * d);
  return (ndc + 1) / 2;
}

// Column-major 4 x 4 matrices, as OpenGL stores them.
struct SMatrix {
  double m[16];
  double& At(int row, int col) { return m[col * 4 + row]; }
  double At(int row, int col) const { return m[col * 4 + row]; }
};

inline SMatrix Identity() {
  SMatrix r{};
  for (int i = 0; i < 4; ++i) r.At(i, i) = 1;
  return r;
}

inline SMatrix operator*(const SMatrix& a, const SMatrix& b) {
  SMatrix r{};
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col)
      for (int k = 0; k < 4; ++k) r.At(row, col) += a.At(row, k) * b.At(k, col);
  return r;
}

// The matrix of a vector function that is linear: its columns are the images of the axes.
template <class F>
SMatrix LinearMatrix(F f) {
  SMatrix r = Identity();
  const SVec axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int col = 0; col < 3; ++col) {
    SVec v = f(axes[col]);
    r.At(0, col) = v.x;
    r.At(1, col) = v.y;
    r.At(2, col) = v.z;
  }
  return r;
}

inline SMatrix RotationX(double degrees) {
  return LinearMatrix([&](SVec v) { return RotateX(v, degrees); });
}
inline SMatrix RotationY(double degrees) {
  return LinearMatrix([&](SVec v) { return RotateY(v, degrees); });
}

inline SMatrix Translation(SVec by) {
  SMatrix r = Identity();
  r.At(0, 3) = by.x;
  r.At(1, 3) = by.y;
  r.At(2, 3) = by.z;
  return r;
}

// An eye's view matrix: its rotations after the translation by minus its position.
inline SMatrix ViewMatrix(const SEye& eye) {
  return RotationX(eye.ax) * RotationY(eye.ay) * Translation(-1 * eye.position);
}

// The projection of a symmetric frustum (what glFrustum makes of it).
inline SMatrix FrustumMatrix(const SLens& lens) {
  double r = lens.halfWidth, t = lens.halfHeight, n = lens.nearPlane, f = lens.farPlane;
  SMatrix p{};
  p.At(0, 0) = n / r;
  p.At(1, 1) = n / t;
  p.At(2, 2) = -(f + n) / (f - n);
  p.At(2, 3) = -2 * f * n / (f - n);
  p.At(3, 2) = -1;
  return p;
}

#endif

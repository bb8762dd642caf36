/*
 * Builds 4x4 transforms in arrays the caller supplies, and multiplies them. The projection
 * builders zero the output and set just the elements they need, while the look-at builder writes
 * all sixteen itself. Nothing is kept between calls.
 */
#include "script/builtins_matrix.h"

#include <cmath>

namespace {

void Zero(float m[16]) {
  for (int i = 0; i < 16; ++i) m[i] = 0.0f;
}

void Normalise(float v[3]) {
  // v must have a length above 0: a zero vector divides 0 by 0 and becomes NaN in all three
  // components.
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  v[0] /= len;
  v[1] /= len;
  v[2] /= len;
}

void Cross(float out[3], const float a[3], const float b[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

}  // namespace

void Matrix_Identity(float out[16]) {
  Zero(out);
  out[0] = out[5] = out[10] = out[15] = 1.0f;
}

void Matrix_Multiply(float out[16], const float a[16], const float b[16]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      out[r * 4 + c] = a[r * 4 + 0] * b[0 * 4 + c] + a[r * 4 + 1] * b[1 * 4 + c] +
                       a[r * 4 + 2] * b[2 * 4 + c] + a[r * 4 + 3] * b[3 * 4 + c];
}

void Matrix_LookAt(float out[16], const float eye[3], const float target[3], const float up[3]) {
  float z[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  Normalise(z);
  float u[3] = {up[0], up[1], up[2]};
  Normalise(u);
  float x[3];
  Cross(x, u, z);
  // Two unit vectors have a unit cross product only when perpendicular, so a tilted up vector
  // needs this step. Up must not be parallel to the view direction, or x has no length.
  Normalise(x);
  float y[3];
  Cross(y, z, x);
  Normalise(y);
  out[0] = x[0];
  out[1] = y[0];
  out[2] = z[0];
  out[3] = 0;
  out[4] = x[1];
  out[5] = y[1];
  out[6] = z[1];
  out[7] = 0;
  out[8] = x[2];
  out[9] = y[2];
  out[10] = z[2];
  out[11] = 0;
  // The last row cancels what the rotation part makes of eye, so the eye lands on the origin.
  out[12] = -Dot(x, eye);
  out[13] = -Dot(y, eye);
  out[14] = -Dot(z, eye);
  out[15] = 1;
}

void Matrix_Ortho(float out[16], float width, float height, float znear, float zfar) {
  if (width == 0 || height == 0 || znear == zfar) return Matrix_Identity(out);
  Zero(out);
  out[0] = 2.0f / width;
  out[5] = 2.0f / height;
  out[10] = 1.0f / (zfar - znear);
  // Depth runs from 0 at znear to 1 at zfar: with 1 and 5, z = 5 gives 5/4 - 1/4 = 1.
  out[14] = znear / (znear - zfar);
  out[15] = 1.0f;
}

void Matrix_Perspective(float out[16], float width, float height, float znear, float zfar) {
  if (width == 0 || height == 0 || znear == zfar) return Matrix_Identity(out);
  Zero(out);
  out[0] = 2.0f * znear / width;
  out[5] = 2.0f * znear / height;
  out[10] = zfar / (zfar - znear);
  // Copies z into w for the perspective divide; element 15 has to stay 0 for that.
  out[11] = 1.0f;
  out[14] = -(znear * zfar) / (zfar - znear);
}

void Matrix_PerspectiveFov(float out[16], float fov, float aspect, float znear, float zfar) {
  if (fov == 0 || aspect == 0 || znear == zfar) return Matrix_Identity(out);
  Zero(out);
  // fov is the full vertical angle in radians, whereas Matrix_RotationZ takes degrees.
  const float t = std::tan(fov * 0.5f);
  out[5] = 1.0f / t;
  out[0] = (1.0f / t) / aspect;
  out[10] = zfar / (zfar - znear);
  out[11] = 1.0f;
  out[14] = -(znear * zfar) / (zfar - znear);
}

void Matrix_RotationZ(float out[16], float degrees) {
  const float r = degrees * 0.017453292f;
  const float s = std::sin(r), c = std::cos(r);
  Zero(out);
  out[0] = c;
  // With row vectors, 90 degrees takes (1, 0) to (0, -1).
  out[1] = -s;
  out[4] = s;
  out[5] = c;
  out[10] = 1.0f;
  out[15] = 1.0f;
}

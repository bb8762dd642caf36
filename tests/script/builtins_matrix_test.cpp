/*
 * Checks the matrix builders by pushing points through their results or by comparing elements.
 * Transform fixes the convention that the expected values rely on: a row vector on the left of
 * sixteen floats stored row by row.
 */
#include "script/builtins_matrix.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Vec4 = std::array<float, 4>;

// Element (row, column) is m[4 * row + column], so a translation sits in m[12] to m[14].
Vec4 Transform(const float m[16], Vec4 v) {
  Vec4 o{};
  for (int c = 0; c < 4; ++c) o[c] = v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c] + v[3] * m[12 + c];
  return o;
}

void ExpectNear(const Vec4& got, const Vec4& want) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-6f) << i;
}

bool IsIdentity(const float m[16]) {
  float id[16];
  Matrix_Identity(id);
  for (int i = 0; i < 16; ++i)
    if (m[i] != id[i]) return false;
  return true;
}

// Zero width, equal near and far planes, zero height and a zero angle have no usable scale, so
// each gives the exact identity.
TEST(Matrix, DegenerateBuildersGiveIdentity) {
  float m[16];
  Matrix_Ortho(m, 0, 480, 0, 1);
  EXPECT_TRUE(IsIdentity(m));
  Matrix_Ortho(m, 640, 480, 1, 1);
  EXPECT_TRUE(IsIdentity(m));
  Matrix_Perspective(m, 640, 0, 1, 100);
  EXPECT_TRUE(IsIdentity(m));
  Matrix_PerspectiveFov(m, 0, 1.5f, 1, 100);
  EXPECT_TRUE(IsIdentity(m));
}

TEST(Matrix, OrthoMapsPoints) {
  float m[16];
  Matrix_Ortho(m, 640, 480, 0, 1);
  // The scale is 2 / size: 320 * 2 / 640 = 1 and 240 * 2 / 480 = 1.
  ExpectNear(Transform(m, {320, 240, 0, 1}), {1, 1, 0, 1});
  ExpectNear(Transform(m, {0, 0, 1, 1}), {0, 0, 1, 1});
}

TEST(Matrix, LookAtAndRotation) {
  float m[16];
  const float eye[3] = {0, 0, -10}, target[3] = {0, 0, 0}, up[3] = {0, 1, 0};
  Matrix_LookAt(m, eye, target, up);
  // The axes already line up, leaving ones on the diagonal and a shift of 10 that moves the eye
  // from z -10 to the origin.
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], i == 14 ? 10.0f : (i % 5 == 0 ? 1.0f : 0.0f)) << i;

  Matrix_RotationZ(m, 90);
  ExpectNear(Transform(m, {1, 0, 0, 1}), {0, -1, 0, 1});
}

TEST(Matrix, PerspectiveDividesByZ) {
  float m[16];
  Matrix_PerspectiveFov(m, 1.5707964f, 1.0f, 1, 101);
  // Depth is z / w after the transform: 1 at the far plane, 0 at the near one.
  const Vec4 far = Transform(m, {0, 0, 101, 1});
  EXPECT_NEAR(far[2] / far[3], 1.0f, 1e-6f);
  const Vec4 near = Transform(m, {0, 0, 1, 1});
  EXPECT_NEAR(near[2] / near[3], 0.0f, 1e-6f);
  Matrix_Perspective(m, 2, 2, 1, 101);
  // With m[11] at 1 and m[15] at 0, the output w is the input z.
  EXPECT_EQ(m[15], 0.0f);
  EXPECT_EQ(m[11], 1.0f);
}

TEST(Matrix, IdentityIsNeutral) {
  float a[16], id[16], out[16];
  // Multiples of one half are exact in a float, so exact equality can be asked for.
  for (int i = 0; i < 16; ++i) a[i] = float(i * 3 - 7) * 0.5f;
  Matrix_Identity(id);
  Matrix_Multiply(out, a, id);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], a[i]);
  Matrix_Multiply(out, id, a);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], a[i]);
}

}  // namespace

// 4x4 single-precision transformation matrices in the renderer's convention: row-major, a point
// is a row vector multiplied on the left, the translation sits in the last row (elements 12-14),
// left-handed with the camera looking along +z. Element (r, c) is m[r * 4 + c].
#pragma once

void Matrix_Identity(float out[16]);
// out = a x b; out must be neither a nor b.
void Matrix_Multiply(float out[16], const float a[16], const float b[16]);
void Matrix_LookAt(float out[16], const float eye[3], const float target[3], const float up[3]);
// The three builders give the identity when width or height (field of view or aspect) is 0 or
// near equals far.
void Matrix_Ortho(float out[16], float width, float height, float znear, float zfar);
void Matrix_Perspective(float out[16], float width, float height, float znear, float zfar);
void Matrix_PerspectiveFov(float out[16], float fov, float aspect, float znear, float zfar);
void Matrix_RotationZ(float out[16], float degrees);

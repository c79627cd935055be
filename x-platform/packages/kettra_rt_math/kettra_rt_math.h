#pragma once
// Runtime maths over plain float arrays, for the character-animation runtime.
// Quaternions are (x, y, z, w) with w the scalar part; products are Hamilton
// products. Matrices are four rows of four floats used with row vectors
// (out_j = sum_i v_i * m[i][j]); row 3 is the translation. Trigonometry is the
// C library's double precision rounded to float. Every function writes only
// through its output and reads all of an element's inputs before writing it,
// so outputs may alias inputs.

// out = a*b.
void Quat_Multiply(const float* a, const float* b, float* out);
// out = conjugate / squared length; a zero quaternion gives (0, 0, 0, 0).
void Quat_Invert(const float* q, float* out);
// From a (t = 0) to b (t = 1) along the shorter arc; linear when nearly equal;
// not normalised; t outside 0 to 1 extrapolates.
void Quat_Slerp(float t, const float* a, const float* b, float* out);
// out = q * v * q~ with v a full quaternion; all four elements written.
void Quat_RotateVector4(const float* q, const float* v, float* out);
// Rows 0 to 2 of m (fourth elements 0); row 3 is not written. Rotates row vectors by q.
void Quat_ToMatrix34(const float* q, float (*m)[4]);
// out = Qz(a2) * Qy(a0) * Qx(a1).
void Quat_BuildFromEulerAnglesPYR(float a0, float a1, float a2, float* out);
// out = Qy(a0) * Qx(a1) * Qz(a2).
void Quat_BuildFromEulerAnglesRPY(float a0, float a1, float a2, float* out);
// The angles that Quat_BuildFromEulerAnglesRPY turns back into q.
void Quat_ExtractEulerAngles(const float* q, float* a0, float* a1, float* a2);

void mat44flt_Copy44(const float (*in)[4], float (*out)[4]);
void mat44flt_Identify44(float (*m)[4]);
// out[j][i] = in[i][j] for i, j in 0..2; the other elements of out are untouched.
void mat44flt_Transpose33(const float (*in)[4], float (*out)[4]);
// Inverse of an orthonormal 3x3 block plus translation row.
void mat44flt_InvertNormalized44(const float (*in)[4], float (*out)[4]);

// out.xyz = a + t*(b - a); out[3] untouched.
void vec4flt_Interpolate3(const float* a, const float* b, float t, float* out);
// out.xyz = p + s*q; out[3] untouched.
void vec4flt_AddScale3(const float* p, const float* q, float s, float* out);
// out = p + s*q on four elements.
void vec4flt_AddScale4(const float* p, const float* q, float s, float* out);
// out.xyz = p x q; out[3] untouched.
void vec4flt_CrossProduct3(const float* p, const float* q, float* out);
// out[j] = v[0]*m[0][j] + v[1]*m[1][j] + v[2]*m[2][j] for j in 0..2.
void vec4flt_mat44fltMultiply33(const float (*m)[4], const float* v, float* out);
// Each of count four-element row vectors times m; count below 1 does nothing.
void vec4flt_mat44fltMultiplyList44(const float (*m)[4], const float (*in)[4], float (*out)[4], int count);

// Kept for the start-up sequence; there are no tables to build.
void Math_InitOnce();

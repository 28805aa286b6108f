#pragma once
// Affine 4x4 matrices of skinning: column-major, translation in 12-14, last
// row 0, 0, 0, 1.

#include <cmath>
#include <cstring>

inline void SkinMat_Identity(float m[16]) {
    memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// out = a × b (affine); out may not alias a or b.
inline void SkinMat_Multiply(const float* a, const float* b, float* out) {
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 3; r++)
            out[c * 4 + r] = a[r] * b[c * 4] + a[4 + r] * b[c * 4 + 1] + a[8 + r] * b[c * 4 + 2] +
                             (c == 3 ? a[12 + r] : 0.0f);
    out[3] = out[7] = out[11] = 0.0f;
    out[15] = 1.0f;
}

// The inverse of the 3x3 part by cofactors (a near-singular one, with a
// determinant not above 1e-20 in magnitude, becomes all zero) and the
// translation taken back through it.
inline void SkinMat_Inverse(const float* m, float* out) {
    float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
    float c00 = e * i - f * h, c01 = -(d * i - f * g), c02 = d * h - e * g;
    float det = a * c00 + b * c01 + c * c02;
    float inv = std::fabs(det) > 1e-20f ? 1.0f / det : 0.0f;
    float r[9] = {c00 * inv, -(b * i - c * h) * inv, (b * f - c * e) * inv,
                  c01 * inv, (a * i - c * g) * inv,  -(a * f - c * d) * inv,
                  c02 * inv, -(a * h - b * g) * inv, (a * e - b * d) * inv};  // row-major
    for (int row = 0; row < 3; row++) {
        for (int col = 0; col < 3; col++) out[col * 4 + row] = r[row * 3 + col];
        out[12 + row] = -(r[row * 3] * m[12] + r[row * 3 + 1] * m[13] + r[row * 3 + 2] * m[14]);
    }
    out[3] = out[7] = out[11] = 0.0f;
    out[15] = 1.0f;
}

inline void SkinMat_Point(const float* m, const float p[3], float out[3]) {
    for (int r = 0; r < 3; r++) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
}

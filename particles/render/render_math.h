#pragma once
// Small 3-vector helpers of the particle renderer.

#include <cmath>

namespace particle_math {

inline float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void Set(float out[3], float x, float y, float z) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
}
inline void Copy(float out[3], const float a[3]) { Set(out, a[0], a[1], a[2]); }
inline void Cross(float out[3], const float a[3], const float b[3]) {
    const float x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
    Set(out, x, y, z);
}
// a normalised; zero when its length is 1e-8 or less.
inline void Normalise(float out[3], const float a[3]) {
    const float length = sqrtf(Dot(a, a));
    if (length > 1e-8f)
        Set(out, a[0] / length, a[1] / length, a[2] / length);
    else
        Set(out, 0.0f, 0.0f, 0.0f);
}
// A vector of frame coordinates (x, y, z) on the frame's axes.
inline void OnAxes(float out[3], const float v[3], const float X[3], const float Y[3], const float Z[3]) {
    for (int c = 0; c < 3; c++) out[c] = v[0] * X[c] + v[1] * Y[c] + v[2] * Z[c];
}

}  // namespace particle_math

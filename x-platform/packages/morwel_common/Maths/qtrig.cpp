/*
 * Gets sine by shifting the cosine series, and arc cosine from qatanf on |x|, mirrored for
 * negatives.
 */
#include "Maths/qtrig.h"

float qsinf(float x) { return qcosf(x - kQtrigHalfPi); }

float qacosf(float x) {
    const float a = x < 0.0f ? -x : x;
    float r;
    if (a == 0.0f) {
        r = kQtrigHalfPi;
    } else {
        const float t = a >= 1.0f ? 0.0f : qsqrtf(1.0f - x * x) / a;
        r = qatanf(t);
    }
    return x >= 0.0f ? r : kQtrigPi - r;
}

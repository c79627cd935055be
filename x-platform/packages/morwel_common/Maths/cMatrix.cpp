/*
 * Builds, multiplies and inverts matrices whose rows act on row vectors, so the left factor of a
 * product applies first. The two affine inverses differ only in how they find the reciprocal axis
 * lengths and share the remaining steps, which rely on mutually orthogonal axes. The general
 * inverse needs no such condition and works from 2x2 minors instead.
 */
#include "Maths/cMatrix.h"

namespace {

// Element (i, j): row i (xa, ya, za, wa), column j (x, y, z, w).
template <class M>
auto& At(M& m, int i, int j) {
    auto& row = i == 0 ? m.xa : i == 1 ? m.ya : i == 2 ? m.za : m.wa;
    return j == 0 ? row.x : j == 1 ? row.y : j == 2 ? row.z : row.w;
}

// Shared by Invert4x3 and _Invert4x3: k[i] is the reciprocal length of axis i.
cMatrix InvertOrthogonal(const cMatrix& m, const float k[3]) {
    const cVector* axes[3] = {&m.xa, &m.ya, &m.za};
    cMatrix r;
    for (int i = 0; i < 3; ++i) {
        // Dividing an axis by its squared length gives a column of the inverse, since its dot
        // product with that axis is then 1 and with the others 0. Example: xa = (2, 0, 0) and wa.x
        // = 6 give k2 = 0.25, a scale of 0.5 and a translation of -12 * 0.25 = -3, so x = 1 maps
        // to 8 and back to 1.
        const float k2 = k[i] * k[i];
        At(r, 0, i) = axes[i]->x * k2;
        At(r, 1, i) = axes[i]->y * k2;
        At(r, 2, i) = axes[i]->z * k2;
        At(r, 3, i) = -(m.wa % *axes[i]) * k2;
    }
    // The loop fills only the x, y and z columns and r starts undefined, so the w column must be
    // set here.
    r.xa.w = 0.0f;
    r.ya.w = 0.0f;
    r.za.w = 0.0f;
    r.wa.w = 1.0f;
    return r;
}

}  // namespace

void cMatrix::BuildZero() {
    xa.Zero();
    ya.Zero();
    za.Zero();
    wa.Zero();
}

void cMatrix::BuildIdentity() {
    xa = cVector(1.0f, 0.0f, 0.0f, 0.0f);
    ya = cVector(0.0f, 1.0f, 0.0f, 0.0f);
    za = cVector(0.0f, 0.0f, 1.0f, 0.0f);
    wa = cVector(0.0f, 0.0f, 0.0f, 1.0f);
}

void cMatrix::BuildTranslation(const cVector& v) {
    BuildIdentity();
    wa = cVector(v.x, v.y, v.z, 1.0f);
}

void cMatrix::BuildScale(const cVector& v) {
    xa = cVector(v.x, 0.0f, 0.0f, 0.0f);
    ya = cVector(0.0f, v.y, 0.0f, 0.0f);
    za = cVector(0.0f, 0.0f, v.z, 0.0f);
    wa = cVector(0.0f, 0.0f, 0.0f, 1.0f);
}

void cMatrix::BuildScale(float s) { BuildScale(cVector(s, s, s)); }

// A positive quarter turn (c = 0, s = 1) takes +y to -z. In the same way BuildRotateY takes +x to
// +z and BuildRotateZ takes +x to -y.
void cMatrix::BuildRotateX(float angle) {
    const float c = qcosf(angle);
    const float s = qsinf(angle);
    BuildIdentity();
    ya = cVector(0.0f, c, -s, 0.0f);
    za = cVector(0.0f, s, c, 0.0f);
}

void cMatrix::BuildRotateY(float angle) {
    const float c = qcosf(angle);
    const float s = qsinf(angle);
    BuildIdentity();
    xa = cVector(c, 0.0f, s, 0.0f);
    za = cVector(-s, 0.0f, c, 0.0f);
}

void cMatrix::BuildRotateZ(float angle) {
    const float c = qcosf(angle);
    const float s = qsinf(angle);
    BuildIdentity();
    xa = cVector(c, -s, 0.0f, 0.0f);
    ya = cVector(s, c, 0.0f, 0.0f);
}

void cMatrix::BuildRotate(const cVector& v) {
    const float cx = qcosf(v.x), sx = qsinf(v.x);
    const float cy = qcosf(v.y), sy = qsinf(v.y);
    const float cz = qcosf(v.z), sz = qsinf(v.z);
    // The three single-axis matrices multiplied out, with the x rotation applied first and z last.
    xa = cVector(cy * cz, -cy * sz, sy, 0.0f);
    ya = cVector(sx * sy * cz + cx * sz, -sx * sy * sz + cx * cz, -sx * cy, 0.0f);
    za = cVector(-cx * sy * cz + sx * sz, cx * sy * sz + sx * cz, cx * cy, 0.0f);
    wa = cVector(0.0f, 0.0f, 0.0f, 1.0f);
}

// Needs a unit axis for a pure rotation: with axis (2, 0, 0) and a quarter turn, xa.x becomes 1 *
// 2 * 2 + 0 = 4, a stretch.
void cMatrix::BuildAxisAngle(const cVector& axis, float angle) {
    const float c = qcosf(angle);
    const float s = qsinf(angle);
    const float t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    xa = cVector(t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0.0f);
    ya = cVector(t * x * y - s * z, t * y * y + c, t * y * z + s * x, 0.0f);
    za = cVector(t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0.0f);
    wa = cVector(0.0f, 0.0f, 0.0f, 1.0f);
}

void cMatrix::Mul(const cMatrix& a, const cMatrix& b) {
    // Collected in a local because a or b may be this matrix, whose elements are still being read.
    cMatrix r;
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k) {
            At(r, i, k) = At(a, i, 0) * At(b, 0, k) + At(a, i, 1) * At(b, 1, k) + At(a, i, 2) * At(b, 2, k) +
                          At(a, i, 3) * At(b, 3, k);
        }
    }
    *this = r;
}

cMatrix cMatrix::Transpose3x3() const {
    cMatrix r = *this;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            At(r, j, i) = At(*this, i, j);
        }
    }
    return r;
}

cMatrix cMatrix::Invert4x3() const {
    float k[3];
    const cVector* axes[3] = {&xa, &ya, &za};
    for (int i = 0; i < 3; ++i) {
        // A zero axis relies on qrecipsqrtf giving 0, which zeroes that column of the inverse,
        // translation included.
        k[i] = qrecipsqrtf(axes[i]->SquaredLength());
    }
    return InvertOrthogonal(*this, k);
}

cMatrix _Invert4x3(const cMatrix& m) {
    float k[3];
    const cVector* axes[3] = {&m.xa, &m.ya, &m.za};
    for (int i = 0; i < 3; ++i) {
        k[i] = 1.0f / qsqrtf(axes[i]->SquaredLength());
    }
    return InvertOrthogonal(m, k);
}

cMatrix cMatrix::Invert4x4() const {
    float a[4][4];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            a[i][j] = At(*this, i, j);
        }
    }
    // 2x2 minors of the top two rows (s) and the bottom two rows (c).
    const float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    const float s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    const float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    const float s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    const float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    const float s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    const float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    const float c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    const float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    const float c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    const float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    const float c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    // Each product pairs minors over complementary columns: s0 uses columns 0 and 1, c5 uses 2 and
    // 3. For diagonal 2, 3, 4, 1, s0 = 6 and c5 = 4, giving 24.
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    cMatrix r;
    // Only an exact zero stops here; a tiny determinant still goes on to the division.
    if (det == 0.0f) {
        r.BuildZero();
        return r;
    }
    // Already transposed, so each entry is divided in place. With the same diagonal, adj[0][0] = 3
    // * 4 = 12, and 12 / 24 = 0.5 inverts the 2.
    const float adj[4][4] = {
        {a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3, -a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3,
         a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3, -a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3},
        {-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1, a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1,
         -a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1, a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1},
        {a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0, -a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0,
         a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0, -a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0},
        {-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0, a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0,
         -a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0, a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0},
    };
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            At(r, i, j) = adj[i][j] / det;
        }
    }
    return r;
}

// The order matters: za keeps its direction, and removing ya's part along it is right only once za
// has unit length. The old xa is discarded. Example: za = (0, 0, 2) and ya = (0, 3, 4) become (0,
// 0, 1) and (0, 1, 0), giving xa = (1, 0, 0).
void cMatrix::Normalise() {
    za = za * qrecipsqrtf(za.SquaredLength());
    ya = ya - za * (ya % za);
    ya = ya * qrecipsqrtf(ya.SquaredLength());
    xa = ya * za;
}

// Compile, solve and spy macros for contacts, joints and drives, and the full-correction integrator.
// Each loop walks the scheduled entries two by two: the two lanes of a pair touch different dynamic
// bodies, so entry i and entry i + 1 may be processed in either order.
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include "Zeph/StasisSolver/StasisSolver.h"
#include "StasisSolverCompile.h"
#include "StasisSolverWide.h"

namespace Zeph::StasisSolver {

namespace {

using kv::math::fpu::Cross;
using kv::math::fpu::Dot;

// Whether the contact compile and passes may use the eight-lane forms (AllowWideContactSolve), and of
// them the build for 32 registers (AllowWideContactRegisters).
std::atomic<bool> gWideContactSolve{true};
std::atomic<bool> gWideContactRegisters{true};

#if defined(QUORVANE_WIDE_SOLVE)
// The eight-lane form the processor and the settings allow, or none.
struct WideForm {
    void (*solve)(ContactRowBlock*, const u32*, u32, BlockBodyMotion*, BlockBodyMotion*, float, SolveBlockAlone) = nullptr;
    void (*compile)(const float*, float*, float) = nullptr;
};
WideForm WideFormAllowed() {
    static const bool avx = __builtin_cpu_supports("avx");
    static const bool registers32 = avx && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
    if (!avx || !gWideContactSolve.load(std::memory_order_relaxed)) {
        return {};
    }
    if (registers32 && gWideContactRegisters.load(std::memory_order_relaxed)) {
        return {Ymm32::SolveContactBlocksWide, Ymm32::CompileContactLanesWide};
    }
    return {Ymm16::SolveContactBlocksWide, Ymm16::CompileContactLanesWide};
}
#endif

// Entries processed: the count rounded up to a whole pair.
u32 Lanes(u32 count) { return (count + 1) & ~1u; }

// 1/x, or 0 where x is too small for the reciprocal to be finite.
float SafeReciprocal(float x) { return std::fabs(x) >= FLT_MIN ? 1.0f / x : 0.0f; }
// 1/sqrt(x), 0 for x <= 0 (and for x too small for a finite result).
float SafeInvSqrt(float x) { return x >= FLT_MIN ? 1.0f / std::sqrt(x) : 0.0f; }

struct M33 {
    float m[3][3]{};
};

M33 Full(const Sym33& s) { return {{{s.xx, s.xy, s.xz}, {s.xy, s.yy, s.yz}, {s.xz, s.yz, s.zz}}}; }
M33 Skew(const Vector3& r) { return {{{0, -r.z, r.y}, {r.z, 0, -r.x}, {-r.y, r.x, 0}}}; }
M33 Mul(const M33& a, const M33& b) {
    M33 r;
    for (u32 i = 0; i < 3; ++i) {
        for (u32 j = 0; j < 3; ++j) {
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
        }
    }
    return r;
}
Vector3 Mul(const M33& a, const Vector3& v) {
    return {a.m[0][0] * v.x + a.m[0][1] * v.y + a.m[0][2] * v.z, a.m[1][0] * v.x + a.m[1][1] * v.y + a.m[1][2] * v.z,
            a.m[2][0] * v.x + a.m[2][1] * v.y + a.m[2][2] * v.z};
}

// The matrix mapping an impulse at the two points to their relative displacement.
M33 ContactMatrix(float mA, float mB, const Sym33& iA, const Sym33& iB, const Vector3& rA, const Vector3& rB) {
    const M33 sA = Skew(rA);
    const M33 sB = Skew(rB);
    const M33 a = Mul(Mul(sA, Full(iA)), sA);
    const M33 b = Mul(Mul(sB, Full(iB)), sB);
    M33 k;
    for (u32 i = 0; i < 3; ++i) {
        for (u32 j = 0; j < 3; ++j) {
            k.m[i][j] = (i == j ? mA + mB : 0.0f) - a.m[i][j] - b.m[i][j];
        }
    }
    return k;
}

// Cofactor inverse of a symmetric matrix; zero when the determinant cannot be inverted.
Sym33 InverseSymmetric(const M33& k) {
    const auto& m = k.m;
    const float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    const float inv = SafeReciprocal(det);
    if (inv == 0.0f || !std::isfinite(inv)) {
        return {};
    }
    const float c11 = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    const float c12 = m[0][2] * m[1][0] - m[0][0] * m[1][2];
    const float c22 = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    Sym33 r{c00 * inv, c01 * inv, c02 * inv, c11 * inv, c12 * inv, c22 * inv};
    for (float v : {r.xx, r.xy, r.xz, r.yy, r.yz, r.zz}) {
        if (!std::isfinite(v)) {
            return {};
        }
    }
    return r;
}

// Quaternions w first, rotating column vectors as q v q*.
struct Q {
    float w = 1, x = 0, y = 0, z = 0;
    Vector3 V() const { return {x, y, z}; }
};
Q FromArray(const float* q) { return {q[0], q[1], q[2], q[3]}; }
Q FromPosition(const MainMemoryBodyPosition& p) { return {p.mW, p.mX, p.mY, p.mZ}; }
Q Mul(const Q& a, const Q& b) {
    const Vector3 v = b.V() * a.w + a.V() * b.w + Cross(a.V(), b.V());
    return {a.w * b.w - Dot(a.V(), b.V()), v.x, v.y, v.z};
}
Q Conjugate(const Q& q) { return {q.w, -q.x, -q.y, -q.z}; }
Vector3 Rotate(const Q& q, const Vector3& v) {
    const Vector3 t = Cross(q.V(), v) * 2.0f;
    return v + t * q.w + Cross(q.V(), t);
}
// The rotation vector of a rotation (shortest way round); zero for no rotation.
Vector3 Log(Q q) {
    if (q.w < 0.0f) {
        q = {-q.w, -q.x, -q.y, -q.z};
    }
    const float s = std::sqrt(Dot(q.V(), q.V()));
    if (s < FLT_MIN) {
        return {};
    }
    return q.V() * (2.0f * std::atan2(s, q.w) / s);
}

Sym33 Add(const Sym33& a, const Sym33& b) {
    return {a.xx + b.xx, a.xy + b.xy, a.xz + b.xz, a.yy + b.yy, a.yz + b.yz, a.zz + b.zz};
}

template <typename Stream>
void PutSym(const Stream& s, u32 i, u32 f, const Sym33& m) {
    s.SetF(i, f, m.xx);
    s.SetF(i, f + 1, m.xy);
    s.SetF(i, f + 2, m.xz);
    s.SetF(i, f + 3, m.yy);
    s.SetF(i, f + 4, m.yz);
    s.SetF(i, f + 5, m.zz);
}
template <typename Stream>
Sym33 GetSym(const Stream& s, u32 i, u32 f) {
    return {s.GetF(i, f), s.GetF(i, f + 1), s.GetF(i, f + 2), s.GetF(i, f + 3), s.GetF(i, f + 4), s.GetF(i, f + 5)};
}

struct Ends {
    u32 a, b;          // iterator indices
    u32 motionA, motionB;  // where velocities and accelerations are read
    u32 dynA, dynB;    // where writes go
};

Ends Resolve(Schedulings s, u32 i, const u32* bodyCounts) {
    Ends e{};
    e.a = s.GetU(i, kSchedBodyA);
    e.b = s.GetU(i, kSchedBodyB);
    e.motionA = e.a > bodyCounts[1] ? 0 : e.a;
    e.motionB = e.b > bodyCounts[1] ? 0 : e.b;
    e.dynA = e.a > bodyCounts[3] ? 0 : e.a;
    e.dynB = e.b > bodyCounts[3] ? 0 : e.b;
    return e;
}

// Applies an impulse P at the lever arms: A gets +P, B gets -P.
template <typename Record>
inline __attribute__((always_inline)) void ApplyLinear(Record& dA, Record& dB, float mA, float mB, const Sym33& iA,
                 const Sym33& iB, const Vector3& rA, const Vector3& rB, const Vector3& p) {
    dA.mLinear += p * mA;
    dA.mAngular += iA * Cross(rA, p);
    dB.mLinear -= p * mB;
    dB.mAngular -= iB * Cross(rB, p);
}

// Shared row-constraint data: lever arms, inertias, masses and dynamic indices.
template <typename Stream>
void PutShared(const Stream& c, u32 i, const Vector3& rA, const Vector3& rB, const Sym33& iA, const Sym33& iB, float mA,
               float mB, u32 dynA, u32 dynB) {
    c.SetV(i, kRRA, rA);
    c.SetV(i, kRRB, rB);
    PutSym(c, i, kRIA, iA);
    PutSym(c, i, kRIB, iB);
    c.SetF(i, kRMassA, mA);
    c.SetF(i, kRMassB, mB);
    c.SetU(i, kRDynA, dynA);
    c.SetU(i, kRDynB, dynB);
}

template <typename Stream>
void PutRow(const Stream& c, u32 i, u32 row, const Vector3& axis, float mass, float predicted, float v0, float v1) {
    const u32 f = kRRows + row * kRowFields;
    c.SetV(i, f + kRowAxis, axis);
    c.SetF(i, f + kRowMass, mass);
    c.SetF(i, f + kRowPredicted, predicted);
    c.SetF(i, f + kRowValue0, v0);
    c.SetF(i, f + kRowValue1, v1);
}

// The geometry both row kinds start from.
struct RowGeometry {
    Vector3 rA, rB;
    Sym33 iA, iB;
    float mA = 0, mB = 0;
    Q frameA, frameB;
    Vector3 linearX, linearV, linearA;   // separation b - a, relative velocity, relative acceleration
    Vector3 angularX, angularV, angularA;  // filled once the reference orientation is known
    Vector3 omegaRel, alphaRel;
    M33 kLinear;
    Sym33 kAngular;
};

RowGeometry Geometry(const Ends& e, const Vector3& posA, const Vector3& posB, const float* quatA, const float* quatB,
                     MainMemoryBodyPositions positions, MainMemoryBodyVelocities velocities,
                     MainMemoryBodyAccelerations accelerations, MainMemoryBodyInertias inertias) {
    RowGeometry g;
    const MainMemoryBodyPosition& pa = positions[e.a];
    const MainMemoryBodyPosition& pb = positions[e.b];
    const Q qa = FromPosition(pa);
    const Q qb = FromPosition(pb);
    g.rA = Rotate(qa, posA);
    g.rB = Rotate(qb, posB);
    g.frameA = Mul(qa, FromArray(quatA));
    g.frameB = Mul(qb, FromArray(quatB));
    g.mA = inertias[e.dynA].mInverseMass;
    g.mB = inertias[e.dynB].mInverseMass;
    g.iA = inertias[e.dynA].mInverseInertia;
    g.iB = inertias[e.dynB].mInverseInertia;
    const MainMemoryBodyVelocity& va = velocities[e.motionA];
    const MainMemoryBodyVelocity& vb = velocities[e.motionB];
    const MainMemoryBodyVelocity& aa = accelerations[e.motionA];
    const MainMemoryBodyVelocity& ab = accelerations[e.motionB];
    g.linearX = (pb.mPosition + g.rB) - (pa.mPosition + g.rA);
    g.linearV = (vb.mLinear + Cross(vb.mAngular, g.rB)) - (va.mLinear + Cross(va.mAngular, g.rA));
    g.linearA = (ab.mLinear + Cross(ab.mAngular, g.rB)) - (aa.mLinear + Cross(aa.mAngular, g.rA));
    g.omegaRel = vb.mAngular - va.mAngular;
    g.alphaRel = ab.mAngular - aa.mAngular;
    g.kLinear = ContactMatrix(g.mA, g.mB, g.iA, g.iB, g.rA, g.rB);
    g.kAngular = Add(g.iA, g.iB);
    return g;
}

float RowMass(const M33& k, const Vector3& axis) { return SafeReciprocal(Dot(axis, Mul(k, axis))); }
float RowMass(const Sym33& k, const Vector3& axis) { return SafeReciprocal(Dot(axis, k * axis)); }

// One pass over the six rows of a joint or drive entry; `update` gives the new accumulated impulse.
template <typename Stream, typename Impulses, typename Update>
void SolveRows(const Stream& c, const Impulses& impulses, MainMemoryBodyDisplacements displacements, u32 i, float w,
               Update update) {
    const Vector3 rA = c.GetV(i, kRRA);
    const Vector3 rB = c.GetV(i, kRRB);
    const Sym33 iA = GetSym(c, i, kRIA);
    const Sym33 iB = GetSym(c, i, kRIB);
    const float mA = c.GetF(i, kRMassA);
    const float mB = c.GetF(i, kRMassB);
    MainMemoryBodyVelocity& dA = displacements[c.GetU(i, kRDynA)];
    MainMemoryBodyVelocity& dB = displacements[c.GetU(i, kRDynB)];
    for (u32 row = 0; row < 6; ++row) {
        const u32 f = kRRows + row * kRowFields;
        const Vector3 axis = c.GetV(i, f + kRowAxis);
        const float mass = c.GetF(i, f + kRowMass);
        const bool linear = row < 3;
        const Vector3 rel = linear ? (dB.mLinear + Cross(dB.mAngular, rB)) - (dA.mLinear + Cross(dA.mAngular, rA))
                                   : dB.mAngular - dA.mAngular;
        const float e = c.GetF(i, f + kRowPredicted) + Dot(axis, rel);
        const float old = impulses.GetF(i, row);
        const float now = update(old, w * mass, e, c.GetF(i, f + kRowValue0), c.GetF(i, f + kRowValue1));
        const Vector3 delta = axis * (now - old);
        if (linear) {
            ApplyLinear(dA, dB, mA, mB, iA, iB, rA, rB, delta);
        } else {
            dA.mAngular += iA * delta;
            dB.mAngular -= iB * delta;
        }
        impulses.SetF(i, row, now);
    }
}

template <typename Stream, typename Spies, typename Impulses>
void SpyRows(const Spies& spies, const Stream& c, const Impulses& impulses, float invDt2, u32 count) {
    for (u32 i = 0; i < Lanes(count); ++i) {
        Vector3 linear;
        Vector3 angular;
        for (u32 row = 0; row < 6; ++row) {
            const Vector3 axis = c.GetV(i, kRRows + row * kRowFields + kRowAxis);
            (row < 3 ? linear : angular) += axis * impulses.GetF(i, row);
        }
        spies.SetV(i, 0, linear * invDt2);
        spies.SetV(i, 3, angular * invDt2);
    }
}

float InverseSquare(const float* timeSteps) { return SafeReciprocal(timeSteps[0] * timeSteps[0]); }

}  // namespace

// [Contacts]

#if defined(__SSE2__)

namespace {

struct FourLanes {
    using V = __m128;
    static V add(V a, V b) { return _mm_add_ps(a, b); }
    static V sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V div(V a, V b) { return _mm_div_ps(a, b); }
    static V and_(V a, V b) { return _mm_and_ps(a, b); }
    static V andnot(V a, V b) { return _mm_andnot_ps(a, b); }
    static V or_(V a, V b) { return _mm_or_ps(a, b); }
    static V xor_(V a, V b) { return _mm_xor_ps(a, b); }
    static V lt(V a, V b) { return _mm_cmplt_ps(a, b); }
    static V gt(V a, V b) { return _mm_cmpgt_ps(a, b); }
    static V ge(V a, V b) { return _mm_cmpge_ps(a, b); }
    static V neq(V a, V b) { return _mm_cmpneq_ps(a, b); }
    static V set1(float f) { return _mm_set1_ps(f); }
    static V zero() { return _mm_setzero_ps(); }
    static V load(const float* p) { return _mm_load_ps(p); }
    static void store(float* p, V v) { _mm_store_ps(p, v); }
};

}  // namespace

#endif


#if defined(__SSE2__)

namespace {

// A contact's inputs as the records hold them: its MainMemoryContact and its coefficients.
struct RecordContacts {
    MainMemoryContacts contacts;
    MainMemoryContactsCoefficients coefficients;
};

// The compile's inputs gathered for one lane of four, the contacts in either form.
template <typename Contacts>
struct CompileSources {
    Contacts contacts;
    MainMemoryBodyPositions positions;
    MainMemoryBodyVelocities velocities;
    MainMemoryBodyAccelerations accelerations;
    Schedulings schedulings;
    const u32* bodyCounts;
};

// Four floats at byte `offset` of each lane's record, as four fields.
[[gnu::always_inline]] inline void Transposed(const u8* const (&records)[4], u32 offset, __m128 (&r)[4]) {
    for (u32 lane = 0; lane < 4; ++lane) {
        r[lane] = _mm_loadu_ps(reinterpret_cast<const float*>(records[lane] + offset));
    }
    _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
}

// Four contacts' inputs, field by field across the lanes.
struct ContactLanes {
    __m128 massA, massB, n[3], pointA[3], pointB[3], iA[6], iB[6], staticFriction, dynamicFriction, restitution;
};

[[gnu::always_inline]] inline void LoadContactLanes(const RecordContacts& s, const u32 (&k)[4], ContactLanes& c) {
    const u8* contact[4];
    const u8* coefficient[4];
    for (u32 lane = 0; lane < 4; ++lane) {
        contact[lane] = reinterpret_cast<const u8*>(&s.contacts[k[lane]]);
        coefficient[lane] = reinterpret_cast<const u8*>(&s.coefficients[k[lane]]);
    }
    // The record: masses, normal, both points, both inertias (floats 0..22).
    __m128 c0[4], c1[4], c2[4], c3[4], c4[4], c5[4], co[4];
    Transposed(contact, 0, c0);   // mA mB nx ny
    Transposed(contact, 16, c1);  // nz pAx pAy pAz
    Transposed(contact, 32, c2);  // pBx pBy pBz IA.xx
    Transposed(contact, 48, c3);  // IA.xy IA.xz IA.yy IA.yz
    Transposed(contact, 64, c4);  // IA.zz IB.xx IB.xy IB.xz
    Transposed(contact, 80, c5);  // IB.yy IB.yz IB.zz (pair index)
    Transposed(coefficient, 0, co);  // static, dynamic friction, restitution
    c = {c0[0], c0[1], {c0[2], c0[3], c1[0]}, {c1[1], c1[2], c1[3]}, {c2[0], c2[1], c2[2]},
         {c2[3], c3[0], c3[1], c3[2], c3[3], c4[0]}, {c4[1], c4[2], c4[3], c5[0], c5[1], c5[2]}, co[0], co[1], co[2]};
}

// The null pair's contact where the contacts lie in place: all zero but the normal's x.
alignas(16) constexpr float kNullContactInPlace[ContactsInPlace::kRecordBytes / 4] = {0, 0, 0, 0, 0, 0, 1.0f};
static_assert(ContactsInPlace::kNormal == 6 * 4);
// The groups of four floats read together below.
static_assert(ContactsInPlace::kPointOnB == ContactsInPlace::kPointOnA + 12 && ContactsInPlace::kNormal == ContactsInPlace::kPointOnB + 12);
static_assert(ContactsInPlace::kStaticFriction == ContactsInPlace::kRestitution + 4 &&
              ContactsInPlace::kDynamicFriction == ContactsInPlace::kRestitution + 8);
static_assert(ContactsInPlace::kInertiaB == ContactsInPlace::kInertiaA + 24 && ContactsInPlace::kMassA == ContactsInPlace::kInertiaB + 24 &&
              ContactsInPlace::kMassB == ContactsInPlace::kMassA + 4 && ContactsInPlace::kMassB + 4 == ContactsInPlace::kRecordBytes);

[[gnu::always_inline]] inline void LoadContactLanes(const ContactsInPlace& s, const u32 (&k)[4], ContactLanes& c) {
    using P = ContactsInPlace;
    const u8* contact[4];
    // Index k's record lies k - 1 strides on from the first; the sum wraps, as unsigned sums do, for
    // index 0, which takes the null pair's record instead.
    const uintptr_t before = reinterpret_cast<uintptr_t>(s.first) - s.stride;
    for (u32 lane = 0; lane < 4; ++lane) {
        const uintptr_t at = before + uintptr_t{k[lane]} * s.stride;
        contact[lane] = k[lane] != 0 ? reinterpret_cast<const u8*>(at) : reinterpret_cast<const u8*>(kNullContactInPlace);
    }
    __m128 p0[4], p1[4], m[4], iA[4], iAB[4], iB[4];
    Transposed(contact, P::kPointOnA, p0);       // pAx pAy pAz pBx
    Transposed(contact, P::kPointOnA + 16, p1);  // pBy pBz nx ny
    Transposed(contact, P::kRestitution, m);     // restitution, static, dynamic friction
    Transposed(contact, P::kInertiaA, iA);       // IA.xx IA.xy IA.xz IA.zz
    Transposed(contact, P::kInertiaA + 16, iAB); // IA.yy IA.yz IB.xx IB.xy
    Transposed(contact, P::kInertiaB + 8, iB);   // IB.xz IB.zz IB.yy IB.yz
    // The normal's z alone, and the two masses as a pair a lane, read no further than the record's end.
    const auto at = [&](u32 lane, u32 offset) { return reinterpret_cast<const float*>(contact[lane] + offset); };
    const __m128 nz = _mm_setr_ps(*at(0, P::kNormal + 8), *at(1, P::kNormal + 8), *at(2, P::kNormal + 8), *at(3, P::kNormal + 8));
    const __m128 m01 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(at(0, P::kMassA))),
                                    reinterpret_cast<const __m64*>(at(1, P::kMassA)));
    const __m128 m23 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(at(2, P::kMassA))),
                                    reinterpret_cast<const __m64*>(at(3, P::kMassA)));
    c = {_mm_shuffle_ps(m01, m23, _MM_SHUFFLE(2, 0, 2, 0)),
         _mm_shuffle_ps(m01, m23, _MM_SHUFFLE(3, 1, 3, 1)),
         {p1[2], p1[3], nz},
         {p0[0], p0[1], p0[2]},
         {p0[3], p1[0], p1[1]},
         {iA[0], iA[1], iA[2], iAB[0], iAB[1], iA[3]},
         {iAB[2], iAB[3], iB[0], iB[2], iB[3], iB[1]},
         m[1],
         m[2],
         m[0]};
}

// Four entries' inputs, each record's floats turned into fields four lanes at a time: the values a
// lane-by-lane fill would write (loads, the lever arms' and separation's differences, zeros for a side
// that does not move), without writing lanes one by one into the fields that the compile then reads
// whole.
// Field f of lane l at in[f * stride + l].
template <u32 stride, typename Contacts>
void FillLanes(const CompileSources<Contacts>& s, float* in, const u32 (&entries)[4], Ends (&ends)[4]) {
    u32 k[4];
    const u8* posA[4];
    const u8* posB[4];
    const u8* velA[4];
    const u8* velB[4];
    const u8* accA[4];
    const u8* accB[4];
    u32 dynA[4], dynB[4];
    // Resolve's ends worked out in registers: a record of them built a word at a time and read back
    // whole would wait on every word's store.
    for (u32 lane = 0; lane < 4; ++lane) {
        const u32 entry = entries[lane];
        const u32 a = s.schedulings.GetU(entry, kSchedBodyA);
        const u32 b = s.schedulings.GetU(entry, kSchedBodyB);
        k[lane] = s.schedulings.GetU(entry, kSchedConstraint);
        const u32 motionA = a > s.bodyCounts[1] ? 0 : a;
        const u32 motionB = b > s.bodyCounts[1] ? 0 : b;
        dynA[lane] = a > s.bodyCounts[3] ? 0 : a;
        dynB[lane] = b > s.bodyCounts[3] ? 0 : b;
        ends[lane] = {a, b, motionA, motionB, dynA[lane], dynB[lane]};
        posA[lane] = reinterpret_cast<const u8*>(&s.positions[a]);
        posB[lane] = reinterpret_cast<const u8*>(&s.positions[b]);
        velA[lane] = reinterpret_cast<const u8*>(&s.velocities[motionA]);
        velB[lane] = reinterpret_cast<const u8*>(&s.velocities[motionB]);
        accA[lane] = reinterpret_cast<const u8*>(&s.accelerations[motionA]);
        accB[lane] = reinterpret_cast<const u8*>(&s.accelerations[motionB]);
    }
    // A velocity record's six floats (angular, then linear), read no further than its end.
    const auto put = [&](u32 f, __m128 v) { _mm_store_ps(in + f * stride, v); };
    const auto motion = [&](const u8* const (&records)[4], u32 angular, u32 linear) {
        __m128 r[4];
        for (u32 lane = 0; lane < 4; ++lane) {
            r[lane] = _mm_loadu_ps(reinterpret_cast<const float*>(records[lane]));  // ax ay az lx
        }
        const __m128 h01 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(records[0] + 16)),
                                        reinterpret_cast<const __m64*>(records[1] + 16));  // ly lz of lanes 0, 1
        const __m128 h23 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(records[2] + 16)),
                                        reinterpret_cast<const __m64*>(records[3] + 16));
        _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
        put(angular, r[0]);
        put(angular + 1, r[1]);
        put(angular + 2, r[2]);
        put(linear, r[3]);
        put(linear + 1, _mm_shuffle_ps(h01, h23, _MM_SHUFFLE(2, 0, 2, 0)));
        put(linear + 2, _mm_shuffle_ps(h01, h23, _MM_SHUFFLE(3, 1, 3, 1)));
    };
    // All ones where a side moves.
    const auto moves = [](const u32 (&dyn)[4]) {
        const __m128i index = _mm_set_epi32(static_cast<int>(dyn[3]), static_cast<int>(dyn[2]), static_cast<int>(dyn[1]),
                                            static_cast<int>(dyn[0]));
        return _mm_castsi128_ps(_mm_xor_si128(_mm_cmpeq_epi32(index, _mm_setzero_si128()), _mm_set1_epi32(-1)));
    };
    const __m128 maskA = moves(dynA);
    const __m128 maskB = moves(dynB);
    ContactLanes c;
    LoadContactLanes(s.contacts, k, c);
    __m128 pa[4], pb[4];
    Transposed(posA, 0, pa);
    Transposed(posB, 0, pb);
    put(kInMassA, _mm_and_ps(c.massA, maskA));
    put(kInMassB, _mm_and_ps(c.massB, maskB));
    for (u32 f = 0; f < 6; ++f) {
        put(kInIA + f, _mm_and_ps(c.iA[f], maskA));
        put(kInIB + f, _mm_and_ps(c.iB[f], maskB));
    }
    for (u32 f = 0; f < 3; ++f) {
        put(kInN + f, c.n[f]);
        put(kInRA + f, _mm_sub_ps(c.pointA[f], pa[f]));
        put(kInRB + f, _mm_sub_ps(c.pointB[f], pb[f]));
        put(kInD + f, _mm_sub_ps(c.pointB[f], c.pointA[f]));
    }
    motion(velA, kInVAA, kInVAL);
    motion(velB, kInVBA, kInVBL);
    motion(accA, kInAAA, kInAAL);
    motion(accB, kInABA, kInABL);
    put(kInRest, c.restitution);
    put(kInMuS, c.staticFriction);
    put(kInMuD, c.dynamicFriction);
}

// Lane `lane` of a compiled four as stream entry j, its impulses zero.
template <u32 stride>
void StoreLane(const CompileSources<RecordContacts>& s, ContactAndPenetrationTwoBodyConstraints constraints,
               ContactAndPenetrationImpulses impulses, const float* in, const float* out, u32 lane, u32 j, const Ends& ends) {
    const u32 k = s.schedulings.GetU(j, kSchedConstraint);
    const auto copy = [&](u32 to, const float* from, u32 field, u32 fields) {
        for (u32 c = 0; c < fields; ++c) {
            constraints.SetF(j, to + c, from[(field + c) * stride + lane]);
        }
    };
    copy(kCMnDn, out, kOutMnDn, 1);
    copy(kCMuS2, out, kOutMuS2, 1);
    constraints.SetF(j, kCMuD, s.contacts.coefficients[k].mDynamicFriction);
    copy(kCMassA, in, kInMassA, 1);
    copy(kCMassB, in, kInMassB, 1);
    copy(kCTarget, out, kOutTarget, 3);
    copy(kCKinvN, out, kOutKinvN, 3);
    copy(kCNormal, in, kInN, 3);
    copy(kCRA, in, kInRA, 3);
    copy(kCRB, in, kInRB, 3);
    copy(kCKinv, out, kOutKinv, 6);
    copy(kCIA, in, kInIA, 6);
    copy(kCIB, in, kInIB, 6);
    constraints.SetU(j, kCIndex, k);
    constraints.SetU(j, kCDynA, ends.dynA);
    constraints.SetU(j, kCDynB, ends.dynB);
    for (u32 f = 0; f < 4; ++f) {
        impulses.SetF(j, f, 0.0f);
    }
}

}  // namespace

#endif

void CompileContactAndPenetrationTwoBodyMacro(ContactAndPenetrationTwoBodyConstraints constraints,
                                              ContactAndPenetrationImpulses impulses, MainMemoryContacts contacts,
                                              MainMemoryContactsCoefficients coefficients,
                                              MainMemoryBodyPositions positions, MainMemoryBodyVelocities velocities,
                                              MainMemoryBodyAccelerations accelerations, Schedulings schedulings,
                                              const float* timeSteps, const u32* bodyCounts, u32 count) {
    const float dt = timeSteps[0];
    u32 i = 0;
#if defined(__SSE2__)
    const CompileSources<RecordContacts> sources{{contacts, coefficients}, positions, velocities, accelerations, schedulings,
                                                 bodyCounts};
    for (; i + 4 <= Lanes(count); i += 4) {
        alignas(16) float in[kInFields * 4];
        alignas(16) float out[kOutFields * 4];
        Ends ends[4];
        FillLanes<4>(sources, in, {i, i + 1, i + 2, i + 3}, ends);
        CompileLanes<FourLanes>::Run(in, out, 4, dt);
        for (u32 lane = 0; lane < 4; ++lane) {
            StoreLane<4>(sources, constraints, impulses, in, out, lane, i + lane, ends[lane]);
        }
    }
#endif
    for (; i < Lanes(count); ++i) {
        const u32 k = schedulings.GetU(i, kSchedConstraint);
        const Ends e = Resolve(schedulings, i, bodyCounts);
        const MainMemoryContact& ct = contacts[k];
        const MainMemoryContactCoefficients& co = coefficients[k];
        // A side that does not move this step has no mass here, so its writes to the null body add 0.
        const float mA = e.dynA != 0 ? ct.mInverseMassA : 0.0f;
        const float mB = e.dynB != 0 ? ct.mInverseMassB : 0.0f;
        const Sym33 iA = e.dynA != 0 ? ct.mInverseInertiaA : Sym33{};
        const Sym33 iB = e.dynB != 0 ? ct.mInverseInertiaB : Sym33{};
        const Vector3 n = ct.mDirection;
        const Vector3 rA = ct.mPointOnA - positions[e.a].mPosition;
        const Vector3 rB = ct.mPointOnB - positions[e.b].mPosition;
        const Vector3 d = ct.mPointOnB - ct.mPointOnA;
        const float dn = Dot(d, n);

        M33 k3 = ContactMatrix(mA, mB, iA, iB, rA, rB);
        // Decouple normal and tangential response: n becomes an eigenvector, the tangential block stays.
        const Vector3 kn = Mul(k3, n);
        const Vector3 q = kn - n * Dot(n, kn);
        for (u32 r = 0; r < 3; ++r) {
            for (u32 s = 0; s < 3; ++s) {
                k3.m[r][s] -= q[r] * n[s] + n[r] * q[s];
            }
        }
        const Sym33 kInv = InverseSymmetric(k3);
        const Vector3 kInvN = kInv * n;
        const float mn = Dot(n, kInvN);

        const MainMemoryBodyVelocity& va = velocities[e.motionA];
        const MainMemoryBodyVelocity& vb = velocities[e.motionB];
        const MainMemoryBodyVelocity& aa = accelerations[e.motionA];
        const MainMemoryBodyVelocity& ab = accelerations[e.motionB];
        const Vector3 u = (vb.mLinear + Cross(vb.mAngular, rB)) - (va.mLinear + Cross(va.mAngular, rA));
        const Vector3 a = (ab.mLinear + Cross(ab.mAngular, rB)) - (aa.mLinear + Cross(aa.mAngular, rA));
        const Vector3 x = d + (u + a * dt) * dt;
        const float eu = co.mRestitution * Dot(u, n);
        const float bounce = eu > 0.0f ? std::min(dn, 0.0f) - dt * eu : 0.0f;
        const Vector3 target = Dot(x, n) >= 0.0f ? x - n * bounce : x;
        const float mus2 = co.mStaticFriction * co.mStaticFriction;

        constraints.SetF(i, kCMnDn, mn * dn);
        constraints.SetF(i, kCMuS2, mus2 / (1.0f + mus2));
        constraints.SetF(i, kCMuD, co.mDynamicFriction);
        constraints.SetF(i, kCMassA, mA);
        constraints.SetF(i, kCMassB, mB);
        constraints.SetV(i, kCTarget, target);
        constraints.SetV(i, kCKinvN, kInvN);
        constraints.SetV(i, kCNormal, n);
        constraints.SetV(i, kCRA, rA);
        constraints.SetV(i, kCRB, rB);
        PutSym(constraints, i, kCKinv, kInv);
        PutSym(constraints, i, kCIA, iA);
        PutSym(constraints, i, kCIB, iB);
        constraints.SetU(i, kCIndex, k);
        constraints.SetU(i, kCDynA, e.dynA);
        constraints.SetU(i, kCDynB, e.dynB);
        for (u32 f = 0; f < 4; ++f) {
            impulses.SetF(i, f, 0.0f);
        }
    }
}

namespace {

void GatherRow(ContactRow& row, ContactAndPenetrationTwoBodyConstraints c, ContactAndPenetrationImpulses impulses, u32 i) {
    const auto put = [&](float* out, u32 f, float w) {
        out[0] = c.GetF(i, f), out[1] = c.GetF(i, f + 1), out[2] = c.GetF(i, f + 2), out[3] = w;
    };
    put(row.mRA, kCRA, c.GetF(i, kCMassA));
    put(row.mRB, kCRB, c.GetF(i, kCMassB));
    put(row.mNormal, kCNormal, c.GetF(i, kCMnDn));
    put(row.mTarget, kCTarget, c.GetF(i, kCMuS2));
    put(row.mKinvN, kCKinvN, c.GetF(i, kCMuD));
    for (u32 f = 0; f < 6; ++f) {
        row.mKinv[f] = c.GetF(i, kCKinv + f);
        row.mIA[f] = c.GetF(i, kCIA + f);
        row.mIB[f] = c.GetF(i, kCIB + f);
    }
    row.mDynA = c.GetU(i, kCDynA);
    row.mDynB = c.GetU(i, kCDynB);
    row.mImpulse[0] = impulses.GetF(i, 1);
    row.mImpulse[1] = impulses.GetF(i, 2);
    row.mImpulse[2] = impulses.GetF(i, 3);
    row.mImpulse[3] = impulses.GetF(i, 0);
}

void ScatterRow(const ContactRow& row, ContactAndPenetrationImpulses impulses, u32 i) {
    impulses.SetF(i, 0, row.mImpulse[3]);
    impulses.SetV(i, 1, {row.mImpulse[0], row.mImpulse[1], row.mImpulse[2]});
}

#if defined(__SSE2__)

// Lanes x, y, z of a vector; w is whatever the row or record holds there and never reaches a result.
using V = __m128;

inline V Load3(const float* p) {
    // Two loads of the widths the stores use, so that a record stored by one contact forwards to the next.
    // The pair goes in as two floats: the records are only float-aligned, so a double load would be misaligned.
    return _mm_movelh_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p)), _mm_load_ss(p + 2));
}
inline void Store3(float* p, V v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
    _mm_store_ss(p + 2, _mm_movehl_ps(v, v));
}
template <int A, int B, int C, int D>
inline V Shuffle(V a, V b) {
    return _mm_shuffle_ps(a, b, _MM_SHUFFLE(D, C, B, A));
}
inline V Splat(float f) { return _mm_set1_ps(f); }
inline float Lane0(V v) { return _mm_cvtss_f32(v); }
inline float Lane1(V v) { return _mm_cvtss_f32(Shuffle<1, 1, 1, 1>(v, v)); }
inline float Lane2(V v) { return _mm_cvtss_f32(_mm_movehl_ps(v, v)); }
// (x x' + y y') + z z', as Dot sums.
inline float Dot3(V a, V b) {
    const V m = _mm_mul_ps(a, b);
    return (Lane0(m) + Lane1(m)) + Lane2(m);
}
inline V Cross3(V a, V b) {
    return _mm_sub_ps(_mm_mul_ps(Shuffle<1, 2, 0, 3>(a, a), Shuffle<2, 0, 1, 3>(b, b)),
                      _mm_mul_ps(Shuffle<2, 0, 1, 3>(a, a), Shuffle<1, 2, 0, 3>(b, b)));
}
// The symmetric matrix's columns (xx xy xz), (xy yy yz), (xz yz zz) from its six entries in two
// vectors at lanes p..p+5 of (lo, hi).
struct Columns {
    V c0, c1, c2;
};
// Six entries at lanes 0..5 of (lo, hi).
inline Columns ColumnsAt0(V lo, V hi) {
    const V t = Shuffle<2, 2, 0, 1>(lo, hi);  // xz xz yz zz
    return {lo, Shuffle<1, 3, 0, 0>(lo, hi), Shuffle<0, 2, 3, 3>(t, t)};
}
// Six entries at lanes 2..7 of (lo, hi).
inline Columns ColumnsAt2(V lo, V hi) {
    const V t = Shuffle<3, 3, 1, 2>(lo, hi);  // xy xy yy yz
    return {Shuffle<2, 3, 0, 0>(lo, hi), Shuffle<0, 2, 3, 3>(t, t), Shuffle<0, 2, 3, 3>(hi, hi)};
}
// (c0 x + c1 y) + c2 z, lane by lane as Sym33 * v sums.
inline V Times(const Columns& m, V v) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(m.c0, Shuffle<0, 0, 0, 0>(v, v)), _mm_mul_ps(m.c1, Shuffle<1, 1, 1, 1>(v, v))),
                      _mm_mul_ps(m.c2, Shuffle<2, 2, 2, 2>(v, v)));
}

// ApplyLinear over the body records: A's two vectors are stored before B's are read, as when both
// sides are one record.
template <typename Record>
inline void ApplyRow(Record& a, Record& b, V mA, V mB, const Columns& iA,
                     const Columns& iB, V rA, V rB, V p) {
    Store3(&a.mLinear.x, _mm_add_ps(Load3(&a.mLinear.x), _mm_mul_ps(p, mA)));
    Store3(&a.mAngular.x, _mm_add_ps(Load3(&a.mAngular.x), Times(iA, Cross3(rA, p))));
    Store3(&b.mLinear.x, _mm_sub_ps(Load3(&b.mLinear.x), _mm_mul_ps(p, mB)));
    Store3(&b.mAngular.x, _mm_sub_ps(Load3(&b.mAngular.x), Times(iB, Cross3(rB, p))));
}

// On the island's records or the passes' copy of them (either record stream).
template <typename Records>
inline void SolveRow(ContactRow& row, Records displacements, Records corrections, float w) {
    auto& dA = displacements[row.mDynA];
    auto& dB = displacements[row.mDynB];
    auto& cA = corrections[row.mDynA];
    auto& cB = corrections[row.mDynB];
    const V rA = _mm_load_ps(row.mRA);
    const V rB = _mm_load_ps(row.mRB);
    const V n = _mm_load_ps(row.mNormal);
    const V target = _mm_load_ps(row.mTarget);
    const V kInvN = _mm_load_ps(row.mKinvN);

    const V deltaA = _mm_add_ps(Load3(&dA.mLinear.x), Cross3(Load3(&dA.mAngular.x), rA));
    const V deltaB = _mm_add_ps(Load3(&dB.mLinear.x), Cross3(Load3(&dB.mAngular.x), rB));
    const V gammaA = _mm_add_ps(Load3(&cA.mLinear.x), Cross3(Load3(&cA.mAngular.x), rA));
    const V gammaB = _mm_add_ps(Load3(&cB.mLinear.x), Cross3(Load3(&cB.mAngular.x), rB));
    const V gamma = _mm_sub_ps(gammaB, gammaA);
    const V error = _mm_add_ps(_mm_add_ps(target, _mm_sub_ps(deltaB, deltaA)), gamma);

    const V impulse = _mm_load_ps(row.mImpulse);
    const float penOld = row.mImpulse[3];
    const V kInvLo = _mm_load_ps(row.mKinv);
    const V kInvHi = _mm_load_ps(row.mKinv + 4);
    V p = _mm_add_ps(impulse, _mm_mul_ps(Times(ColumnsAt0(kInvLo, kInvHi), error), Splat(w)));
    const float pen = std::max(0.0f, penOld + w * (row.mNormal[3] + Dot3(kInvN, gamma)));

    // Friction cone and the unilateral normal.
    const float pn = Dot3(p, n);
    const V pt = _mm_sub_ps(p, _mm_mul_ps(n, Splat(pn)));
    const float pt2 = Dot3(pt, pt);
    float scale = 1.0f;
    if (pt2 - row.mTarget[3] * Dot3(p, p) >= 0.0f) {
        scale = row.mKinvN[3] * pn * SafeInvSqrt(pt2);
    }
    p = pn >= 0.0f ? _mm_add_ps(_mm_mul_ps(n, Splat(pn)), _mm_mul_ps(pt, Splat(scale))) : _mm_setzero_ps();

    // A resting or separated contact often changes nothing in a pass: adding its zero to the bodies
    // would change nothing either, so the pass goes on to the next contact.
    const V change = _mm_sub_ps(p, impulse);
    const bool moved = (_mm_movemask_ps(_mm_cmpneq_ps(change, _mm_setzero_ps())) & 7) != 0;
    if (moved || pen != penOld) {
        const V mA = Splat(row.mRA[3]);
        const V mB = Splat(row.mRB[3]);
        const V iLo = _mm_load_ps(row.mIA);
        const V iMid = _mm_load_ps(row.mIA + 4);
        const V iHi = _mm_load_ps(row.mIB + 2);
        const Columns iA = ColumnsAt0(iLo, iMid);
        const Columns iB = ColumnsAt2(iMid, iHi);
        if (moved) {
            ApplyRow(dA, dB, mA, mB, iA, iB, rA, rB, change);
        }
        if (pen != penOld) {
            ApplyRow(cA, cB, mA, mB, iA, iB, rA, rB, _mm_mul_ps(n, Splat(pen - penOld)));
        }
    }
    _mm_store_ps(row.mImpulse, p);
    row.mImpulse[3] = pen;
}

#else

Vector3 Get3(const float* p) { return {p[0], p[1], p[2]}; }
void Set3(float* p, const Vector3& v) { p[0] = v.x, p[1] = v.y, p[2] = v.z; }

// On the island's records or the passes' copy of them (either record stream).
template <typename Records>
inline void SolveRow(ContactRow& row, Records displacements, Records corrections, float w) {
    auto& dA = displacements[row.mDynA];
    auto& dB = displacements[row.mDynB];
    auto& cA = corrections[row.mDynA];
    auto& cB = corrections[row.mDynB];
    const Vector3 rA = Get3(row.mRA);
    const Vector3 rB = Get3(row.mRB);
    const Vector3 n = Get3(row.mNormal);
    const float mA = row.mRA[3];
    const float mB = row.mRB[3];
    const Sym33 iA{row.mIA[0], row.mIA[1], row.mIA[2], row.mIA[3], row.mIA[4], row.mIA[5]};
    const Sym33 iB{row.mIB[0], row.mIB[1], row.mIB[2], row.mIB[3], row.mIB[4], row.mIB[5]};
    const Sym33 kInv{row.mKinv[0], row.mKinv[1], row.mKinv[2], row.mKinv[3], row.mKinv[4], row.mKinv[5]};

    const Vector3 deltaA = dA.mLinear + Cross(dA.mAngular, rA);
    const Vector3 deltaB = dB.mLinear + Cross(dB.mAngular, rB);
    const Vector3 gammaA = cA.mLinear + Cross(cA.mAngular, rA);
    const Vector3 gammaB = cB.mLinear + Cross(cB.mAngular, rB);
    const Vector3 error = Get3(row.mTarget) + (deltaB - deltaA) + (gammaB - gammaA);

    const Vector3 pOld = Get3(row.mImpulse);
    const float penOld = row.mImpulse[3];
    Vector3 p = pOld + (kInv * error) * w;
    const float pen = std::max(0.0f, penOld + w * (row.mNormal[3] + Dot(Get3(row.mKinvN), gammaB - gammaA)));

    // Friction cone and the unilateral normal.
    const float pn = Dot(p, n);
    const Vector3 pt = p - n * pn;
    const float pt2 = Dot(pt, pt);
    float scale = 1.0f;
    if (pt2 - row.mTarget[3] * Dot(p, p) >= 0.0f) {
        scale = row.mKinvN[3] * pn * SafeInvSqrt(pt2);
    }
    p = pn >= 0.0f ? n * pn + pt * scale : Vector3{};

    // A resting or separated contact often changes nothing in a pass: adding its zero to the bodies
    // would change nothing either, so the pass goes on to the next contact.
    const Vector3 change = p - pOld;
    if (change.x != 0.0f || change.y != 0.0f || change.z != 0.0f) {
        ApplyLinear(dA, dB, mA, mB, iA, iB, rA, rB, change);
    }
    if (pen != penOld) {
        ApplyLinear(cA, cB, mA, mB, iA, iB, rA, rB, n * (pen - penOld));
    }
    Set3(row.mImpulse, p);
    row.mImpulse[3] = pen;
}

#endif

}  // namespace

namespace {

// OrderContactRows over entries whose dynamic indices `ends(i, a, b)` gives.
template <typename EndsOf>
bool OrderEntries(u32* order, u32* levels, u32* table, u32 tableSize, u32 dynamicCount, u32 count, u32* wavesOut,
                  EndsOf ends) {
    const u32 n = Lanes(count);
    for (u32 i = 0; i < n; ++i) {
        order[i] = i;
    }
    if (dynamicCount + 1 > tableSize) {
        return false;
    }
    // An entry's wave is one after the latest wave of an entry before it on either of its dynamic
    // bodies; the null body (0) orders nothing, as it stays zero.
    std::fill_n(table, dynamicCount + 1, 0u);
    u32 waves = 0;
    for (u32 i = 0; i < n; ++i) {
        u32 a, b;
        ends(i, a, b);
        if (a > dynamicCount || b > dynamicCount) {
            return false;
        }
        const u32 level = std::max(a != 0 ? table[a] : 0u, b != 0 ? table[b] : 0u) + 1;
        table[a] = level;
        table[b] = level;
        levels[i] = level;
        waves = std::max(waves, level);
    }
    if (waves + 1 > tableSize) {
        return false;
    }
    // Counting sort by wave, schedule order within a wave.
    std::fill_n(table, waves + 1, 0u);
    for (u32 i = 0; i < n; ++i) {
        ++table[levels[i]];
    }
    u32 start = 0;
    for (u32 w = 0; w <= waves; ++w) {
        const u32 c = table[w];
        table[w] = start;
        start += c;
    }
    for (u32 i = 0; i < n; ++i) {
        order[table[levels[i]]++] = i;
    }
    if (wavesOut != nullptr) {
        *wavesOut = waves;
    }
    return true;
}

}  // namespace

bool OrderContactRows(u32* order, u32* levels, u32* table, u32 tableSize, ContactAndPenetrationTwoBodyConstraints constraints,
                      u32 dynamicCount, u32 count, u32* wavesOut) {
    return OrderEntries(order, levels, table, tableSize, dynamicCount, count, wavesOut, [&](u32 i, u32& a, u32& b) {
        a = constraints.GetU(i, kCDynA);
        b = constraints.GetU(i, kCDynB);
    });
}

namespace {

void BlockToRow(const ContactBlockAt& block, u32 lane, ContactRow& row) {
    const auto get = [&](u32 f, float* v, u32 count) {
        for (u32 k = 0; k < count; ++k) {
            v[k] = block.Field(f + k)[lane];
        }
    };
    get(kBRA, row.mRA, 4);
    get(kBRB, row.mRB, 4);
    get(kBNormal, row.mNormal, 4);
    get(kBTarget, row.mTarget, 4);
    get(kBKinvN, row.mKinvN, 4);
    get(kBKinv, row.mKinv, 6);
    get(kBIA, row.mIA, 6);
    get(kBIB, row.mIB, 6);
    get(kBImpulse, row.mImpulse, 4);
    row.mDynA = block.OffsetA()[lane] / kBodyRecordBytes;
    row.mDynB = block.OffsetB()[lane] / kBodyRecordBytes;
}

}  // namespace

namespace {

// Where each block field comes from in the compiled stream.
constexpr u32 kBlockFromStream[][2] = {
    {kBRA, kCRA},         {kBRA + 1, kCRA + 1},       {kBRA + 2, kCRA + 2},       {kBMassA, kCMassA},
    {kBRB, kCRB},         {kBRB + 1, kCRB + 1},       {kBRB + 2, kCRB + 2},       {kBMassB, kCMassB},
    {kBNormal, kCNormal}, {kBNormal + 1, kCNormal + 1}, {kBNormal + 2, kCNormal + 2}, {kBMnDn, kCMnDn},
    {kBTarget, kCTarget}, {kBTarget + 1, kCTarget + 1}, {kBTarget + 2, kCTarget + 2}, {kBMuS2, kCMuS2},
    {kBKinvN, kCKinvN},   {kBKinvN + 1, kCKinvN + 1},   {kBKinvN + 2, kCKinvN + 2},   {kBMuD, kCMuD},
    {kBKinv, kCKinv},     {kBKinv + 1, kCKinv + 1},   {kBKinv + 2, kCKinv + 2},   {kBKinv + 3, kCKinv + 3},
    {kBKinv + 4, kCKinv + 4}, {kBKinv + 5, kCKinv + 5}, {kBIA, kCIA},           {kBIA + 1, kCIA + 1},
    {kBIA + 2, kCIA + 2}, {kBIA + 3, kCIA + 3},       {kBIA + 4, kCIA + 4},       {kBIA + 5, kCIA + 5},
    {kBIB, kCIB},         {kBIB + 1, kCIB + 1},       {kBIB + 2, kCIB + 2},       {kBIB + 3, kCIB + 3},
    {kBIB + 4, kCIB + 4}, {kBIB + 5, kCIB + 5},
};
static_assert(std::size(kBlockFromStream) == kBImpulse);

}  // namespace

u32 GatherContactBlocks(ContactRowBlock* blocks, u32 capacity, ContactAndPenetrationTwoBodyConstraints constraints,
                        ContactAndPenetrationImpulses impulses, const u32* order, u32* waveEnds, u32 waves) {
    u32 needed = 0;
    for (u32 w = 1; w <= waves; ++w) {
        needed += ContactBlockUnits(waveEnds[w] - waveEnds[w - 1]);
    }
    if (needed > capacity) {
        return 0;
    }
    u32 u = 0;
    u32 waveStart = 0;
    for (u32 w = 1; w <= waves; ++w) {
        const u32 waveEnd = waveEnds[w];
        for (u32 j = waveStart; j < waveEnd; j += kBlockLanes) {
            const u32 lanes = std::min(kBlockLanes, waveEnd - j);
            const ContactBlockAt block(blocks, u, lanes > 4 ? kBlockLanes : 4);
            u += lanes > 4 ? 2 : 1;
            if (lanes < block.lanes) {
                std::memset(block.at, 0, block.lanes == kBlockLanes ? sizeof(ContactRowBlock) : kBlockUnitBytes);
            } else {
                std::memset(block.Spare(), 0, 4 * block.lanes);
            }
            for (u32 lane = 0; lane < block.lanes; ++lane) {
                if (lane >= lanes) {
                    block.Entry()[lane] = ~0u;
                    continue;
                }
                const u32 e = order[j + lane];
                for (const auto& [to, from] : kBlockFromStream) {
                    block.Field(to)[lane] = constraints.GetF(e, from);
                }
                block.Field(kBImpulse)[lane] = impulses.GetF(e, 1);
                block.Field(kBImpulse + 1)[lane] = impulses.GetF(e, 2);
                block.Field(kBImpulse + 2)[lane] = impulses.GetF(e, 3);
                block.Field(kBPen)[lane] = impulses.GetF(e, 0);
                block.OffsetA()[lane] = constraints.GetU(e, kCDynA) * kBodyRecordBytes;
                block.OffsetB()[lane] = constraints.GetU(e, kCDynB) * kBodyRecordBytes;
                block.Entry()[lane] = e;
            }
        }
        waveStart = waveEnd;
        waveEnds[w] = u;
    }
    return u;
}

void ScatterContactBlocks(const ContactRowBlock* blocks, const u32* waveBlockEnds, u32 waves,
                          ContactAndPenetrationImpulses impulses) {
    ForEachContactBlock(const_cast<ContactRowBlock*>(blocks), waveBlockEnds, waves, [&](const ContactBlockAt& block) {
        for (u32 lane = 0; lane < block.lanes; ++lane) {
            const u32 e = block.Entry()[lane];
            if (e != ~0u) {
                impulses.SetF(e, 0, block.Field(kBPen)[lane]);
                impulses.SetF(e, 1, block.Field(kBImpulse)[lane]);
                impulses.SetF(e, 2, block.Field(kBImpulse + 1)[lane]);
                impulses.SetF(e, 3, block.Field(kBImpulse + 2)[lane]);
            }
        }
    });
}

#if defined(__SSE2__)

namespace {

template <typename Contacts>
u32 CompileBlocks(ContactRowBlock* blocks, u32 capacity, u32* order, u32* table, u32 tableSize, u32* wavesOut,
                  u32* entryLanes, const CompileSources<Contacts>& sources, const float* timeSteps, u32 count,
                  bool orderKept) {
    const Schedulings schedulings = sources.schedulings;
    const u32* const bodyCounts = sources.bodyCounts;
    const u32 n = Lanes(count);
    // The waves' entry ends (wave 0's is always 0) are kept where the levels were, n words for at most
    // n waves, since the table becomes the blocks' ends.
    u32* const entryEnds = order + n;
    u32 waves = 0;
    const bool kept = orderKept && n != 0 && *wavesOut + 1 <= tableSize;
    if (kept) {
        waves = *wavesOut;
        table[0] = 0;
        std::copy_n(entryEnds, waves, table + 1);
    } else {
        if (n == 0 || !OrderEntries(order, order + n, table, tableSize, bodyCounts[3], count, &waves, [&](u32 i, u32& a, u32& b) {
                const Ends e = Resolve(schedulings, i, bodyCounts);
                a = e.dynA;
                b = e.dynB;
            })) {
            return 0;
        }
        std::copy_n(table + 1, waves, entryEnds);
    }
    u32 needed = 0;
    for (u32 w = 1; w <= waves; ++w) {
        needed += ContactBlockUnits(table[w] - table[w - 1]);
    }
    if (needed > capacity) {
        return 0;
    }
    const float dt = timeSteps[0];
    // A block's two halves compile at once in one eight-lane vector where the processor has them.
#if defined(QUORVANE_WIDE_SOLVE)
    const WideForm form = WideFormAllowed();
    const bool wide = form.compile != nullptr;
#else
    const bool wide = false;
#endif
    alignas(32) float in[kInFields * 8];
    alignas(32) float out[kOutFields * 8];
    // Half `half` (lanes 4 half ..) of the block at unit u (of blockLanes lanes) from `lanes` entries
    // from order[first], compiled at `column` of the lanes' arrays (stride 4 or 8, a constant of each
    // use). Over a kept order the block's bodies and entries are already in place: only its numbers change.
    const auto finishAs = [&](u32 u, auto blockLanesOf, u32 half, u32 first, u32 lanes, u32 column, auto lanesOf,
                              const Ends (&ends)[4]) {
        constexpr u32 stride = decltype(lanesOf)::value;
        constexpr u32 blockLanes = decltype(blockLanesOf)::value;
        const ContactBlockAt block(blocks, u, blockLanes);
        const float* fin = in + column;
        const float* fout = out + column;
        const u32 base = 4 * half;
        // Each block field from the compile's inputs and outputs; a lane of no entry is all zero, whatever
        // its arithmetic on a copy of the first gave.
        alignas(16) static constexpr u32 kUsed[5][4] = {
            {0, 0, 0, 0}, {~0u, 0, 0, 0}, {~0u, ~0u, 0, 0}, {~0u, ~0u, ~0u, 0}, {~0u, ~0u, ~0u, ~0u}};
        const __m128 usedLanes = _mm_load_ps(reinterpret_cast<const float*>(kUsed[lanes]));
        const auto take = [&](u32 to, const float* from, u32 field, u32 width) {
            for (u32 c = 0; c < width; ++c) {
                _mm_store_ps(block.Field(to + c) + base, _mm_and_ps(usedLanes, _mm_load_ps(from + (field + c) * stride)));
            }
        };
        take(kBRA, fin, kInRA, 3);
        take(kBMassA, fin, kInMassA, 1);
        take(kBRB, fin, kInRB, 3);
        take(kBMassB, fin, kInMassB, 1);
        take(kBNormal, fin, kInN, 3);
        take(kBMnDn, fout, kOutMnDn, 1);
        take(kBTarget, fout, kOutTarget, 3);
        take(kBMuS2, fout, kOutMuS2, 1);
        take(kBKinvN, fout, kOutKinvN, 3);
        take(kBMuD, fin, kInMuD, 1);
        take(kBKinv, fout, kOutKinv, 6);
        take(kBIA, fin, kInIA, 6);
        take(kBIB, fin, kInIB, 6);
        static_assert(kBPen == kBImpulse + 3);
        for (u32 f = kBImpulse; f <= kBPen; ++f) {
            _mm_store_ps(block.Field(f) + base, _mm_setzero_ps());
        }
        _mm_store_ps(reinterpret_cast<float*>(block.Spare() + base), _mm_setzero_ps());
        if (kept) {
            return;
        }
        for (u32 lane = 0; lane < 4; ++lane) {
            const bool used = lane < lanes;
            block.OffsetA()[base + lane] = used ? ends[lane].dynA * kBodyRecordBytes : 0u;
            block.OffsetB()[base + lane] = used ? ends[lane].dynB * kBodyRecordBytes : 0u;
            block.Entry()[base + lane] = used ? order[first + lane] : ~0u;
            if (used) {
                entryLanes[order[first + lane]] = EntryLane(u, base + lane, blockLanes);
            }
        }
    };
    // The block's lane count a constant of each form, so that its fields' places are.
    const auto finish = [&](u32 u, u32 blockLanes, u32 half, u32 first, u32 lanes, u32 column, auto lanesOf,
                            const Ends (&ends)[4]) {
        if (blockLanes == kBlockLanes) {
            finishAs(u, std::integral_constant<u32, kBlockLanes>{}, half, first, lanes, column, lanesOf, ends);
        } else {
            finishAs(u, std::integral_constant<u32, 4>{}, half, first, lanes, column, lanesOf, ends);
        }
    };
    const auto fill = [&](u32 first, u32 lanes, u32 column, auto lanesOf, Ends (&ends)[4]) {
        // A lane of no entry compiles a copy of the first; its results are not kept.
        u32 entries[4];
        for (u32 lane = 0; lane < 4; ++lane) {
            entries[lane] = order[first + (lane < lanes ? lane : 0)];
        }
        FillLanes<decltype(lanesOf)::value>(sources, in + column, entries, ends);
    };
    constexpr std::integral_constant<u32, 4> four;
    // Every half with entries is a job of up to four lanes. Blocks compile independently of one
    // another (they write no body), so jobs go two at a time through the eight-lane compile where
    // the processor has it, whichever blocks they fill: a wave's one-half block pairs with the next.
    struct Job {
        u32 u, blockLanes, half, first, lanes;
        Ends ends[4];
    };
    Job pending{};
    bool hasPending = false;
    const auto job = [&](u32 u, u32 blockLanes, u32 half, u32 first, u32 lanes) {
#if defined(QUORVANE_WIDE_SOLVE)
        if (wide) {
            constexpr std::integral_constant<u32, 8> eight;
            if (!hasPending) {
                pending.u = u, pending.blockLanes = blockLanes, pending.half = half, pending.first = first,
                pending.lanes = lanes;
                fill(first, lanes, 0, eight, pending.ends);
                hasPending = true;
                return;
            }
            Ends ends[4];
            fill(first, lanes, 4, eight, ends);
            form.compile(in, out, dt);
            finish(pending.u, pending.blockLanes, pending.half, pending.first, pending.lanes, 0, eight, pending.ends);
            finish(u, blockLanes, half, first, lanes, 4, eight, ends);
            hasPending = false;
            return;
        }
#endif
        Ends ends[4];
        fill(first, lanes, 0, four, ends);
        CompileLanes<FourLanes>::Run(in, out, 4, dt);
        finish(u, blockLanes, half, first, lanes, 0, four, ends);
    };
    u32 u = 0;
    u32 waveStart = 0;
    for (u32 w = 1; w <= waves; ++w) {
        const u32 waveEnd = table[w];
        for (u32 j = waveStart; j < waveEnd; j += kBlockLanes) {
            const u32 lanes = std::min(kBlockLanes, waveEnd - j);
            const u32 low = std::min(4u, lanes);
            const u32 high = lanes - low;
            // A block of four or fewer entries is stored as its four lanes alone.
            if (high == 0) {
                job(u, 4, 0, j, low);
                u += 1;
                continue;
            }
            job(u, kBlockLanes, 0, j, low);
            job(u, kBlockLanes, 1, j + 4, high);
            u += 2;
        }
        waveStart = waveEnd;
        table[w] = u;
    }
#if defined(QUORVANE_WIDE_SOLVE)
    if (hasPending) {
        // The last job alone: the other four lanes compile a copy of it and are not kept.
        constexpr std::integral_constant<u32, 8> eight;
        Ends ends[4];
        fill(pending.first, pending.lanes, 4, eight, ends);
        form.compile(in, out, dt);
        finish(pending.u, pending.blockLanes, pending.half, pending.first, pending.lanes, 0, eight, pending.ends);
    }
#endif
    *wavesOut = waves;
    return u;
}

}  // namespace

#endif

u32 CompileContactBlocks(ContactRowBlock* blocks, u32 capacity, u32* order, u32* table, u32 tableSize, u32* wavesOut,
                         u32* entryLanes, MainMemoryContacts contacts, MainMemoryContactsCoefficients coefficients,
                         MainMemoryBodyPositions positions, MainMemoryBodyVelocities velocities,
                         MainMemoryBodyAccelerations accelerations, Schedulings schedulings, const float* timeSteps,
                         const u32* bodyCounts, u32 count, bool orderKept) {
#if defined(__SSE2__)
    const CompileSources<RecordContacts> sources{{contacts, coefficients}, positions, velocities, accelerations, schedulings,
                                                 bodyCounts};
    return CompileBlocks(blocks, capacity, order, table, tableSize, wavesOut, entryLanes, sources, timeSteps, count,
                         orderKept);
#else
    (void)blocks, (void)capacity, (void)order, (void)table, (void)tableSize, (void)wavesOut, (void)entryLanes;
    (void)contacts, (void)coefficients, (void)positions, (void)velocities, (void)accelerations, (void)schedulings;
    (void)timeSteps, (void)bodyCounts, (void)count, (void)orderKept;
    return 0;
#endif
}

u32 CompileContactBlocks(ContactRowBlock* blocks, u32 capacity, u32* order, u32* table, u32 tableSize, u32* wavesOut,
                         u32* entryLanes, ContactsInPlace contacts, MainMemoryBodyPositions positions,
                         MainMemoryBodyVelocities velocities, MainMemoryBodyAccelerations accelerations,
                         Schedulings schedulings, const float* timeSteps, const u32* bodyCounts, u32 count,
                         bool orderKept) {
#if defined(__SSE2__)
    const CompileSources<ContactsInPlace> sources{contacts, positions, velocities, accelerations, schedulings, bodyCounts};
    return CompileBlocks(blocks, capacity, order, table, tableSize, wavesOut, entryLanes, sources, timeSteps, count,
                         orderKept);
#else
    (void)blocks, (void)capacity, (void)order, (void)table, (void)tableSize, (void)wavesOut, (void)entryLanes;
    (void)contacts, (void)positions, (void)velocities, (void)accelerations, (void)schedulings;
    (void)timeSteps, (void)bodyCounts, (void)count, (void)orderKept;
    return 0;
#endif
}

void GatherContactRows(ContactRow* rows, ContactAndPenetrationTwoBodyConstraints constraints,
                       ContactAndPenetrationImpulses impulses, u32 count, const u32* order) {
    for (u32 i = 0; i < Lanes(count); ++i) {
        GatherRow(rows[i], constraints, impulses, order != nullptr ? order[i] : i);
    }
}

void SolveContactRows(ContactRow* rows, MainMemoryBodyDisplacements displacements, MainMemoryBodyCorrections corrections,
                      const float* relaxations, u32 count) {
    const float w = relaxations[0];
    for (u32 i = 0; i < Lanes(count); ++i) {
        SolveRow(rows[i], displacements, corrections, w);
    }
}

namespace {

// Lane by lane through the one-row solve: for a block with an entry whose two sides are one body.
void SolveBlockByLanes(const ContactBlockAt& block, u32 half, BlockBodyMotions displacements, BlockBodyMotions corrections,
                       float w) {
    for (u32 lane = 4 * half; lane < 4 * half + 4; ++lane) {
        ContactRow row;
        BlockToRow(block, lane, row);
        SolveRow(row, displacements, corrections, w);
        for (u32 k = 0; k < 4; ++k) {
            block.Field(kBImpulse + k)[lane] = row.mImpulse[k];
        }
    }
}

#if defined(__SSE2__)

// N halves of blocks of one wave at once: every operation is N independent 4-lane operations side by
// side, so that the halves' chains of work overlap instead of waiting on one another.
template <u32 N>
struct W {
    V v[N];
};
template <u32 N, typename F>
[[gnu::always_inline]] inline W<N> Map(F f) {
    W<N> r;
    for (u32 k = 0; k < N; ++k) {
        r.v[k] = f(k);
    }
    return r;
}
template <u32 N>
[[gnu::always_inline]] inline W<N> operator+(const W<N>& a, const W<N>& b) {
    return Map<N>([&](u32 k) { return _mm_add_ps(a.v[k], b.v[k]); });
}
template <u32 N>
[[gnu::always_inline]] inline W<N> operator-(const W<N>& a, const W<N>& b) {
    return Map<N>([&](u32 k) { return _mm_sub_ps(a.v[k], b.v[k]); });
}
template <u32 N>
[[gnu::always_inline]] inline W<N> operator*(const W<N>& a, const W<N>& b) {
    return Map<N>([&](u32 k) { return _mm_mul_ps(a.v[k], b.v[k]); });
}
template <u32 N>
[[gnu::always_inline]] inline W<N> All(V x) {
    return Map<N>([&](u32) { return x; });
}
template <u32 N>
[[gnu::always_inline]] inline W<N> Select(const W<N>& mask, const W<N>& yes, const W<N>& no) {
    return Map<N>([&](u32 k) { return _mm_or_ps(_mm_and_ps(mask.v[k], yes.v[k]), _mm_andnot_ps(mask.v[k], no.v[k])); });
}
template <u32 N>
[[gnu::always_inline]] inline bool Any(const W<N>& mask) {
    int bits = 0;
    for (u32 k = 0; k < N; ++k) {
        bits |= _mm_movemask_ps(mask.v[k]);
    }
    return bits != 0;
}

template <u32 N>
struct V3 {
    W<N> x, y, z;
};
template <u32 N>
[[gnu::always_inline]] inline V3<N> operator+(const V3<N>& a, const V3<N>& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
template <u32 N>
[[gnu::always_inline]] inline V3<N> operator-(const V3<N>& a, const V3<N>& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
template <u32 N>
[[gnu::always_inline]] inline V3<N> operator*(const V3<N>& a, const W<N>& s) { return {a.x * s, a.y * s, a.z * s}; }
template <u32 N>
[[gnu::always_inline]] inline W<N> DotL(const V3<N>& a, const V3<N>& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
template <u32 N>
[[gnu::always_inline]] inline V3<N> CrossL(const V3<N>& a, const V3<N>& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
template <u32 N>
[[gnu::always_inline]] inline V3<N> Select(const W<N>& mask, const V3<N>& yes, const V3<N>& no) {
    return {Select(mask, yes.x, no.x), Select(mask, yes.y, no.y), Select(mask, yes.z, no.z)};
}

// Four lanes of a block: lanes base .. base + 3.
struct Half {
    ContactBlockAt block;
    u32 base;
    [[gnu::always_inline]] float* Field(u32 f) const { return block.Field(f) + base; }
    [[gnu::always_inline]] const u32* OffsetA() const { return block.OffsetA() + base; }
    [[gnu::always_inline]] const u32* OffsetB() const { return block.OffsetB() + base; }
};

template <u32 N>
struct Group {
    Half b[N];
    [[gnu::always_inline]] W<N> F(u32 f) const {
        return Map<N>([&](u32 k) { return _mm_load_ps(b[k].Field(f)); });
    }
    [[gnu::always_inline]] V3<N> F3(u32 f) const { return {F(f), F(f + 1), F(f + 2)}; }
    [[gnu::always_inline]] void Put(u32 f, const W<N>& x) const {
        for (u32 k = 0; k < N; ++k) {
            _mm_store_ps(b[k].Field(f), x.v[k]);
        }
    }
    // Sym33 * v with the six entries at fields f..f+5.
    [[gnu::always_inline]] V3<N> SymTimes(u32 f, const V3<N>& v) const {
        const W<N> xx = F(f), xy = F(f + 1), xz = F(f + 2), yy = F(f + 3), yz = F(f + 4), zz = F(f + 5);
        return {(xx * v.x + xy * v.y) + xz * v.z, (xy * v.x + yy * v.y) + yz * v.z, (xz * v.x + yz * v.y) + zz * v.z};
    }
};

// The lanes' body records (angular, then linear), one record each.
template <u32 N>
struct Bodies {
    float* at[N][4];
    V3<N> angular, linear;
};
// Each record's two halves a vector each, loaded where Store writes them, so that a record stored by
// one wave forwards to the next wave's loads.
template <u32 N>
[[gnu::always_inline]] inline void Load(Bodies<N>& b, BlockBodyMotion* records, const Group<N>& g, bool sideA) {
    for (u32 k = 0; k < N; ++k) {
        const u32* offset = sideA ? g.b[k].OffsetA() : g.b[k].OffsetB();
        V angular[4], linear[4];
        for (u32 l = 0; l < 4; ++l) {
            b.at[k][l] = reinterpret_cast<float*>(reinterpret_cast<u8*>(records) + offset[l]);
            angular[l] = _mm_load_ps(b.at[k][l]);
            linear[l] = _mm_load_ps(b.at[k][l] + 4);
        }
        _MM_TRANSPOSE4_PS(angular[0], angular[1], angular[2], angular[3]);
        _MM_TRANSPOSE4_PS(linear[0], linear[1], linear[2], linear[3]);
        b.angular.x.v[k] = angular[0];
        b.angular.y.v[k] = angular[1];
        b.angular.z.v[k] = angular[2];
        b.linear.x.v[k] = linear[0];
        b.linear.y.v[k] = linear[1];
        b.linear.z.v[k] = linear[2];
    }
}
template <u32 N>
[[gnu::always_inline]] inline void Store(const Bodies<N>& b) {
    for (u32 k = 0; k < N; ++k) {
        V a0 = b.angular.x.v[k], a1 = b.angular.y.v[k], a2 = b.angular.z.v[k], a3 = _mm_setzero_ps();
        V l0 = b.linear.x.v[k], l1 = b.linear.y.v[k], l2 = b.linear.z.v[k], l3 = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
        _MM_TRANSPOSE4_PS(l0, l1, l2, l3);
        // Lanes in order, each record whole before the next: a record shared by lanes (only the null
        // body, all zero) ends as the last lane leaves it.
        const V angular[4] = {a0, a1, a2, a3}, linear[4] = {l0, l1, l2, l3};
        for (u32 l = 0; l < 4; ++l) {
            _mm_store_ps(b.at[k][l], angular[l]);
            _mm_store_ps(b.at[k][l] + 4, linear[l]);
        }
    }
}

// ApplyRow lane by lane. A lane whose impulse did not change adds a zero of either sign, which leaves
// every record as it was: no record ever holds -0 (they start at +0, and a sum is -0 only when both
// terms are), so x + (+-0) is x.
template <u32 N>
[[gnu::always_inline]] inline void ApplyLanes(Bodies<N>& a, Bodies<N>& b, const Group<N>& g, const V3<N>& rA, const V3<N>& rB,
                                              const V3<N>& p) {
    a.linear = a.linear + p * g.F(kBMassA);
    a.angular = a.angular + g.SymTimes(kBIA, CrossL(rA, p));
    b.linear = b.linear - p * g.F(kBMassB);
    b.angular = b.angular - g.SymTimes(kBIB, CrossL(rB, p));
}

// SolveRow in every lane of N halves of one wave (no lane's two sides one body).
template <u32 N>
[[gnu::always_inline]] inline void SolveBlocks(const Group<N>& g, BlockBodyMotions displacements, BlockBodyMotions corrections,
                                               float w) {
    Bodies<N> dA, dB, cA, cB;
    Load(dA, displacements.mCurrent, g, true);
    Load(dB, displacements.mCurrent, g, false);
    Load(cA, corrections.mCurrent, g, true);
    Load(cB, corrections.mCurrent, g, false);
    const V3<N> rA = g.F3(kBRA);
    const V3<N> rB = g.F3(kBRB);
    const V3<N> n = g.F3(kBNormal);
    const W<N> zero = All<N>(_mm_setzero_ps());
    const W<N> one = All<N>(Splat(1.0f));
    const W<N> ww = All<N>(Splat(w));

    const V3<N> deltaA = dA.linear + CrossL(dA.angular, rA);
    const V3<N> deltaB = dB.linear + CrossL(dB.angular, rB);
    const V3<N> gammaA = cA.linear + CrossL(cA.angular, rA);
    const V3<N> gammaB = cB.linear + CrossL(cB.angular, rB);
    const V3<N> gamma = gammaB - gammaA;
    const V3<N> error = (g.F3(kBTarget) + (deltaB - deltaA)) + gamma;

    const V3<N> impulse = g.F3(kBImpulse);
    const W<N> penOld = g.F(kBPen);
    V3<N> p = impulse + g.SymTimes(kBKinv, error) * ww;
    const W<N> sum = penOld + ww * (g.F(kBMnDn) + DotL(g.F3(kBKinvN), gamma));
    const W<N> pen = Map<N>([&](u32 k) { return _mm_max_ps(sum.v[k], zero.v[k]); });

    // Friction cone and the unilateral normal.
    const W<N> pn = DotL(p, n);
    const V3<N> npn = n * pn;
    const V3<N> pt = p - npn;
    const W<N> pt2 = DotL(pt, pt);
    const W<N> slack = pt2 - g.F(kBMuS2) * DotL(p, p);
    const W<N> cone = Map<N>([&](u32 k) { return _mm_cmpge_ps(slack.v[k], zero.v[k]); });
    const W<N> invSqrt = Map<N>([&](u32 k) {
        return _mm_and_ps(_mm_cmpge_ps(pt2.v[k], Splat(FLT_MIN)), _mm_div_ps(one.v[k], _mm_sqrt_ps(pt2.v[k])));
    });
    const W<N> scale = Select(cone, (g.F(kBMuD) * pn) * invSqrt, one);
    const W<N> up = Map<N>([&](u32 k) { return _mm_cmpge_ps(pn.v[k], zero.v[k]); });
    p = Select(up, npn + pt * scale, V3<N>{zero, zero, zero});

    // Lanes whose impulses change nothing leave their bodies as they are.
    const V3<N> change = p - impulse;
    const W<N> moved = Map<N>([&](u32 k) {
        return _mm_or_ps(_mm_or_ps(_mm_cmpneq_ps(change.x.v[k], zero.v[k]), _mm_cmpneq_ps(change.y.v[k], zero.v[k])),
                         _mm_cmpneq_ps(change.z.v[k], zero.v[k]));
    });
    const W<N> pushed = Map<N>([&](u32 k) { return _mm_cmpneq_ps(pen.v[k], penOld.v[k]); });
    if (Any(moved)) {
        ApplyLanes(dA, dB, g, rA, rB, change);
        Store(dA);
        Store(dB);
    }
    if (Any(pushed)) {
        ApplyLanes(cA, cB, g, rA, rB, n * (pen - penOld));
        Store(cA);
        Store(cB);
    }
    g.Put(kBImpulse, p.x);
    g.Put(kBImpulse + 1, p.y);
    g.Put(kBImpulse + 2, p.z);
    g.Put(kBPen, pen);
}

#endif

bool SelfContact(const ContactBlockAt& block, u32 half) {
    for (u32 lane = 4 * half; lane < 4 * half + 4; ++lane) {
        if (block.OffsetA()[lane] == block.OffsetB()[lane] && block.OffsetA()[lane] != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool AllowWideContactSolve(bool allow) { return gWideContactSolve.exchange(allow); }
bool AllowWideContactRegisters(bool allow) { return gWideContactRegisters.exchange(allow); }

namespace {

// A block four lanes at a time: whole where no entry is of a body with itself, else half by half (the
// lanes of one wave share no body, so any grouping of them gives the same bits).
void SolveBlockFourLanes(const ContactBlockAt& block, BlockBodyMotion* displacements, BlockBodyMotion* corrections, float w) {
    const bool second = block.lanes == kBlockLanes && block.Entry()[4] != ~0u;
#if defined(__SSE2__)
    const bool self0 = SelfContact(block, 0);
    const bool self1 = second && SelfContact(block, 1);
    if (second && !self0 && !self1) {
        SolveBlocks<2>(Group<2>{{{block, 0}, {block, 4}}}, {displacements}, {corrections}, w);
        return;
    }
    for (u32 half = 0; half < (second ? 2u : 1u); ++half) {
        if (half == 0 ? self0 : self1) {
            SolveBlockByLanes(block, half, {displacements}, {corrections}, w);
        } else {
            SolveBlocks<1>(Group<1>{{{block, 4 * half}}}, {displacements}, {corrections}, w);
        }
    }
#else
    SolveBlockByLanes(block, 0, {displacements}, {corrections}, w);
    if (second) {
        SolveBlockByLanes(block, 1, {displacements}, {corrections}, w);
    }
#endif
}

}  // namespace

void SolveContactBlocks(ContactRowBlock* blocks, const u32* waveBlockEnds, u32 waves, BlockBodyMotions displacements,
                        BlockBodyMotions corrections, const float* relaxations) {
    const float w = relaxations[0];
#if defined(QUORVANE_WIDE_SOLVE)
    if (const WideForm form = WideFormAllowed(); form.solve != nullptr) {
        form.solve(blocks, waveBlockEnds, waves, displacements.mCurrent, corrections.mCurrent, w, SolveBlockFourLanes);
        return;
    }
#endif
    ForEachContactBlock(blocks, waveBlockEnds, waves, [&](const ContactBlockAt& block) {
        SolveBlockFourLanes(block, displacements.mCurrent, corrections.mCurrent, w);
    });
}

void ToBlockBodies(BlockBodyMotions to, RecordStream<MainMemoryBodyVelocity> from, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        to[i] = {from[i].mAngular, 0.0f, from[i].mLinear, 0.0f};
    }
}

void FromBlockBodies(RecordStream<MainMemoryBodyVelocity> to, BlockBodyMotions from, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        to[i] = {from[i].mAngular, from[i].mLinear};
    }
}

void ScatterContactImpulses(const ContactRow* rows, ContactAndPenetrationImpulses impulses, u32 count,
                            const u32* order) {
    for (u32 i = 0; i < Lanes(count); ++i) {
        ScatterRow(rows[i], impulses, order != nullptr ? order[i] : i);
    }
}

void SolveContactAndPenetrationTwoBodyMacro(ContactAndPenetrationTwoBodyConstraints c,
                                            ContactAndPenetrationImpulses impulses,
                                            MainMemoryBodyDisplacements displacements,
                                            MainMemoryBodyCorrections corrections, const float* relaxations, u32 count) {
    const float w = relaxations[0];
    for (u32 i = 0; i < Lanes(count); ++i) {
        ContactRow row;
        GatherRow(row, c, impulses, i);
        SolveRow(row, displacements, corrections, w);
        ScatterRow(row, impulses, i);
    }
}

namespace {

// One pushing contact's spy: its normal, the force along it and the friction beside it, over the step.
void WriteSpy(ContactSpies spies, u32 at, const Vector3& n, const Vector3& p, float pn, float invDt2, const Vector3& ra, const Vector3& rb,
              u32 index) {
    spies.SetV(at, kSNormal, n);
    spies.SetV(at, kSNormalForce, n * (pn * invDt2));
    spies.SetV(at, kSFriction, (p - n * pn) * invDt2);
    spies.SetV(at, kSRA, ra);
    spies.SetV(at, kSRB, rb);
    spies.SetU(at, kSIndex, index);
}

// An odd count of spies is padded to a pair with a copy of the last.
void PadSpies(ContactSpies spies, u32 written) {
    if ((written & 1u) != 0) {
        for (u32 f = 0; f < ContactSpies::kFields; ++f) {
            spies.SetU(written, f, spies.GetU(written - 1, f));
        }
    }
}

}  // namespace

u32 SpyContactAndPenetrationTwoBody(ContactSpies spies, ContactAndPenetrationTwoBodyConstraints c,
                                    ContactAndPenetrationImpulses impulses, const float* timeSteps, u32 count) {
    const float invDt2 = InverseSquare(timeSteps);
    u32 written = 0;
    for (u32 i = 0; i < Lanes(count); ++i) {
        const Vector3 n = c.GetV(i, kCNormal);
        const Vector3 p = impulses.GetV(i, 1);
        const float pn = Dot(p, n);
        if (!(pn > 0.0f)) {
            continue;
        }
        WriteSpy(spies, written, n, p, pn, invDt2, c.GetV(i, kCRA), c.GetV(i, kCRB), c.GetU(i, kCIndex));
        ++written;
    }
    PadSpies(spies, written);
    return written;
}

u32 SpyContactBlocks(ContactSpies spies, const ContactRowBlock* blocks, const u32* entryLanes, Schedulings schedulings,
                     const float* timeSteps, u32 count) {
    const float invDt2 = InverseSquare(timeSteps);
    u32 written = 0;
    for (u32 i = 0; i < Lanes(count); ++i) {
        u32 lane = 0;
        const ContactBlockAt block = BlockOfLane(blocks, entryLanes[i], lane);
        const auto get = [&](u32 f) { return Vector3{block.Field(f)[lane], block.Field(f + 1)[lane], block.Field(f + 2)[lane]}; };
        const Vector3 n = get(kBNormal);
        const Vector3 p = get(kBImpulse);
        const float pn = Dot(p, n);
        if (!(pn > 0.0f)) {
            continue;
        }
        WriteSpy(spies, written, n, p, pn, invDt2, get(kBRA), get(kBRB), schedulings.GetU(i, kSchedConstraint));
        ++written;
    }
    PadSpies(spies, written);
    return written;
}

// [Joints]

void CompileJointTwoBodyMacro(JointTwoBodyConstraints constraints, JointImpulses impulses, MainMemoryJoints joints,
                              MainMemoryBodyPositions positions, MainMemoryBodyVelocities velocities,
                              MainMemoryBodyAccelerations accelerations, MainMemoryBodyInertias inertias,
                              Schedulings schedulings, const float* timeSteps, const u32* bodyCounts, u32 count) {
    const float dt = timeSteps[0];
    for (u32 i = 0; i < Lanes(count); ++i) {
        const Ends e = Resolve(schedulings, i, bodyCounts);
        const MainMemoryJoint& j = joints[schedulings.GetU(i, kSchedConstraint)];
        const RowGeometry g = Geometry(e, j.mPosA, j.mPosB, j.mQuatA, j.mQuatB, positions, velocities, accelerations, inertias);
        const Q reference = Mul(g.frameB, FromArray(j.mQuatL));
        const Vector3 axes[3] = {Rotate(reference, {1, 0, 0}), Rotate(reference, {0, 1, 0}), Rotate(reference, {0, 0, 1})};
        PutShared(constraints, i, g.rA, g.rB, g.iA, g.iB, g.mA, g.mB, e.dynA, e.dynB);

        // A velocity limit narrows the bounds to what the coordinate can reach in the step.
        auto window = [dt](float x, float speed, float& lo, float& hi) {
            if (!(speed > 0.0f)) {
                return;
            }
            const float reach = speed * dt;
            const float a = std::max(lo, x - reach);
            const float b = std::min(hi, x + reach);
            if (a <= b) {
                lo = a, hi = b;
            } else {
                lo = hi = x - reach > hi ? x - reach : x + reach;  // towards the bounds as fast as allowed
            }
        };
        const Vector3 linearX = g.linearX + (g.linearV + g.linearA * dt) * dt;
        for (u32 r = 0; r < 3; ++r) {
            float hi = std::max(0.0f, j.mPprism[r]);
            float lo = -hi;
            window(Dot(g.linearX, axes[r]), j.mVprism[r], lo, hi);
            PutRow(constraints, i, r, axes[r], RowMass(g.kLinear, axes[r]), Dot(linearX, axes[r]), lo, hi);
        }

        const Vector3 phi = Log(Mul(reference, Conjugate(g.frameA)));
        const Vector3 angularX = phi + (g.omegaRel + g.alphaRel * dt) * dt;
        const float swing = std::max(0.0f, j.mSwingc);
        const float twist = std::max(0.0f, j.mTwistc);
        auto angularRow = [&](u32 r, const Vector3& axis, float lo, float hi) {
            window(Dot(phi, axis), r == 3 ? j.mVtwist : j.mVswing[r - 4], lo, hi);
            PutRow(constraints, i, r, axis, RowMass(g.kAngular, axis), Dot(angularX, axis), lo, hi);
        };
        switch (j.mTwistType) {
            case 0:  // locked
                angularRow(3, axes[0], 0.0f, 0.0f);
                break;
            case 1:  // arc
                angularRow(3, axes[0], -twist, twist);
                break;
            default:
                angularRow(3, axes[0], -kUnbounded, kUnbounded);
                break;
        }
        switch (j.mSwingType) {
            case 0:  // locked
                angularRow(4, axes[1], 0.0f, 0.0f);
                angularRow(5, axes[2], 0.0f, 0.0f);
                break;
            case 1: {  // cone: bounded along the present swing, free across it
                const float sy = Dot(phi, axes[1]);
                const float sz = Dot(phi, axes[2]);
                const float sigma = std::sqrt(sy * sy + sz * sz);
                if (std::cos(sigma) > kAlignedCosine) {
                    angularRow(4, axes[1], -kUnbounded, kUnbounded);
                    angularRow(5, axes[2], -kUnbounded, kUnbounded);
                } else {
                    const Vector3 along = (axes[1] * sy + axes[2] * sz) * (1.0f / sigma);
                    angularRow(4, along, -kUnbounded, swing);
                    angularRow(5, Cross(axes[0], along), -kUnbounded, kUnbounded);
                }
                break;
            }
            case 2:  // hinge about z
                angularRow(4, axes[1], 0.0f, 0.0f);
                angularRow(5, axes[2], -swing, swing);
                break;
            case 3:  // axle about z
                angularRow(4, axes[1], 0.0f, 0.0f);
                angularRow(5, axes[2], -kUnbounded, kUnbounded);
                break;
            default:
                angularRow(4, axes[1], -kUnbounded, kUnbounded);
                angularRow(5, axes[2], -kUnbounded, kUnbounded);
                break;
        }
        for (u32 f = 0; f < JointImpulses::kFields; ++f) {
            impulses.SetF(i, f, 0.0f);
        }
    }
}

void SolveJointTwoBodyMacro(JointTwoBodyConstraints constraints, JointImpulses impulses,
                            MainMemoryBodyDisplacements displacements, const float* relaxations, u32 count) {
    for (u32 i = 0; i < Lanes(count); ++i) {
        SolveRows(constraints, impulses, displacements, i, relaxations[0],
                  [](float old, float wm, float e, float lo, float hi) {
                      // Push only while the coordinate leaves [lo, hi]; an unbounded side never pushes.
                      const float toHi = hi < kUnbounded ? old + wm * (e - hi) : -kUnbounded;
                      const float toLo = lo > -kUnbounded ? old + wm * (e - lo) : kUnbounded;
                      return std::max(toHi, std::min(0.0f, toLo));
                  });
    }
}

void SpyJointTwoBody(JointSpies spies, JointTwoBodyConstraints constraints, JointImpulses impulses,
                     const float* timeSteps, u32 count) {
    SpyRows(spies, constraints, impulses, InverseSquare(timeSteps), count);
}

// [Drives]

void CompileDriveTwoBodyMacro(DriveTwoBodyConstraints constraints, DriveImpulses impulses, MainMemoryDrives drives,
                              MainMemoryBodyPositions positions, MainMemoryBodyVelocities velocities,
                              MainMemoryBodyAccelerations accelerations, MainMemoryBodyInertias inertias,
                              Schedulings schedulings, const float* timeSteps, const u32* bodyCounts, u32 count) {
    const float dt = timeSteps[0];
    for (u32 i = 0; i < Lanes(count); ++i) {
        const Ends e = Resolve(schedulings, i, bodyCounts);
        const MainMemoryDrive& d = drives[schedulings.GetU(i, kSchedConstraint)];
        const RowGeometry g = Geometry(e, d.mPosA, d.mPosB, d.mQuatA, d.mQuatB, positions, velocities, accelerations, inertias);
        const Vector3 axes[3] = {Rotate(g.frameB, {1, 0, 0}), Rotate(g.frameB, {0, 1, 0}), Rotate(g.frameB, {0, 0, 1})};
        PutShared(constraints, i, g.rA, g.rB, g.iA, g.iB, g.mA, g.mB, e.dynA, e.dynB);
        const Vector3 phi = Log(Mul(g.frameB, Conjugate(g.frameA)));
        for (u32 r = 0; r < 6; ++r) {
            const bool linear = r < 3;
            const u32 half = linear ? 1 : 0;
            const Vector3& axis = axes[r % 3];
            const float x = Dot(linear ? g.linearX : phi, axis);
            const float v = Dot(linear ? g.linearV : g.omegaRel, axis);
            const float a = Dot(linear ? g.linearA : g.alphaRel, axis);
            float target;
            if (d.mHardFlag[half] >= 0.0f) {
                target = (1.0f - std::clamp(d.mHardSpring[half], 0.0f, 1.0f)) * x;
            } else {
                const float k = d.mSoftSpring[half];
                const float c = d.mDamping[half];
                const float factor = SafeReciprocal(1.0f + dt * c + dt * dt * k);
                target = x + dt * (v + dt * a - dt * k * x) * factor;
            }
            const float mass = linear ? RowMass(g.kLinear, axis) : RowMass(g.kAngular, axis);
            const float limit = std::max(0.0f, d.mStrength[half]) * dt * dt;
            PutRow(constraints, i, r, axis, mass, x + dt * (v + dt * a), target, limit);
        }
        for (u32 f = 0; f < DriveImpulses::kFields; ++f) {
            impulses.SetF(i, f, 0.0f);
        }
    }
}

void SolveDriveTwoBodyMacro(DriveTwoBodyConstraints constraints, DriveImpulses impulses,
                            MainMemoryBodyDisplacements displacements, const float* relaxations, u32 count) {
    for (u32 i = 0; i < Lanes(count); ++i) {
        SolveRows(constraints, impulses, displacements, i, relaxations[0],
                  [](float old, float wm, float e, float target, float limit) {
                      return std::clamp(old + wm * (e - target), -limit, limit);
                  });
    }
}

void SpyDriveTwoBody(DriveSpies spies, DriveTwoBodyConstraints constraints, DriveImpulses impulses,
                     const float* timeSteps, u32 count) {
    SpyRows(spies, constraints, impulses, InverseSquare(timeSteps), count);
}

// [Integration]

void DynamicUpdateFullCorrection(MainMemoryBodyPositions positions, MainMemoryBodyVelocities velocities,
                                 MainMemoryBodyAccelerations accelerations, MainMemoryBodyLimits limits,
                                 MainMemoryBodyDisplacements displacements, MainMemoryBodyCorrections corrections,
                                 const float* timeSteps, const u32* bodyCounts) {
    const float dt = timeSteps[0];
    const float frequency = SafeReciprocal(dt);
    // Scales a displacement into a velocity: divided by dt, damped, never above the maximum speed. The
    // comparison is made on the product so that a zero displacement never meets a division.
    auto speed = [&](const Vector3& x, float drag, float maximum) {
        float scale = std::max(frequency - drag, 0.0f);
        const float length = std::sqrt(Dot(x, x));
        if (scale * length > maximum) {
            scale = maximum / length;
        }
        return x * scale;
    };
    for (u32 i = 0; i <= bodyCounts[2]; ++i) {
        MainMemoryBodyPosition& p = positions[i];
        MainMemoryBodyVelocity& v = velocities[i];
        const MainMemoryBodyVelocity& a = accelerations[i];
        const MainMemoryBodyVelocity& d = displacements[i];
        const MainMemoryBodyVelocity& c = corrections[i];
        const Vector3 omega = v.mAngular + a.mAngular * dt;
        const Vector3 vel = v.mLinear + a.mLinear * dt;
        const Vector3 theta = omega * dt + d.mAngular;
        const Vector3 x = vel * dt + d.mLinear;

        const Vector3 h = (c.mAngular + theta) * 0.5f;
        const Q q = FromPosition(p);
        Q next{q.w - Dot(h, q.V()), 0, 0, 0};
        const Vector3 nv = q.V() + h * q.w + Cross(h, q.V());
        next.x = nv.x, next.y = nv.y, next.z = nv.z;
        const float inv = SafeInvSqrt(next.w * next.w + Dot(nv, nv));
        if (inv > 0.0f) {
            p.SetAngular(next.w * inv, next.x * inv, next.y * inv, next.z * inv);
        } else {
            p.SetAngular(1, 0, 0, 0);
        }
        p.mPosition = p.mPosition + c.mLinear + x;
        v.mAngular = speed(theta, limits.GetF(i, kAngularDrag), limits.GetF(i, kMaxOmega));
        v.mLinear = speed(x, limits.GetF(i, kLinearDrag), limits.GetF(i, kMaxVelocity));
    }
}

}  // namespace Zeph::StasisSolver

// A contact block's eight lanes solved at once, for processors with 256-bit vectors: this file alone is
// built for them, and the solver calls it only where the processor has them. Each lane does the
// one-row arithmetic of StasisSolver.cpp's block solve in the same order, so the bits are the same as
// the four-lane path's. It calls no inline function of a shared header, so no copy of one
// built for these processors can stand in for the ordinary build's.
#include "StasisSolverWide.h"

#include "StasisSolverCompile.h"

#if defined(QUORVANE_WIDE_SOLVE)

#include <immintrin.h>

#include <cfloat>

namespace Zeph::StasisSolver {

namespace {

using Y = __m256;
using X = __m128;

struct Y3 {
    Y x, y, z;
};
[[gnu::always_inline]] inline Y3 operator+(const Y3& a, const Y3& b) {
    return {_mm256_add_ps(a.x, b.x), _mm256_add_ps(a.y, b.y), _mm256_add_ps(a.z, b.z)};
}
[[gnu::always_inline]] inline Y3 operator-(const Y3& a, const Y3& b) {
    return {_mm256_sub_ps(a.x, b.x), _mm256_sub_ps(a.y, b.y), _mm256_sub_ps(a.z, b.z)};
}
[[gnu::always_inline]] inline Y3 Scale(const Y3& a, Y s) {
    return {_mm256_mul_ps(a.x, s), _mm256_mul_ps(a.y, s), _mm256_mul_ps(a.z, s)};
}
[[gnu::always_inline]] inline Y Add(Y a, Y b) { return _mm256_add_ps(a, b); }
[[gnu::always_inline]] inline Y Sub(Y a, Y b) { return _mm256_sub_ps(a, b); }
[[gnu::always_inline]] inline Y Mul(Y a, Y b) { return _mm256_mul_ps(a, b); }
[[gnu::always_inline]] inline Y Dot(const Y3& a, const Y3& b) { return Add(Add(Mul(a.x, b.x), Mul(a.y, b.y)), Mul(a.z, b.z)); }
[[gnu::always_inline]] inline Y3 Cross(const Y3& a, const Y3& b) {
    return {Sub(Mul(a.y, b.z), Mul(a.z, b.y)), Sub(Mul(a.z, b.x), Mul(a.x, b.z)), Sub(Mul(a.x, b.y), Mul(a.y, b.x))};
}
[[gnu::always_inline]] inline Y Select(Y mask, Y yes, Y no) {
    return _mm256_or_ps(_mm256_and_ps(mask, yes), _mm256_andnot_ps(mask, no));
}

// Field f of the block's eight lanes (the blocks are 16-byte aligned: unaligned 256-bit loads).
struct Pair {
    ContactRowBlock* a;
    [[gnu::always_inline]] Y F(u32 f) const { return _mm256_loadu_ps(a->mField[f]); }
    [[gnu::always_inline]] Y3 F3(u32 f) const { return {F(f), F(f + 1), F(f + 2)}; }
    [[gnu::always_inline]] void Put(u32 f, Y v) const { _mm256_storeu_ps(a->mField[f], v); }
    [[gnu::always_inline]] Y3 SymTimes(u32 f, const Y3& v) const {
        const Y xx = F(f), xy = F(f + 1), xz = F(f + 2), yy = F(f + 3), yz = F(f + 4), zz = F(f + 5);
        return {Add(Add(Mul(xx, v.x), Mul(xy, v.y)), Mul(xz, v.z)), Add(Add(Mul(xy, v.x), Mul(yy, v.y)), Mul(yz, v.z)),
                Add(Add(Mul(xz, v.x), Mul(yz, v.y)), Mul(zz, v.z))};
    }
};

// Eight body records (angular, then linear), loaded and stored with the widths the four-lane path uses.
struct Bodies {
    float* at[8];
    Y3 angular, linear;
};
[[gnu::always_inline]] inline void LoadHalf(float* const* at, X& ax, X& ay, X& az, X& lx, X& ly, X& lz) {
    X r0 = _mm_loadu_ps(at[0]), r1 = _mm_loadu_ps(at[1]), r2 = _mm_loadu_ps(at[2]), r3 = _mm_loadu_ps(at[3]);
    const X h01 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(at[0] + 4)),
                               reinterpret_cast<const __m64*>(at[1] + 4));
    const X h23 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(at[2] + 4)),
                               reinterpret_cast<const __m64*>(at[3] + 4));
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    ax = r0, ay = r1, az = r2, lx = r3;
    ly = _mm_shuffle_ps(h01, h23, _MM_SHUFFLE(2, 0, 2, 0));
    lz = _mm_shuffle_ps(h01, h23, _MM_SHUFFLE(3, 1, 3, 1));
}
[[gnu::always_inline]] inline Y Join(X lo, X hi) { return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1); }
[[gnu::always_inline]] inline void Load(Bodies& b, MainMemoryBodyVelocity* records, const Pair& g, bool sideA) {
    for (u32 l = 0; l < 8; ++l) {
        b.at[l] = &records[(sideA ? g.a->mDynA : g.a->mDynB)[l]].mAngular.x;
    }
    X a[6], c[6];
    LoadHalf(b.at, a[0], a[1], a[2], a[3], a[4], a[5]);
    LoadHalf(b.at + 4, c[0], c[1], c[2], c[3], c[4], c[5]);
    b.angular = {Join(a[0], c[0]), Join(a[1], c[1]), Join(a[2], c[2])};
    b.linear = {Join(a[3], c[3]), Join(a[4], c[4]), Join(a[5], c[5])};
}
[[gnu::always_inline]] inline void StoreHalf(float* const* at, X ax, X ay, X az, X lx, X ly, X lz) {
    _MM_TRANSPOSE4_PS(ax, ay, az, lx);
    const X u0 = _mm_unpacklo_ps(ly, lz);
    const X u1 = _mm_unpackhi_ps(ly, lz);
    // Lanes in order, each record whole before the next (only the null body, all zero, is shared).
    _mm_storeu_ps(at[0], ax);
    _mm_storel_pi(reinterpret_cast<__m64*>(at[0] + 4), u0);
    _mm_storeu_ps(at[1], ay);
    _mm_storeh_pi(reinterpret_cast<__m64*>(at[1] + 4), u0);
    _mm_storeu_ps(at[2], az);
    _mm_storel_pi(reinterpret_cast<__m64*>(at[2] + 4), u1);
    _mm_storeu_ps(at[3], lx);
    _mm_storeh_pi(reinterpret_cast<__m64*>(at[3] + 4), u1);
}
[[gnu::always_inline]] inline void Store(const Bodies& b) {
    const auto lo = [](Y v) { return _mm256_castps256_ps128(v); };
    const auto hi = [](Y v) { return _mm256_extractf128_ps(v, 1); };
    StoreHalf(b.at, lo(b.angular.x), lo(b.angular.y), lo(b.angular.z), lo(b.linear.x), lo(b.linear.y), lo(b.linear.z));
    StoreHalf(b.at + 4, hi(b.angular.x), hi(b.angular.y), hi(b.angular.z), hi(b.linear.x), hi(b.linear.y), hi(b.linear.z));
}

// A lane whose impulse did not change adds a zero of either sign, which leaves its records as they are.
[[gnu::always_inline]] inline void ApplyLanes(Bodies& a, Bodies& b, const Pair& g, const Y3& rA, const Y3& rB, const Y3& p) {
    a.linear = a.linear + Scale(p, g.F(kBMassA));
    a.angular = a.angular + g.SymTimes(kBIA, Cross(rA, p));
    b.linear = b.linear - Scale(p, g.F(kBMassB));
    b.angular = b.angular - g.SymTimes(kBIB, Cross(rB, p));
}

struct EightLanes {
    using V = __m256;
    static V add(V a, V b) { return _mm256_add_ps(a, b); }
    static V sub(V a, V b) { return _mm256_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static V div(V a, V b) { return _mm256_div_ps(a, b); }
    static V and_(V a, V b) { return _mm256_and_ps(a, b); }
    static V andnot(V a, V b) { return _mm256_andnot_ps(a, b); }
    static V or_(V a, V b) { return _mm256_or_ps(a, b); }
    static V xor_(V a, V b) { return _mm256_xor_ps(a, b); }
    // The predicates of the 128-bit compares: less, greater, greater or equal ordered; not equal true
    // for NaNs.
    static V lt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LT_OS); }
    static V gt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GT_OS); }
    static V ge(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GE_OS); }
    static V neq(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_NEQ_UQ); }
    static V set1(float f) { return _mm256_set1_ps(f); }
    static V zero() { return _mm256_setzero_ps(); }
    static V load(const float* p) { return _mm256_load_ps(p); }
    static void store(float* p, V v) { _mm256_store_ps(p, v); }
};

}  // namespace

void CompileContactLanesWide(const float* in, float* out, float dt) { CompileLanes<EightLanes>::Run(in, out, 8, dt); }

void SolveContactBlockWide(ContactRowBlock* block, MainMemoryBodyVelocity* displacements, MainMemoryBodyVelocity* corrections,
                           float w) {
    const Pair g{block};
    Bodies dA, dB, cA, cB;
    Load(dA, displacements, g, true);
    Load(dB, displacements, g, false);
    Load(cA, corrections, g, true);
    Load(cB, corrections, g, false);
    const Y3 rA = g.F3(kBRA);
    const Y3 rB = g.F3(kBRB);
    const Y3 n = g.F3(kBNormal);
    const Y zero = _mm256_setzero_ps();
    const Y one = _mm256_set1_ps(1.0f);
    const Y ww = _mm256_set1_ps(w);

    const Y3 deltaA = dA.linear + Cross(dA.angular, rA);
    const Y3 deltaB = dB.linear + Cross(dB.angular, rB);
    const Y3 gammaA = cA.linear + Cross(cA.angular, rA);
    const Y3 gammaB = cB.linear + Cross(cB.angular, rB);
    const Y3 gamma = gammaB - gammaA;
    const Y3 error = (g.F3(kBTarget) + (deltaB - deltaA)) + gamma;

    const Y3 impulse = g.F3(kBImpulse);
    const Y penOld = g.F(kBPen);
    Y3 p = impulse + Scale(g.SymTimes(kBKinv, error), ww);
    const Y pen = _mm256_max_ps(Add(penOld, Mul(ww, Add(g.F(kBMnDn), Dot(g.F3(kBKinvN), gamma)))), zero);

    // Friction cone and the unilateral normal.
    const Y pn = Dot(p, n);
    const Y3 npn = Scale(n, pn);
    const Y3 pt = p - npn;
    const Y pt2 = Dot(pt, pt);
    const Y cone = _mm256_cmp_ps(Sub(pt2, Mul(g.F(kBMuS2), Dot(p, p))), zero, _CMP_GE_OS);
    const Y invSqrt = _mm256_and_ps(_mm256_cmp_ps(pt2, _mm256_set1_ps(FLT_MIN), _CMP_GE_OS),
                                    _mm256_div_ps(one, _mm256_sqrt_ps(pt2)));
    const Y scale = Select(cone, Mul(Mul(g.F(kBMuD), pn), invSqrt), one);
    const Y up = _mm256_cmp_ps(pn, zero, _CMP_GE_OS);
    const Y3 kept = npn + Scale(pt, scale);
    p = {_mm256_and_ps(up, kept.x), _mm256_and_ps(up, kept.y), _mm256_and_ps(up, kept.z)};

    const Y3 change = p - impulse;
    const Y moved = _mm256_or_ps(
        _mm256_or_ps(_mm256_cmp_ps(change.x, zero, _CMP_NEQ_UQ), _mm256_cmp_ps(change.y, zero, _CMP_NEQ_UQ)),
        _mm256_cmp_ps(change.z, zero, _CMP_NEQ_UQ));
    const Y pushed = _mm256_cmp_ps(pen, penOld, _CMP_NEQ_UQ);
    if (_mm256_movemask_ps(moved) != 0) {
        ApplyLanes(dA, dB, g, rA, rB, change);
        Store(dA);
        Store(dB);
    }
    if (_mm256_movemask_ps(pushed) != 0) {
        ApplyLanes(cA, cB, g, rA, rB, Scale(n, Sub(pen, penOld)));
        Store(cA);
        Store(cB);
    }
    g.Put(kBImpulse, p.x);
    g.Put(kBImpulse + 1, p.y);
    g.Put(kBImpulse + 2, p.z);
    g.Put(kBPen, pen);
}

}  // namespace Zeph::StasisSolver

#endif

#pragma once
// The contact compile's arithmetic over the lanes of a vector, lane by lane the one-entry compile in its
// order: only sums, differences, products, quotients, signs and comparisons, so each lane gets the bits
// of the one-entry loop. The four-lane build (StasisSolver.cpp) and the eight-lane one
// (StasisSolverWide.cpp, built for 256-bit vectors) each instantiate it with their own vector type;
// everything here has internal linkage, so neither build's copy can stand in for the other's.
#include <cfloat>
#include <cmath>

#include "platform/types.h"

namespace Zeph::StasisSolver {

// Inputs and outputs of the lanes' compile, field by field.
enum CompileIn : u32 {
    kInMassA, kInMassB, kInIA, kInIB = kInIA + 6, kInN = kInIB + 6, kInRA = kInN + 3, kInRB = kInRA + 3, kInD = kInRB + 3,
    kInVAL = kInD + 3, kInVAA = kInVAL + 3, kInVBL = kInVAA + 3, kInVBA = kInVBL + 3, kInAAL = kInVBA + 3,
    kInAAA = kInAAL + 3, kInABL = kInAAA + 3, kInABA = kInABL + 3, kInRest = kInABA + 3, kInMuS,
    kInMuD,  // carried through to the blocks, not compiled
    kInFields
};
enum CompileOut : u32 { kOutMnDn, kOutMuS2, kOutTarget, kOutKinvN = kOutTarget + 3, kOutKinv = kOutKinvN + 3, kOutFields = kOutKinv + 6 };

namespace {

// O: the vector type V of O::kLanes floats and its operations (add, sub, mul, div, and_, andnot (~a & b),
// or_, xor_, lt, gt, ge, neq as the 128-bit compares give them, set1, zero, load, store).
template <typename O>
struct CompileLanes {
    using V = typename O::V;
    struct F {
        V v;
    };
    [[gnu::always_inline]] friend F operator+(F a, F b) { return {O::add(a.v, b.v)}; }
    [[gnu::always_inline]] friend F operator-(F a, F b) { return {O::sub(a.v, b.v)}; }
    [[gnu::always_inline]] friend F operator*(F a, F b) { return {O::mul(a.v, b.v)}; }
    [[gnu::always_inline]] friend F operator/(F a, F b) { return {O::div(a.v, b.v)}; }
    [[gnu::always_inline]] friend F operator-(F a) { return {O::xor_(a.v, O::set1(-0.0f))}; }
    [[gnu::always_inline]] static F Pick(F mask, F yes, F no) { return {O::or_(O::and_(mask.v, yes.v), O::andnot(mask.v, no.v))}; }
    [[gnu::always_inline]] static F Finite(F x) { return {O::lt(O::andnot(O::set1(-0.0f), x.v), O::set1(INFINITY))}; }
    struct V3 {
        F x, y, z;
        F operator[](u32 i) const { return i == 0 ? x : (i == 1 ? y : z); }
    };
    [[gnu::always_inline]] static V3 Add(const V3& a, const V3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    [[gnu::always_inline]] static V3 Sub(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    [[gnu::always_inline]] static V3 Scale(const V3& a, F s) { return {a.x * s, a.y * s, a.z * s}; }
    [[gnu::always_inline]] static F Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    [[gnu::always_inline]] static V3 Cross(const V3& a, const V3& b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    struct S {
        F xx, xy, xz, yy, yz, zz;
    };
    [[gnu::always_inline]] static V3 Times(const S& s, const V3& v) {
        return {s.xx * v.x + s.xy * v.y + s.xz * v.z, s.xy * v.x + s.yy * v.y + s.yz * v.z, s.xz * v.x + s.yz * v.y + s.zz * v.z};
    }
    struct M {
        F m[3][3];
    };
    [[gnu::always_inline]] static M Mul(const M& a, const M& b) {
        M r;
        for (u32 i = 0; i < 3; ++i) {
            for (u32 j = 0; j < 3; ++j) {
                r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
            }
        }
        return r;
    }
    [[gnu::always_inline]] static V3 Mul(const M& a, const V3& v) {
        return {a.m[0][0] * v.x + a.m[0][1] * v.y + a.m[0][2] * v.z, a.m[1][0] * v.x + a.m[1][1] * v.y + a.m[1][2] * v.z,
                a.m[2][0] * v.x + a.m[2][1] * v.y + a.m[2][2] * v.z};
    }
    [[gnu::always_inline]] static M ContactMatrix(F mA, F mB, const S& iA, const S& iB, const V3& rA, const V3& rB) {
        const F zero{O::zero()};
        const auto full = [](const S& s) { return M{{{s.xx, s.xy, s.xz}, {s.xy, s.yy, s.yz}, {s.xz, s.yz, s.zz}}}; };
        const auto skew = [&](const V3& r) { return M{{{zero, -r.z, r.y}, {r.z, zero, -r.x}, {-r.y, r.x, zero}}}; };
        const M sA = skew(rA);
        const M sB = skew(rB);
        const M a = Mul(Mul(sA, full(iA)), sA);
        const M b = Mul(Mul(sB, full(iB)), sB);
        const F diagonal = mA + mB;
        M k;
        for (u32 i = 0; i < 3; ++i) {
            for (u32 j = 0; j < 3; ++j) {
                k.m[i][j] = ((i == j ? diagonal : zero) - a.m[i][j]) - b.m[i][j];
            }
        }
        return k;
    }
    [[gnu::always_inline]] static S InverseSymmetric(const M& k) {
        const auto& m = k.m;
        const F zero{O::zero()};
        const F c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
        const F c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
        const F c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
        const F det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
        const F invertible{O::ge(O::andnot(O::set1(-0.0f), det.v), O::set1(FLT_MIN))};
        const F inv = Pick(invertible, F{O::set1(1.0f)} / det, zero);
        const F c11 = m[0][0] * m[2][2] - m[0][2] * m[2][0];
        const F c12 = m[0][2] * m[1][0] - m[0][0] * m[1][2];
        const F c22 = m[0][0] * m[1][1] - m[0][1] * m[1][0];
        S r{c00 * inv, c01 * inv, c02 * inv, c11 * inv, c12 * inv, c22 * inv};
        F keep{O::and_(O::neq(inv.v, zero.v), Finite(inv).v)};
        const F all[6] = {r.xx, r.xy, r.xz, r.yy, r.yz, r.zz};
        for (const F& v : all) {
            keep.v = O::and_(keep.v, Finite(v).v);
        }
        return {Pick(keep, r.xx, zero), Pick(keep, r.xy, zero), Pick(keep, r.xz, zero),
                Pick(keep, r.yy, zero), Pick(keep, r.yz, zero), Pick(keep, r.zz, zero)};
    }

    // The lanes' compile: field f of lane l at in[f * stride + l], out likewise.
    [[gnu::always_inline]] static void Run(const float* in, float* out, u32 stride, float dtValue) {
        const auto f = [&](u32 i) { return F{O::load(in + i * stride)}; };
        const auto v3 = [&](u32 i) { return V3{f(i), f(i + 1), f(i + 2)}; };
        const auto s6 = [&](u32 i) { return S{f(i), f(i + 1), f(i + 2), f(i + 3), f(i + 4), f(i + 5)}; };
        const auto put = [&](u32 i, F x) { O::store(out + i * stride, x.v); };
        const F zero{O::zero()};
        const F dt{O::set1(dtValue)};
        const V3 n = v3(kInN);
        const V3 rA = v3(kInRA);
        const V3 rB = v3(kInRB);
        const V3 d = v3(kInD);
        const F dn = Dot(d, n);

        M k3 = ContactMatrix(f(kInMassA), f(kInMassB), s6(kInIA), s6(kInIB), rA, rB);
        // Decouple normal and tangential response: n becomes an eigenvector, the tangential block stays.
        const V3 kn = Mul(k3, n);
        const V3 q = Sub(kn, Scale(n, Dot(n, kn)));
        for (u32 r = 0; r < 3; ++r) {
            for (u32 s = 0; s < 3; ++s) {
                k3.m[r][s] = k3.m[r][s] - (q[r] * n[s] + n[r] * q[s]);
            }
        }
        const S kInv = InverseSymmetric(k3);
        const V3 kInvN = Times(kInv, n);
        const F mn = Dot(n, kInvN);

        const V3 u = Sub(Add(v3(kInVBL), Cross(v3(kInVBA), rB)), Add(v3(kInVAL), Cross(v3(kInVAA), rA)));
        const V3 a = Sub(Add(v3(kInABL), Cross(v3(kInABA), rB)), Add(v3(kInAAL), Cross(v3(kInAAA), rA)));
        const V3 x = Add(d, Scale(Add(u, Scale(a, dt)), dt));
        const F eu = f(kInRest) * Dot(u, n);
        const F lowest = Pick(F{O::lt(zero.v, dn.v)}, zero, dn);  // std::min(dn, 0)
        const F bounce = Pick(F{O::gt(eu.v, zero.v)}, lowest - dt * eu, zero);
        const F ahead{O::ge(Dot(x, n).v, zero.v)};
        const V3 pushed = Sub(x, Scale(n, bounce));
        const V3 target{Pick(ahead, pushed.x, x.x), Pick(ahead, pushed.y, x.y), Pick(ahead, pushed.z, x.z)};
        const F mus2 = f(kInMuS) * f(kInMuS);

        put(kOutMnDn, mn * dn);
        put(kOutMuS2, mus2 / (F{O::set1(1.0f)} + mus2));
        put(kOutTarget, target.x), put(kOutTarget + 1, target.y), put(kOutTarget + 2, target.z);
        put(kOutKinvN, kInvN.x), put(kOutKinvN + 1, kInvN.y), put(kOutKinvN + 2, kInvN.z);
        put(kOutKinv, kInv.xx), put(kOutKinv + 1, kInv.xy), put(kOutKinv + 2, kInv.xz);
        put(kOutKinv + 3, kInv.yy), put(kOutKinv + 4, kInv.yz), put(kOutKinv + 5, kInv.zz);
    }
};

}  // namespace

}  // namespace Zeph::StasisSolver

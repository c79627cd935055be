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

// Eight body records at the byte offsets a block names, each loaded and stored as one 32-byte vector
// (its angular half, then its linear half), so that a record stored by one wave forwards whole to the
// next wave's loads. Each address is worked out where it is used, from the offset and the stream,
// rather than kept: eight kept pointers a side do not fit the registers.
struct Side {
    u8* records;
    const u32* offset;
    [[gnu::always_inline]] float* At(u32 l) const { return reinterpret_cast<float*>(records + offset[l]); }
};
struct Bodies {
    Y3 angular, linear;
};
[[gnu::always_inline]] inline Bodies Load(const Side& s) {
    Y r[8];
    for (u32 l = 0; l < 8; ++l) {
        r[l] = _mm256_load_ps(s.At(l));  // ax ay az - | lx ly lz -
    }
    // x y z of lanes 0..3 in s[0..2], of lanes 4..7 in s[3..5], angular in the low halves.
    Y q[6];
    for (u32 h = 0; h < 2; ++h) {
        const Y u0 = _mm256_unpacklo_ps(r[4 * h], r[4 * h + 1]), u1 = _mm256_unpackhi_ps(r[4 * h], r[4 * h + 1]);
        const Y u2 = _mm256_unpacklo_ps(r[4 * h + 2], r[4 * h + 3]), u3 = _mm256_unpackhi_ps(r[4 * h + 2], r[4 * h + 3]);
        q[3 * h] = _mm256_shuffle_ps(u0, u2, _MM_SHUFFLE(1, 0, 1, 0));
        q[3 * h + 1] = _mm256_shuffle_ps(u0, u2, _MM_SHUFFLE(3, 2, 3, 2));
        q[3 * h + 2] = _mm256_shuffle_ps(u1, u3, _MM_SHUFFLE(1, 0, 1, 0));
    }
    return {{_mm256_permute2f128_ps(q[0], q[3], 0x20), _mm256_permute2f128_ps(q[1], q[4], 0x20),
             _mm256_permute2f128_ps(q[2], q[5], 0x20)},
            {_mm256_permute2f128_ps(q[0], q[3], 0x31), _mm256_permute2f128_ps(q[1], q[4], 0x31),
             _mm256_permute2f128_ps(q[2], q[5], 0x31)}};
}
[[gnu::always_inline]] inline void Store(const Side& s, const Bodies& b) {
    // Lanes 0..3 then 4..7: angular x y z in the low halves, linear in the high.
    const Y q[6] = {_mm256_permute2f128_ps(b.angular.x, b.linear.x, 0x20), _mm256_permute2f128_ps(b.angular.y, b.linear.y, 0x20),
                    _mm256_permute2f128_ps(b.angular.z, b.linear.z, 0x20), _mm256_permute2f128_ps(b.angular.x, b.linear.x, 0x31),
                    _mm256_permute2f128_ps(b.angular.y, b.linear.y, 0x31), _mm256_permute2f128_ps(b.angular.z, b.linear.z, 0x31)};
    const Y zero = _mm256_setzero_ps();
    // Lanes in order, each record whole (only the null body, all zero, is shared).
    for (u32 h = 0; h < 2; ++h) {
        const Y u0 = _mm256_unpacklo_ps(q[3 * h], q[3 * h + 1]), u1 = _mm256_unpackhi_ps(q[3 * h], q[3 * h + 1]);
        const Y u2 = _mm256_unpacklo_ps(q[3 * h + 2], zero), u3 = _mm256_unpackhi_ps(q[3 * h + 2], zero);
        _mm256_store_ps(s.At(4 * h), _mm256_shuffle_ps(u0, u2, _MM_SHUFFLE(1, 0, 1, 0)));
        _mm256_store_ps(s.At(4 * h + 1), _mm256_shuffle_ps(u0, u2, _MM_SHUFFLE(3, 2, 3, 2)));
        _mm256_store_ps(s.At(4 * h + 2), _mm256_shuffle_ps(u1, u3, _MM_SHUFFLE(1, 0, 1, 0)));
        _mm256_store_ps(s.At(4 * h + 3), _mm256_shuffle_ps(u1, u3, _MM_SHUFFLE(3, 2, 3, 2)));
    }
}

// A lane whose impulse did not change adds a zero of either sign, which leaves its records as they are.
[[gnu::always_inline]] inline void ApplyLanes(const Side& sa, const Side& sb, Bodies& a, Bodies& b, const Pair& g, const Y3& rA,
                                              const Y3& rB, const Y3& p) {
    a.linear = a.linear + Scale(p, g.F(kBMassA));
    a.angular = a.angular + g.SymTimes(kBIA, Cross(rA, p));
    Store(sa, a);
    b.linear = b.linear - Scale(p, g.F(kBMassB));
    b.angular = b.angular - g.SymTimes(kBIB, Cross(rB, p));
    Store(sb, b);
}

// A lane's point velocity: the record's linear part plus its angular part across the lever arm.
[[gnu::always_inline]] inline Y3 AtPoint(const Bodies& b, const Y3& r) { return b.linear + Cross(b.angular, r); }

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

namespace {

// One block of both halves, no entry of it a contact of a body with itself. The corrections go first:
// the displacements' error reads the corrections as they were loaded, and the two record streams are
// apart, so the order of the two stores changes nothing, while each side's records are kept only as
// long as its own half of the work.
[[gnu::always_inline]] inline void SolveBlock(ContactRowBlock* block, u8* displacements, u8* corrections, Y ww) {
    const Pair g{block};
    const Side dA{displacements, block->mOffsetA}, dB{displacements, block->mOffsetB};
    const Side cA{corrections, block->mOffsetA}, cB{corrections, block->mOffsetB};
    const Y zero = _mm256_setzero_ps();

    Bodies corrA = Load(cA);
    Bodies corrB = Load(cB);
    const Y3 gamma = AtPoint(corrB, g.F3(kBRB)) - AtPoint(corrA, g.F3(kBRA));
    const Y penOld = g.F(kBPen);
    const Y pen = _mm256_max_ps(Add(penOld, Mul(ww, Add(g.F(kBMnDn), Dot(g.F3(kBKinvN), gamma)))), zero);
    g.Put(kBPen, pen);
    if (_mm256_movemask_ps(_mm256_cmp_ps(pen, penOld, _CMP_NEQ_UQ)) != 0) {
        ApplyLanes(cA, cB, corrA, corrB, g, g.F3(kBRA), g.F3(kBRB), Scale(g.F3(kBNormal), Sub(pen, penOld)));
    }

    Bodies dispA = Load(dA);
    Bodies dispB = Load(dB);
    const Y3 rA = g.F3(kBRA);
    const Y3 rB = g.F3(kBRB);
    const Y3 error = (g.F3(kBTarget) + (AtPoint(dispB, rB) - AtPoint(dispA, rA))) + gamma;
    const Y3 impulse = g.F3(kBImpulse);
    Y3 p = impulse + Scale(g.SymTimes(kBKinv, error), ww);

    // Friction cone and the unilateral normal.
    const Y one = _mm256_set1_ps(1.0f);
    const Y3 n = g.F3(kBNormal);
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
    g.Put(kBImpulse, p.x);
    g.Put(kBImpulse + 1, p.y);
    g.Put(kBImpulse + 2, p.z);
    if (_mm256_movemask_ps(moved) != 0) {
        ApplyLanes(dA, dB, dispA, dispB, g, rA, rB, change);
    }
}

// Whether a lane of the block is a contact of a body with itself.
[[gnu::always_inline]] inline bool SelfContact(const ContactRowBlock& block) {
    const auto half = [&](u32 base) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block.mOffsetA + base));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block.mOffsetB + base));
        return _mm_andnot_si128(_mm_cmpeq_epi32(a, _mm_setzero_si128()), _mm_cmpeq_epi32(a, b));
    };
    return _mm_movemask_epi8(_mm_or_si128(half(0), half(4))) != 0;
}

}  // namespace

void SolveContactBlocksWide(ContactRowBlock* blocks, const u32* waveBlockEnds, u32 waves, BlockBodyMotion* displacements,
                            BlockBodyMotion* corrections, float w, SolveBlockAlone alone) {
    const Y ww = _mm256_set1_ps(w);
    u8* const d = reinterpret_cast<u8*>(displacements);
    u8* const c = reinterpret_cast<u8*>(corrections);
    // The waves follow one another without a break: blocks of one wave share no body, and each wave's
    // blocks come after the last wave's in the array.
    const u32 end = waveBlockEnds[waves];
    for (u32 b = waveBlockEnds[0]; b < end; ++b) {
        ContactRowBlock& block = blocks[b];
        if (SelfContact(block)) [[unlikely]] {
            alone(block, displacements, corrections, w);
            continue;
        }
        SolveBlock(&block, d, c, ww);
    }
}

}  // namespace Zeph::StasisSolver

#endif

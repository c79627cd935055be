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
#include <cstring>

#if !defined(QUORVANE_WIDE_REGISTERS)
#define QUORVANE_WIDE_REGISTERS Ymm16
#endif

namespace Zeph::StasisSolver::QUORVANE_WIDE_REGISTERS {

namespace {

using Y = __m256;
using X = __m128;

// N blocks of one wave at once: every operation is N independent eight-lane operations side by side, so
// that the blocks' chains of work overlap instead of waiting on one another (the blocks of a wave share
// no body).
template <u32 N>
struct Z {
    Y v[N];
};
template <u32 N, typename F>
[[gnu::always_inline]] inline Z<N> Map(F f) {
    Z<N> r;
    for (u32 k = 0; k < N; ++k) {
        r.v[k] = f(k);
    }
    return r;
}
template <u32 N>
[[gnu::always_inline]] inline Z<N> operator+(const Z<N>& a, const Z<N>& b) {
    return Map<N>([&](u32 k) { return _mm256_add_ps(a.v[k], b.v[k]); });
}
template <u32 N>
[[gnu::always_inline]] inline Z<N> operator-(const Z<N>& a, const Z<N>& b) {
    return Map<N>([&](u32 k) { return _mm256_sub_ps(a.v[k], b.v[k]); });
}
template <u32 N>
[[gnu::always_inline]] inline Z<N> operator*(const Z<N>& a, const Z<N>& b) {
    return Map<N>([&](u32 k) { return _mm256_mul_ps(a.v[k], b.v[k]); });
}
template <u32 N>
[[gnu::always_inline]] inline Z<N> operator&(const Z<N>& a, const Z<N>& b) {
    return Map<N>([&](u32 k) { return _mm256_and_ps(a.v[k], b.v[k]); });
}
template <u32 N>
[[gnu::always_inline]] inline Z<N> operator|(const Z<N>& a, const Z<N>& b) {
    return Map<N>([&](u32 k) { return _mm256_or_ps(a.v[k], b.v[k]); });
}
template <u32 N>
[[gnu::always_inline]] inline Z<N> All(Y x) {
    return Map<N>([&](u32) { return x; });
}
template <int Predicate, u32 N>
[[gnu::always_inline]] inline Z<N> Compare(const Z<N>& a, const Z<N>& b) {
    return Map<N>([&](u32 k) { return _mm256_cmp_ps(a.v[k], b.v[k], Predicate); });
}
template <u32 N>
[[gnu::always_inline]] inline Z<N> Select(const Z<N>& mask, const Z<N>& yes, const Z<N>& no) {
    return Map<N>([&](u32 k) { return _mm256_or_ps(_mm256_and_ps(mask.v[k], yes.v[k]), _mm256_andnot_ps(mask.v[k], no.v[k])); });
}
template <u32 N>
[[gnu::always_inline]] inline bool Any(const Z<N>& mask) {
    int bits = 0;
    for (u32 k = 0; k < N; ++k) {
        bits |= _mm256_movemask_ps(mask.v[k]);
    }
    return bits != 0;
}

template <u32 N>
struct Z3 {
    Z<N> x, y, z;
};
template <u32 N>
[[gnu::always_inline]] inline Z3<N> operator+(const Z3<N>& a, const Z3<N>& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
template <u32 N>
[[gnu::always_inline]] inline Z3<N> operator-(const Z3<N>& a, const Z3<N>& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
template <u32 N>
[[gnu::always_inline]] inline Z3<N> operator*(const Z3<N>& a, const Z<N>& s) { return {a.x * s, a.y * s, a.z * s}; }
template <u32 N>
[[gnu::always_inline]] inline Z<N> Dot(const Z3<N>& a, const Z3<N>& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
template <u32 N>
[[gnu::always_inline]] inline Z3<N> Cross(const Z3<N>& a, const Z3<N>& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Field f of the blocks' eight lanes (every block lies on 32 bytes, a block of four's fields on 16). With
// `LastFour` the last block is one of four lanes: they fill the low half, the high half is zero, as the
// blank lanes of a whole block would be, and only the low half is stored.
template <u32 N, bool LastFour = false>
struct Blocks {
    u8* a[N];
    static constexpr bool Four(u32 k) { return LastFour && k == N - 1; }
    [[gnu::always_inline]] Z<N> F(u32 f) const {
        return Map<N>([&](u32 k) {
            return Four(k) ? _mm256_zextps128_ps256(_mm_load_ps(reinterpret_cast<const float*>(a[k] + 16 * f)))
                           : _mm256_load_ps(reinterpret_cast<const float*>(a[k] + 32 * f));
        });
    }
    [[gnu::always_inline]] Z3<N> F3(u32 f) const { return {F(f), F(f + 1), F(f + 2)}; }
    [[gnu::always_inline]] void Put(u32 f, const Z<N>& v) const {
        for (u32 k = 0; k < N; ++k) {
            if (Four(k)) {
                _mm_store_ps(reinterpret_cast<float*>(a[k] + 16 * f), _mm256_castps256_ps128(v.v[k]));
            } else {
                _mm256_store_ps(reinterpret_cast<float*>(a[k] + 32 * f), v.v[k]);
            }
        }
    }
    // The lanes' offsets on A (side 0) or B (side 1).
    [[gnu::always_inline]] const u32* Offsets(u32 k, u32 side) const {
        return reinterpret_cast<const u32*>(a[k] + (Four(k) ? 16 : 32) * (kContactBlockFields + side));
    }
    // Sym33 * v with the six entries at fields f..f+5.
    [[gnu::always_inline]] Z3<N> SymTimes(u32 f, const Z3<N>& v) const {
        const Z<N> xx = F(f), xy = F(f + 1), xz = F(f + 2), yy = F(f + 3), yz = F(f + 4), zz = F(f + 5);
        return {(xx * v.x + xy * v.y) + xz * v.z, (xy * v.x + yy * v.y) + yz * v.z, (xz * v.x + yz * v.y) + zz * v.z};
    }
};

// Eight body records at the byte offsets a block names, each loaded and stored as one 32-byte vector
// (its angular half, then its linear half), so that a record stored by one wave forwards whole to the
// next wave's loads. Each address is worked out where it is used, from the offset and the stream,
// rather than kept: eight kept pointers a side do not fit the registers.
template <u32 N>
struct Side {
    u8* records;
    const u32* offset[N];
    [[gnu::always_inline]] float* At(u32 k, u32 l) const { return reinterpret_cast<float*>(records + offset[k][l]); }
};
template <u32 N>
struct Bodies {
    Z3<N> angular, linear;
};
template <u32 N>
[[gnu::always_inline]] inline Bodies<N> Load(const Side<N>& s) {
    Bodies<N> b;
    for (u32 k = 0; k < N; ++k) {
        Y r[8];
        for (u32 l = 0; l < 8; ++l) {
            r[l] = _mm256_load_ps(s.At(k, l));  // ax ay az - | lx ly lz -
        }
        // x y z of lanes 0..3 in q[0..2], of lanes 4..7 in q[3..5], angular in the low halves.
        Y q[6];
        for (u32 h = 0; h < 2; ++h) {
            const Y u0 = _mm256_unpacklo_ps(r[4 * h], r[4 * h + 1]), u1 = _mm256_unpackhi_ps(r[4 * h], r[4 * h + 1]);
            const Y u2 = _mm256_unpacklo_ps(r[4 * h + 2], r[4 * h + 3]), u3 = _mm256_unpackhi_ps(r[4 * h + 2], r[4 * h + 3]);
            q[3 * h] = _mm256_shuffle_ps(u0, u2, _MM_SHUFFLE(1, 0, 1, 0));
            q[3 * h + 1] = _mm256_shuffle_ps(u0, u2, _MM_SHUFFLE(3, 2, 3, 2));
            q[3 * h + 2] = _mm256_shuffle_ps(u1, u3, _MM_SHUFFLE(1, 0, 1, 0));
        }
        b.angular.x.v[k] = _mm256_permute2f128_ps(q[0], q[3], 0x20);
        b.angular.y.v[k] = _mm256_permute2f128_ps(q[1], q[4], 0x20);
        b.angular.z.v[k] = _mm256_permute2f128_ps(q[2], q[5], 0x20);
        b.linear.x.v[k] = _mm256_permute2f128_ps(q[0], q[3], 0x31);
        b.linear.y.v[k] = _mm256_permute2f128_ps(q[1], q[4], 0x31);
        b.linear.z.v[k] = _mm256_permute2f128_ps(q[2], q[5], 0x31);
    }
    return b;
}
template <u32 N>
[[gnu::always_inline]] inline void Store(const Side<N>& s, const Bodies<N>& b) {
    const Y zero = _mm256_setzero_ps();
    for (u32 k = 0; k < N; ++k) {
        // Lanes 0..3 then 4..7: angular x y z in the low halves, linear in the high.
        const Y ax = b.angular.x.v[k], ay = b.angular.y.v[k], az = b.angular.z.v[k];
        const Y lx = b.linear.x.v[k], ly = b.linear.y.v[k], lz = b.linear.z.v[k];
        const Y q[6] = {_mm256_permute2f128_ps(ax, lx, 0x20), _mm256_permute2f128_ps(ay, ly, 0x20),
                        _mm256_permute2f128_ps(az, lz, 0x20), _mm256_permute2f128_ps(ax, lx, 0x31),
                        _mm256_permute2f128_ps(ay, ly, 0x31), _mm256_permute2f128_ps(az, lz, 0x31)};
        // Lanes in order, each record whole (only the null body, all zero, is shared).
        for (u32 h = 0; h < 2; ++h) {
            const Y u0 = _mm256_unpacklo_ps(q[3 * h], q[3 * h + 1]), u1 = _mm256_unpackhi_ps(q[3 * h], q[3 * h + 1]);
            const Y u2 = _mm256_unpacklo_ps(q[3 * h + 2], zero), u3 = _mm256_unpackhi_ps(q[3 * h + 2], zero);
            _mm256_store_ps(s.At(k, 4 * h), _mm256_shuffle_ps(u0, u2, _MM_SHUFFLE(1, 0, 1, 0)));
            _mm256_store_ps(s.At(k, 4 * h + 1), _mm256_shuffle_ps(u0, u2, _MM_SHUFFLE(3, 2, 3, 2)));
            _mm256_store_ps(s.At(k, 4 * h + 2), _mm256_shuffle_ps(u1, u3, _MM_SHUFFLE(1, 0, 1, 0)));
            _mm256_store_ps(s.At(k, 4 * h + 3), _mm256_shuffle_ps(u1, u3, _MM_SHUFFLE(3, 2, 3, 2)));
        }
    }
}

// A lane whose impulse did not change adds a zero of either sign, which leaves its records as they are.
template <u32 N, bool LastFour>
[[gnu::always_inline]] inline void ApplyLanes(const Side<N>& sa, const Side<N>& sb, Bodies<N>& a, Bodies<N>& b,
                                              const Blocks<N, LastFour>& g,
                                              const Z3<N>& rA, const Z3<N>& rB, const Z3<N>& p) {
    a.linear = a.linear + p * g.F(kBMassA);
    a.angular = a.angular + g.SymTimes(kBIA, Cross(rA, p));
    Store(sa, a);
    b.linear = b.linear - p * g.F(kBMassB);
    b.angular = b.angular - g.SymTimes(kBIB, Cross(rB, p));
    Store(sb, b);
}

// A lane's point velocity: the record's linear part plus its angular part across the lever arm.
template <u32 N>
[[gnu::always_inline]] inline Z3<N> AtPoint(const Bodies<N>& b, const Z3<N>& r) {
    return b.linear + Cross(b.angular, r);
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

namespace {

// N blocks of one wave, no entry of them a contact of a body with itself. The corrections go first: the
// displacements' error reads the corrections as they were loaded, and the two record streams are apart,
// so the order of the two stores changes nothing, while each side's records are kept only as long as
// its own half of the work.
template <u32 N, bool LastFour>
[[gnu::always_inline]] inline void SolveBlocks(const Blocks<N, LastFour>& g, u8* displacements, u8* corrections, Y w) {
    Side<N> dA{displacements, {}}, dB{displacements, {}}, cA{corrections, {}}, cB{corrections, {}};
    // A block of four lanes: its other four on the null body.
    alignas(32) u32 four[2][8] = {};
    for (u32 k = 0; k < N; ++k) {
        if (g.Four(k)) {
            for (u32 side = 0; side < 2; ++side) {
                std::memcpy(four[side], g.Offsets(k, side), 16);
            }
            dA.offset[k] = cA.offset[k] = four[0];
            dB.offset[k] = cB.offset[k] = four[1];
        } else {
            dA.offset[k] = cA.offset[k] = g.Offsets(k, 0);
            dB.offset[k] = cB.offset[k] = g.Offsets(k, 1);
        }
    }
    const Z<N> zero = All<N>(_mm256_setzero_ps());
    const Z<N> ww = All<N>(w);

    Bodies<N> corrA = Load(cA);
    Bodies<N> corrB = Load(cB);
    const Z3<N> gamma = AtPoint(corrB, g.F3(kBRB)) - AtPoint(corrA, g.F3(kBRA));
    const Z<N> penOld = g.F(kBPen);
    const Z<N> sum = penOld + ww * (g.F(kBMnDn) + Dot(g.F3(kBKinvN), gamma));
    const Z<N> pen = Map<N>([&](u32 k) { return _mm256_max_ps(sum.v[k], zero.v[k]); });
    g.Put(kBPen, pen);
    if (Any(Compare<_CMP_NEQ_UQ>(pen, penOld))) {
        ApplyLanes(cA, cB, corrA, corrB, g, g.F3(kBRA), g.F3(kBRB), g.F3(kBNormal) * (pen - penOld));
    }

    Bodies<N> dispA = Load(dA);
    Bodies<N> dispB = Load(dB);
    const Z3<N> rA = g.F3(kBRA);
    const Z3<N> rB = g.F3(kBRB);
    const Z3<N> error = (g.F3(kBTarget) + (AtPoint(dispB, rB) - AtPoint(dispA, rA))) + gamma;
    const Z3<N> impulse = g.F3(kBImpulse);
    Z3<N> p = impulse + g.SymTimes(kBKinv, error) * ww;

    // Friction cone and the unilateral normal.
    const Z<N> one = All<N>(_mm256_set1_ps(1.0f));
    const Z3<N> n = g.F3(kBNormal);
    const Z<N> pn = Dot(p, n);
    const Z3<N> npn = n * pn;
    const Z3<N> pt = p - npn;
    const Z<N> pt2 = Dot(pt, pt);
    const Z<N> cone = Compare<_CMP_GE_OS>(pt2 - g.F(kBMuS2) * Dot(p, p), zero);
    const Z<N> invSqrt = Compare<_CMP_GE_OS>(pt2, All<N>(_mm256_set1_ps(FLT_MIN))) &
                         Map<N>([&](u32 k) { return _mm256_div_ps(one.v[k], _mm256_sqrt_ps(pt2.v[k])); });
    const Z<N> scale = Select(cone, (g.F(kBMuD) * pn) * invSqrt, one);
    const Z<N> up = Compare<_CMP_GE_OS>(pn, zero);
    const Z3<N> kept = npn + pt * scale;
    p = {up & kept.x, up & kept.y, up & kept.z};

    const Z3<N> change = p - impulse;
    const Z<N> moved = (Compare<_CMP_NEQ_UQ>(change.x, zero) | Compare<_CMP_NEQ_UQ>(change.y, zero)) |
                       Compare<_CMP_NEQ_UQ>(change.z, zero);
    g.Put(kBImpulse, p.x);
    g.Put(kBImpulse + 1, p.y);
    g.Put(kBImpulse + 2, p.z);
    if (Any(moved)) {
        ApplyLanes(dA, dB, dispA, dispB, g, rA, rB, change);
    }
}

// Whether a lane of the block is a contact of a body with itself.
[[gnu::always_inline]] inline bool SelfContact(const ContactBlockAt& block) {
    const auto half = [&](u32 base) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block.OffsetA() + base));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block.OffsetB() + base));
        return _mm_andnot_si128(_mm_cmpeq_epi32(a, _mm_setzero_si128()), _mm_cmpeq_epi32(a, b));
    };
    return _mm_movemask_epi8(block.lanes == kBlockLanes ? _mm_or_si128(half(0), half(4)) : half(0)) != 0;
}

}  // namespace

void SolveContactBlocksWide(ContactRowBlock* blocks, const u32* waveBlockEnds, u32 waves, BlockBodyMotion* displacements,
                            BlockBodyMotion* corrections, float w, SolveBlockAlone alone) {
    const Y ww = _mm256_set1_ps(w);
    u8* const d = reinterpret_cast<u8*>(displacements);
    u8* const c = reinterpret_cast<u8*>(corrections);
    for (u32 wave = 1; wave <= waves; ++wave) {
        // A wave's blocks two at a time; a block with a contact of a body with itself goes alone. Only
        // a wave's last block is ever one of four lanes.
        u8* waiting = nullptr;
        const u32 end = waveBlockEnds[wave];
        for (u32 u = waveBlockEnds[wave - 1]; u < end;) {
            const ContactBlockAt block(blocks, u, end - u >= 2 ? kBlockLanes : 4);
            u += block.lanes == kBlockLanes ? 2 : 1;
            const bool four = block.lanes != kBlockLanes;
            if (SelfContact(block)) [[unlikely]] {
                alone(block, displacements, corrections, w);
            } else if (waiting == nullptr) {
                if (four) {
                    SolveBlocks(Blocks<1, true>{{block.at}}, d, c, ww);
                } else {
                    waiting = block.at;
                }
            } else {
                if (four) {
                    SolveBlocks(Blocks<2, true>{{waiting, block.at}}, d, c, ww);
                } else {
                    SolveBlocks(Blocks<2>{{waiting, block.at}}, d, c, ww);
                }
                waiting = nullptr;
            }
        }
        if (waiting != nullptr) {
            SolveBlocks(Blocks<1>{{waiting}}, d, c, ww);
        }
    }
}

}  // namespace Zeph::StasisSolver::QUORVANE_WIDE_REGISTERS

#endif

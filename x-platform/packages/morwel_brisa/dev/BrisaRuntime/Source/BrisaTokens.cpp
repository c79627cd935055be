/*
 * Moves struct members between text, big-endian file bytes and memory, and blends, compares,
 * combines and scales them, all driven by tokens that give a member's kind, place and mask. A
 * token table is an array ended by a BRISA_MEMBER_NONE token, and the table walks rely on that end
 * mark. For text, Parse splits a line into arguments, then MemberBuild finds the token named by
 * argument 0 and writes from argument 2 on. For file data, EndianTwiddle swaps words in place,
 * while Decode reads the big-endian bytes straight into the struct. Channels pick two neighbouring
 * keys and blend them into one member.
 */
#include "BrisaTokens.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "BrisaSmallAlloc.h"
#include "Common/ELFHASH.h"
#include "Common/KeyTables.h"
#include "Maths/cColour8.h"
#include "Maths/cMatrix.h"
#include "Maths/cQuat.h"

namespace {

// [SECTION] Reading and writing members by kind

bool IsInteger(u32 type) { return type >= BRISA_MEMBER_U8 && type <= BRISA_MEMBER_S32; }

// Widening to 64 bits lets callers subtract two U32 values without wrapping: 5 - 10 gives -5.
// Callers check for an integer kind first, because the default case reads four bytes whatever the
// type.
s64 ReadInt(u32 type, const u8* p) {
    switch (type) {
        case BRISA_MEMBER_U8: return *p;
        case BRISA_MEMBER_S8: return static_cast<s8>(*p);
        case BRISA_MEMBER_U16: { u16 v; std::memcpy(&v, p, 2); return v; }
        case BRISA_MEMBER_S16: { s16 v; std::memcpy(&v, p, 2); return v; }
        case BRISA_MEMBER_S32: { s32 v; std::memcpy(&v, p, 4); return v; }
        default: { u32 v; std::memcpy(&v, p, 4); return v; }
    }
}

// Stores the value modulo 2 to the member's width.
void WriteInt(u32 type, u8* p, s64 value) {
    // Signed and unsigned kinds of one width share a case because their low bits are the same: -1
    // and 255 both store 0xFF in a byte, and 300 stores 44.
    switch (type) {
        case BRISA_MEMBER_U8:
        case BRISA_MEMBER_S8: *p = static_cast<u8>(value); break;
        case BRISA_MEMBER_U16:
        case BRISA_MEMBER_S16: { const u16 v = static_cast<u16>(value); std::memcpy(p, &v, 2); break; }
        default: { const u32 v = static_cast<u32>(value); std::memcpy(p, &v, 4); break; }
    }
}

// These helpers go through memcpy, so a member may sit at any address and no pointer is read as a
// type it does not have.
u32 ReadWord(const u8* p) { u32 v; std::memcpy(&v, p, 4); return v; }
void WriteWord(u8* p, u32 v) { std::memcpy(p, &v, 4); }
float ReadFloat(const u8* p) { float v; std::memcpy(&v, p, 4); return v; }
void WriteFloat(u8* p, float v) { std::memcpy(p, &v, 4); }

// Truncation toward zero of a product, as a 64-bit whole number (saturated, NaN 0).
s64 Trunc64(double value) {
    // NaN is the one value that differs from itself. It has to be caught first, since both range
    // tests below are false for it and the cast would be undefined.
    if (!(value == value)) {
        return 0;
    }
    // The bound is 2 to the 63rd, the first double too large for s64. INT64_MAX itself has no
    // exact double, hence >= and not >.
    if (value >= 9.2233720368547758e18) {
        return INT64_MAX;
    }
    if (value <= -9.2233720368547758e18) {
        return INT64_MIN;
    }
    return static_cast<s64>(value);
}

// Channel 0 is the lowest byte: for 0x11223344, k = 0 gives 0x44 and k = 3 gives 0x11.
u32 Channel(u32 word, u32 k) { return (word >> (8 * k)) & 0xFFu; }

// The number of float components of a kind handled element by element (MATRIX, QUAT; VECTOR's x, y, z).
u32 FloatCount(u32 type) {
    switch (type) {
        case BRISA_MEMBER_MATRIX: return 16;
        case BRISA_MEMBER_QUAT: return 4;
        case BRISA_MEMBER_VECTOR: return 3;
        default: return 0;
    }
}

cMatrix LoadMatrix(const u8* p) { cMatrix m; std::memcpy(&m, p, sizeof m); return m; }
cQuat LoadQuat(const u8* p) { cQuat q; std::memcpy(&q, p, sizeof q); return q; }

// Rotations blend along the sphere: a matrix through its quaternion.
void SlerpMatrix(const u8* a, const u8* b, float weight, u8* d) {
    // Both sources are loaded before the destination is written, so d may be the same address as a
    // or b. Only what a quaternion can hold passes through, so translation and scale in the
    // sources do not reach d.
    cQuat qa, qb, q;
    qa.FromMatrix(LoadMatrix(a));
    qb.FromMatrix(LoadMatrix(b));
    q.Slerp(qa, qb, weight);
    cMatrix m;
    q.ToMatrix(m);
    std::memcpy(d, &m, sizeof m);
}

void SlerpQuat(const u8* a, const u8* b, float weight, u8* d) {
    cQuat q;
    q.Slerp(LoadQuat(a), LoadQuat(b), weight);
    std::memcpy(d, &q, sizeof q);
}

u32 Swap32(u32 v) { return __builtin_bswap32(v); }
u16 Swap16(u16 v) { return __builtin_bswap16(v); }

// 32-bit words of a kind as a file stores them: 0 (bytes), or the count of words (halfwords for 3, 4).
u32 FileWordCount(u32 type) {
    switch (type) {
        case BRISA_MEMBER_MATRIX: return 16;
        case BRISA_MEMBER_QUAT:
        case BRISA_MEMBER_VECTOR: return 4;
        case BRISA_MEMBER_U32:
        case BRISA_MEMBER_S32:
        case BRISA_MEMBER_FP32:
        case BRISA_MEMBER_CALLBACK:
        case BRISA_MEMBER_FLAG:
        case BRISA_MEMBER_HASH:
        case BRISA_MEMBER_RGBA:
        case BRISA_MEMBER_STRING: return 1;
        // Halfword kinds land here too, so EndianTwiddle and Decode handle U16 and S16 before they
        // loop over words.
        default: return 0;
    }
}

// The trip through u32 keeps the full unsigned range: "4294967295" becomes -1 here, and WriteInt
// then stores 0xFFFFFFFF in a U32. Text that holds no number gives 0.
s64 ArgInt(const char* text) { return text != nullptr ? static_cast<s32>(static_cast<u32>(std::strtoll(text, nullptr, 10))) : 0; }
float ArgFloat(const char* text) { return text != nullptr ? static_cast<float>(std::strtod(text, nullptr)) : 0.0f; }

// The value of argument 2 as MemberBuild reads it: an enumeration key, else a whole number.
s64 ArgValue(const sBrisaMemberToken& token, const char* text) {
    // With a table present the text is looked up as a name only, and digits are not parsed as a
    // number.
    if (const cKeyStringTable* table = token.GetpEnumTable()) {
        return text != nullptr ? table->GetKey(text) : 0;
    }
    return ArgInt(text);
}

// Writes the value rules shared by MemberBuild and ArrayValueWrite into one member's bytes. Returns
// false for kinds the caller handles itself.
void WriteFromArgs(const sBrisaMemberToken& token, const cBrisaArgsParser& args, u8* member, bool checkCounts) {
    const char* const* a = args.mpArgs;
    const u32 n = args.mArgCount;
    // A missing argument reads as null, which ArgInt and ArgFloat turn into zero, so the cases
    // below need no bounds checks of their own.
    auto arg = [&](u32 i) -> const char* { return i < n ? a[i] : nullptr; };
    switch (token.mType) {
        case BRISA_MEMBER_U8:
        case BRISA_MEMBER_S8:
        case BRISA_MEMBER_U16:
        case BRISA_MEMBER_S16:
        case BRISA_MEMBER_U32:
        case BRISA_MEMBER_S32: WriteInt(token.mType, member, ArgValue(token, arg(2))); break;
        case BRISA_MEMBER_FP32: WriteFloat(member, ArgFloat(arg(2))); break;
        case BRISA_MEMBER_HASH: WriteWord(member, ELFHASH::BuildHash(arg(2) != nullptr ? arg(2) : "", 0)); break;
        case BRISA_MEMBER_RGBA:
            // MemberBuild asks for the count check, so a colour with fewer than four channels
            // leaves the member as it was. ArrayValueWrite does not, and there missing channels
            // become 0: values 255 and 128 alone give 0x000080FF.
            if (!checkCounts || n >= 6) {
                u32 word = 0;
                for (u32 k = 0; k < 4; ++k) {
                    word |= (static_cast<u32>(ArgInt(arg(2 + k))) & 0xFFu) << (8 * k);
                }
                WriteWord(member, word);
            }
            break;
        case BRISA_MEMBER_MATRIX:
            // Two leading arguments plus sixteen values make 18. A shorter list leaves the matrix
            // alone instead of filling part of it.
            if (n >= 18) {
                for (u32 k = 0; k < 16; ++k) {
                    WriteFloat(member + 4 * k, ArgFloat(arg(2 + k)));
                }
            }
            break;
        case BRISA_MEMBER_QUAT:
            if (n >= 6) {
                for (u32 k = 0; k < 4; ++k) {
                    WriteFloat(member + 4 * k, ArgFloat(arg(2 + k)));
                }
            }
            break;
        case BRISA_MEMBER_VECTOR:
            if (n >= 5) {
                for (u32 k = 0; k < 3; ++k) {
                    WriteFloat(member + 4 * k, ArgFloat(arg(2 + k)));
                }
            }
            // The fourth component is optional in the text and becomes zero when only three
            // numbers are given.
            WriteFloat(member + 12, n >= 6 ? ArgFloat(arg(5)) : 0.0f);
            break;
        default: break;
    }
}

}  // namespace

// Going through s64 gives negative values a defined result, which a direct cast to u32 would not:
// -1.5 truncates to -1 and comes out as 0xFFFFFFFF. NaN gives 0.
u32 BrisaFloatToU32(double value) { return static_cast<u32>(static_cast<u64>(Trunc64(value))); }

// [SECTION] Tokens

const cKeyStringTable* sBrisaMemberToken::GetpEnumTable() const {
    // mpValue is one pointer whose meaning depends on mType: a callback object for CALLBACK,
    // otherwise an enumeration table or null. FLAG is shut out here, so callers never see a table
    // for it. Change mType and mpValue together.
    return mType != BRISA_MEMBER_FLAG && mType != BRISA_MEMBER_CALLBACK ? static_cast<const cKeyStringTable*>(mpValue)
                                                                          : nullptr;
}

const iBrisaTokeniserCB* sBrisaMemberToken::GetpCallback() const {
    return mType == BRISA_MEMBER_CALLBACK ? static_cast<const iBrisaTokeniserCB*>(mpValue) : nullptr;
}

void sBrisaMemberToken::CopyMember(const void* apSrc, void* apDst) const {
    // Copying a member onto itself is skipped, as memcpy must not be given overlapping ranges.
    if (apSrc != nullptr && apDst != nullptr && Member(apSrc) != Member(apDst)) {
        std::memcpy(Member(apDst), Member(apSrc), GetSize());
    }
}

// The pointers are the starts of whole structs, and Member adds the token's offset. The weight is
// not clamped, so values outside 0 to 1 extrapolate.
void sBrisaMemberToken::Lerp(const void* apSrc0, const void* apSrc1, float aWeight, void* apDest) const {
    if (apSrc0 == nullptr || apSrc1 == nullptr || apDest == nullptr) {
        return;
    }
    const u8* a = Member(apSrc0);
    const u8* b = Member(apSrc1);
    u8* d = Member(apDest);
    if (IsInteger(mType)) {
        const s64 va = ReadInt(mType, a);
        // The step is truncated toward zero, so results lean to the first source: 10 to 20 at 0.25
        // gives 12, while 20 to 10 gives 18. Double holds the difference of two 32-bit values
        // exactly.
        WriteInt(mType, d, va + Trunc64(double(aWeight) * double(ReadInt(mType, b) - va)));
        return;
    }
    switch (mType) {
        case BRISA_MEMBER_FP32: {
            const float va = ReadFloat(a);
            WriteFloat(d, va + aWeight * (ReadFloat(b) - va));
            break;
        }
        case BRISA_MEMBER_RGBA: {
            const u32 wa = ReadWord(a);
            const u32 wb = ReadWord(b);
            u32 out = 0;
            for (u32 k = 0; k < 4; ++k) {
                const s64 ca = Channel(wa, k);
                // The mask keeps a channel from spilling into its neighbour, so extrapolation
                // wraps and does not clamp: 200 to 255 at weight 2 makes 310, stored as 54.
                out |= (static_cast<u32>(ca + Trunc64(double(aWeight) * double(s64(Channel(wb, k)) - ca))) & 0xFFu) << (8 * k);
            }
            WriteWord(d, out);
            break;
        }
        case BRISA_MEMBER_MATRIX: SlerpMatrix(a, b, aWeight, d); break;
        case BRISA_MEMBER_QUAT: SlerpQuat(a, b, aWeight, d); break;
        case BRISA_MEMBER_VECTOR:
            // Only x, y and z are blended; the destination's fourth component keeps its old value.
            for (u32 k = 0; k < 3; ++k) {
                const float va = ReadFloat(a + 4 * k);
                WriteFloat(d + 4 * k, va + aWeight * (ReadFloat(b + 4 * k) - va));
            }
            break;
        case BRISA_MEMBER_CALLBACK:
            if (const iBrisaTokeniserCB* callback = GetpCallback()) {
                // The callback gets the struct pointers, not member addresses, and takes the
                // destination before the weight.
                callback->MemberLerp(apSrc0, apSrc1, apDest, aWeight);
            }
            break;
        case BRISA_MEMBER_NONE: break;
        // Flags, hashes and strings have no halfway value, so the first source is taken whatever
        // the weight.
        default: CopyMember(apSrc0, apDest); break;
    }
}

namespace {

// Min (wantLarger false) or Max of one member; ties take the second source.
void Extreme(const sBrisaMemberToken& t, const void* src0, const void* src1, void* dst, bool wantLarger) {
    if (src0 == nullptr || src1 == nullptr || dst == nullptr) {
        return;
    }
    const u8* a = t.Member(src0);
    const u8* b = t.Member(src1);
    u8* d = t.Member(dst);
    // The comparisons are strict, so a NaN on either side also selects the second source: a NaN in
    // the first is dropped, one in the second is passed on.
    auto pick = [wantLarger](auto va, auto vb) { return wantLarger ? (va > vb ? va : vb) : (va < vb ? va : vb); };
    if (IsInteger(t.mType)) {
        WriteInt(t.mType, d, pick(ReadInt(t.mType, a), ReadInt(t.mType, b)));
        return;
    }
    switch (t.mType) {
        case BRISA_MEMBER_FP32: WriteFloat(d, pick(ReadFloat(a), ReadFloat(b))); break;
        case BRISA_MEMBER_RGBA: {
            u32 out = 0;
            for (u32 k = 0; k < 4; ++k) {
                // Each channel is chosen on its own, so the result may match neither source: the
                // minimum of 0x2010 and 0x1020 is 0x1010.
                out |= pick(Channel(ReadWord(a), k), Channel(ReadWord(b), k)) << (8 * k);
            }
            WriteWord(d, out);
            break;
        }
        case BRISA_MEMBER_MATRIX:
        case BRISA_MEMBER_QUAT:
        case BRISA_MEMBER_VECTOR:
            // Elements are compared one by one, with no regard for the rotation they form
            // together. A vector's fourth component is not written.
            for (u32 k = 0; k < FloatCount(t.mType); ++k) {
                WriteFloat(d + 4 * k, pick(ReadFloat(a + 4 * k), ReadFloat(b + 4 * k)));
            }
            break;
        case BRISA_MEMBER_FLAG: {
            // Only the masked bits decide the winner, but its whole word is stored, including the
            // bits of other flags that share it.
            const u32 ba = ReadWord(a) & t.mMask;
            const u32 bb = ReadWord(b) & t.mMask;
            const bool takeA = wantLarger ? ba > bb : ba < bb;
            WriteWord(d, takeA ? ReadWord(a) : ReadWord(b));
            break;
        }
        case BRISA_MEMBER_NONE: break;
        default: t.CopyMember(src0, dst); break;
    }
}

// Add (sign 1) or Sub (sign -1) of one member.
void Combine(const sBrisaMemberToken& t, const void* src0, const void* src1, void* dst, int sign) {
    if (src0 == nullptr || src1 == nullptr || dst == nullptr) {
        return;
    }
    const u8* a = t.Member(src0);
    const u8* b = t.Member(src1);
    u8* d = t.Member(dst);
    if (IsInteger(t.mType)) {
        // Adding as u64 keeps the arithmetic defined, and WriteInt then cuts the sum to the
        // member's width: for a U8, 250 + 10 stores 4 and 5 - 10 stores 251.
        WriteInt(t.mType, d, static_cast<s64>(static_cast<u64>(ReadInt(t.mType, a)) + static_cast<u64>(sign * ReadInt(t.mType, b))));
        return;
    }
    switch (t.mType) {
        case BRISA_MEMBER_FP32: WriteFloat(d, ReadFloat(a) + float(sign) * ReadFloat(b)); break;
        case BRISA_MEMBER_RGBA: {
            u32 out = 0;
            for (u32 k = 0; k < 4; ++k) {
                // A sign of -1 cast to u32 is all ones, and multiplying by it negates modulo 2 to
                // the 32nd. After the mask, 10 - 20 leaves 246.
                out |= ((Channel(ReadWord(a), k) + static_cast<u32>(sign) * Channel(ReadWord(b), k)) & 0xFFu) << (8 * k);
            }
            WriteWord(d, out);
            break;
        }
        case BRISA_MEMBER_MATRIX:
        case BRISA_MEMBER_QUAT:
        case BRISA_MEMBER_VECTOR: {
            // Add, Sub and Mul treat all four components of a vector, unlike Lerp, Min and Max.
            // FloatCount says 3 for a vector, so the count is set by hand.
            const u32 count = t.mType == BRISA_MEMBER_VECTOR ? 4 : FloatCount(t.mType);
            for (u32 k = 0; k < count; ++k) {
                WriteFloat(d + 4 * k, ReadFloat(a + 4 * k) + float(sign) * ReadFloat(b + 4 * k));
            }
            break;
        }
        case BRISA_MEMBER_NONE: break;
        default: t.CopyMember(src0, dst); break;
    }
}

}  // namespace

void sBrisaMemberToken::Min(const void* apSrc0, const void* apSrc1, void* apDst) const { Extreme(*this, apSrc0, apSrc1, apDst, false); }
void sBrisaMemberToken::Max(const void* apSrc0, const void* apSrc1, void* apDst) const { Extreme(*this, apSrc0, apSrc1, apDst, true); }
void sBrisaMemberToken::Add(const void* apSrc0, const void* apSrc1, void* apDst) const { Combine(*this, apSrc0, apSrc1, apDst, 1); }
void sBrisaMemberToken::Sub(const void* apSrc0, const void* apSrc1, void* apDst) const { Combine(*this, apSrc0, apSrc1, apDst, -1); }

void sBrisaMemberToken::Mul(const void* apSrc, void* apDst, float factor) const {
    if (apSrc == nullptr || apDst == nullptr) {
        return;
    }
    const u8* a = Member(apSrc);
    u8* d = Member(apDst);
    if (IsInteger(mType)) {
        // Signed members survive the unsigned conversion because only the low bits are stored: an
        // S16 of -10 times 0.5 gives 0xFFFFFFFB, whose low half is -5 again.
        WriteInt(mType, d, static_cast<s64>(BrisaFloatToU32(double(ReadInt(mType, a)) * double(factor))));
        return;
    }
    switch (mType) {
        case BRISA_MEMBER_FP32: WriteFloat(d, ReadFloat(a) * factor); break;
        case BRISA_MEMBER_RGBA: {
            u32 out = 0;
            for (u32 k = 0; k < 4; ++k) {
                // Channels wrap and do not saturate: 200 times 2 is 400, stored as 144.
                out |= (BrisaFloatToU32(double(Channel(ReadWord(a), k)) * double(factor)) & 0xFFu) << (8 * k);
            }
            WriteWord(d, out);
            break;
        }
        case BRISA_MEMBER_MATRIX:
        case BRISA_MEMBER_QUAT:
        case BRISA_MEMBER_VECTOR: {
            const u32 count = mType == BRISA_MEMBER_VECTOR ? 4 : FloatCount(mType);
            for (u32 k = 0; k < count; ++k) {
                WriteFloat(d + 4 * k, ReadFloat(a + 4 * k) * factor);
            }
            break;
        }
        case BRISA_MEMBER_NONE: break;
        default: CopyMember(apSrc, apDst); break;
    }
}

float sBrisaMemberToken::GetError(const void* p0, const void* p1, const void* p2, const void* p3) const {
    if (p0 == nullptr || p1 == nullptr || p2 == nullptr || p3 == nullptr) {
        return 0.0f;
    }
    // The error is the gap between p2 and p3 measured against the span from p0 to p1. With members
    // 0, 10, 6 and 5 it is |1 / 10| = 0.1. A zero span would divide by zero, so the plain gap is
    // returned then.
    auto term = [](double d, double n) { return d == 0.0 || n == 0.0 ? std::fabs(n) : std::fabs(n / d); };
    const u8* m[4] = {Member(p0), Member(p1), Member(p2), Member(p3)};
    double error = 0.0;
    if (IsInteger(mType)) {
        error = term(double(ReadInt(mType, m[1]) - ReadInt(mType, m[0])), double(ReadInt(mType, m[2]) - ReadInt(mType, m[3])));
    } else if (mType == BRISA_MEMBER_FP32) {
        error = term(double(ReadFloat(m[1])) - ReadFloat(m[0]), double(ReadFloat(m[2])) - ReadFloat(m[3]));
    } else if (mType == BRISA_MEMBER_RGBA) {
        for (u32 k = 0; k < 4; ++k) {
            auto c = [&](int i) { return double(Channel(ReadWord(m[i]), k)); };
            error += term(c(1) - c(0), c(2) - c(3));
        }
    } else {
        // Vectors count x, y and z, the components that blending moves.
        for (u32 k = 0; k < FloatCount(mType); ++k) {
            auto c = [&](int i) { return double(ReadFloat(m[i] + 4 * k)); };
            error += term(c(1) - c(0), c(2) - c(3));
        }
    }
    return static_cast<float>(error);
}

void sBrisaMemberToken::ValueToString(const void* apStruct, char* apDestString, u32 size) const {
    if (apStruct == nullptr || apDestString == nullptr || size == 0) {
        return;
    }
    // Emptying the buffer first gives a valid string for kinds that print nothing, such as a hash
    // without a table or a null string.
    apDestString[0] = '\0';
    const u8* m = Member(apStruct);
    auto put = [&](auto... values) { std::snprintf(apDestString, size, values...); };
    if (const cKeyStringTable* table = GetpEnumTable()) {
        const s64 key = IsInteger(mType) ? ReadInt(mType, m) : 0;
        // A key that has no name in the table is printed as its number, so the value still shows.
        if (const char* name = table->GetpString(static_cast<u32>(key))) {
            put("%s", name);
        } else {
            put("%lld", static_cast<long long>(key));
        }
        return;
    }
    switch (mType) {
        case BRISA_MEMBER_U8:
        case BRISA_MEMBER_S8:
        case BRISA_MEMBER_U16:
        case BRISA_MEMBER_S16:
        case BRISA_MEMBER_U32:
        // A U32 above 2147483647 prints as negative, for example "-1" for 4294967295. ArgInt turns
        // that text back into the same 32 bits.
        case BRISA_MEMBER_S32: put("%d", static_cast<int>(static_cast<s32>(ReadInt(mType, m)))); break;
        case BRISA_MEMBER_FLAG: put("%s", (ReadWord(m) & mMask) != 0 ? "1" : "0"); break;
        case BRISA_MEMBER_FP32: put("%f", double(ReadFloat(m))); break;
        case BRISA_MEMBER_RGBA: {
            const u32 w = ReadWord(m);
            put("%d, %d, %d, %d", int(Channel(w, 0)), int(Channel(w, 1)), int(Channel(w, 2)), int(Channel(w, 3)));
            break;
        }
        case BRISA_MEMBER_MATRIX:
        case BRISA_MEMBER_QUAT:
        case BRISA_MEMBER_VECTOR: {
            const u32 count = mType == BRISA_MEMBER_MATRIX ? 16 : mType == BRISA_MEMBER_QUAT ? 4 : 3;
            u32 used = 0;
            for (u32 k = 0; k < count && used < size; ++k) {
                const int wrote = std::snprintf(apDestString + used, size - used, k == 0 ? "%f" : ", %f", double(ReadFloat(m + 4 * k)));
                // snprintf returns the length it wanted, not what fitted, so used can reach or
                // pass size. The loop test then stops before size - used wraps around: with size
                // 8, "1.000000" gives used = 8 and ends the loop.
                used += wrote > 0 ? static_cast<u32>(wrote) : 0;
            }
            break;
        }
        case BRISA_MEMBER_STRING: {
            const char* text;
            std::memcpy(&text, m, sizeof text);
            if (text != nullptr) {
                // Text with a space is quoted so that Parse reads it back as one argument.
                put(std::strchr(text, ' ') != nullptr ? "\"%s\"" : "%s", text);
            }
            break;
        }
        default: break;
    }
}

void sBrisaMemberToken::EndianTwiddle(void* apFileStruct) const {
    if (apFileStruct == nullptr) {
        return;
    }
    // The file layout has its own offsets, so mFileOffset is used here and not Member. The swap is
    // done in place, so on a little-endian host a second call undoes the first.
    u8* p = static_cast<u8*>(apFileStruct) + mFileOffset;
    if constexpr (std::endian::native == std::endian::big) {
        return;
    }
    if (mType == BRISA_MEMBER_U16 || mType == BRISA_MEMBER_S16) {
        u16 v;
        std::memcpy(&v, p, 2);
        v = Swap16(v);
        std::memcpy(p, &v, 2);
        return;
    }
    // Byte kinds have a word count of 0 and pass through unchanged.
    for (u32 k = 0; k < FileWordCount(mType); ++k) {
        WriteWord(p + 4 * k, Swap32(ReadWord(p + 4 * k)));
    }
}

void sBrisaMemberToken::Decode(const u8* apFileStruct, void* apStruct) const {
    // Strings are skipped because the file holds one 32-bit word where the struct holds a pointer.
    if (apFileStruct == nullptr || apStruct == nullptr || mType == BRISA_MEMBER_STRING) {
        return;
    }
    const u8* p = apFileStruct + mFileOffset;
    u8* d = Member(apStruct);
    if (mType == BRISA_MEMBER_U8 || mType == BRISA_MEMBER_S8) {
        *d = *p;
    } else if (mType == BRISA_MEMBER_U16 || mType == BRISA_MEMBER_S16) {
        // Building the value from shifts gives the same result on any host: bytes 0x12 0x34 become
        // 0x1234. The input must therefore still be in file order, not already passed through
        // EndianTwiddle.
        const u16 v = static_cast<u16>((p[0] << 8) | p[1]);
        std::memcpy(d, &v, 2);
    } else {
        for (u32 k = 0; k < FileWordCount(mType); ++k) {
            const u8* w = p + 4 * k;
            // The casts to u32 come before the shifts, so a top byte of 0x80 or more is not
            // shifted into the sign bit of an int.
            WriteWord(d + 4 * k, (u32(w[0]) << 24) | (u32(w[1]) << 16) | (u32(w[2]) << 8) | w[3]);
        }
    }
}

// [SECTION] Tables

const sBrisaMemberToken* cBrisaTokenTable::GetpToken(const char* apString) const {
    if (apString == nullptr || mpTokens == nullptr) {
        return nullptr;
    }
    const u32 hash = ELFHASH::BuildHash(apString, 0);
    for (const sBrisaMemberToken* token = mpTokens; token->mType != BRISA_MEMBER_NONE; ++token) {
        // The hash rejects most entries cheaply, and the string compare settles names that share
        // one. If a name occurs twice, the first token wins.
        if (token->mHash == hash && token->mpString != nullptr && strcasecmp(token->mpString, apString) == 0) {
            return token;
        }
    }
    return nullptr;
}

u32 cBrisaTokenTable::GetCount() const {
    u32 count = 0;
    for (const sBrisaMemberToken* token = mpTokens; token != nullptr && token->mType != BRISA_MEMBER_NONE; ++token) {
        ++count;
    }
    return count;
}

void cBrisaTokenTable::EndianTwiddle(void* apFileStruct) const {
    if (apFileStruct == nullptr || mpTokens == nullptr) {
        return;
    }
    for (const sBrisaMemberToken* token = mpTokens; token->mType != BRISA_MEMBER_NONE; ++token) {
        bool sharedLater = false;
        // Several flags can live in one file word, and swapping it twice would restore the old
        // order. Only the last flag at an offset does the swap: of three flags at offset 8, the
        // first two see a later one and skip.
        if (token->mType == BRISA_MEMBER_FLAG) {
            for (const sBrisaMemberToken* later = token + 1; later->mType != BRISA_MEMBER_NONE; ++later) {
                sharedLater |= later->mType == BRISA_MEMBER_FLAG && later->mFileOffset == token->mFileOffset;
            }
        }
        if (!sharedLater) {
            token->EndianTwiddle(apFileStruct);
        }
    }
}

void cBrisaTokenTable::MemberBuild(const cBrisaArgsParser& aArgs, void* apStruct, Zeph::Allocator::ITaggedAllocator*) const {
    // A line such as "Size = 4" splits into "Size", "=" and "4". The value is argument 2, so fewer
    // than three arguments hold nothing to store.
    if (apStruct == nullptr || aArgs.mArgCount < 3) {
        return;
    }
    const sBrisaMemberToken* token = GetpToken(aArgs.mpArgs[0]);
    if (token == nullptr) {
        return;
    }
    u8* member = token->Member(apStruct);
    const char* value = aArgs.mpArgs[2];
    switch (token->mType) {
        case BRISA_MEMBER_CALLBACK:
            if (const iBrisaTokeniserCB* callback = token->GetpCallback()) {
                callback->MemberBuild(aArgs, apStruct, member);
            }
            break;
        case BRISA_MEMBER_FLAG: {
            const u32 word = ReadWord(member);
            // Only this token's bits change, so other flags in the same word are kept. Text that
            // is not a number reads as 0 and clears the flag.
            WriteWord(member, ArgInt(value) != 0 ? word | token->mMask : word & ~token->mMask);
            break;
        }
        case BRISA_MEMBER_STRING: {
            // The argument lives in the parser's buffer, which the next Parse overwrites, so the
            // member gets its own copy, terminator included. If the allocation fails, the member
            // keeps its old pointer.
            const u32 length = static_cast<u32>(std::strlen(value)) + 1;
            if (void* copy = BrisaSmallAlloc::Alloc(length)) {
                std::memcpy(copy, value, length);
                std::memcpy(member, &copy, sizeof copy);
            }
            break;
        }
        default: WriteFromArgs(*token, aArgs, member, true); break;
    }
}

// [SECTION] Argument lines and channels

bool cBrisaArgsParser::Parse(const char* line) {
    mArgCount = 0;
    u32 used = 0;
    bool complete = true;
    const char* p = line != nullptr ? line : "";
    while (*p != '\0') {
        // A run of separators counts as one, so "a,,b" gives two arguments, not three.
        while (*p == ' ' || *p == '\t' || *p == ',' || *p == '\r' || *p == '\n') {
            ++p;
        }
        if (*p == '\0') {
            break;
        }
        // Quotes keep separators inside an argument, and an empty pair gives an empty argument.
        // There is no escape for a quote inside quotes.
        const bool quoted = *p == '"';
        p += quoted ? 1 : 0;
        const char* start = p;
        while (*p != '\0' && (quoted ? *p != '"' : (*p != ' ' && *p != '\t' && *p != ',' && *p != '\r' && *p != '\n'))) {
            ++p;
        }
        const u32 length = static_cast<u32>(p - start);
        // The closing quote is stepped over only if it is there; without one the argument runs to
        // the end of the line and p must stay on the terminator.
        p += quoted && *p == '"' ? 1 : 0;
        // The extra 1 is for the terminator. An argument that does not fit is dropped whole, and
        // the earlier ones stay usable although the result is false.
        if (mArgCount == kMaxArgs || used + length + 1 > kTextSpace) {
            complete = false;
            break;
        }
        std::memcpy(mTextSpace + used, start, length);
        mTextSpace[used + length] = '\0';
        mpArgs[mArgCount++] = mTextSpace + used;
        used += length + 1;
    }
    return complete;
}

void cBrisaArgsParser::ArrayValueWrite(void* apArray, u32 aIndex, const sBrisaMemberToken* apToken) const {
    if (apArray == nullptr || apToken == nullptr) {
        return;
    }
    const u32 type = apToken->mType;
    if (type == BRISA_MEMBER_NONE || type == BRISA_MEMBER_CALLBACK || type == BRISA_MEMBER_STRING) {
        return;
    }
    // The array holds bare values packed GetSize apart, so the token's struct offset plays no
    // part. The caller must keep aIndex inside the array, as no length is known here.
    u8* element = static_cast<u8*>(apArray) + u64{aIndex} * apToken->GetSize();
    if (type == BRISA_MEMBER_FLAG) {
        u8* word = static_cast<u8*>(apArray) + u64{aIndex} * 4;
        const s64 v = ArgValue(*apToken, mArgCount > 2 ? mpArgs[2] : nullptr);
        WriteWord(word, v != 0 ? ReadWord(word) | apToken->mMask : ReadWord(word) & ~apToken->mMask);
        return;
    }
    WriteFromArgs(*apToken, *this, element, false);
}

void sBrisaChannel::Evaluate(float time, void* apDstStruct) const {
    if (mKeyCount == 0 || apDstStruct == nullptr || mpToken == nullptr || mpKeyTimes == nullptr || mpKeyValues == nullptr) {
        return;
    }
    u32 i = 0;
    // Stops at the last key whose time is not after the given time, so key times must ascend. With
    // keys at 0, 10 and 20, time 12 gives i = 1, j = 2 and weight 0.2.
    while (i + 1 < mKeyCount && !(time < mpKeyTimes[i + 1])) {
        ++i;
    }
    const u32 j = i + 1 < mKeyCount ? i + 1 : mKeyCount - 1;
    const float span = mpKeyTimes[j] - mpKeyTimes[i];
    // Past the last key i and j are equal, so the span is 0 and the last value is held. The test
    // also covers two keys at one time.
    const float weight = span != 0.0f ? (time - mpKeyTimes[i]) / span : 0.0f;
    const u32 size = mpToken->GetSize();
    // Key values use the same packing that ArrayValueWrite produces for these kinds.
    const u8* vi = static_cast<const u8*>(mpKeyValues) + u64{i} * size;
    const u8* vj = static_cast<const u8*>(mpKeyValues) + u64{j} * size;
    u8* d = mpToken->Member(apDstStruct);
    const u32 type = mpToken->mType;
    if (IsInteger(type)) {
        const s64 a = ReadInt(type, vi);
        WriteInt(type, d, a + Trunc64(double(weight) * double(ReadInt(type, vj) - a)));
        return;
    }
    switch (type) {
        case BRISA_MEMBER_FP32: WriteFloat(d, ReadFloat(vi) + weight * (ReadFloat(vj) - ReadFloat(vi))); break;
        case BRISA_MEMBER_RGBA:
            WriteWord(d, cColour8::Lerp(cColour8(ReadWord(vi)), cColour8(ReadWord(vj)), weight).m_RGBA);
            break;
        case BRISA_MEMBER_MATRIX: SlerpMatrix(vi, vj, weight, d); break;
        case BRISA_MEMBER_QUAT: SlerpQuat(vi, vj, weight, d); break;
        case BRISA_MEMBER_VECTOR:
            for (u32 k = 0; k < 3; ++k) {
                WriteFloat(d + 4 * k, ReadFloat(vi + 4 * k) + weight * (ReadFloat(vj + 4 * k) - ReadFloat(vi + 4 * k)));
            }
            break;
        // Kinds that cannot be blended leave the destination alone, whereas Lerp copies its first
        // source.
        default: break;
    }
}

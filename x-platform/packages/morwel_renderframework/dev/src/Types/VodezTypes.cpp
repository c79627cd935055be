/*
 * Implements the value blenders, the text dumpers and the type registry of the render data
 * channel. TypeCreate fills in a type found or made by TypeRegister and gives it a member table,
 * whose member types are registered by name in turn. The default interpolator walks such a table
 * and hands each member to its own type's interpolator, down to the scalar and maths ones, which
 * move bytes through Load and Store or plain copies. The registry is one linked list headed by
 * mpTypes. Each TypeRegister takes a reference that TypeUnRegister has to give back, and the last
 * release unlinks and frees the type together with its hold on its member types.
 */
#include "Types/VodezTypes.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Common/ELFHASH.h"
#include "Maths/cMatrix.h"
#include "Maths/cQuat.h"
#include "Vodez/Vodez.h"

cVodezDefaultTypes cVodezDefaultTypes::mSingleton;

const cVodezType_S8 gVodezType_S8;
const cVodezType_U8 gVodezType_U8;
const cVodezType_S16 gVodezType_S16;
const cVodezType_U16 gVodezType_U16;
const cVodezType_S32 gVodezType_S32;
const cVodezType_U32 gVodezType_U32;
const cVodezType_FP32 gVodezType_FP32;
const cVodezType_cMatrix gVodezType_cMatrix;
const cVodezType_cQuat gVodezType_cQuat;
const cVodezType_cVector gVodezType_cVector;

const cVodezTypeDumper_S8 gVodezTypeDumper_S8;
const cVodezTypeDumper_U8 gVodezTypeDumper_U8;
const cVodezTypeDumper_S16 gVodezTypeDumper_S16;
const cVodezTypeDumper_U16 gVodezTypeDumper_U16;
const cVodezTypeDumper_S32 gVodezTypeDumper_S32;
const cVodezTypeDumper_U32 gVodezTypeDumper_U32;
const cVodezTypeDumper_FP32 gVodezTypeDumper_FP32;

// Type names here are resolved through TypeRegister when a type is created from the table, so they
// must match the registered names. Offsets step by 16 bytes, one vector per axis.
const sVodezMember gVodezMembers_cMatrix[] = {
    {"cVector", "AxisX", 0, 1},
    {"cVector", "AxisY", 16, 1},
    {"cVector", "AxisZ", 32, 1},
    {"cVector", "AxisW", 48, 1},
    {nullptr, nullptr, 0, 0},
};
const sVodezMember gVodezMembers_cQuat[] = {
    {"FP32", "X", 0, 1}, {"FP32", "Y", 4, 1}, {"FP32", "Z", 8, 1}, {"FP32", "W", 12, 1}, {nullptr, nullptr, 0, 0},
};
const sVodezMember gVodezMembers_cVector[] = {
    {"FP32", "X", 0, 1}, {"FP32", "Y", 4, 1}, {"FP32", "Z", 8, 1}, {"FP32", "W", 12, 1}, {nullptr, nullptr, 0, 0},
};

namespace {

// Values may sit at any byte offset of a buffer (a slot lies one value size after the other).
template <typename T>
T Load(const void* p) {
    // Copied by bytes, since reading through a cast pointer would need an aligned address and a
    // matching object type.
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <typename T>
void Store(void* p, T v) {
    std::memcpy(p, &v, sizeof(T));
}

// The integer rule: the signed 32-bit difference, scaled by t in single precision, truncated toward
// zero and added to a; the sum is stored in the value's width. The wrapped difference is formed in
// unsigned arithmetic so that no overflow is undefined.
template <typename T>
void LerpInteger(const void* a, const void* b, float t, void* output) {
    const s32 va = static_cast<s32>(Load<T>(a));
    const s32 vb = static_cast<s32>(Load<T>(b));
    // For a = 200 and b = 100 the difference is -100; at t 0.5 the step is -50 and the result 150.
    const s32 d = static_cast<s32>(static_cast<u32>(vb) - static_cast<u32>(va));
    // Truncation pulls the result toward the older value from both sides: 10 to 13 at t 0.5 gives
    // a step of 1 and 11, while 13 to 10 gives a step of -1 and 12.
    const s32 step = QTruncToS32(static_cast<float>(d) * t);
    Store<T>(output, static_cast<T>(static_cast<u32>(va) + static_cast<u32>(step)));
}

// Float to u32 truncating toward zero, saturating at both ends (never undefined).
u32 TruncToU32(float f) {
    // Written as a negated test so that a NaN, which fails every comparison, also ends up as 0.
    if (!(f > 0.0f)) {
        return 0;
    }
    // The limit is 2 to the power 32, which a float holds exactly. The next float below it still
    // fits a u32, so the cast that follows stays in range.
    if (f >= 4294967296.0f) {
        return 0xFFFFFFFFu;
    }
    return static_cast<u32>(f);
}

template <typename T>
void DumpInteger(const void* value, iVodezDumper* dumper) {
    if (value == nullptr || dumper == nullptr) {
        return;
    }
    // The longest text is "-2147483648", 11 characters and the terminator.
    char line[32];
    std::snprintf(line, sizeof(line), "%d", static_cast<int>(Load<T>(value)));
    dumper->Dump(line);
}

}  // namespace

void cVodezType_S8::Lerp(const cVodezType*, const void* a, const void* b, float t, void* output, u32) const {
    LerpInteger<s8>(a, b, t, output);
}
void cVodezType_U8::Lerp(const cVodezType*, const void* a, const void* b, float t, void* output, u32) const {
    LerpInteger<u8>(a, b, t, output);
}
void cVodezType_S16::Lerp(const cVodezType*, const void* a, const void* b, float t, void* output, u32) const {
    LerpInteger<s16>(a, b, t, output);
}
void cVodezType_U16::Lerp(const cVodezType*, const void* a, const void* b, float t, void* output, u32) const {
    LerpInteger<u16>(a, b, t, output);
}
void cVodezType_S32::Lerp(const cVodezType*, const void* a, const void* b, float t, void* output, u32) const {
    LerpInteger<s32>(a, b, t, output);
}

// A newer value below the older blends the signed difference, so that t 0 gives the older value and
// t 1 the newer one whichever is larger.
void cVodezType_U32::Lerp(const cVodezType*, const void* a, const void* b, float t, void* output, u32) const {
    const u32 va = Load<u32>(a);
    const u32 vb = Load<u32>(b);
    // A rise can exceed the signed range, for example 0 to 4000000000, so it is scaled as an
    // unsigned distance.
    if (vb >= va) {
        Store<u32>(output, va + TruncToU32(static_cast<float>(vb - va) * t));
    } else {
        // For a = 10 and b = 4 the subtraction wraps to 0xFFFFFFFA, which reads as -6; at t 0.5
        // the step is -3, and adding it with wrap-around gives 7.
        const s32 d = static_cast<s32>(vb - va);
        Store<u32>(output, va + static_cast<u32>(QTruncToS32(static_cast<float>(d) * t)));
    }
}

void cVodezType_FP32::Lerp(const cVodezType*, const void* a, const void* b, float t, void* output, u32 size) const {
    const auto* pa = static_cast<const unsigned char*>(a);
    const auto* pb = static_cast<const unsigned char*>(b);
    auto* po = static_cast<unsigned char*>(output);
    // Blends as many floats as size holds, so one call can take a whole array. Bytes beyond the
    // last full float are not written.
    for (u32 i = 0; i < size / 4; ++i) {
        const float fa = Load<float>(pa + 4 * i);
        const float fb = Load<float>(pb + 4 * i);
        // The fused form rounds once, and at t 0 it gives fa exactly for finite inputs.
        Store<float>(po + 4 * i, std::fma(t, fb - fa, fa));
    }
}

void cVodezType_cVector::Lerp(const cVodezType*, const void* a, const void* b, float t, void* output, u32 size) const {
    const auto* pa = static_cast<const unsigned char*>(a);
    const auto* pb = static_cast<const unsigned char*>(b);
    auto* po = static_cast<unsigned char*>(output);
    for (u32 i = 0; i < size / 16; ++i) {
        // Only the first three floats of each 16-byte vector are blended. The fourth is not
        // written, so output keeps whatever it held there.
        for (u32 k = 0; k < 3; ++k) {
            const u32 at = 16 * i + 4 * k;
            const float fa = Load<float>(pa + at);
            const float fb = Load<float>(pb + at);
            Store<float>(po + at, fa + t * (fb - fa));
        }
    }
}

// Blends exactly one quaternion whatever the size argument says, so arrays need one call per
// element, as the default interpolator makes.
void cVodezType_cQuat::Lerp(const cVodezType*, const void* a, const void* b, float t, void* output, u32) const {
    cQuat q;
    q.Slerp(Load<cQuat>(a), Load<cQuat>(b), t);
    Store<cQuat>(output, q);
}

void cVodezType_cMatrix::Lerp(const cVodezType*, const void* a, const void* b, float t, void* output, u32) const {
    // Working on local copies lets output be the same memory as a or b, and lets all three sit at
    // unaligned addresses.
    float fa[16];
    float fb[16];
    float fo[16];
    std::memcpy(fa, a, sizeof(fa));
    std::memcpy(fb, b, sizeof(fb));
    const float s = 1.0f - t;
    // Elements are blended one by one and the axes are not brought back to unit length: an X axis
    // going from (1,0,0) to (0,1,0) is (0.5,0.5,0) at t 0.5, about 0.71 long.
    for (int i = 0; i < 16; i += 2) {
        fo[i] = fa[i] * s + fb[i] * t;
        fo[i + 1] = fa[i + 1] * s + fb[i + 1] * t;
    }
    // The fourth element of each axis is forced to 0, 0, 0, 1, so the result is an affine matrix
    // whatever the inputs held there.
    fo[3] = 0.0f;
    fo[7] = 0.0f;
    fo[11] = 0.0f;
    fo[15] = 1.0f;
    std::memcpy(output, fo, sizeof(fo));
}

// Members lying past the value (a table larger than the value it describes) are left alone.
void cVodezInterpolatorDefault::Lerp(const cVodezType* type, const void* a, const void* b, float t, void* output,
                                     u32 size) const {
    if (type == nullptr) {
        return;
    }
    // Only bytes covered by a member are written on this path; gaps between members keep what
    // output held.
    if (type->mChildCount > 0 && type->mpChildren != nullptr) {
        if (a == nullptr || b == nullptr || output == nullptr) {
            return;
        }
        const auto* pa = static_cast<const unsigned char*>(a);
        const auto* pb = static_cast<const unsigned char*>(b);
        auto* po = static_cast<unsigned char*>(output);
        for (u32 i = 0; i < type->mChildCount; ++i) {
            const cVodezTypeChild& child = type->mpChildren[i];
            const cVodezType* memberType = child.mpType;
            // A member type that was registered by name but not yet created has no interpolator,
            // so its bytes are skipped until TypeCreate fills it in.
            if (memberType == nullptr || memberType->mpInterpolator == nullptr) {
                continue;
            }
            const u32 count = child.mArrayCount > 0 ? child.mArrayCount : 1;
            // Summed in 64 bits so that a large offset or count cannot wrap and pass the test. A
            // member at offset 16 with four 16-byte elements ends at 80; in a 64-byte value the
            // whole member is skipped, not just the part that overhangs.
            const u64 end = child.mOffset + static_cast<u64>(count) * memberType->mSize;
            if (end > size) {
                continue;
            }
            for (u32 k = 0; k < count; ++k) {
                const u32 at = child.mOffset + k * memberType->mSize;
                // One element per call, with the member type's own size. A member that itself has
                // members recurses through its own table here.
                memberType->mpInterpolator->Lerp(memberType, pa + at, pb + at, t, po + at, memberType->mSize);
            }
        }
    } else if (output != nullptr && a != nullptr) {
        // The smaller of the two sizes bounds the copy, and memmove allows output to overlap the
        // older value.
        std::memmove(output, a, type->mSize < size ? type->mSize : size);
    }
}

void cVodezTypeDumper_S8::Dump(const cVodezType*, const void* value, iVodezDumper* dumper) const {
    DumpInteger<s8>(value, dumper);
}
void cVodezTypeDumper_U8::Dump(const cVodezType*, const void* value, iVodezDumper* dumper) const {
    DumpInteger<u8>(value, dumper);
}
void cVodezTypeDumper_S16::Dump(const cVodezType*, const void* value, iVodezDumper* dumper) const {
    DumpInteger<s16>(value, dumper);
}
void cVodezTypeDumper_U16::Dump(const cVodezType*, const void* value, iVodezDumper* dumper) const {
    DumpInteger<u16>(value, dumper);
}
void cVodezTypeDumper_S32::Dump(const cVodezType*, const void* value, iVodezDumper* dumper) const {
    DumpInteger<s32>(value, dumper);
}
void cVodezTypeDumper_U32::Dump(const cVodezType*, const void* value, iVodezDumper* dumper) const {
    DumpInteger<u32>(value, dumper);
}
void cVodezTypeDumper_FP32::Dump(const cVodezType*, const void* value, iVodezDumper* dumper) const {
    if (value == nullptr || dumper == nullptr) {
        return;
    }
    // The largest finite float prints as 39 digits, a point and 6 decimals, so 64 bytes leave room
    // for the sign and the terminator.
    char line[64];
    std::snprintf(line, sizeof(line), "%f", static_cast<double>(Load<float>(value)));
    dumper->Dump(line);
}

// [SECTION] Members and types

void cVodezTypeChild::Init() {
    mpName = nullptr;
    mID = 0;
    mOffset = 0;
    mArrayCount = 0;
    mpType = nullptr;
}

// Overwrites mpName without freeing it, so it belongs on a member fresh from Init. The hash is set
// before the copy is made, so ChildFind still works when the copy fails and mpName is null.
void cVodezTypeChild::SetName(const char* name) {
    if (name == nullptr) {
        mpName = nullptr;
        mID = 0;
        return;
    }
    mID = ELFHASH::BuildHash(name);
    mpName = VodezNameCopy(name, static_cast<u32>(std::strlen(name)));
}

// The name must not be null. The reference count starts at 0 because TypeRegister adds the
// caller's reference after linking the type.
bool cVodezType::Init(const char* name) {
    mSize = 0;
    mID = ELFHASH::BuildHash(name);
    mRefCount = 0;
    mpName = VodezNameCopy(name, static_cast<u32>(std::strlen(name)));
    mpInterpolator = nullptr;
    mpDumper = nullptr;
    mpConverters = nullptr;
    mChildCount = 0;
    mpChildren = nullptr;
    mpNext = nullptr;
    return mpName != nullptr;
}

// Leaves mpConverters alone: converters are released through TypeConverterDetach.
void cVodezType::DeInit() {
    VodezNameFree(mpName);
    mpName = nullptr;
    if (mpChildren != nullptr) {
        // Unlinked first, so that a member of this same type never reaches a freed table.
        cVodezTypeChild* children = mpChildren;
        const u32 count = mChildCount;
        mpChildren = nullptr;
        mChildCount = 0;
        for (u32 i = 0; i < count; ++i) {
            VodezNameFree(children[i].mpName);
            if (children[i].mpType != nullptr) {
                // This may be the last reference, in which case the member type is destroyed here,
                // and so on down through its own members.
                VODEZ::TypeUnRegister(children[i].mpType);
            }
        }
        VodezFree(children);
    }
}

iVodezTypeConverter* cVodezType::ConverterFind(u32 id) const {
    for (iVodezTypeConverter* c = mpConverters; c != nullptr; c = c->mpNext) {
        if (c->mpTypeDst != nullptr && c->mpTypeDst->mID == id) {
            return c;
        }
    }
    return nullptr;
}

// Compares hashes only and returns the first match in table order.
const cVodezTypeChild* cVodezType::ChildFind(u32 id) const {
    for (u32 i = 0; i < mChildCount; ++i) {
        if (mpChildren[i].mID == id) {
            return &mpChildren[i];
        }
    }
    return nullptr;
}

// Finds or makes the type and takes one reference for the caller on every call. A new type has
// size 0 and no interpolator until TypeCreate describes it, which lets a member table name a type
// before that type is created.
cVodezType* VODEZ::TypeRegister(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    const u32 id = ELFHASH::BuildHash(name);
    cVodezType* type = mpTypes;
    while (type != nullptr && type->mID != id) {
        type = type->mpNext;
    }
    if (type == nullptr) {
        void* block = VodezAlloc(sizeof(cVodezType), "Vodez::Type::", __LINE__);
        if (block == nullptr) {
            return nullptr;
        }
        type = new (block) cVodezType();
        // A failed Init leaves no name or table to release, and the type is not linked yet, so
        // freeing the block is enough.
        if (!type->Init(name)) {
            VodezFree(block);
            return nullptr;
        }
        type->mpNext = mpTypes;
        mpTypes = type;
    }
    ++type->mRefCount;
    return type;
}

cVodezType* VODEZ::TypeCreate(const char* name, const sVodezMember* members, u32 size,
                              const iVodezInterpolator* interpolator, const iVodezTypeDumper* dumper) {
    // The reference taken here is the caller's, on a second creation too. It also keeps the type
    // alive below while the old table releases its members, one of which may be this type.
    cVodezType* type = TypeRegister(name);
    if (type == nullptr) {
        return nullptr;
    }
    // A second creation replaces the member table.
    if (type->mpChildren != nullptr) {
        cVodezTypeChild* old = type->mpChildren;
        const u32 oldCount = type->mChildCount;
        type->mpChildren = nullptr;
        type->mChildCount = 0;
        for (u32 i = 0; i < oldCount; ++i) {
            VodezNameFree(old[i].mpName);
            if (old[i].mpType != nullptr) {
                TypeUnRegister(old[i].mpType);
            }
        }
        VodezFree(old);
    }
    type->mSize = size;
    type->mpDumper = dumper;
    // With no interpolator given, blending goes through the member table built below.
    type->mpInterpolator = interpolator != nullptr ? interpolator : &mInterpolator;
    u32 count = 0;
    if (members != nullptr) {
        while (members[count].mpMemberName != nullptr) {
            ++count;
        }
    }
    // A type without members, or one whose table could not be allocated below, is still returned
    // with its size and interpolator; the default interpolator then copies the older value.
    if (count == 0) {
        return type;
    }
    void* block = VodezAlloc(count * static_cast<u32>(sizeof(cVodezTypeChild)), "Vodez::Child::", __LINE__);
    if (block == nullptr) {
        return type;
    }
    auto* children = static_cast<cVodezTypeChild*>(block);
    for (u32 i = 0; i < count; ++i) {
        cVodezTypeChild& child = *new (&children[i]) cVodezTypeChild();
        child.Init();
        child.mOffset = members[i].mOffset;
        child.mArrayCount = members[i].mArrayCount;
        child.SetName(members[i].mpMemberName);
        // Takes a reference that DeInit or a second creation gives back. The result may be null,
        // and users of the table test for that.
        child.mpType = TypeRegister(members[i].mpTypeName);
    }
    // Published only once every entry is filled, so the type never shows a half-built table.
    type->mpChildren = children;
    type->mChildCount = count;
    return type;
}

void VODEZ::TypeUnRegister(cVodezType* type) {
    if (type == nullptr) {
        return;
    }
    if (--type->mRefCount <= 0) {
        TypeDestroy(type);
    }
}

void VODEZ::TypeDestroy(cVodezType* type) {
    if (type == nullptr) {
        return;
    }
    // Walks the links rather than the types, so removing the list head needs no separate case.
    // Unlinking comes before DeInit so that no search can find a type that is being taken apart.
    for (cVodezType** link = &mpTypes; *link != nullptr; link = &(*link)->mpNext) {
        if (*link == type) {
            *link = type->mpNext;
            break;
        }
    }
    type->mpNext = nullptr;
    type->DeInit();
    VodezFree(type);
}

void VODEZ::TypeConverterDetach(iVodezTypeConverter* converter) {
    if (converter == nullptr) {
        return;
    }
    // The converter must leave the source's list before the reference is dropped, since dropping
    // it may free the source and the list head with it. Clearing the pointers makes a second
    // detach do nothing. The converter object itself is not freed.
    cVodezType* source = converter->mpTypeSrc;
    if (source != nullptr) {
        for (iVodezTypeConverter** link = &source->mpConverters; *link != nullptr; link = &(*link)->mpNext) {
            if (*link == converter) {
                *link = converter->mpNext;
                break;
            }
        }
        converter->mpNext = nullptr;
        converter->mpTypeSrc = nullptr;
        TypeUnRegister(source);
    }
    if (converter->mpTypeDst != nullptr) {
        cVodezType* destination = converter->mpTypeDst;
        converter->mpTypeDst = nullptr;
        TypeUnRegister(destination);
    }
}

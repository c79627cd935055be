#pragma once
// Data types of the render data channel. A type gives the size of one value, its named members (so a
// reader can address part of a value), the interpolator that blends two values, an optional dumper and
// the converters into other types. Types live in one registry (VODEZ::mpTypes), are found by the ELF
// hash of their name (case-insensitive) and are reference-counted: a type goes when its last user
// releases it. Interpolators, dumpers and converters are stateless objects. Main thread only.
#include "platform/types.h"

namespace Zeph::Allocator {
class ITaggedAllocator;
}
class cVodezType;
class iVodezDumper;

// Blends two values: a the older (t 0), b the newer (t 1); writes the blend into output. size is the
// variable's value size in bytes.
class iVodezInterpolator {
public:
    virtual void Lerp(const cVodezType* type, const void* a, const void* b, float t, void* output, u32 size) const = 0;
    // The smallest value (bytes) it blends without reading past it, for a type of `typeSize` bytes; a
    // variable holding less hands out its newest value unblended.
    virtual u32 SmallestValue(u32 typeSize) const { return typeSize; }

protected:
    ~iVodezInterpolator() = default;
};

// Turns a value of the source type into one of the destination type: 1 on success, 0 for a null pointer.
class iVodezTypeConverter {
public:
    virtual u32 Convert(const void* source, void* destination, u32 size) const = 0;

    cVodezType* mpTypeSrc;  // holds a reference
    cVodezType* mpTypeDst;  // holds a reference
    iVodezTypeConverter* mpNext;  // next converter of the source type

protected:
    ~iVodezTypeConverter() = default;
};

class iVodezTypeDumper {
public:
    virtual void Dump(const cVodezType* type, const void* value, iVodezDumper* dumper) const = 0;

protected:
    ~iVodezTypeDumper() = default;
};

class iVodezDumper {
public:
    virtual void Dump(const char* text) = 0;

protected:
    ~iVodezDumper() = default;
};

// One entry of a static member table; a table ends with an entry whose member name is null.
struct sVodezMember {
    const char* mpTypeName;
    const char* mpMemberName;
    u32 mOffset;      // bytes into the value
    u32 mArrayCount;  // consecutive values of the member type; 0 and 1 both mean one
};

// One member of a type.
class cVodezTypeChild {
public:
    void Init();
    // Hash and own copy of the name; a null name leaves both empty.
    void SetName(const char* name);

    char* mpName;
    u32 mID;
    u32 mOffset;
    u32 mArrayCount;
    cVodezType* mpType;  // holds a reference
};

class cVodezType {
public:
    // False when the name cannot be copied.
    bool Init(const char* name);
    // Frees the name and the member table, releasing the member types.
    void DeInit();
    // The first converter whose destination type has that ID, or null.
    iVodezTypeConverter* ConverterFind(u32 id) const;
    // The member whose ID is id, or null.
    const cVodezTypeChild* ChildFind(u32 id) const;

    u32 mSize;
    u32 mID;
    s32 mRefCount;
    char* mpName;
    const iVodezInterpolator* mpInterpolator;
    const iVodezTypeDumper* mpDumper;
    iVodezTypeConverter* mpConverters;
    u32 mChildCount;
    cVodezTypeChild* mpChildren;
    cVodezType* mpNext;
};

// For types created without an interpolator: blends member by member with the member types'
// interpolators; a type without members copies the older value.
class cVodezInterpolatorDefault final : public iVodezInterpolator {
public:
    void Lerp(const cVodezType* type, const void* a, const void* b, float t, void* output, u32 size) const override;
};

// The scalar and maths interpolators.
#define VODEZ_INTERPOLATOR(name)                                                                                       \
    class cVodezType_##name final : public iVodezInterpolator {                                                        \
    public:                                                                                                            \
        void Lerp(const cVodezType* type, const void* a, const void* b, float t, void* output, u32 size) const override; \
    };                                                                                                                 \
    extern const cVodezType_##name gVodezType_##name;
VODEZ_INTERPOLATOR(S8)
VODEZ_INTERPOLATOR(U8)
VODEZ_INTERPOLATOR(S16)
VODEZ_INTERPOLATOR(U16)
VODEZ_INTERPOLATOR(S32)
VODEZ_INTERPOLATOR(U32)
VODEZ_INTERPOLATOR(FP32)
VODEZ_INTERPOLATOR(cMatrix)
VODEZ_INTERPOLATOR(cQuat)
VODEZ_INTERPOLATOR(cVector)
#undef VODEZ_INTERPOLATOR

// Debug printers of the scalar types ("%d", "%f"); nothing in the system calls them.
#define VODEZ_DUMPER(name)                                                                                 \
    class cVodezTypeDumper_##name final : public iVodezTypeDumper {                                        \
    public:                                                                                                \
        void Dump(const cVodezType* type, const void* value, iVodezDumper* dumper) const override;         \
    };                                                                                                     \
    extern const cVodezTypeDumper_##name gVodezTypeDumper_##name;
VODEZ_DUMPER(S8)
VODEZ_DUMPER(U8)
VODEZ_DUMPER(S16)
VODEZ_DUMPER(U16)
VODEZ_DUMPER(S32)
VODEZ_DUMPER(U32)
VODEZ_DUMPER(FP32)
#undef VODEZ_DUMPER

extern const sVodezMember gVodezMembers_cMatrix[];
extern const sVodezMember gVodezMembers_cQuat[];
extern const sVodezMember gVodezMembers_cVector[];

// The built-in types, slots 0 to 9 in registration order; the last two slots stay empty.
class cVodezDefaultTypes {
public:
    static constexpr u32 kSlots = 12;
    cVodezType* mpTypes[kSlots];
    Zeph::Allocator::ITaggedAllocator* mpAllocator;

    static cVodezDefaultTypes mSingleton;
};

#pragma once
// Member tokens: one token names one member of an effect record and gives its kind, its place and one
// extra value, so records can be found by name, read and written as text, converted from the effect
// file's byte order and blended member by member without knowing their layout.
// - Each token keeps two offsets: mFileOffset in the record as the effect file stores it (big-endian,
//   32-bit words, offsets in place of pointers) and mOffset in the native record the runtime uses.
//   Arithmetic, text and channels work on native records; EndianTwiddle and decoding on file records.
// - A list ends with a token of kind none. Names are hashed by BrisaPrepareTables at start-up; a token
//   is found by name only after that.
// Main thread only.
#include "platform/types.h"

class cKeyStringTable;
class cKeyValueTable;
class cBrisaArgsParser;

namespace Zeph::Allocator {
class ITaggedAllocator;
}

enum eBrisaMemberType : u32 {
    BRISA_MEMBER_NONE = 0,
    BRISA_MEMBER_U8 = 1,
    BRISA_MEMBER_S8 = 2,
    BRISA_MEMBER_U16 = 3,
    BRISA_MEMBER_S16 = 4,
    BRISA_MEMBER_U32 = 5,
    BRISA_MEMBER_S32 = 6,
    BRISA_MEMBER_FP32 = 7,
    BRISA_MEMBER_CALLBACK = 8,
    BRISA_MEMBER_FLAG = 9,
    BRISA_MEMBER_HASH = 10,
    BRISA_MEMBER_RGBA = 11,
    BRISA_MEMBER_MATRIX = 12,
    BRISA_MEMBER_QUAT = 13,
    BRISA_MEMBER_STRING = 14,
    BRISA_MEMBER_VECTOR = 15,
    BRISA_MEMBER_TYPE_COUNT = 16,
};

// Native size of a member kind in bytes (a string member holds a pointer); 0 for an unknown kind.
constexpr u32 BrisaMemberSize(u32 type) {
    constexpr u32 kSizes[BRISA_MEMBER_TYPE_COUNT] = {0, 1, 1, 2, 2, 4, 4, 4, 4, 4, 4, 4, 64, 16, sizeof(char*), 16};
    return type < BRISA_MEMBER_TYPE_COUNT ? kSizes[type] : 0;
}
// Size of a member kind in an effect file (a string member is a 32-bit offset).
constexpr u32 BrisaMemberFileSize(u32 type) { return type == BRISA_MEMBER_STRING ? 4 : BrisaMemberSize(type); }

// Float to a 32-bit integer for integer members: truncated through 64 bits and wrapped, so negative
// and huge values give the low 32 bits of their whole part (NaN gives 0), never undefined behaviour.
u32 BrisaFloatToU32(double value);

// A callback member's object (no member of this system uses one).
class iBrisaTokeniserCB {
public:
    virtual void MemberBuild(const cBrisaArgsParser& args, void* record, void* member) const = 0;
    virtual void MemberLerp(const void* src0, const void* src1, void* dst, float weight) const = 0;

protected:
    ~iBrisaTokeniserCB() = default;
};

struct sBrisaMemberToken {
    u32 mType;              // eBrisaMemberType; 0 ends a list
    u32 mMask;              // FLAG: the member's bit within its word
    const void* mpValue;    // the enumeration table (cKeyStringTable) or the callback object, or null
    u32 mFileOffset;        // byte offset in the file record
    u32 mOffset;            // byte offset in the native record
    const char* mpString;   // name in upper case; null for a token without a name
    u32 mHash;              // ELF hash of the name, 0 until prepared

    u32 GetSize() const { return BrisaMemberSize(mType); }
    // The enumeration table of an integer member with named values, or null.
    const cKeyStringTable* GetpEnumTable() const;
    const iBrisaTokeniserCB* GetpCallback() const;

    // Member arithmetic on native records; a null record makes a call do nothing.
    void Lerp(const void* apSrc0, const void* apSrc1, float aWeight, void* apDest) const;
    void Min(const void* apSrc0, const void* apSrc1, void* apDst) const;
    void Max(const void* apSrc0, const void* apSrc1, void* apDst) const;
    void Add(const void* apSrc0, const void* apSrc1, void* apDst) const;
    void Sub(const void* apSrc0, const void* apSrc1, void* apDst) const;
    void Mul(const void* apSrc, void* apDst, float factor) const;
    float GetError(const void* p0, const void* p1, const void* p2, const void* p3) const;
    // The member as text into apDestString (at most size bytes, always terminated).
    void ValueToString(const void* apStruct, char* apDestString, u32 size) const;
    // Converts the member of a file record between big-endian and the host's order, in place.
    void EndianTwiddle(void* apFileStruct) const;
    // Reads the member from a big-endian file record into a native record. Strings are the decoder's.
    void Decode(const u8* apFileStruct, void* apStruct) const;
    // The member's address in a native record.
    u8* Member(void* apStruct) const { return static_cast<u8*>(apStruct) + mOffset; }
    const u8* Member(const void* apStruct) const { return static_cast<const u8*>(apStruct) + mOffset; }

    void CopyMember(const void* apSrc, void* apDst) const;
};

class cBrisaTokenTable {
public:
    // The token of that name (any case), or null.
    const sBrisaMemberToken* GetpToken(const char* apString) const;
    // Writes the member a parsed line names ("NAME = values") into a native record. String copies come
    // from the small allocator whatever allocator is passed; a copy that fails leaves the member.
    void MemberBuild(const cBrisaArgsParser& aArgs, void* apStruct, Zeph::Allocator::ITaggedAllocator* allocator) const;
    // Converts every member of a file record; a flag word shared by several tokens is converted once.
    void EndianTwiddle(void* apFileStruct) const;
    // Number of tokens before the end of the list.
    u32 GetCount() const;

    const sBrisaMemberToken* mpTokens = nullptr;
};

// The parsed text of one line: argument 0 the member name, 1 the separator, 2 onwards the values.
class cBrisaArgsParser {
public:
    static constexpr u32 kMaxArgs = 32;
    static constexpr u32 kTextSpace = 256;

    // Splits a line at blanks, tabs and commas; a double-quoted argument keeps its blanks. Text beyond
    // the space or the argument count is dropped. False when something was dropped.
    bool Parse(const char* line);
    // Writes element aIndex of an array of the token's kind from the values (argument 2 on).
    void ArrayValueWrite(void* apArray, u32 aIndex, const sBrisaMemberToken* apToken) const;

    u32 mArgCount = 0;
    u32 mDstIndex = 0;
    char mTextSpace[kTextSpace] = {};
    const char* mpArgs[kMaxArgs] = {};
};

// A keyed animation of one member.
struct sBrisaChannel {
    // Writes the member for the time (seconds): keys bracket it, the first two extend backwards and the
    // last holds.
    void Evaluate(float time, void* apDstStruct) const;

    const sBrisaMemberToken* mpToken;
    u32 mKeyCount;
    const float* mpKeyTimes;  // ascending
    const void* mpKeyValues;  // mKeyCount values of the member's kind, each of its native size
};

// Kind names and sizes, 16 entries each.
extern cKeyValueTable gBrisaMemberTypeSizeTable;
extern cKeyStringTable gBrisaMemberTypeNameTable;

#pragma once
// The imaging input archive over a memory image in the console's byte order and layout: a header
// (id 0xB8EF44FE, version 1, size, alignment), the block count at byte 16 and the block offsets from
// the image start at byte 20. Our records are 64-bit and host-ordered, so the image is read, never
// fixed up in place: every word is fetched through bounds-checked big-endian reads of the current block,
// and the objects are rebuilt by their creators. Errors are sticky, the first reported with one line.
#include "Zeph/Serialization/BinaryStreamIArchive.h"

namespace Zeph::Serialization {

class imaging_iarchive {
public:
    static constexpr u32 kImageId = 0xB8EF44FE;
    static constexpr u32 kNull = 0xFFFFFFFF;

    imaging_iarchive(const void* image, u32 size);

    bool IsGood() const { return mState == goodstate; }
    bool IsLoading() const { return true; }
    u32 State() const { return mState; }
    void Fail(u32 bit, const char* why);

    // The next block in table order (its offset in the image); past the last, failbit and false.
    bool GetNextBlockPointer(u32& blockOffset);
    u32 NumBlocks() const { return mNumBlocks; }

    // Big-endian words at an offset of the image; false (failbit) when they do not fit it.
    bool U32(u32 at, u32& value);
    bool U16(u32 at, u16& value);
    bool U8(u32 at, u8& value);
    bool F32(u32 at, float& value);
    bool Bytes(u32 at, void* out, u32 count);
    // True when count bytes from at lie in the image.
    bool Fits(u32 at, u64 count) const { return at <= mSize && count <= mSize - at; }
    // An internal pointer word at `at`: an offset from the last block handed out, or null. The target
    // is returned as an image offset and must leave room for `need` bytes.
    bool InternalPointer(u32 at, u32& target, bool& isNull, u64 need);

private:
    const u8* mArchivePtr;
    u32 mSize;
    u32 mState = goodstate;
    u32 mNumBlocks = 0;
    u32 mNextBlockIndex = 0;
    u32 mCurrentBlock = 0;
    bool mIsCompatibleArchive = false;
};

}  // namespace Zeph::Serialization

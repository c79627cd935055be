/*
 * Reads a big-endian memory image through bounds-checked accessors. The constructor checks the
 * header and the whole block table, after which blocks are handed out one by one in table order.
 * Each block handed out becomes the base for the internal pointers resolved next, so the order of
 * calls matters. The typed reads all go through Bytes, which refuses to copy once an error is set;
 * callers can therefore read several fields and test the state afterwards.
 */
#include "Zeph/Serialization/ImagingIArchive.h"

#include <cstring>

#include "Common/Endian.h"
#include "platform/os_report.h"

namespace Zeph::Serialization {

imaging_iarchive::imaging_iarchive(const void* image, u32 size) : mArchivePtr(static_cast<const u8*>(image)), mSize(size) {
    u32 id = 0, version = 0, stated = 0;
    // The || chain stops at the first word that does not fit; that read has already set failbit
    // and reported it.
    if (!U32(0, id) || !U32(4, version) || !U32(8, stated) || !U32(16, mNumBlocks)) {
        return;
    }
    if (id != kImageId || version != 1) {
        Fail(failbit, "not a collision image of version 1");
        return;
    }
    if (stated > size) {
        Fail(failbit, "the image is larger than its payload");
        return;
    }
    // The 64-bit product matters: 0x40000001 blocks would give a table size of 4 in 32 bits and
    // pass.
    if (!Fits(20, 4ull * mNumBlocks)) {
        Fail(failbit, "the block table does not fit the image");
        return;
    }
    for (u32 i = 0; i < mNumBlocks; ++i) {
        u32 offset = 0;
        U32(20 + 4 * i, offset);
        if (offset >= size) {
            Fail(failbit, "a block lies outside the image");
            return;
        }
    }
    mIsCompatibleArchive = true;
}

void imaging_iarchive::Fail(u32 bit, const char* why) {
    if (mState == goodstate) {
        OSReport("collision image refused: %s\n", why);
    }
    mState |= bit;
}

// Moves the base used by InternalPointer, so a block's pointers must be resolved before the next
// block is fetched.
bool imaging_iarchive::GetNextBlockPointer(u32& blockOffset) {
    if (!IsGood()) {
        return false;
    }
    if (mNextBlockIndex >= mNumBlocks) {
        Fail(failbit, "a block past the last one is asked for");
        return false;
    }
    U32(20 + 4 * mNextBlockIndex++, blockOffset);
    mCurrentBlock = blockOffset;
    return IsGood();
}

bool imaging_iarchive::Bytes(u32 at, void* out, u32 count) {
    if (!IsGood()) {
        return false;
    }
    if (!Fits(at, count)) {
        Fail(failbit, "a field lies outside the image");
        return false;
    }
    std::memcpy(out, mArchivePtr + at, count);
    return true;
}

bool imaging_iarchive::U32(u32 at, u32& value) {
    u8 bytes[4];
    if (!Bytes(at, bytes, 4)) {
        return false;
    }
    value = Zeph::Endian::big_get(bytes, 4);
    return true;
}

bool imaging_iarchive::U16(u32 at, u16& value) {
    u8 bytes[2];
    if (!Bytes(at, bytes, 2)) {
        return false;
    }
    value = static_cast<u16>(Zeph::Endian::big_get(bytes, 2));
    return true;
}

bool imaging_iarchive::U8(u32 at, u8& value) { return Bytes(at, &value, 1); }

bool imaging_iarchive::F32(u32 at, float& value) {
    u32 raw = 0;
    if (!U32(at, raw)) {
        return false;
    }
    std::memcpy(&value, &raw, 4);
    return true;
}

bool imaging_iarchive::InternalPointer(u32 at, u32& target, bool& isNull, u64 need) {
    u32 word = 0;
    if (!U32(at, word)) {
        return false;
    }
    // Null is a successful read that leaves target untouched, so callers must test isNull before
    // using it.
    isNull = word == kNull;
    if (isNull) {
        return true;
    }
    // A word of 0x10 in a block at 0x40 gives 0x50. The sum is 64-bit because 0x20 + 0xFFFFFFF0
    // would wrap to 0x10 and look valid.
    const u64 absolute = static_cast<u64>(mCurrentBlock) + word;
    if (absolute > mSize || !Fits(static_cast<u32>(absolute), need)) {
        Fail(failbit, "a stored offset points outside the image");
        return false;
    }
    target = static_cast<u32>(absolute);
    return true;
}

}  // namespace Zeph::Serialization

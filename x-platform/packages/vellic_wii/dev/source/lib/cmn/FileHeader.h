#pragma once
// The save file's 28-byte header, as it lies on flash after the driver's 8-byte system header:
//   file offset 8  "MC02"                    20 user-body size B
//              12  length on flash (blocks)  24 signature of the user header
//              16  user-header size H        28 signature of the user body
//                                            32 signature of file bytes 8 to 31
// then the user header, the user body and zero padding to whole blocks. All big-endian.
#include <cstddef>

#include "Common/Endian.h"
#include "cmn/VellicTypes.h"
#include "platform/types.h"

namespace Vellic {

class BlockCalculator;

constexpr u32 kFileHeaderVersion = 0x4D433032;  // "MC02"
constexpr u32 kSystemHeaderSize = 8;
constexpr u32 kFileHeaderSize = 28;
constexpr u32 kFlashBlocksPerPlayerBlock = 8;

struct FileHeader {
    Zeph::Endian::BigU32 mFileHeaderVersion;
    Zeph::Endian::BigU32 mFileSize;  // length on flash
    Zeph::Endian::BigU32 mUserHeaderSize;
    Zeph::Endian::BigU32 mUserBodySize;
    Zeph::Endian::BigU32 mUserHeaderSignature;
    Zeph::Endian::BigU32 mUserBodySignature;
    Zeph::Endian::BigU32 mFileHeaderSignature;  // of the 24 bytes before it

    // Fills every field for a save of `fileSize` bytes on flash.
    void Build(u32 fileSize, const void* header, u32 headerSize, const void* body, u32 bodySize);
    // The length, the magic and the header's own signature, checked in that order.
    bool IsValid(u32 lengthOnFlash) const;
    u32 CalcHeaderSignature() const;
};
static_assert(sizeof(FileHeader) == kFileHeaderSize && alignof(FileHeader) == 1);
static_assert(offsetof(FileHeader, mFileSize) == 4 && offsetof(FileHeader, mUserHeaderSize) == 8 &&
              offsetof(FileHeader, mUserBodySize) == 12 && offsetof(FileHeader, mUserHeaderSignature) == 16 &&
              offsetof(FileHeader, mUserBodySignature) == 20 && offsetof(FileHeader, mFileHeaderSignature) == 24);

// Flash blocks of a save of these sizes: the file header, the driver's system header and the data,
// rounded up to whole blocks.
u32 CalcSaveSize(BlockCalculator& calculator, u32 headerSize, u32 bodySize);

// What a listed entry is reported as: its size in the player's blocks (8 flash blocks each), its user
// data, and whether it is corrupt (no length at all).
struct EntrySize {
    u32 playerBlocks = 0;
    u32 userDataSize = 0;
    bool corrupt = false;
};
EntrySize CalcEntrySize(s32 lengthOnFlash);

}  // namespace Vellic

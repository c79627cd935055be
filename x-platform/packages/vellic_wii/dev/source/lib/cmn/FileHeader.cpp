/*
 * Fills and checks a save file's header and works out how much flash a save takes. Build stores
 * the sizes and data signatures before the header's own signature, which covers them; IsValid
 * recomputes that last one and does not read the user data.
 */
#include "cmn/FileHeader.h"

#include "cmn/BlockCalculator.h"
#include "cmn/VellicUtils.h"

namespace Vellic {

void FileHeader::Build(u32 fileSize, const void* header, u32 headerSize, const void* body, u32 bodySize) {
    mFileHeaderVersion = kFileHeaderVersion;
    mFileSize = fileSize;
    mUserHeaderSize = headerSize;
    mUserBodySize = bodySize;
    mUserHeaderSignature = VellicUtils::_CalcSignature(header, headerSize);
    mUserBodySignature = VellicUtils::_CalcSignature(body, bodySize);
    mFileHeaderSignature = 0;
    mFileHeaderSignature = CalcHeaderSignature();
}

u32 FileHeader::CalcHeaderSignature() const {
    // Stops short of the signature field itself, so the stored value does not affect the result.
    return VellicUtils::_CalcSignature(this, offsetof(FileHeader, mFileHeaderSignature));
}

bool FileHeader::IsValid(u32 lengthOnFlash) const {
    return mFileSize == lengthOnFlash && mFileHeaderVersion == kFileHeaderVersion &&
           mFileHeaderSignature == CalcHeaderSignature();
}

u32 CalcSaveSize(BlockCalculator& calculator, u32 headerSize, u32 bodySize) {
    FileInfo info;
    info.fileByteSize = static_cast<s32>(headerSize + bodySize + kFileHeaderSize);
    calculator.Clear();
    calculator.SetFileInfo(0, info);
    return calculator.GetResult();
}

EntrySize CalcEntrySize(s32 lengthOnFlash) {
    EntrySize size;
    const u32 length = lengthOnFlash > 0 ? static_cast<u32>(lengthOnFlash) : 0;
    const u32 flashBlocks = (length + MEMCARD_SECTOR_SIZE - 1) / MEMCARD_SECTOR_SIZE;
    // Both divisions round up: 9 flash blocks give (9 + 7) / 8 = 2 player blocks.
    size.playerBlocks = (flashBlocks + kFlashBlocksPerPlayerBlock - 1) / kFlashBlocksPerPlayerBlock;
    // The lengths are unsigned, so a file shorter than its header would wrap to a huge size
    // without this test.
    size.userDataSize = length > kFileHeaderSize ? length - kFileHeaderSize : 0;
    size.corrupt = lengthOnFlash <= 0;
    return size;
}

}  // namespace Vellic

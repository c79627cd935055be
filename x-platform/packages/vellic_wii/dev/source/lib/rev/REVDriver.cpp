/*
 * Keeps save files on the console's internal flash through the NAND functions, a whole block at a
 * time. An open claims a free descriptor, handles the 8-byte header and leaves the position at the
 * first user byte; reads, writes and seeks then move two offsets, the block on flash and the byte
 * inside the buffer, and the close commits a created file. The one block buffer keeps its contents
 * between calls, so work on one file has to end before another is opened. A directory listing
 * opens each file in turn and so uses that buffer too.
 */
#include "rev/REVDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Allocator/TagValuePair.h"

namespace Vellic {
namespace {

// An invalid-argument answer is put down to the name when it has more than 64 characters: 65 gives
// CR_NAMETOOLONG, 64 gives CR_ERROR.
ICardResult FromCreate(s32 result, const char* name) {
    if (result == NAND_RESULT_OK) return CR_SUCCESS;
    if (result == NAND_RESULT_INVALID && name != nullptr && std::strlen(name) > 64) return CR_NAMETOOLONG;
    return result == NAND_RESULT_CORRUPT ? CR_DAMAGED : CR_ERROR;
}

ICardResult FromStatus(s32 result) {
    if (result == NAND_RESULT_OK) return CR_SUCCESS;
    return result == NAND_RESULT_CORRUPT ? CR_DAMAGED : CR_ERROR;
}

// A failed authentication or critical ECC error condemns this one file (CR_CORRUPT), while
// NAND_RESULT_CORRUPT becomes CR_DAMAGED; the two end as different statuses.
ICardResult FromOpen(s32 result) {
    switch (result) {
        case NAND_RESULT_OK: return CR_SUCCESS;
        case NAND_RESULT_NOEXISTS: return CR_NOFILE;
        case NAND_RESULT_CORRUPT: return CR_DAMAGED;
        case NAND_RESULT_AUTHENTICATION:
        case NAND_RESULT_ECC_CRIT: return CR_CORRUPT;
        default: return CR_ERROR;
    }
}

// A transfer of a whole block: anything else, a short one included, is a failure.
ICardResult FromTransfer(s32 result, s32 wanted, bool reading) {
    if (result == wanted) return CR_SUCCESS;
    if (reading && (result == NAND_RESULT_AUTHENTICATION || result == NAND_RESULT_ECC_CRIT)) return CR_CORRUPT;
    return result == NAND_RESULT_CORRUPT ? CR_DAMAGED : CR_ERROR;
}

void PutBE32(u8* at, u32 value) {
    at[0] = static_cast<u8>(value >> 24);
    at[1] = static_cast<u8>(value >> 16);
    at[2] = static_cast<u8>(value >> 8);
    at[3] = static_cast<u8>(value);
}

u32 GetBE32(const u8* at) { return (u32{at[0]} << 24) | (u32{at[1]} << 16) | (u32{at[2]} << 8) | at[3]; }

// The tags live on the stack, so they are valid only during the call. NAND transfers need buffers
// aligned to 32 bytes.
void* AllocNamed(Zeph::Allocator::IAllocator* allocator, u32 size, const char* name) {
    if (allocator == nullptr) return nullptr;
    Zeph::TagValuePair tags(Zeph::kTagAllocationName, name);
    const Zeph::TagValuePair alignment(Zeph::kTagAlignment, 32u);
    tags.mNext = &alignment;
    return allocator->Alloc(size, tags);
}

}  // namespace

void CmnFileDescriptor::Clear() {
    mCardID = 0;
    mFileInfo = FileInfo();
    mMode = FOM_READ;
    mOpen = false;
    fileNumber = 0;
}

void CmnFileDescriptor::Init(s32 card, const FileInfo& fileInfo, FileOpenMode mode) {
    Clear();
    mCardID = card;
    mFileInfo = fileInfo;
    mMode = mode;
    mOpen = false;
}

void REVFileDescriptor::Clear() {
    CmnFileDescriptor::Clear();
    mFileHeader = REVFileHeader();
    length = 0;
    mBufferOffset = 0;
    mFileSectorOffset = 0;
    mNeedFlush = 0;
    mRevFileInfo = NANDFileInfo();
    mRevFileInfo.fileDescriptor = -1;
    readNextSector = true;
    mWriteFailed = false;
}

void REVFileDescriptor::Init(s32 card, const FileInfo& fileInfo, FileOpenMode mode) {
    Clear();
    mCardID = card;
    mFileInfo = fileInfo;
    mMode = mode;
    mOpen = false;
}

// Each step runs only if the one before it succeeded, and the first failure stays in mInitResult.
// Changing to the home directory lets the other methods pass bare file names. Without the I/O
// buffer, OpenFile refuses with CR_ERROR.
REVDriver::REVDriver(const SystemInterface& system) : mAllocator(system.mAllocator) {
    for (REVFileDescriptor& descriptor : mFileDescriptors) descriptor.Clear();
    mInitResult = NANDInit();
    if (mInitResult == NAND_RESULT_OK) mInitResult = NANDGetHomeDir(mHomePath);
    if (mInitResult == NAND_RESULT_OK) mInitResult = NANDChangeDir(mHomePath);
    mpIOBuffer = static_cast<u8*>(AllocNamed(mAllocator, MEMCARD_SECTOR_SIZE, "Memcard I/O Buffer"));
    if (mpIOBuffer != nullptr) std::memset(mpIOBuffer, 0, MEMCARD_SECTOR_SIZE);
}

REVDriver::~REVDriver() {
    EndListing();
    // Files still open are discarded, not closed, so an unfinished save does not replace the old
    // one.
    for (REVFileDescriptor& descriptor : mFileDescriptors) {
        if (descriptor.mOpen) NANDCloseDiscard(&descriptor.mRevFileInfo);
        descriptor.mOpen = false;
    }
    if (mpIOBuffer != nullptr && mAllocator != nullptr) mAllocator->Free(mpIOBuffer, MEMCARD_SECTOR_SIZE);
    mpIOBuffer = nullptr;
}

u32 REVDriver::ConvertNANDPermission(s32 permission) {
    switch (permission) {
        case REV_FILE_PERM_OWNER: return 0x30;
        case REV_FILE_PERM_GROUP: return 0x3C;
        case REV_FILE_PERM_EVERYBODY: return 0x3F;
        default: return 0;
    }
}

u32 REVDriver::GetFileBlocks(s32, const FileInfo& fileInfo, u32* out) {
    if (out != nullptr) *out = 0;
    const u32 size = static_cast<u32>(mSectorSize);
    // The 7 is the 8-byte header less the 1 of a round-up. With 16384-byte blocks, 16376 user
    // bytes give 32767 / 16384 = 1 block and 16377 give 2.
    return (static_cast<u32>(fileInfo.fileByteSize) + size + 7) / size;
}

// Frees the slot without committing what was written. Because of the mOpen test, a second call, as
// when OpenFile fails a descriptor that ReadFile has already failed, only returns the result.
ICardResult REVDriver::Fail(REVFileDescriptor* descriptor, ICardResult result) {
    if (descriptor->mOpen) NANDCloseDiscard(&descriptor->mRevFileInfo);
    descriptor->mOpen = false;
    return result;
}

// A slot counts as taken only once mOpen is set, after the NAND open succeeded, so the returns
// before that need no cleanup. `out` is untouched by those returns and set to null if the header
// step fails.
ICardResult REVDriver::OpenFile(s32 card, const FileInfo& fileInfo, s32 mode, REVFileDescriptor** out) {
    REVFileDescriptor* descriptor = nullptr;
    for (REVFileDescriptor& each : mFileDescriptors) {
        if (!each.mOpen) {
            descriptor = &each;
            break;
        }
    }
    if (descriptor == nullptr || mpIOBuffer == nullptr || fileInfo.fileName == nullptr) return CR_ERROR;
    descriptor->Init(card, fileInfo, static_cast<FileOpenMode>(mode));
    const char* name = fileInfo.fileName;
    const bool create = (mode & FOM_CREATE) != 0;
    s32 result = NAND_RESULT_OK;
    if (create) {
        descriptor->mFileHeader.mFileSize = static_cast<u32>(fileInfo.fileByteSize) + 8;
        descriptor->mFileHeader.mUserDataSize = static_cast<u32>(fileInfo.fileByteSize);
        NANDStatus status{};
        u8 access = NAND_ACCESS_RW;
        result = NANDGetStatus(name, &status);
        // A name the flash refuses is one it cannot create either: the creation says why.
        if (result == NAND_RESULT_NOEXISTS || result == NAND_RESULT_INVALID) {
            result = NANDCreate(name, static_cast<u8>(ConvertNANDPermission(fileInfo.filePermission)), 0);
            if (result != NAND_RESULT_OK) return FromCreate(result, name);
        } else if (result != NAND_RESULT_OK) {
            return FromStatus(result);
        } else {
            // An existing file of another length is replaced whole, so that it takes the new save's
            // length; either way the old file stays whole until the close puts the new one in place.
            NANDFileInfo probe{};
            result = NANDOpen(name, &probe, NAND_ACCESS_READ);
            if (result != NAND_RESULT_OK) return FromOpen(result);
            u32 existing = 0;
            result = NANDGetLength(&probe, &existing);
            NANDClose(&probe);
            if (result != NAND_RESULT_OK) return FromOpen(result);
            if (existing != GetFileBlocks(card, fileInfo, nullptr) * static_cast<u32>(mSectorSize)) {
                access |= NAND_ACCESS_REPLACE;
            }
        }
        result = NANDOpen(name, &descriptor->mRevFileInfo, access);
    } else {
        result = NANDOpen(name, &descriptor->mRevFileInfo, NAND_ACCESS_READ);
    }
    if (result != NAND_RESULT_OK) return FromOpen(result);
    descriptor->mOpen = true;
    NANDGetLength(&descriptor->mRevFileInfo, &descriptor->length);
    if (out != nullptr) *out = descriptor;
    ICardResult header = CR_SUCCESS;
    if (create) {
        // The buffer may still hold another file's block: the padding after the data must be zero.
        std::memset(mpIOBuffer, 0, MEMCARD_SECTOR_SIZE);
        // This only fills the first 8 bytes of the buffer; they reach the flash with the rest of
        // the first block, when it fills or is flushed.
        header = WriteHeaderData(descriptor);
    } else {
        u8 bytes[8] = {};
        u32 got = 0;
        // Leaves the position at byte 8, with the first block buffered. An empty file has no byte
        // 0 and fails here with CR_RANGE_ERROR.
        header = ReadFile(descriptor, bytes, sizeof bytes, &got);
        descriptor->mFileHeader.mFileSize = GetBE32(bytes);
        descriptor->mFileHeader.mUserDataSize = GetBE32(bytes + 4);
    }
    if (header != CR_SUCCESS) {
        if (out != nullptr) *out = nullptr;
        return Fail(descriptor, header);
    }
    return CR_SUCCESS;
}

ICardResult REVDriver::WriteHeaderData(REVFileDescriptor* descriptor) {
    u8 bytes[8];
    PutBE32(bytes, descriptor->mFileHeader.mFileSize);
    PutBE32(bytes + 4, descriptor->mFileHeader.mUserDataSize);
    return WriteFile(descriptor, bytes, sizeof bytes, nullptr) == CR_SUCCESS ? CR_SUCCESS : CR_ERROR;
}

// Writes the whole buffer, padding included, and moves no offset, so a partly filled block that
// was flushed can be filled further and written again in place. mWriteFailed stays set until the
// slot is reused, so a later good write cannot hide the failure from CloseFile.
ICardResult REVDriver::WriteBlock(REVFileDescriptor* descriptor) {
    NANDFileInfo* file = &descriptor->mRevFileInfo;
    if (NANDSeek(file, descriptor->mFileSectorOffset, NAND_SEEK_SET) != descriptor->mFileSectorOffset) {
        descriptor->mWriteFailed = true;
        return CR_ERROR;
    }
    const ICardResult result = FromTransfer(NANDWrite(file, mpIOBuffer, static_cast<u32>(mSectorSize)), mSectorSize, false);
    if (result != CR_SUCCESS) descriptor->mWriteFailed = true;
    return result;
}

// With 16384-byte blocks, 20000 bytes written right after the header go as 16376 that complete the
// first block and 3624 that wait in the buffer for the next write, flush or close.
ICardResult REVDriver::WriteFile(REVFileDescriptor* descriptor, const void* data, u32 size, u32* written) {
    if (written != nullptr) *written = size;
    if (descriptor == nullptr || !descriptor->mOpen || (data == nullptr && size > 0)) return CR_ERROR;
    const auto* bytes = static_cast<const u8*>(data);
    while (size > 0) {
        const u32 room = static_cast<u32>(mSectorSize - descriptor->mBufferOffset);
        const u32 count = std::min(room, size);
        std::memcpy(mpIOBuffer + descriptor->mBufferOffset, bytes, count);
        descriptor->mBufferOffset += static_cast<s32>(count);
        descriptor->mNeedFlush = 1;
        bytes += count;
        size -= count;
        // A full block goes out at once. Clearing the buffer afterwards makes the unused tail of
        // the last block zero instead of leftovers from this one.
        if (descriptor->mBufferOffset == mSectorSize) {
            const ICardResult result = WriteBlock(descriptor);
            if (result != CR_SUCCESS) return result;
            descriptor->mNeedFlush = 0;
            descriptor->mBufferOffset = 0;
            descriptor->mFileSectorOffset += mSectorSize;
            std::memset(mpIOBuffer, 0, MEMCARD_SECTOR_SIZE);
        }
    }
    return CR_SUCCESS;
}

ICardResult REVDriver::FlushWriteBuffer(REVFileDescriptor* descriptor) {
    if (descriptor == nullptr || !descriptor->mOpen) return CR_ERROR;
    ICardResult result = CR_SUCCESS;
    // Offset 0 means nothing is pending, since WriteFile has already sent out full blocks. The
    // offsets are kept, so writing can go on in the same block.
    if (descriptor->mBufferOffset > 0) result = WriteBlock(descriptor);
    descriptor->mNeedFlush = 0;
    return result;
}

// Running past the end or a failed NANDRead closes the descriptor, so the caller has no file left
// to close; a failed seek leaves it open. `read` receives the bytes delivered before the failure.
ICardResult REVDriver::ReadFile(REVFileDescriptor* descriptor, void* data, u32 size, u32* read) {
    u32 delivered = 0;
    if (read != nullptr) *read = 0;
    if (descriptor == nullptr || !descriptor->mOpen) return CR_ERROR;
    if (descriptor->mNeedFlush) FlushWriteBuffer(descriptor);
    auto* destination = static_cast<u8*>(data);
    ICardResult result = CR_SUCCESS;
    while (delivered < size) {
        // Unless a fetch is due, mFileSectorOffset is one block past the buffered one. After an
        // open with 16384-byte blocks it is 16384 with buffer offset 8, which makes position 8.
        const s64 blockStart = descriptor->readNextSector ? descriptor->mFileSectorOffset
                                                          : s64{descriptor->mFileSectorOffset} - mSectorSize;
        const s64 position = blockStart + descriptor->mBufferOffset;
        if (position < 0 || position >= descriptor->length) {
            result = Fail(descriptor, CR_RANGE_ERROR);
            break;
        }
        if (descriptor->readNextSector) {
            NANDFileInfo* file = &descriptor->mRevFileInfo;
            if (NANDSeek(file, descriptor->mFileSectorOffset, NAND_SEEK_SET) != descriptor->mFileSectorOffset) {
                result = CR_ERROR;
                break;
            }
            result = FromTransfer(NANDRead(file, mpIOBuffer, static_cast<u32>(mSectorSize)), mSectorSize, true);
            if (result != CR_SUCCESS) {
                Fail(descriptor, result);
                break;
            }
            descriptor->mFileSectorOffset += mSectorSize;
            descriptor->readNextSector = false;
        }
        const u32 count = std::min(static_cast<u32>(mSectorSize - descriptor->mBufferOffset), size - delivered);
        if (destination != nullptr) std::memcpy(destination + delivered, mpIOBuffer + descriptor->mBufferOffset, count);
        descriptor->mBufferOffset += static_cast<s32>(count);
        delivered += count;
        // The fetch is left to the next byte asked for, so a read that ends exactly at the end of
        // the file still succeeds.
        if (descriptor->mBufferOffset == mSectorSize) {
            descriptor->readNextSector = true;
            descriptor->mBufferOffset = 0;
        }
    }
    if (read != nullptr) *read = delivered;
    return result;
}

// SF_SET counts from the first user byte: with 16384-byte blocks, offset 16380 is file byte 16388,
// which splits into block offset 16384 and buffer offset 4. SF_END counts back from the meaningful
// length, not the padded one: 100 user bytes make 108, so offset 10 gives byte 98.
ICardResult REVDriver::Seek(REVFileDescriptor* descriptor, s32 offset, SeekFrom from) {
    if (descriptor == nullptr || !descriptor->mOpen) return CR_ERROR;
    if (descriptor->mNeedFlush) FlushWriteBuffer(descriptor);
    s64 current = descriptor->mFileSectorOffset;
    if (!(descriptor->mMode & FOM_CREATE) && !descriptor->readNextSector) current -= mSectorSize;
    current += descriptor->mBufferOffset;
    s64 target = 0;
    switch (from) {
        case SF_SET: target = s64{offset} + 8; break;
        case SF_CUR: target = current + offset; break;
        case SF_END: target = s64{descriptor->mFileHeader.mFileSize} - offset; break;
        default: return CR_ERROR;
    }
    if (target < 0 || target >= descriptor->length) return CR_RANGE_ERROR;
    descriptor->mFileSectorOffset = static_cast<s32>(target - target % mSectorSize);
    descriptor->mBufferOffset = static_cast<s32>(target % mSectorSize);
    // The buffer no longer matches the position, so the next read must fetch, even within the same
    // block.
    descriptor->readNextSector = true;
    if (NANDSeek(&descriptor->mRevFileInfo, descriptor->mFileSectorOffset, NAND_SEEK_SET) != descriptor->mFileSectorOffset) {
        return CR_ERROR;
    }
    return CR_SUCCESS;
}

ICardResult REVDriver::CloseFile(REVFileDescriptor* descriptor) {
    if (descriptor == nullptr || !descriptor->mOpen) return CR_ERROR;
    ICardResult flushed = CR_SUCCESS;
    // Only for created files: when reading, mBufferOffset is a read position, and a flush would
    // try to write the buffer back.
    if (descriptor->mMode & FOM_CREATE) flushed = FlushWriteBuffer(descriptor);
    // A save whose writing failed anywhere does not replace the file it was meant to replace.
    if (flushed != CR_SUCCESS || descriptor->mWriteFailed) {
        return Fail(descriptor, flushed != CR_SUCCESS ? flushed : CR_ERROR);
    }
    const s32 result = NANDClose(&descriptor->mRevFileInfo);
    descriptor->mOpen = false;
    if (result == NAND_RESULT_OK) return CR_SUCCESS;
    return result == NAND_RESULT_CORRUPT ? CR_DAMAGED : CR_ERROR;
}

// The flags go false only for what NANDCheck reports short. If the check itself fails they stay
// true beside a result of false, so test the result first. Asking for nothing returns true and
// leaves them untouched.
bool REVDriver::IsSufficientSpace(u32 blocks, u32 files, bool* systemBlocks, bool* systemFiles, bool* homeBlocks,
                                  bool* homeFiles) {
    if (blocks == 0 && files == 0) return true;
    bool ignored[4];
    bool& sysBlocks = systemBlocks ? *systemBlocks : ignored[0];
    bool& sysFiles = systemFiles ? *systemFiles : ignored[1];
    bool& ownBlocks = homeBlocks ? *homeBlocks : ignored[2];
    bool& ownFiles = homeFiles ? *homeFiles : ignored[3];
    sysBlocks = sysFiles = ownBlocks = ownFiles = true;
    u32 answer = 0;
    if (NANDCheck(blocks, files, &answer) != NAND_RESULT_OK) return false;
    if (answer == 0) return true;
    if (answer & NAND_CHECK_HOME_NO_SPACE) ownBlocks = false;
    if (answer & NAND_CHECK_HOME_NO_INODE) ownFiles = false;
    if (answer & NAND_CHECK_SYS_NO_SPACE) sysBlocks = false;
    if (answer & NAND_CHECK_SYS_NO_INODE) sysFiles = false;
    return false;
}

void REVDriver::EndListing() {
    if (buf != nullptr && mAllocator != nullptr) mAllocator->Free(buf, mBufSize);
    buf = nullptr;
    mBufSize = 0;
    mpCurrFileNamePtr = nullptr;
    currFileIndex = 0;
    numFiles = 0;
}

// Reads the directory twice, for the count and then for the names; three names need 3 * 13 + 1 =
// 40 bytes. `findInfo` is filled by later FindNext calls and must outlive the listing. Without
// memory the result is 0, like an empty directory.
s32 REVDriver::StartListing(FindInfoStruct* findInfo) {
    EndListing();
    mpFindInfo = findInfo;
    u32 count = 0;
    s32 result = NANDReadDir(mHomePath, nullptr, &count);
    if (result != NAND_RESULT_OK) return result;
    // Twelve characters and a terminator a name, and one more for the list's own terminator.
    mBufSize = count * 13 + 1;
    buf = static_cast<char*>(AllocNamed(mAllocator, mBufSize, "NANDReadDir Buffer"));
    if (buf == nullptr) {
        mBufSize = 0;
        return 0;
    }
    std::memset(buf, 0, mBufSize);
    result = NANDReadDir(mHomePath, buf, &count);
    if (result != NAND_RESULT_OK) {
        EndListing();
        return result;
    }
    buf[mBufSize - 1] = '\0';
    numFiles = count;
    currFileIndex = 0;
    mpCurrFileNamePtr = buf;
    return static_cast<s32>(count);
}

// Passes over files that cannot be opened or whose header cannot be read; the name is stepped past
// first, so that a skip still moves on. `fileSize` is the length on flash, not the user's size.
// After the end, further calls keep returning CR_NOFILE.
ICardResult REVDriver::FindNext() {
    while (currFileIndex < numFiles) {
        const char* name = mpCurrFileNamePtr;
        mpCurrFileNamePtr += std::strlen(name) + 1;
        ++currFileIndex;
        FileInfo info;
        info.fileName = name;
        REVFileDescriptor* descriptor = nullptr;
        if (OpenFile(0, info, FOM_READ, &descriptor) != CR_SUCCESS) continue;
        const bool listed = std::strncmp(name, "banner.bin", 10) != 0;
        if (listed && mpFindInfo != nullptr) {
            mpFindInfo->cardID = 0;
            std::snprintf(mpFindInfo->fileName, sizeof mpFindInfo->fileName, "%s", name);
            mpFindInfo->fileSize = descriptor->length;
            mpFindInfo->userDataOffset = 0;
            mpFindInfo->time = 0;
        }
        CloseFile(descriptor);
        if (listed) return CR_SUCCESS;
    }
    EndListing();
    return CR_NOFILE;
}

void BlockCalculatorImp::Clear() {
    mBlockCount = 0;
    mFileCount = 0;
    mFileInfoSet = false;
}

// Returns the number of files so far, not blocks. With 16384-byte blocks, files of 100 and 16377
// bytes add 1 and 2, so GetResult gives 3. Clear starts a new sum.
u32 BlockCalculatorImp::SetFileInfo(s32 card, const FileInfo& fileInfo) {
    mBlockCount += mDriver->GetFileBlocks(card, fileInfo, nullptr);
    ++mFileCount;
    mFileInfoSet = true;
    return mFileCount;
}

}  // namespace Vellic

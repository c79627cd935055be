#pragma once
// The lowest layer of the library: the only code that calls the flash functions. Three descriptors share
// one sector buffer, so the flash is written and read in whole blocks; every created file starts with the
// 8-byte system header {meaningful length, user-data length}; flash results become card results.
// Used from one thread at a time (the library's task thread); it takes no locks.
#include "cmn/BlockCalculator.h"
#include "cmn/SystemInterface.h"
#include "cmn/VellicTypes.h"
#include "platform/nand.h"

namespace Vellic {

class DeviceDriver {
public:
    virtual ~DeviceDriver() = default;
};

struct REVFileHeader {
    u32 mFileSize = 0;      // meaningful length of the file, this header included
    u32 mUserDataSize = 0;  // the caller's bytes
};

class OpenFileDescriptor {
public:
    s32 fileNumber = 0;
};

class CmnFileDescriptor : public OpenFileDescriptor {
public:
    virtual void Clear();
    virtual void Init(s32 card, const FileInfo& fileInfo, FileOpenMode mode);
    virtual ~CmnFileDescriptor() = default;

    s32 mCardID = 0;
    FileInfo mFileInfo;
    FileOpenMode mMode = FOM_READ;
    bool mOpen = false;
};

class REVFileDescriptor : public CmnFileDescriptor {
public:
    void Clear() override;
    void Init(s32 card, const FileInfo& fileInfo, FileOpenMode mode) override;

    NANDFileInfo mRevFileInfo{};
    u32 length = 0;               // length on flash, read at open
    s32 mBufferOffset = 0;        // position inside the sector buffer
    s32 mFileSectorOffset = 0;    // writing: the block in the buffer; reading: the block after it
    REVFileHeader mFileHeader;
    s32 mNeedFlush = 0;           // the buffer holds bytes not yet written
    bool readNextSector = true;   // the next read fetches a block first
    bool mWriteFailed = false;    // a block write failed: closing must not put the file in place
};

class REVDriver : public DeviceDriver {
public:
    explicit REVDriver(const SystemInterface& system);
    ~REVDriver() override;
    REVDriver(const REVDriver&) = delete;
    REVDriver& operator=(const REVDriver&) = delete;

    // ceil((fileByteSize + 8) / block size); a given out value is set to 0.
    u32 GetFileBlocks(s32 card, const FileInfo& fileInfo, u32* out);
    ICardResult OpenFile(s32 card, const FileInfo& fileInfo, s32 mode, REVFileDescriptor** out);
    ICardResult WriteHeaderData(REVFileDescriptor* descriptor);
    ICardResult WriteFile(REVFileDescriptor* descriptor, const void* data, u32 size, u32* written);
    ICardResult FlushWriteBuffer(REVFileDescriptor* descriptor);
    // A null destination skips the bytes.
    ICardResult ReadFile(REVFileDescriptor* descriptor, void* data, u32 size, u32* read);
    ICardResult Seek(REVFileDescriptor* descriptor, s32 offset, SeekFrom from);
    ICardResult CloseFile(REVFileDescriptor* descriptor);
    // Whether `blocks` more flash blocks and `files` more files fit; the flags say what runs short.
    bool IsSufficientSpace(u32 blocks, u32 files, bool* systemBlocks, bool* systemFiles, bool* homeBlocks,
                           bool* homeFiles);
    // Starts a listing of the data directory into `findInfo`; the number of names, or a negative flash
    // result. FindNext then yields the files one by one.
    s32 StartListing(FindInfoStruct* findInfo);
    ICardResult FindNext();

    static u32 ConvertNANDPermission(s32 permission);
    s32 GetSectorSize() const { return mSectorSize; }
    const char* GetHomePath() const { return mHomePath; }
    s32 GetInitResult() const { return mInitResult; }
    s32 GetMountedCardID() const { return mMountedCardID; }  // internal flash has one "card"

private:
    void EndListing();
    ICardResult WriteBlock(REVFileDescriptor* descriptor);
    ICardResult Fail(REVFileDescriptor* descriptor, ICardResult result);

    FindInfoStruct* mpFindInfo = nullptr;
    REVFileDescriptor mFileDescriptors[3];
    s32 mSectorSize = static_cast<s32>(MEMCARD_SECTOR_SIZE);
    Zeph::Allocator::IAllocator* mAllocator = nullptr;
    u8* mpIOBuffer = nullptr;
    s32 mMountedCardID = 0;
    char* buf = nullptr;  // the names of the listing in progress
    u32 mBufSize = 0;
    const char* mpCurrFileNamePtr = nullptr;
    u32 currFileIndex = 0;
    u32 numFiles = 0;
    char mHomePath[64] = {};
    s32 mInitResult = NAND_RESULT_OK;
};

class BlockCalculatorImp : public BlockCalculator {
public:
    BlockCalculatorImp(REVDriver* driver, u32 blockSize) : mDriver(driver), mBlockSize(blockSize) {}
    void Clear() override;
    u32 GetResult() override { return mBlockCount; }
    u32 SetFileInfo(s32 card, const FileInfo& fileInfo) override;
    u32 GetBlockSize() const { return mBlockSize; }
    u32 GetFileCount() const { return mFileCount; }
    bool IsFileInfoSet() const { return mFileInfoSet; }

private:
    REVDriver* mDriver;
    u32 mBlockCount = 0;
    u32 mFileCount = 0;
    u32 mBlockSize;
    bool mFileInfoSet = false;
};

}  // namespace Vellic

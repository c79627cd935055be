#pragma once
// The stream: moves one file at a time from the disc into a slot's stream buffer and hands its assets
// to the asset registry, a bounded amount of work per streaming step.
// - The packed file is read in one operation to the end of its buffer (128-byte aligned) and de-packed
//   in place towards the start; the de-packer refuses to overwrite packed bytes not yet read.
// - Disc names: a name ending in the extension "str" (or "str_" and three characters) is read from
//   the file with "rpk" in place of "str"; other names are read as they are.
// - A file that is missing, does not fit its buffer, or is corrupt gets one trace line and ends the
//   load with nothing parsed; the queue then reports it as loaded (never as failed).
// - Unloading takes two passes at least two rendered frames apart, so that the renderer never draws
//   from freed textures, models or effects.
// - All buffer memory is one block of the global allocator, taken by Init; nothing is allocated
//   while streaming. Main thread only.
#include "SAS/SASTypes.h"
#include "platform/types.h"

namespace Zeph::Allocator {
class ITaggedAllocator;
}

namespace SAS {

enum BufferState : s32 {
    BUFFERSTATE_UNLOCKED = 0,     // free
    BUFFERSTATE_INUSE_LOCKED = 1, // holds a parsed file
    BUFFERSTATE_WRITE_LOCKED = 2, // being read into
    BUFFERSTATE_READ_LOCKED = 3,  // read, being de-packed and parsed
};

enum ParseState : s32 {
    PARSESTATE_FREE = 0,
    PARSESTATE_READ = 1,  // assets loaded into the registry
    PARSESTATE_HZRD = 2,  // first unload pass done; the renderer may still use engine assets
    PARSESTATE_PEND = 3,  // second pass done
};

enum BufferType : s32 {
    BUFFERTYPE_MAIN = 0,
    BUFFERTYPE_SCATTER = 1,
    BUFFERTYPE_VRAM = 2,  // receives no memory
    BUFFERTYPE_ARAM = 3,  // receives no memory
};

enum StreamState : s32 {
    STREAMSTATE_NULL = 0,
    STREAMSTATE_SIZE = 1,
    STREAMSTATE_OPENING = 2,
    STREAMSTATE_OPEN = 3,
    STREAMSTATE_READING = 4,
    STREAMSTATE_DECOMPRESSING = 5,
    STREAMSTATE_DECOMPRESSED = 6,
    STREAMSTATE_PARSING = 7,
    STREAMSTATE_AUDIOBANKLOADING = 8,
    STREAMSTATE_CANCELLING = 9,
    STREAMSTATE_CLOSING = 10,
    STREAMSTATE_MODELPREPARE = 11,
};

enum UnloadState : s32 {
    UNLOADSTATE_NULL = 0,
    UNLOADSTATE_FREE = 1,
    UNLOADSTATE_POST = 2,
    UNLOADSTATE_EXECUTE = 3,
    UNLOADSTATE_DEFER = 4,
};

enum SleepState : s32 {
    SLEEPSTATE_AWAKE = 0,
    SLEEPSTATE_ASLEEP = 1,
};

// One slot's buffer.
class StreamBuffer {
public:
    // Memory from the free tail behind a parsed file (entity data placed while the file is parsed):
    // the block at the tail's current position; the position advances by `size` rounded up to 16
    // bytes. Null, with a trace line, when the block would not fit the tail.
    void* BSS_Alloc(u32 size);

    StreamBufferId mId;
    BufferState mState = BUFFERSTATE_UNLOCKED;
    ParseState mParseState = PARSESTATE_FREE;
    BufferType mType = BUFFERTYPE_MAIN;
    StreamBufferId mIdScatterTarget;
    u32 mAllocLength = 0;  // bytes of the buffer
    u32 mLength = 0;       // bytes of the content: packed after reading, unpacked after de-packing
    u8* mBuffer = nullptr;
    u8* mBufferBSS = nullptr;  // start of the free tail
    u32 mLengthBSS = 0;
    u8* mBufferBSS_AllocCurr = nullptr;
    u32 mBufferBSS_AllocBytes = 0;
    u32 mBufferBSS_AllocBytesMAX = 0;
    void* mUserData = nullptr;  // the owning slot
    // The last load into this buffer ended with nothing parsed: its file could not be opened or was
    // cancelled (a trace line says why). Its slot still reports it loaded, as the game expects.
    bool mLoadFailed = false;
};

class Stream {
public:
    using NotificationFn = void (*)(StreamBufferId& buffer);
    using AudioBankLoadProcessFn = bool (*)();  // true while audio banks of the parsed file still load
    using IsSafeToFreeFn = bool (*)(StreamBufferId& buffer);
    using SleepFn = void (*)(const StreamBufferId& buffer, SleepState state);

    static constexpr s32 kLoadRetryWarning = 16;     // attempts between two "before unload" warnings
    static constexpr u32 kReadAlignment = 128;
    static constexpr u32 kParseBudgetMs = 3;

    // Takes the global allocator and clears the notification hooks.
    void AppInit(Zeph::Allocator::ITaggedAllocator* allocator);
    // Frees the buffer memory and every per-buffer table; the buffer count becomes 0.
    void AppDeInit();

    // Allocates the buffer table and the unload and sleep tables for n buffers.
    void SetStreamBufferNum(int n);
    void ResetStreamBuffers();
    // Buffer i gets its size, type and user data (no memory yet); returns i, or -1 when i is not a buffer.
    int SetStreamBuffer(int i, u32 size, BufferType type, void* userData);
    // Allocates the memory of every main and scatter buffer in one block.
    void Init();

    u8* GetpBuffer(const StreamBufferId& id) const;
    u32 GetBufferSize(const StreamBufferId& id) const;
    StreamBuffer* GetStreamBuffer(const StreamBufferId& id) const;
    int GetStreamBufferNum() const { return mNumReadBuffers; }
    UnloadState GetUnloadState(const StreamBufferId& id) const;

    // Starts loading `path` into the write buffer; false while the stream is busy or the buffer's old
    // contents are not yet unloaded.
    bool Load(const char* path);
    // One step of the file being loaded.
    void Process();
    // One step of every buffer's deferred unload.
    void DeferredProcessing();
    // The first unload pass of a buffer; true when it has begun or nothing needs unloading.
    bool RillUnload(const StreamBufferId& id);
    // Queues the close of the open file (once) and waits for it in STREAMSTATE_CLOSING.
    void Close();

    bool IsIdle() const { return mState == STREAMSTATE_NULL; }
    // How the last load ended: sseNoError when the file was read and parsed, otherwise why nothing was.
    StreamSlotError LastLoadError() const { return mLoadError; }
    void SetWriteBuffer(const StreamBufferId& id) { mWriteBufferId = id; }
    void SetReadBuffer(const StreamBufferId& id) { mReadBufferId = id; }

    // The disc name of a stream name: "str" becomes "rpk" at the end of the name, or before an
    // underscore and three characters at its end; anything else is copied unchanged. The output is
    // always terminated.
    static void MakeDiscName(const char* path, char* out, u32 outSize);

    // Tests only: frees everything and returns every field to its start value.
    void ResetForTests();

    NotificationFn mProcessStreamLoadedNotifications = nullptr;
    NotificationFn mProcessStreamPreStartUnloadNotifications = nullptr;
    NotificationFn mProcessStreamStartUnloadNotifications = nullptr;
    NotificationFn mProcessStreamFinshUnloadNotifications = nullptr;
    void* mDataFixer = nullptr;
    char mPath[256] = {};
    StreamState mState = STREAMSTATE_NULL;
    void* mHandle = nullptr;
    StreamBufferId mWriteBufferId;
    u32 mFileOffset = 0;
    StreamBufferId mReadBufferId;
    u32 mReadOffset = 0;  // where the packed file lies in the read buffer
    s32 mSize = 0;
    u8* mStreamBufferMemory = nullptr;
    StreamBuffer* mBuffer = nullptr;
    UnloadState* mUnLoadState = nullptr;
    u32 mDeferrStartSceneID = 0;
    SleepState* mSleepState = nullptr;
    s32 mStreamLocked = -1;
    void* mOffsetLookupTable = nullptr;
    s32 mNumReadBuffers = 0;
    s32 mNumStreamTypes = 0;
    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
    AudioBankLoadProcessFn mAudioBankLoadProcessCallback = nullptr;
    IsSafeToFreeFn mIsSafeToFreeCallback = nullptr;
    SleepFn mSleepCallback = nullptr;
    s32 mQueuedLoadTimeOut = kLoadRetryWarning;

    static Stream msSingleton;

private:
    StreamBuffer* WriteBuffer() const;
    StreamBuffer* ReadBuffer() const;
    // Ends the current load with nothing parsed: trace already given; both buffers unlocked.
    void Abandon();
    void DecompressBegin();
    void RillParseBegin();
    bool RillParse();
    void IssueRead();
    void FreeAll();

    bool mClosePending = false;  // a close of mHandle is queued
    StreamSlotError mLoadError = sseNoError;
    bool mParseListed = false;   // the reader holds this file's asset list
};

}  // namespace SAS

/*
 * Streams one packed file at a time into a stream buffer and takes parsed buffers apart again.
 * Set-up runs in order: SetStreamBufferNum makes the descriptors, SetStreamBuffer gives each its
 * size and type, and Init allocates one block and shares it out. Load starts a file and Process
 * carries it through opening, sizing, reading, unpacking, parsing, closing and model preparation.
 * The file is read into the write buffer while unpacking and parsing use the read buffer, so both
 * ids must name the same buffer by then. Unloading has a state of its own per buffer: RillUnload
 * starts it and DeferredProcessing finishes it over several calls. The buffer lock joins the two
 * halves, since Load refuses a buffer until its unload has ended.
 */
#include "Stream/Stream.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Common/Endian.h"
#include "Common/PlatformTrace.h"
#include "Memory/PlatformResource.h"
#include "Models/cModelRender.h"
#include "NGC/Scene.h"
#include "SAS/SAS.h"
#include "StreamReaderPro/ResourceDePacker.h"
#include "StreamReaderPro/StreamReaderPro.h"
#include "file/filesys.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"

namespace SAS {

namespace {

constexpr u32 kBufferAlignment = 128;
constexpr u32 kBssAlignment = 16;

// 130 with an alignment of 128 gives 256. The sum can wrap near the top of the range: 0xFFFFFFFA
// with 16 gives 0, which callers with unchecked sizes must detect.
u32 RoundUp(u32 value, u32 alignment) { return (value + alignment - 1) / alignment * alignment; }

// Compares just the three characters at the pointer, in either case; the caller places the pointer
// and makes sure that three characters are there.
bool EndsWithStr(const char* text) {
    return (text[0] == 's' || text[0] == 'S') && (text[1] == 't' || text[1] == 'T') && (text[2] == 'r' || text[2] == 'R');
}

// The sizes are unsigned: a file that claims 0xFFFFFFFF bytes is that large, not -1.
void TraceBudget(const char* path, u32 actual, u32 budget) {
    PlatformTrace("SLOT BUDGET buffer memory exceeded for %s! Stream cancelled!!\nActual:%u Budget:%u\n", path, actual,
                  budget);
}

}  // namespace

constinit Stream Stream::msSingleton;

// [SECTION] Stream buffers

void* StreamBuffer::BSS_Alloc(u32 size) {
    // Blocks are cut one after another from the space behind the file data. There is no way to
    // free a single block; the space starts over when RillParseBegin sets it up for the next file.
    const u32 rounded = RoundUp(size, kBssAlignment);
    // A rounded size below the requested one means the rounding wrapped. The subtraction cannot
    // wrap, as the used bytes stay within the length. With 64 bytes of which 48 are used, a
    // request for 20 becomes 32 and is refused because 16 are left.
    if (mBufferBSS_AllocCurr == nullptr || rounded < size || rounded > mLengthBSS - mBufferBSS_AllocBytes) {
        PlatformTrace("SAS::StreamBuffer::BSS_Alloc - WARNING %u bytes do not fit the %u bytes left in buffer %d\n",
                      size, mLengthBSS - mBufferBSS_AllocBytes, mId.mStreamIndex);
        return nullptr;
    }
    void* block = mBufferBSS_AllocCurr;
    mBufferBSS_AllocCurr += rounded;
    mBufferBSS_AllocBytes += rounded;
    if (mBufferBSS_AllocBytes > mBufferBSS_AllocBytesMAX) {
        mBufferBSS_AllocBytesMAX = mBufferBSS_AllocBytes;
    }
    return block;
}

// [SECTION] Set-up

void Stream::AppInit(Zeph::Allocator::ITaggedAllocator*) {
    mpAllocator = Morwel::GlobalAllocator::GetSingleton();
    // The callbacks are cleared here, so they have to be registered after this call.
    mProcessStreamLoadedNotifications = nullptr;
    mProcessStreamPreStartUnloadNotifications = nullptr;
    mProcessStreamStartUnloadNotifications = nullptr;
    mProcessStreamFinshUnloadNotifications = nullptr;
}

void Stream::FreeAll() {
    // Falls back to the global allocator so that it also works before an allocator has been set.
    Zeph::Allocator::ITaggedAllocator* allocator =
        mpAllocator != nullptr ? mpAllocator : Morwel::GlobalAllocator::GetSingleton();
    allocator->Free(mStreamBufferMemory, 0);
    allocator->Free(mBuffer, 0);
    allocator->Free(mUnLoadState, 0);
    allocator->Free(mSleepState, 0);
    allocator->Free(mOffsetLookupTable, 0);
    mStreamBufferMemory = nullptr;
    mBuffer = nullptr;
    mUnLoadState = nullptr;
    mSleepState = nullptr;
    mOffsetLookupTable = nullptr;
    // With a count of 0, GetStreamBuffer refuses every id, so no lookup reaches the freed arrays.
    mNumReadBuffers = 0;
}

void Stream::AppDeInit() { FreeAll(); }

// Drops all existing buffers and their memory first. Zero or a negative number leaves the stream
// without buffers.
void Stream::SetStreamBufferNum(int n) {
    if (mpAllocator == nullptr) {
        mpAllocator = Morwel::GlobalAllocator::GetSingleton();
    }
    FreeAll();
    if (n <= 0) {
        return;
    }
    const u32 count = static_cast<u32>(n);
    mBuffer = static_cast<StreamBuffer*>(mpAllocator->Alloc(count * sizeof(StreamBuffer), "StreamBuffers", 0, 16, 0));
    mUnLoadState = static_cast<UnloadState*>(mpAllocator->Alloc(count * sizeof(UnloadState), "StreamUnloadStates", 0, 16, 0));
    mSleepState = static_cast<SleepState*>(mpAllocator->Alloc(count * sizeof(SleepState), "StreamSleepStates", 0, 16, 0));
    mNumReadBuffers = n;
    for (u32 i = 0; i < count; ++i) {
        // The allocator returns raw memory, so each descriptor is constructed before
        // ResetStreamBuffers assigns to it. The sleep states are set here because that reset
        // leaves them alone.
        new (&mBuffer[i]) StreamBuffer();
        mSleepState[i] = SLEEPSTATE_AWAKE;
    }
    ResetStreamBuffers();
}

// Resets the descriptors and unload states only; the shared memory block stays allocated.
void Stream::ResetStreamBuffers() {
    for (s32 i = 0; i < mNumReadBuffers; ++i) {
        mBuffer[i] = StreamBuffer();
        mUnLoadState[i] = UNLOADSTATE_NULL;
    }
}

// Replaces the whole descriptor, so the buffer has no memory until Init runs again. Returns the
// index, or -1 when it is out of range.
int Stream::SetStreamBuffer(int i, u32 size, BufferType type, void* userData) {
    if (i < 0 || i >= mNumReadBuffers) {
        PlatformTrace("SAS::Stream::SetStreamBuffer - WARNING buffer %d of %d\n", i, mNumReadBuffers);
        return -1;
    }
    StreamBuffer& buffer = mBuffer[i];
    buffer = StreamBuffer();
    buffer.mId = StreamBufferId(i);
    buffer.mType = type;
    buffer.mAllocLength = size;
    buffer.mUserData = userData;
    mUnLoadState[i] = UNLOADSTATE_NULL;
    return i;
}

// Adds up the rounded sizes, allocates them as one block and then hands out the pieces in the same
// order. Sizes of 100 and 300 need 128 + 384 = 512 bytes, and the second buffer starts at 128.
// Both loops must select the same buffer types and round alike, or the pieces would run past the
// block. A repeated call frees the old block and with it the contents of the buffers.
void Stream::Init() {
    if (mpAllocator == nullptr) {
        mpAllocator = Morwel::GlobalAllocator::GetSingleton();
    }
    mpAllocator->Free(mStreamBufferMemory, 0);
    mStreamBufferMemory = nullptr;
    u32 total = 0;
    for (s32 i = 0; i < mNumReadBuffers; ++i) {
        if (mBuffer[i].mType == BUFFERTYPE_MAIN || mBuffer[i].mType == BUFFERTYPE_SCATTER) {
            total += RoundUp(mBuffer[i].mAllocLength, kBufferAlignment);
        }
    }
    if (total != 0) {
        mStreamBufferMemory = static_cast<u8*>(mpAllocator->Alloc(total, "SAS::Stream::Buffer", 0, kBufferAlignment, 0));
    }
    u8* next = mStreamBufferMemory;
    for (s32 i = 0; i < mNumReadBuffers; ++i) {
        StreamBuffer& buffer = mBuffer[i];
        if (buffer.mType == BUFFERTYPE_MAIN || buffer.mType == BUFFERTYPE_SCATTER) {
            buffer.mBuffer = next;
            // Only the step to the next buffer is rounded. mAllocLength keeps the requested size,
            // and that is the budget a file is checked against.
            next += RoundUp(buffer.mAllocLength, kBufferAlignment);
        }
    }
    mStreamLocked = -1;
}

// The single range check for buffer ids; the other accessors rely on its null.
StreamBuffer* Stream::GetStreamBuffer(const StreamBufferId& id) const {
    if (mBuffer == nullptr || id.mStreamIndex < 0 || id.mStreamIndex >= mNumReadBuffers) {
        return nullptr;
    }
    return &mBuffer[id.mStreamIndex];
}

u8* Stream::GetpBuffer(const StreamBufferId& id) const {
    const StreamBuffer* buffer = GetStreamBuffer(id);
    return buffer != nullptr ? buffer->mBuffer : nullptr;
}

u32 Stream::GetBufferSize(const StreamBufferId& id) const {
    const StreamBuffer* buffer = GetStreamBuffer(id);
    return buffer != nullptr ? buffer->mAllocLength : 0;
}

UnloadState Stream::GetUnloadState(const StreamBufferId& id) const {
    // The unload states have one entry per buffer, so an id that passes the buffer check is also
    // valid for them.
    return GetStreamBuffer(id) != nullptr ? mUnLoadState[id.mStreamIndex] : UNLOADSTATE_NULL;
}

StreamBuffer* Stream::WriteBuffer() const { return GetStreamBuffer(mWriteBufferId); }
StreamBuffer* Stream::ReadBuffer() const { return GetStreamBuffer(mReadBufferId); }

// [SECTION] Loading

void Stream::MakeDiscName(const char* path, char* out, u32 outSize) {
    // The replacement is as long as the text it replaces, so it cannot overrun the output. A path
    // too long for the output is cut first, and the ending is then looked for in the cut text.
    if (out == nullptr || outSize == 0) {
        return;
    }
    std::snprintf(out, outSize, "%s", path != nullptr ? path : "");
    const std::size_t length = std::strlen(out);
    // "level.str" becomes "level.rpk".
    if (length >= 3 && EndsWithStr(out + length - 3)) {
        std::memcpy(out + length - 3, "rpk", 3);
    } else if (length >= 7 && out[length - 4] == '_' && EndsWithStr(out + length - 7)) {
        std::memcpy(out + length - 7, "rpk", 3);
    }
}

// False means the load was not started and the caller may try again later. On the normal path true
// means only that the open was requested; Process does the rest.
bool Stream::Load(const char* path) {
    if (mState != STREAMSTATE_NULL) {
        return false;
    }
    StreamBuffer* buffer = WriteBuffer();
    if (buffer == nullptr) {
        PlatformTrace("SAS::Stream::Load - WARNING no stream buffer %d for %s\n", mWriteBufferId.mStreamIndex,
                      path != nullptr ? path : "(null)");
        return false;
    }
    if (buffer->mState == BUFFERSTATE_INUSE_LOCKED || buffer->mState == BUFFERSTATE_WRITE_LOCKED) {
        // A buffer still in use is normal for a while, so the warning appears only after
        // kLoadRetryWarning refused attempts, and the count then starts again.
        if (--mQueuedLoadTimeOut <= 0) {
            PlatformTrace("Attempt to load %s into slot %d before unload has completed", path != nullptr ? path : "",
                          mWriteBufferId.mStreamIndex);
            mQueuedLoadTimeOut = kLoadRetryWarning;
        }
        return false;
    }
    mQueuedLoadTimeOut = kLoadRetryWarning;
    if (mHandle != nullptr) {
        return true;
    }
    mLoadError = sseNoError;
    // Process issues the read only while the buffer is in this state, and the lock also turns away
    // a further Load into it.
    buffer->mState = BUFFERSTATE_WRITE_LOCKED;
    buffer->mLoadFailed = false;
    MakeDiscName(path, mPath, sizeof(mPath));
    SAS_open(mPath);
    mState = STREAMSTATE_OPENING;
    mFileOffset = 0;
    return true;
}

// The flag keeps the handle from being closed twice, which matters because a failure after the
// read calls this again through Abandon. The close itself is completed in STREAMSTATE_CLOSING.
void Stream::Close() {
    if (mHandle != nullptr && !mClosePending) {
        SAS_close(mHandle);
        mClosePending = true;
    }
    mState = STREAMSTATE_CLOSING;
}

// Ends a load that failed after the file was opened. The buffer is unlocked with length 0, but the
// stream still passes through closing and model preparation, so the loaded notification is sent
// for a failed file too; mLoadFailed tells the two apart.
void Stream::Abandon() {
    mLoadError = sseFileUnreadable;
    Close();
    if (StreamBuffer* write = WriteBuffer()) {
        write->mLoadFailed = true;
        write->mState = BUFFERSTATE_UNLOCKED;
        write->mParseState = PARSESTATE_FREE;
        write->mLength = 0;
    }
    if (StreamBuffer* read = ReadBuffer()) {
        read->mState = BUFFERSTATE_UNLOCKED;
    }
    // The notification passes on the read id, so it has to name the buffer whose load failed.
    mReadBufferId = mWriteBufferId;
    mReadOffset = 0;
}

// The packed file goes to the far end of the buffer because its unpacked data is written from the
// start of the same buffer. With 1000 bytes and a file of 300, the 700 spare bytes round down to
// an offset of 640. The size must have been checked against the buffer before, or the subtraction
// would wrap.
void Stream::IssueRead() {
    StreamBuffer* buffer = WriteBuffer();
    // The highest 128-byte aligned place where the whole file fits.
    mReadOffset = (buffer->mAllocLength - static_cast<u32>(mSize)) / kReadAlignment * kReadAlignment;
    SAS_read(mHandle, static_cast<int>(mFileOffset), buffer->mBuffer + mReadOffset, mSize);
    mState = STREAMSTATE_READING;
}

// Reads the unpacked size from the packed header before any output is written. The first two bytes
// decide where the size lies and how wide it is, and each case first checks that the data reaches
// that far. The bytes 10 FB 01 02 03 give 0x010203, or 66051.
void Stream::DecompressBegin() {
    StreamBuffer* buffer = ReadBuffer();
    const u8* packed = buffer->mBuffer + mReadOffset;
    const u32 packedSize = buffer->mLength;
    u32 unpacked = 0;
    bool known = packedSize >= 2;
    if (known) {
        switch (Zeph::Endian::big_get(packed, 2)) {
            case 0x15FB:
            case 0x16FB:
                known = packedSize >= 6;
                unpacked = known ? Zeph::Endian::big_get(packed + 2, 4) : 0;
                break;
            case 0x10FB:
                known = packedSize >= 5;
                unpacked = known ? Zeph::Endian::big_get(packed + 2, 3) : 0;
                break;
            case 0x11FB:
                known = packedSize >= 8;
                unpacked = known ? Zeph::Endian::big_get(packed + 5, 3) : 0;
                break;
            default:
                known = false;
                break;
        }
    }
    if (!known) {
        PlatformTrace("SAS::Stream::DecompressBegin - WARNING %s is not a packed stream! Stream cancelled!!\n", mPath);
        Abandon();
        return;
    }
    // Output larger than the buffer is turned down before the de-packer starts.
    if (unpacked > buffer->mAllocLength) {
        TraceBudget(mPath, unpacked, buffer->mAllocLength);
        Abandon();
        return;
    }
    ResourceDePacker::msSingleton.Start(packed, packedSize, buffer->mBuffer, buffer->mAllocLength);
    // From here on the length is that of the unpacked data; the packed length has already gone to
    // the de-packer. Process later compares the real output with this value.
    buffer->mLength = unpacked;
}

// Turns what is left behind the unpacked data into the space for BSS_Alloc. With 1000 bytes and
// 700 of data, it starts at 704 and has 296 bytes. With 995 of data the rounded 1008 lies past the
// end, so the start is held at 1000 and no space remains. The packed input may lie there as well,
// so unpacking must be finished first.
void Stream::RillParseBegin() {
    StreamBuffer* buffer = ReadBuffer();
    const u32 used = RoundUp(buffer->mLength, kBssAlignment);
    const u32 start = used < buffer->mAllocLength ? used : buffer->mAllocLength;
    buffer->mBufferBSS = buffer->mBuffer + start;
    buffer->mLengthBSS = buffer->mAllocLength - start;
    buffer->mBufferBSS_AllocCurr = buffer->mBufferBSS;
    buffer->mBufferBSS_AllocBytes = 0;
    buffer->mBufferBSS_AllocBytesMAX = 0;
    reader.ParseData(buffer->mBuffer, static_cast<int>(buffer->mLength), true);
    mParseListed = true;
}

bool Stream::RillParse() {
    // Once parsing is done this answers true without parsing again, which lets Process keep asking
    // while it waits for the audio callback.
    if (!mParseListed) {
        return true;
    }
    // Set on every step, because an unload between two steps may have switched the context to
    // another buffer.
    PlatformResource::SetCurrentContext(static_cast<u32>(mReadBufferId.mStreamIndex));
    if (!reader.ProcessAssets(kParseBudgetMs, true, nullptr)) {
        return false;
    }
    mParseListed = false;
    StreamBuffer* buffer = ReadBuffer();
    buffer->mParseState = PARSESTATE_READ;
    // Keeps Load away from the buffer until DeferredProcessing has finished unloading it.
    buffer->mState = BUFFERSTATE_INUSE_LOCKED;
    return true;
}

// Runs as many states as it can in one call and returns as soon as a pass leaves the state
// unchanged, which is the case while a file operation or a work step is unfinished.
void Stream::Process() {
    for (;;) {
        const StreamState before = mState;
        switch (mState) {
            case STREAMSTATE_OPENING: {
                const int status = SAS_getstatus();
                if (status == FILESYS_STATUS_DONE) {
                    mHandle = SAS_gethandle();
                    mFileOffset = 0;
                    mReadOffset = 0;
                    mState = STREAMSTATE_SIZE;
                    SAS_startfilesizeop(mHandle);
                } else if (status < 0) {
                    if (status == FILESYS_STATUS_OPENFAILED) {
                        SAS_gethandle();  // collects the failed open
                    }
                    PlatformTrace("SAS::Stream::Process - WARNING %s could not be opened\n", mPath);
                    // A failed open leaves no file to close, so the stream returns straight to
                    // idle without the closing steps and without a loaded notification.
                    mLoadError = sseFileNotFound;
                    if (StreamBuffer* buffer = WriteBuffer()) {
                        buffer->mState = BUFFERSTATE_UNLOCKED;
                        buffer->mLoadFailed = true;
                    }
                    mState = STREAMSTATE_NULL;
                    mHandle = nullptr;
                }
                break;
            }
            case STREAMSTATE_SIZE: {
                const int status = SAS_getstatus();
                if (status == FILESYS_STATUS_DONE) {
                    mSize = SAS_getsize();
                    StreamBuffer* buffer = WriteBuffer();
                    // The sign is tested before the cast; a negative size would otherwise turn
                    // into a huge unsigned one and be reported as a budget problem.
                    if (mSize <= 0 || static_cast<u32>(mSize) > buffer->mAllocLength) {
                        if (mSize <= 0) {
                            PlatformTrace("SAS::Stream::Process - WARNING %s is empty! Stream cancelled!!\n", mPath);
                        } else {
                            TraceBudget(mPath, static_cast<u32>(mSize), buffer->mAllocLength);
                        }
                        Abandon();
                    } else {
                        mState = STREAMSTATE_OPEN;
                        mFileOffset = 0;
                        mReadOffset = 0;
                    }
                } else if (status < 0) {
                    PlatformTrace("SAS::Stream::Process - WARNING the size of %s could not be read! Stream cancelled!!\n",
                                  mPath);
                    Abandon();
                }
                break;
            }
            case STREAMSTATE_READING: {
                const int status = SAS_getstatus();
                if (status == FILESYS_STATUS_DONE) {
                    const int bytes = SAS_getsize();
                    mFileOffset += static_cast<u32>(bytes > 0 ? bytes : 0);
                    StreamBuffer* buffer = WriteBuffer();
                    buffer->mState = BUFFERSTATE_READ_LOCKED;
                    buffer->mLength = static_cast<u32>(bytes > 0 ? bytes : 0);
                    // Close sets the closing state, so the next state must be assigned after it.
                    // The file closes while unpacking goes on, and the result is collected later
                    // in STREAMSTATE_CLOSING.
                    Close();
                    mState = STREAMSTATE_DECOMPRESSING;
                    // A short read is given up here, before the de-packer sees incomplete data.
                    if (bytes != mSize) {
                        PlatformTrace("SAS::Stream::Process - WARNING %s: %d of %d bytes read! Stream cancelled!!\n",
                                      mPath, bytes, mSize);
                        Abandon();
                    } else {
                        DecompressBegin();
                    }
                } else if (status < 0) {
                    PlatformTrace("SAS::Stream::Process - WARNING %s could not be read! Stream cancelled!!\n", mPath);
                    Abandon();
                }
                break;
            }
            case STREAMSTATE_DECOMPRESSING: {
                ResourceDePacker& depacker = ResourceDePacker::msSingleton;
                if (depacker.Decompress(ResourceDePacker::kStepBudget)) {
                    const StreamBuffer* buffer = ReadBuffer();
                    // The size promised by the header must match what was really written, since
                    // the parser is given that length.
                    if (depacker.Failed() || depacker.OutputSize() != buffer->mLength) {
                        PlatformTrace("SAS::Stream::Process - WARNING %s could not be de-packed! Stream cancelled!!\n",
                                      mPath);
                        Abandon();
                    } else {
                        mState = STREAMSTATE_DECOMPRESSED;
                    }
                }
                break;
            }
            case STREAMSTATE_DECOMPRESSED:
                RillParseBegin();
                mState = STREAMSTATE_PARSING;
                break;
            case STREAMSTATE_PARSING:
                // The audio callback is asked only after parsing has finished; as long as it
                // returns true, the stream stays in this state.
                if (RillParse() && (mAudioBankLoadProcessCallback == nullptr || !mAudioBankLoadProcessCallback())) {
                    mState = STREAMSTATE_CLOSING;
                }
                break;
            case STREAMSTATE_CLOSING: {
                const int status = mClosePending ? SAS_getstatus() : FILESYS_STATUS_DONE;
                // An error ends the wait as well, so a failed close does not hold up the stream.
                // SAS_closed is called only for a close that was issued and succeeded.
                if (status == FILESYS_STATUS_DONE || status < 0) {
                    if (mClosePending && status == FILESYS_STATUS_DONE) {
                        SAS_closed();
                    }
                    mClosePending = false;
                    mState = STREAMSTATE_MODELPREPARE;
                    mHandle = nullptr;
                }
                break;
            }
            case STREAMSTATE_MODELPREPARE:
                PlatformResource::SetCurrentContext(static_cast<u32>(mReadBufferId.mStreamIndex));
                if (cModelRender::IsPrepareComplete()) {
                    if (mProcessStreamLoadedNotifications != nullptr) {
                        mProcessStreamLoadedNotifications(mReadBufferId);
                    }
                    // The stream becomes idle only after the notification, so a Load made from
                    // inside that callback is refused and has to be repeated.
                    mState = STREAMSTATE_NULL;
                }
                break;
            default:
                break;
        }
        // Handled after the switch, so the read starts in the same pass that accepted the size.
        if (mState == STREAMSTATE_OPEN) {
            StreamBuffer* buffer = WriteBuffer();
            if (buffer != nullptr && buffer->mState == BUFFERSTATE_WRITE_LOCKED) {
                IssueRead();
            }
        }
        if (mState == before) {
            return;
        }
    }
}

// [SECTION] Unloading

bool Stream::RillUnload(const StreamBufferId& id) {
    // True means that there was nothing to unload or that the unload has now begun, not that the
    // buffer is free. False means that an earlier unload of this buffer is still running.
    StreamBuffer* buffer = GetStreamBuffer(id);
    if (buffer == nullptr) {
        return true;
    }
    if (mUnLoadState[id.mStreamIndex] != UNLOADSTATE_NULL) {
        return false;
    }
    // A buffer that was never fully parsed holds nothing for the unloader to take apart.
    if (buffer->mParseState != PARSESTATE_READ) {
        return true;
    }
    StreamBufferId notified = id;
    if (mProcessStreamPreStartUnloadNotifications != nullptr) {
        mProcessStreamPreStartUnloadNotifications(notified);
    }
    PlatformResource::SetCurrentContext(static_cast<u32>(id.mStreamIndex));
    {
        // First of two passes over the same data; DeferredProcessing makes the second with 1 in
        // place of 0. The contents must stay intact in between, which the buffer's lock ensures
        // against Load.
        RillStreamUnloader unloader(0);
        unloader.ParseData(buffer->mBuffer, static_cast<int>(buffer->mLength), false);
    }
    buffer->mParseState = PARSESTATE_HZRD;
    if (mProcessStreamStartUnloadNotifications != nullptr) {
        mProcessStreamStartUnloadNotifications(notified);
    }
    mUnLoadState[id.mStreamIndex] = UNLOADSTATE_DEFER;
    // All buffers share this one scene number, so a later unload also extends the wait of those
    // already deferred.
    mDeferrStartSceneID = Scene::GetID();
    return true;
}

// Moves each unloading buffer on by at most one state per call, so an unload is spread over
// several calls.
void Stream::DeferredProcessing() {
    for (s32 i = 0; i < mNumReadBuffers; ++i) {
        StreamBuffer& buffer = mBuffer[i];
        switch (mUnLoadState[i]) {
            case UNLOADSTATE_DEFER:
                // The second pass waits until the scene number has moved on by two. With a start
                // at 10, scene 11 gives 1 and waits, while 12 gives 2 and goes on.
                if (Scene::GetID() - mDeferrStartSceneID > 1) {
                    mUnLoadState[i] = UNLOADSTATE_EXECUTE;
                }
                break;
            case UNLOADSTATE_EXECUTE: {
                PlatformResource::SetCurrentContext(static_cast<u32>(i));
                RillStreamUnloader unloader(1);
                unloader.ParseData(buffer.mBuffer, static_cast<int>(buffer.mLength), false);
                buffer.mParseState = PARSESTATE_PEND;
                mUnLoadState[i] = UNLOADSTATE_POST;
                break;
            }
            case UNLOADSTATE_POST:
                mUnLoadState[i] = UNLOADSTATE_FREE;
                break;
            case UNLOADSTATE_FREE: {
                // The buffer is unlocked and its unload state cleared before the callback runs, so
                // the callback already finds it free.
                buffer.mParseState = PARSESTATE_FREE;
                buffer.mState = BUFFERSTATE_UNLOCKED;
                buffer.mLength = 0;
                mUnLoadState[i] = UNLOADSTATE_NULL;
                if (mProcessStreamFinshUnloadNotifications != nullptr) {
                    StreamBufferId id(i);
                    mProcessStreamFinshUnloadNotifications(id);
                }
                break;
            }
            default:
                break;
        }
    }
}

void Stream::ResetForTests() {
    // The memory is freed first, because the assignment overwrites the pointers to it.
    FreeAll();
    *this = Stream();
}

}  // namespace SAS

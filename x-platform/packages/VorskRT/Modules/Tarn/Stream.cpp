// Stream players: three slots bound to streamed channels, the user-data loader that reads the block at a
// sample's position, and the queueing of the next sample or loop repetition behind the playing one.
#include <algorithm>
#include <cstring>

#include "Allocator/IAllocator.h"
#include "DDLayer/AudioDebug.h"
#include "Modules/Tarn/SampleInfo.h"
#include "Modules/Tarn/StreamPlayers.h"
#include "file/filesys.h"
#include "snd/snd.h"
#include "snd/sndstream.h"
#include "snd/sndvoice.h"

namespace audio {

// Receives the user-data blocks found in front of samples; null means that nobody is told. The
// pointer is not owned.
IUserDataNotifier* g_pUserDataNotifier = nullptr;

void RegisterUserDataNotifier(IUserDataNotifier* notifier) { g_pUserDataNotifier = notifier; }

}  // namespace audio

namespace audio::VorskRT {

namespace {

// This count and the next go to both SNDSTRM_overhead and SNDSTRM_create. The two calls must
// agree, or the memory would not match what the channel was created for.
constexpr s32 kStreamRequests = 5;
constexpr s32 kStreamPackets = 30;
constexpr int kFilePriority = 100;

struct Critical {
    Critical() { SNDSYS_entercritical(); }
    ~Critical() { SNDSYS_leavecritical(); }
    Critical(const Critical&) = delete;
    Critical& operator=(const Critical&) = delete;
};

// Reads four bytes with the highest first, whatever the machine's own byte order or the pointer's
// alignment: 00 00 01 2C gives 300.
u32 BigWord(const u8* p) {
    return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 | static_cast<u32>(p[2]) << 8 | p[3];
}

// The file offset of a streaming bank's sample (patch outside the bank: its first sample).
u32 SampleOffset(const Bank::CSRMBank& bank, s32 sample) {
    // Without a header table the bank is treated as a single sample at its root.
    if (bank.mpHeaders == nullptr || bank.mSamples < 1) return static_cast<u32>(bank.mRootOffset);
    // Sample numbers count from 1. With a root of 4096 and an offset of 512 in the third header,
    // sample 3 lies at 4608.
    const s32 index = sample < 1 || sample > bank.mSamples ? 1 : sample;
    return static_cast<u32>(bank.mRootOffset + static_cast<s32>(bank.mpHeaders[index - 1].mOffs));
}

}  // namespace

// [SECTION] Slots

void Stream::FlagError(s32 code) {
    // Only records the code and reports it. The slot stays taken, so GetLastStreamError can still
    // find the code, until stopping the stream runs Free and resets it to 0.
    mLastErrorCode = code;
    switch (code) {
        case -2: AUDIO_ASSERT_MSG("Stream::FlagError : Invalid/unrecognised user data format!\n"); break;
        case -3: AUDIO_ASSERT_MSG("Stream::FlagError : Old user data format!\n"); break;
        case -4: AUDIO_ASSERT_MSG("Stream::FlagError : Audio stream file does not exist\n"); break;
        case -5: AUDIO_ASSERT_MSG("Stream::FlagError : Invalid sample offset, sample data didn't start with 'SCH1'"); break;
        default: AUDIO_ASSERT_MSG("Stream::FlagError : unknown error\n"); break;
    }
}

// Clears what belongs to one play but leaves mChannelHandle and mpBuffer alone, so the slot's
// channel is ready for the next request.
void Stream::Free() {
    mPriority = 0;
    mFlags = 0;
    mpBank = nullptr;
    mSampleId = -1;
    mHandle = -1;
    mRequestHandle = -1;
    mCurrentTime = -1;
    mFxGain = 0.0f;
    mSampleOffset = 0;
    mLastErrorCode = 0;
    mpCallback = nullptr;
    mpPhProperties = nullptr;
}

// [SECTION] Player

void StreamPlayer::Init(Zeph::Allocator::IAllocator* alloc) {
    // Points into this same object, which therefore must not be copied or moved after Init.
    mpStreamPlayer = &mStreamPlayer;
    if (alloc != nullptr) mStreamPlayer.mpAlloc = alloc;
    mUserDataLoader.Init(this);
    mStreamManager.mpStreamPlayer = mpStreamPlayer;
    // Without an allocator no channels are created, and PlayRequest then finds no usable slot.
    if (mStreamPlayer.mpAlloc == nullptr) return;
    for (Stream& stream : mStreamManager.mStream) {
        // Slots that already have a channel are skipped, so a repeated Init fills in only those
        // still lacking one.
        if (stream.mChannelHandle < 0) mpStreamPlayer->InitStream(&stream, kStreamBufferSize);
    }
}

void StreamPlayer::Deinit() {
    // The loader goes first, so that no file operation can still finish for a stream that is being
    // taken down.
    mUserDataLoader.Deinit();
    for (Stream& stream : mStreamManager.mStream) {
        if (stream.mHandle >= 0 && mpStreamPlayer != nullptr) mpStreamPlayer->StopStream(&stream);
        mStreamPlayer.DestroyStream(&stream);
    }
    mPendingStreamHandle = -1;
}

void StreamPlayer::Process() {
    // Run before the streams, so a sample whose block has just arrived is started and looked at in
    // the same pass.
    mUserDataLoader.Process();
    if (mpStreamPlayer == nullptr) return;
    for (Stream& stream : mStreamManager.mStream) {
        if (stream.mHandle >= 0) mpStreamPlayer->ProcessStream(&stream);
    }
}

Stream* StreamPlayer::FindStream(s32 handle) {
    if (handle < 0) return nullptr;
    for (Stream& stream : mStreamManager.mStream) {
        if (stream.mHandle == handle) return &stream;
    }
    return nullptr;
}

// Reserves a slot and begins loading the block at the sample's position. The handle is valid at
// once, but sound needs at least four calls of Process, one each to finish opening, sizing,
// reading and closing the file. On -1, busy tells a caller whether to try again later (true) or
// that the bank cannot be used (false).
s32 StreamPlayer::PlayRequest(Bank::CSRMBank* bank, s32 sample, u8 flags, ISndCallback* callback, bool& busy, f32 fxGain,
                              PlaceHolderProperties* properties) {
    busy = false;
    // The loader has one buffer and the player one pending handle, so only one request can be
    // loading at a time.
    if (mUserDataLoader.IsBusy()) {
        busy = true;
        return -1;
    }
    Stream* slot = nullptr;
    for (Stream& stream : mStreamManager.mStream) {
        // A slot whose channel could not be created is passed over, although it is not playing.
        if (stream.mHandle < 0 && stream.mChannelHandle >= 0) {
            slot = &stream;
            break;
        }
    }
    if (slot == nullptr || bank == nullptr || bank->mpName == nullptr) {
        busy = slot == nullptr;
        return -1;
    }
    u32 handle = mStreamManager.mHandleIndex + 1;
    // Wraps to 1, so a handle is positive and differs from the -1 of a free slot.
    if (handle > 0x3FFFFFFF) handle = 1;
    mStreamManager.mHandleIndex = handle;
    slot->mHandle = static_cast<s32>(handle);
    slot->mCurrentTime = -1;
    // This is how UserDataLoaded finds the stream again once the file work is over.
    mPendingStreamHandle = slot->mHandle;
    slot->mPriority = 0;
    slot->mpBank = bank;
    slot->mSampleId = sample;
    slot->mFlags = flags;
    slot->mFxGain = fxGain;
    slot->mpCallback = callback;
    slot->mpPhProperties = properties;
    mUserDataLoader.LoadUserData(SampleOffset(*bank, sample), bank->mpName);
    return slot->mHandle;
}

bool StreamPlayer::StopStream(u32 handle) {
    Stream* stream = FindStream(static_cast<s32>(handle));
    if (stream == nullptr || mpStreamPlayer == nullptr) return false;
    // A stream may be stopped while its block is loading. With the pending handle cleared, the
    // loader runs through to closing the file and then drops the block without reporting an error.
    if (mPendingStreamHandle == stream->mHandle) mPendingStreamHandle = -1;
    return mpStreamPlayer->StopStream(stream);
}

// Gives 0 for a stream without an error and -1 for an unknown handle, which includes a stream
// already stopped or finished.
s32 StreamPlayer::GetLastStreamError(s32 handle) {
    Stream* stream = FindStream(handle);
    return stream != nullptr ? stream->mLastErrorCode : -1;
}

// True from the request onwards, so also while the block is loading or after an error that has not
// yet been followed by a stop.
bool StreamPlayer::IsStreamPlaying(s32 handle) { return FindStream(handle) != nullptr; }

s32 StreamPlayer::GetStreamChannel(s32 handle) {
    Stream* stream = FindStream(handle);
    return stream != nullptr ? stream->mChannelHandle : -1;
}

// -1 means either an unknown handle or a stream whose time has not been read yet.
s32 StreamPlayer::GetStreamCurrentTime(s32 handle) {
    Stream* stream = FindStream(handle);
    return stream != nullptr ? stream->mCurrentTime : -1;
}

// Applies the slot tests of PlayRequest in advance; the bank is not judged here.
bool StreamPlayer::IsStreamAvailible() {
    if (mUserDataLoader.IsBusy()) return false;
    return std::any_of(std::begin(mStreamManager.mStream), std::end(mStreamManager.mStream),
                       [](const Stream& s) { return s.mHandle < 0 && s.mChannelHandle >= 0; });
}

s32 StreamPlayer::GetNumStreamsActive() {
    return static_cast<s32>(std::count_if(std::begin(mStreamManager.mStream), std::end(mStreamManager.mStream),
                                          [](const Stream& s) { return s.mHandle >= 0; }));
}

// [SECTION] User-data loader

s32 UserDataLoader::mOpHandle = 0;

void UserDataLoader::Init(StreamPlayer* player) {
    mpStreamPlayer = player;
    mFileOpState = FILEOPSTATE_NULL;
    mFileHandle = 0;
}

void UserDataLoader::Deinit() {
    // A request still running is collected so that its record goes back and it reads into nothing.
    if (mOpHandle != 0) {
        FILESYS_waitop(mOpHandle);
        FILESYS_completeop(mOpHandle);
        mOpHandle = 0;
    }
    if (mFileHandle != 0) {
        const int close = FILESYS_close(mFileHandle, kFilePriority, nullptr);
        // Closing is queued like the other file operations and must be waited for and collected; 0
        // means nothing was queued.
        if (close != 0) {
            FILESYS_waitop(close);
            FILESYS_completeop(close);
        }
    }
    mFileHandle = 0;
    mFileOpState = FILEOPSTATE_NULL;
    mpStreamPlayer = nullptr;
}

bool UserDataLoader::IsBusy() const {
    // The second test catches an operation still running while this loader's own state is idle.
    return mFileOpState != FILEOPSTATE_NULL || (mOpHandle != 0 && FILESYS_opstatus(mOpHandle) == FILESYS_STATUS_BUSY);
}

// Does not check for a load in progress: the caller must have tested IsBusy, since the offset and
// operation handle are overwritten.
void UserDataLoader::LoadUserData(u32 offset, const char* fileName) {
    mFileOffset = offset;
    mOpHandle = FILESYS_open(fileName, 17, kFilePriority, nullptr);
    mFileOpState = FILEOPSTATE_OPENING;
}

// Steps through opening, size, reading and closing, moving on only when the current operation is
// done, so it does not wait on the file system. FILEOPSTATE_OPEN lasts no longer than the queueing
// of the read.
void UserDataLoader::Process() {
    if (mpStreamPlayer == nullptr || mFileOpState == FILEOPSTATE_NULL) return;
    // With no operation there is nothing to ask about, and the status stands as unknown.
    const int status = mOpHandle != 0 ? FILESYS_opstatus(mOpHandle) : FILESYS_STATUS_UNKNOWN;
    const bool done = status == FILESYS_STATUS_DONE;
    const bool failed = status < 0 && status != FILESYS_STATUS_CANCELLED;
    switch (mFileOpState) {
        case FILEOPSTATE_OPENING:
            if (done) {
                // Collecting an open operation yields the file handle, with 0 for a failure even
                // though the operation itself is done.
                mFileHandle = FILESYS_completeop(mOpHandle);
                mOpHandle = 0;
                if (mFileHandle == 0) {
                    AUDIO_ASSERT_MSG("UserDataLoader::Process() : File open operation failed\n");
                    if (Stream* stream = mpStreamPlayer->FindStream(mpStreamPlayer->mPendingStreamHandle)) stream->FlagError(-4);
                    mpStreamPlayer->mPendingStreamHandle = -1;
                    mFileOpState = FILEOPSTATE_NULL;
                    return;
                }
                mFileOpState = FILEOPSTATE_SIZE;
                mOpHandle = FILESYS_size(mFileHandle, kFilePriority, nullptr);
                if (mOpHandle == 0) AUDIO_ASSERT_MSG("UserDataLoader::Process() : Could not queue async file, no slots available!\n");
            } else if (failed) {
                // Only an operation the file system still knows is collected.
                if (mOpHandle != 0 && status != FILESYS_STATUS_UNKNOWN) FILESYS_completeop(mOpHandle);
                mOpHandle = 0;
                // The stream waits for data that never comes: it carries the error that stops it.
                if (Stream* stream = mpStreamPlayer->FindStream(mpStreamPlayer->mPendingStreamHandle)) stream->FlagError(-4);
                mFileOpState = FILEOPSTATE_NULL;
                mpStreamPlayer->mPendingStreamHandle = -1;
                mFileHandle = 0;
            }
            break;
        case FILEOPSTATE_SIZE:
            if (done) {
                // The size itself is not used; its arrival only moves the state on.
                FILESYS_completeop(mOpHandle);
                mOpHandle = 0;
                mFileOpState = FILEOPSTATE_OPEN;
            } else if (failed) {
                AUDIO_ASSERT_MSG("UserDataLoader::Process() : File size operation failed\n");
            }
            break;
        case FILEOPSTATE_READING:
            if (done) {
                FILESYS_completeop(mOpHandle);
                mOpHandle = FILESYS_close(mFileHandle, kFilePriority, nullptr);
                if (mOpHandle == 0) AUDIO_ASSERT_MSG("UserDataLoader::Process() : Could not close async file\n");
                mFileOpState = FILEOPSTATE_CLOSING;
            } else if (failed) {
                AUDIO_ASSERT_MSG("UserDataLoader::Process() : File reading operation failed\n");
            }
            break;
        case FILEOPSTATE_CLOSING:
            if (done) {
                FILESYS_completeop(mOpHandle);
                mOpHandle = 0;
                mFileOpState = FILEOPSTATE_NULL;
                mFileHandle = 0;
                // Called after the file is closed and the state is idle, so the loader has let go
                // of the file before the sound library opens it for streaming.
                UserDataLoaded();
            } else if (failed) {
                AUDIO_ASSERT_MSG("UserDataLoader::Process() : File close operation failed\n");
            }
            break;
        default: break;
    }
    if (mFileOpState == FILEOPSTATE_OPEN) {
        // The block past the file's end reads as zeros.
        std::memset(mUserDataBuffer, 0, sizeof(mUserDataBuffer));
        mOpHandle = FILESYS_read(mFileHandle, static_cast<int>(mFileOffset), mUserDataBuffer, kUserDataBufferSize, kFilePriority, nullptr);
        // The state remains FILEOPSTATE_OPEN, so the next call comes back to this block and tries
        // the read again.
        if (mOpHandle == 0) {
            AUDIO_ASSERT_MSG("UserDataLoader::Process() : Could not queue async file, no slots available!\n");
            return;
        }
        mFileOpState = FILEOPSTATE_READING;
    }
}

// Works out where the stream data begins behind optional user data, passes that data to the
// notifier and starts the pending stream. On a bad block it flags the stream instead. Each path
// clears the pending handle once the stream has been dealt with.
void UserDataLoader::UserDataLoaded() {
    if (mpStreamPlayer == nullptr) return;
    Stream* stream = mpStreamPlayer->FindStream(mpStreamPlayer->mPendingStreamHandle);
    if (stream == nullptr) {
        // A handle of -1 is the ordinary case of a stream stopped during loading; only a valid
        // handle without a stream is reported.
        if (mpStreamPlayer->mPendingStreamHandle >= 0) AUDIO_ASSERT_MSG("StreamManager::FlagStreamError : stream does not exist\n");
        mpStreamPlayer->mPendingStreamHandle = -1;
        return;
    }
    // Stays 0 when no user data leads the block, and also when its version is not 2; the stream
    // header is then looked for at the very start.
    u32 s = 0;
    if (BigWord(mUserDataBuffer) == kUserDataMagic) {
        if (BigWord(mUserDataBuffer + 4) == 2) {
            // Compared before adding: a size near 2^32 must not wrap round to a small offset.
            const u32 size = BigWord(mUserDataBuffer + 8);
            // The 12 bytes are the magic, version and size words in front of the data. A size of
            // 100 gives 112. An oversized block is set to the buffer's size, which makes the
            // header check below fail.
            s = size < static_cast<u32>(kUserDataBufferSize) ? size + 12 : static_cast<u32>(kUserDataBufferSize);
            // A block that does not fit in the buffer is not passed on, as its end was not read.
            if (s < static_cast<u32>(kUserDataBufferSize) && g_pUserDataNotifier != nullptr) {
                g_pUserDataNotifier->UserDataNotify(mUserDataBuffer, static_cast<int>(s));
            }
        }
    } else if (BigWord(mUserDataBuffer + 4) == kUserDataOldMagic) {
        stream->FlagError(-3);
        mpStreamPlayer->mPendingStreamHandle = -1;
        return;
    }
    // Stream data starts on a multiple of 32 bytes from the sample's position: 112 becomes 128,
    // and 0 stays 0.
    s = (s + 31u) & ~31u;
    // The stream data must begin inside the block read, or its header cannot be checked.
    if (s + 4 > static_cast<u32>(kUserDataBufferSize) || BigWord(mUserDataBuffer + s) != kStreamHeaderMagic) {
        stream->FlagError(-5);
        mpStreamPlayer->mPendingStreamHandle = -1;
        return;
    }
    if (mpStreamPlayer->mpStreamPlayer != nullptr) mpStreamPlayer->mpStreamPlayer->StartStream(stream, s);
    mpStreamPlayer->mPendingStreamHandle = -1;
}

// [SECTION] Sound-library streams

bool SndStreamPlayer::InitStream(Stream* stream, u32 size) {
    if (mpAlloc == nullptr) return false;
    SNDPLAYOPTS options;
    SNDplaysetdef(&options);
    const s32 total = static_cast<s32>(size) + SNDSTRM_overhead(kStreamRequests, kStreamPackets);
    const Zeph::TagValuePair tag(Zeph::kTagAllocationName, "SndStreamPlayer::InitStream - Stream buffer");
    void* memory = mpAlloc->Alloc(static_cast<u32>(total), tag);
    if (memory == nullptr) return false;
    const s32 channel = SNDSTRM_create(&options, kStreamRequests, kStreamPackets, memory, total);
    if (channel < 0) {
        // No channel took the memory over, so it is given back here.
        mpAlloc->Free(memory, 0);
        return false;
    }
    stream->mChannelHandle = channel;
    if (stream->mpBuffer != nullptr) AUDIO_ASSERT_MSG("Stream::Init : stream already initialized!\n");
    stream->mpBuffer = memory;
    return true;
}

void SndStreamPlayer::DestroyStream(Stream* stream) {
    // The channel goes before its memory: the library would otherwise keep reading freed memory.
    if (stream->mChannelHandle >= 0) SNDSTRM_destroy(stream->mChannelHandle);
    // Slots that were not initialised have neither channel nor buffer and pass through unharmed.
    if (stream->mpBuffer != nullptr && mpAlloc != nullptr) mpAlloc->Free(stream->mpBuffer, 0);
    stream->mpBuffer = nullptr;
    stream->mChannelHandle = -1;
    stream->Free();
}

// Queues the sample and, for a sequence or loop, a second request right behind it, so the channel
// has something to go on with when the first ends. The offset is the length of the user data,
// counted from the sample's position.
bool SndStreamPlayer::StartStream(Stream* stream, u32 offset) {
    Bank::CSRMBank* bank = stream->mpBank;
    if (bank == nullptr || bank->mpName == nullptr) return false;
    // With 128 bytes of user data and a sample at 4608, streaming begins at 4736.
    const u32 fileOffset = offset + SampleOffset(*bank, stream->mSampleId);
    stream->mSampleOffset = fileOffset;
    const s32 request = SNDSTRM_queuefile(stream->mChannelHandle, 0, bank->mpName, static_cast<s32>(fileOffset));
    if (request < 0) return false;
    stream->mRequestHandle = request;
    if (stream->mFlags & kStreamSequenced) {
        s32 next = 0, number = 0;
        if (stream->mpCallback != nullptr && stream->mpCallback->GetNextSampleCallback(next, number)) {
            // The callback gives the next sample's position in the file, and the same user-data
            // length is added: 9216 is queued as 9344. Each sample of a sequence must therefore
            // carry user data of equal length.
            SNDSTRM_queuefile(stream->mChannelHandle, 0, bank->mpName, next + static_cast<s32>(offset));
            // For a sequence the field now holds only the user-data length, which ProcessStream
            // adds to each later sample. For a loop it keeps the full file offset.
            stream->mSampleOffset = offset;
        }
    } else if (stream->mFlags & kStreamLoop) {
        SNDSTRM_queuefile(stream->mChannelHandle, 0, bank->mpName, static_cast<s32>(fileOffset));
    }
    return true;
}

void SndStreamPlayer::ProcessStream(Stream* stream) {
    RemoveIfFinished(stream);
    // The call above may have freed the slot, and its callback may even have led to a new request
    // there. A negative request handle also marks a stream still loading, which has nothing to
    // look at yet.
    if (stream->mHandle < 0 || stream->mRequestHandle < 0) return;
    s32 status[3] = {};
    s32 request[4] = {};
    {
        Critical critical;
        if (SNDSTRM_status(stream->mChannelHandle, status) < 0) return;
        // status[1] names the request to ask about, and its second value is kept as the current
        // time.
        if (SNDSTRM_requeststatus(status[1], request) >= 0) stream->mCurrentTime = request[1];
        if (status[0] != 1 || stream->mpBank == nullptr) return;
        // One request left: the next sample, or the loop's repetition, goes in behind it.
        if (stream->mFlags & kStreamSequenced) {
            s32 next = 0, number = 0;
            // When the sequence has no more samples, the callback is asked again on each pass
            // until the last request ends, so it must keep returning false.
            if (stream->mpCallback != nullptr && stream->mpCallback->GetNextSampleCallback(next, number)) {
                SNDSTRM_queuefile(stream->mChannelHandle, 0, stream->mpBank->mpName, next + static_cast<s32>(stream->mSampleOffset));
            }
        } else if (stream->mFlags & kStreamLoop) {
            SNDSTRM_queuefile(stream->mChannelHandle, 0, stream->mpBank->mpName, static_cast<s32>(stream->mSampleOffset));
        }
    }
}

// Frees the slot once the channel has run dry and tells the owner. Streams still loading have no
// request and are left alone.
void SndStreamPlayer::RemoveIfFinished(Stream* stream) {
    Critical critical;
    if (stream->mRequestHandle < 0) return;
    s32 status[3] = {};
    s32 request[4] = {};
    if (SNDSTRM_status(stream->mChannelHandle, status) < 0 || SNDSTRM_requeststatus(stream->mRequestHandle, request) < 0) return;
    // The first request's state is not enough by itself: samples queued behind it keep status[0]
    // above 0, and the slot must stay theirs until then.
    if (request[0] == 3 && status[0] == 0) {
        // Free clears the callback, so it is saved first. It is called last, when the slot is
        // already free for another request.
        ISndCallback* callback = stream->mpCallback;
        stream->Free();
        if (callback != nullptr) callback->OnSoundFinishedPlaying();
    }
}

bool SndStreamPlayer::StopStream(Stream* stream) {
    // Drops what is still queued before the playing sound is stopped, so no queued sample can
    // follow it.
    SNDSTRM_purge(stream->mChannelHandle);
    s32 result = 0;
    {
        Critical critical;
        result = SNDstop(stream->mChannelHandle);
    }
    // The slot is released whatever SNDstop returned. Since this clears the callback, a stopped
    // stream does not report OnSoundFinishedPlaying.
    stream->Free();
    return result >= 0;
}

}  // namespace audio::VorskRT

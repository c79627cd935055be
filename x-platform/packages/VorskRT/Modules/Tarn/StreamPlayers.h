#pragma once
// The players of streamed samples and of packet-streamed samples.
// - StreamPlayer: three stream slots, each bound at start-up to a streamed channel of the sound library
//   with a buffer of its own. A request first reads the block at the sample's position (which may open
//   with "ADAT" user data for the game), then queues the stream data on the slot's channel and keeps
//   one request queued behind the playing one (the next sample of a sequence, or the same for a loop).
//   Main thread; one user-data load at a time.
// - PacketStreamPlayer: ten slots that play a placeholder's sequence of memory-bank samples back to
//   back: XA samples as packets on a packet player, other formats as voices timed by the runtime. The
//   packet player's callbacks run on the driver thread inside the sound library's critical section.
#include "Engine/Bank/Bank.h"
#include "platform/types.h"

namespace Zeph::Allocator {
class IAllocator;
}

namespace audio {

// The game's receiver of stream user data: the block from its "ADAT" header on, and the offset at which
// the stream data begins (the header and user data, rounded up to 32 bytes not included). Main thread.
class IUserDataNotifier {
public:
    virtual ~IUserDataNotifier() = default;
    virtual void UserDataNotify(void* data, int size) = 0;
};
extern IUserDataNotifier* g_pUserDataNotifier;
// Null: none.
void RegisterUserDataNotifier(IUserDataNotifier* notifier);

}  // namespace audio

namespace audio::VorskRT {

class ISndCallback;
class PlaceHolder;
class PlaceHolderProperties;
struct TbSoundSampleInfo;

// [SECTION] Streams

constexpr u32 kStreamSlots = 3;
constexpr u32 kStreamBufferSize = 0x30000;
constexpr s32 kUserDataBufferSize = 9216;
constexpr u32 kUserDataMagic = 0x41444154;  // "ADAT"
constexpr u32 kUserDataOldMagic = 0x48415348;  // "HASH"
constexpr u32 kStreamHeaderMagic = 0x5343486C;  // "SCHl"
constexpr u8 kStreamLoop = 0x1;
constexpr u8 kStreamSequenced = 0x2;

struct Stream {
    // Records the error and raises the runtime's assertion with its message.
    void FlagError(s32 code);
    // Back to a free slot; the channel and its buffer stay.
    void Free();

    u32 mPriority = 0;
    u8 mFlags = 0;
    Bank::CSRMBank* mpBank = nullptr;
    s32 mSampleId = -1;
    s32 mHandle = -1;  // -1: free
    s32 mRequestHandle = -1;
    s32 mChannelHandle = -1;
    s32 mCurrentTime = -1;
    void* mpBuffer = nullptr;
    f32 mFxGain = 0.0f;
    u32 mSampleOffset = 0;
    s32 mLastErrorCode = 0;
    ISndCallback* mpCallback = nullptr;
    PlaceHolderProperties* mpPhProperties = nullptr;
};

class IStreamPlayer {
public:
    virtual ~IStreamPlayer() = default;
    virtual bool InitStream(Stream* stream, u32 size) = 0;
    virtual bool StartStream(Stream* stream, u32 offset) = 0;
    virtual bool StopStream(Stream* stream) = 0;
    virtual void ProcessStream(Stream* stream) = 0;
};

class IStreamQuery {
public:
    virtual ~IStreamQuery() = default;
    virtual s32 GetStreamTimeBuffered(s32 handle) = 0;
    virtual s32 GetStreamCurrentTime(s32 handle) = 0;
    virtual bool IsStreamAvailible() = 0;
    virtual s32 GetNumStreamsActive() = 0;
    virtual u32 GetStreamHandleIndex() = 0;
};

class SndStreamPlayer : public IStreamPlayer {
public:
    bool InitStream(Stream* stream, u32 size) override;
    bool StartStream(Stream* stream, u32 offset) override;
    bool StopStream(Stream* stream) override;
    void ProcessStream(Stream* stream) override;
    void RemoveIfFinished(Stream* stream);
    // Releases a slot's channel and buffer (shut-down).
    void DestroyStream(Stream* stream);

    Zeph::Allocator::IAllocator* mpAlloc = nullptr;
};

class StreamPlayer;

// Reads the block at a sample's position through asynchronous file requests, one step per update.
class UserDataLoader {
public:
    enum FileOpState : s32 {
        FILEOPSTATE_NULL = 0,
        FILEOPSTATE_SIZE = 1,
        FILEOPSTATE_OPENING = 2,
        FILEOPSTATE_OPEN = 3,
        FILEOPSTATE_READING = 4,
        FILEOPSTATE_CANCELLING = 5,
        FILEOPSTATE_CLOSING = 6,
    };

    void Init(StreamPlayer* player);
    void Deinit();
    void LoadUserData(u32 offset, const char* fileName);
    void Process();
    // Looks at the block read: hands "ADAT" user data to the notifier and starts the stream data after
    // it, or flags the pending stream's error.
    void UserDataLoaded();
    bool IsBusy() const;

    FileOpState mFileOpState = FILEOPSTATE_NULL;
    u32 mFileOffset = 0;
    s32 mFileHandle = 0;
    u8 mUserDataBuffer[kUserDataBufferSize] = {};
    StreamPlayer* mpStreamPlayer = nullptr;
    const char* mFileRoot = nullptr;

    static s32 mOpHandle;  // the file request in progress, 0 none
};

class StreamPlayer : public IStreamQuery {
public:
    struct StreamManager {
        Stream mStream[kStreamSlots];
        u32 mHandleIndex = 0;
        IStreamPlayer* mpStreamPlayer = nullptr;
    };

    // Binds each slot to a channel with its buffer; `alloc` is the runtime's allocator.
    void Init(Zeph::Allocator::IAllocator* alloc = nullptr);
    void Deinit();
    void Process();
    // A handle, or -1 with `busy` set when no slot is free or the loader is busy.
    s32 PlayRequest(Bank::CSRMBank* bank, s32 sample, u8 flags, ISndCallback* callback, bool& busy, f32 fxGain,
                    PlaceHolderProperties* properties);
    bool StopStream(u32 handle);
    s32 GetLastStreamError(s32 handle);
    bool IsStreamPlaying(s32 handle);
    s32 GetStreamChannel(s32 handle);
    Stream* FindStream(s32 handle);

    s32 GetStreamTimeBuffered(s32) override { return 0; }
    s32 GetStreamCurrentTime(s32 handle) override;
    bool IsStreamAvailible() override;
    s32 GetNumStreamsActive() override;
    u32 GetStreamHandleIndex() override { return mStreamManager.mHandleIndex; }

    StreamManager mStreamManager;
    s32 mPendingStreamHandle = -1;
    UserDataLoader mUserDataLoader;
    IStreamPlayer* mpStreamPlayer = nullptr;
    SndStreamPlayer mStreamPlayer;
};

// [SECTION] Packet streams

constexpr u32 kPacketStreamSlots = 10;
constexpr s32 kPacketChannels = 25;

class PacketStream {
public:
    virtual ~PacketStream() = default;
    s32 Play(TbSoundSampleInfo& info);
    s32 PacketPlay(TbSoundSampleInfo& info);
    s32 NonPacketPlay(TbSoundSampleInfo& info);
    bool FillPacketBuffer();
    bool FillNonPacketBuffer();
    bool GetNextPatch();
    void ProcessFrame(s32 frames);
    void OnFinish();
    void Remove(bool stop);
    void Deinit();
    // Voice streams: their timing, each update.
    void ProcessVoice(u32 now);

    static void FinishFunc(s32 sequence, void* user, s32 event, void* state);
    static void FramesFunc(s32 player, s32 frames, void* user, void* state);

    void* mXABuffer[2] = {};
    s32 mXABufferSize[2] = {};
    s32 mXABufferIdx = 0;
    s32 mHandle = -1;  // -1: free
    s32 mChannelHandle = -1;
    s32 mSNDControlHandle = -1;
    Bank::CBank* mpBank = nullptr;
    s32 mPatchNumber = -1;
    Bank::CSampleFormat mFormat{22050, Bank::eFormatInvalid, Bank::eChannelInvalid, Bank::eDefault};
    ISndCallback* mpCallback = nullptr;
    void* mpPacket = nullptr;
    s32 mCurrentPatchSize = 0;
    s32 mStreamingPosition = 0;
    s32 mNextSubmitPosition = 0;
    bool mPaused = false;
    bool mLooping = false;
    bool mNonPacketStreamed = false;
    bool mComplete = false;
    bool mRemoveMe = false;
    u32 mStopTime = 0;
    u32 mCurrTime = 0;
    u32 mPrevTime = 0;
    f32 mCurrPitchFactor = 1.0f;
    Zeph::Allocator::IAllocator* mpAlloc = nullptr;
    PlaceHolder* mpPlaceholder = nullptr;
    s8 mReverbLevel = 0;
};

class PacketStreamPlayer {
public:
    void Init(Zeph::Allocator::IAllocator* alloc = nullptr);
    void Deinit();
    // A handle, or -1 when no slot is free or the sequence cannot start.
    s32 Play(TbSoundSampleInfo& info);
    bool Stop(u32 handle);
    void Process();
    s32 GetControlHandle(s32 handle);
    void UpdatePitch(s32 handle, f32 factor);
    PacketStream* FindStream(s32 handle);
    s32 InUse() const;

    PacketStream mPacketStream[kPacketStreamSlots];
    u32 mHandleIndex = 0;
    Zeph::Allocator::IAllocator* mpAlloc = nullptr;
};

}  // namespace audio::VorskRT
